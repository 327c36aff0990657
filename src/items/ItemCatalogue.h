#pragma once
// The game's items as far as the editor knows them: eight categories, each a
// list of names with the code the game keeps in an inventory entry. An item's
// option index is its position in its category; the category only groups the
// items for the pickers, what reaches a save is the code alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct CatalogueItem {
    std::string_view name;  // UTF-8
    std::int16_t code;
};

namespace ItemCatalogue {

inline constexpr int kCategoryCount = 8;
// Items per category, in category order: 恢复 辅助 法宝 武器 防具 活物 其它 符.
inline constexpr std::array<std::size_t, kCategoryCount> kSizes{48, 74, 25, 13, 18, 61, 62, 30};
inline constexpr int kRecovery = 0;
// The recovery items hold one run of codes: option k has code 621 + k.
inline constexpr std::int16_t kFirstRecoveryCode = 621;
inline constexpr std::int16_t kLastRecoveryCode = 668;

// The category's caption, as its button and its picker show it; empty for an unknown category.
[[nodiscard]] std::string_view caption(int category);
// The category's items in option order; empty for an unknown category.
[[nodiscard]] std::span<const CatalogueItem> category(int category);
[[nodiscard]] std::optional<std::int16_t> code(int category, int option);
[[nodiscard]] std::optional<std::string_view> name(int category, int option);
// The name of a recovery item's code; other codes have none.
[[nodiscard]] std::optional<std::string_view> recoveryName(std::int16_t code);

}  // namespace ItemCatalogue
