/*
 * Checks the item catalogue's fixed tables: eight categories with their captions and sizes, the
 * code and name of each option, the uniqueness and range of codes, and the lookup of names by
 * recovery code. The tests read the catalogue only through category(), caption(), code(), name()
 * and recoveryName(). Categories or options out of range must give empty views, empty captions or
 * nullopt rather than fail.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/ItemCatalogue.h"

namespace {

using ItemCatalogue::category;

// Collects the codes of options firstOption..lastOption inclusive so a whole run can be compared
// at once. It dereferences code()'s optional unchecked, so the range must lie inside the category;
// every call here does.
std::vector<int> codesOf(int c, int firstOption, int lastOption) {
    std::vector<int> codes;
    for (int k = firstOption; k <= lastOption; ++k) codes.push_back(*ItemCatalogue::code(c, k));
    return codes;
}

TEST(ItemCatalogue, CategoriesHaveTheirCaptionsAndCounts) {
    const char* captions[] = {"恢复", "辅助", "法宝", "武器", "防具", "活物", "其它", "符"};
    // The sizes add up to 331: 48+74+25+13+18+61+62+30.
    const std::size_t counts[] = {48, 74, 25, 13, 18, 61, 62, 30};
    std::size_t total = 0;
    for (int c = 0; c < ItemCatalogue::kCategoryCount; ++c) {
        EXPECT_EQ(ItemCatalogue::caption(c), captions[c]) << c;
        EXPECT_EQ(category(c).size(), counts[c]) << captions[c];
        total += category(c).size();
    }
    EXPECT_EQ(total, 331u);
    // Categories -1 and 8 lie on either side of 0..7 and must give empty views, not an error.
    EXPECT_TRUE(category(-1).empty());
    EXPECT_TRUE(category(8).empty());
    EXPECT_TRUE(ItemCatalogue::caption(8).empty());
}

// Codes that run with the option index: option k of the run has first + (k - from).
struct CodeRun {
    int category;
    // from and to are inclusive option indices.
    int from, to;
    int firstCode;
};

TEST(ItemCatalogue, CodesRunWithTheOptionIndex) {
    // A run ends where codes skip: category 2 covers 929..941 for options 0..12, then option 13 is
    // 943, so 942 is never used.
    const CodeRun runs[] = {
        {0, 0, 47, 621},  {1, 0, 12, 564},  {1, 13, 73, 669}, {2, 0, 12, 929},  {2, 13, 20, 943},
        {2, 21, 23, 952}, {2, 24, 24, 957}, {5, 0, 32, 124},  {5, 33, 42, 158}, {6, 0, 23, 768},
        {6, 24, 42, 793}, {6, 43, 43, 815}, {6, 44, 61, 817}, {7, 0, 29, 1101},
    };
    for (const CodeRun& r : runs) {
        std::vector<int> expected;
        // For the run {2, 13, 20, 943}, option 13 must be 943 and option 20 must be 950.
        for (int k = r.from; k <= r.to; ++k) expected.push_back(r.firstCode + k - r.from);
        EXPECT_EQ(codesOf(r.category, r.from, r.to), expected) << ItemCatalogue::caption(r.category) << " " << r.from;
    }
}

TEST(ItemCatalogue, ScatteredCodesStandAsListed) {
    // These codes follow no run and are compared one by one. Category 4 is not even ascending, and
    // options 43..60 finish category 5.
    EXPECT_EQ(codesOf(3, 0, 12), (std::vector{518, 526, 536, 543, 544, 545, 546, 547, 553, 562, 563, 578, 580}));
    EXPECT_EQ(codesOf(4, 0, 17), (std::vector{869, 870, 871, 857, 1017, 1015, 887, 886, 889, 898, 1040, 905, 919, 918,
                                              916, 915, 994, 993}));
    EXPECT_EQ(codesOf(5, 43, 60), (std::vector{208, 206, 255, 267, 269, 271, 272, 273, 274, 277, 281, 316, 317, 368,
                                               377, 390, 391, 392}));
}

TEST(ItemCatalogue, CodesAreUniqueInRangeAndSkipTheGaps) {
    std::set<int> codes;
    for (int c = 0; c < ItemCatalogue::kCategoryCount; ++c) {
        for (const CatalogueItem& item : category(c)) {
            // insert().second is false the second time a code is seen, in whatever category.
            EXPECT_TRUE(codes.insert(item.code).second) << "code " << item.code << " twice";
            // 124 is category 5 option 0 and 1130 is category 7 option 29 (1101 + 29).
            EXPECT_GE(item.code, 124) << item.name;
            EXPECT_LE(item.code, 1130) << item.name;
        }
    }
    EXPECT_EQ(codes.size(), 331u);
    // These are the codes skipped between the runs tested above.
    for (int skipped : {942, 951, 955, 956, 157, 792, 812, 813, 814, 816}) EXPECT_EQ(codes.count(skipped), 0u) << skipped;
}

TEST(ItemCatalogue, OnlyThreeNamesOccurTwice) {
    std::map<std::string, std::vector<std::pair<int, int>>> byName;  // name -> (category, code)
    for (int c = 0; c < ItemCatalogue::kCategoryCount; ++c) {
        for (const CatalogueItem& item : category(c)) {
            EXPECT_FALSE(item.name.empty());
            // No name holds a space, tab, comma or period.
            EXPECT_EQ(item.name.find_first_of(" \t,."), std::string_view::npos) << item.name;
            byName[std::string(item.name)].emplace_back(c, item.code);
        }
    }
    std::map<std::string, std::vector<std::pair<int, int>>> twice;
    for (const auto& [name, uses] : byName)
        if (uses.size() > 1) twice[name] = uses;
    using Uses = std::vector<std::pair<int, int>>;
    // Each repeated name sits in two categories under two different codes, so codes stay unique
    // while names need not.
    EXPECT_EQ(twice, (std::map<std::string, Uses>{{"舍利子", Uses{{1, 690}, {6, 800}}},
                                                  {"暗黑修罗帖", Uses{{1, 717}, {6, 799}}},
                                                  {"Quen剑", Uses{{3, 580}, {6, 834}}}}));
}

TEST(ItemCatalogue, LooksUpNamesAndCodesByOption) {
    struct Row {
        int category, option;
        const char* name;
        int code;
    };
    const Row rows[] = {
        {0, 0, "药草", 621},        {0, 47, "黑色药材", 668},   {1, 18, "妖精麦粉", 674},     {1, 73, "神秘果", 729},
        {2, 0, "地炎玉", 929},      {2, 24, "御夫录", 957},     {3, 0, "龙泉", 518},          {3, 7, "Quen菜刀", 547},
        {3, 12, "Quen剑", 580},     {4, 0, "冥妖战甲", 869},    {4, 17, "白玉龙纹佩", 993},   {5, 0, "炎灵子", 124},
        {5, 42, "战死尸鬼", 167},   {5, 43, "水鬼", 208},       {5, 44, "严灵", 206},         {5, 60, "阎恶灵", 392},
        {6, 50, "Tavoro游戏软件", 823}, {6, 61, "Quen剑", 834}, {7, 0, "聚雷光符", 1101},     {7, 29, "流云幻光符", 1130},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ItemCatalogue::name(r.category, r.option), r.name) << r.category << "/" << r.option;
        EXPECT_EQ(ItemCatalogue::code(r.category, r.option), r.code) << r.name;
    }
    // Each pair is just outside a range: option -1, an option equal to the category's size (48,
    // 13, 30), or category -1 or 8. Both lookups must give nullopt.
    for (auto [c, option] : {std::pair{0, -1}, {0, 48}, {3, 13}, {7, 30}, {-1, 0}, {8, 0}}) {
        EXPECT_EQ(ItemCatalogue::code(c, option), std::nullopt) << c << "/" << option;
        EXPECT_EQ(ItemCatalogue::name(c, option), std::nullopt) << c << "/" << option;
    }
}

TEST(ItemCatalogue, RecoveryNamesCoverExactly621To668) {
    // Only 621..668 map, the 48 codes of category 0 (621 + 47 = 668).
    EXPECT_EQ(ItemCatalogue::recoveryName(621), "药草");
    EXPECT_EQ(ItemCatalogue::recoveryName(668), "黑色药材");
    // These cover the codes just outside the run, 674 from category 1, zero, and the int16
    // extremes.
    for (std::int16_t code : {std::int16_t{620}, std::int16_t{669}, std::int16_t{0}, std::int16_t{-1},
                              std::int16_t{674}, std::int16_t{32767}, std::int16_t{-32768}})
        EXPECT_EQ(ItemCatalogue::recoveryName(code), std::nullopt) << code;
    // Each recovery code must name the same item as option k of category 0.
    for (int k = 0; k < 48; ++k)
        EXPECT_EQ(ItemCatalogue::recoveryName(static_cast<std::int16_t>(621 + k)), ItemCatalogue::name(0, k)) << k;
}

}  // namespace
