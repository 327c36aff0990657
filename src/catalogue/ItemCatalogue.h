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
// The 法宝 category, here so that the treasure table can be built from it at
// compile time.
inline constexpr int kTreasureCategory = 2;
inline constexpr auto kTreasureItems = std::to_array<CatalogueItem>({
    {"地炎玉", 929}, {"灵虚扇", 930}, {"萨登荆环", 931}, {"武圣手镯", 932}, {"朱砂神笔", 933}, {"吸血鬼指环", 934},
    {"朱雀火羽", 935}, {"水灵珠", 936}, {"神偷面具", 937}, {"鼠槌", 938}, {"星君眼", 939}, {"姜公胆", 940},
    {"夜叉肩带", 941}, {"乾坤袋", 943}, {"青龙水珠", 944}, {"白虎风牙", 945}, {"玄武土器", 946}, {"雷公锤", 947},
    {"神光宝塔", 948}, {"暗黑魔樽", 949}, {"暗杀宝录", 950}, {"金钟罩秘笈", 952}, {"庖丁菜刀", 953}, {"吸魔壶", 954},
    {"御夫录", 957},
});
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
