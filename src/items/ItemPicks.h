#pragma once
// What a category picker hands its choice to: the item window, through the
// two methods it offers every picker. The picker knows no window beyond this.

#include <cstdint>

class ItemPicks {
public:
    // SetItem first, then SetNumber; both land on the row selected then.
    virtual void SetItem(std::int16_t nItemCode) = 0;
    virtual void SetNumber(std::uint8_t bNum) = 0;

protected:
    ~ItemPicks() = default;
};
