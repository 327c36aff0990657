#include <gtest/gtest.h>

#include <limits>

#include "savefile/NumberInput.h"

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

struct NumberCase {
    const char* text;
    std::int64_t min, max;
    std::optional<std::int64_t> expected;
};

TEST(ReadWholeNumber, RoundsTheTypedDigitsExactly) {
    const NumberCase cases[] = {
        // halves go to the even neighbour, on either side of zero
        {"0.5", 0, kInt32Max, 0},
        {"1.5", 0, kInt32Max, 2},
        {"12.5", 0, kInt32Max, 12},
        {"13.5", 0, kInt32Max, 14},
        {"-2.5", kInt32Min, kInt32Max, -2},
        {"-3.5", kInt32Min, kInt32Max, -4},
        {"-0.4", 0, kInt32Max, 0},
        {"-0.6", 0, kInt32Max, std::nullopt},
        // digits a double cannot hold still decide the rounding
        {"1.4999999999999999999", 0, kInt32Max, 1},
        {"1.5000000000000000001", 0, kInt32Max, 2},
        {"2.5000000000000000000000000001", 0, kInt32Max, 3},
        {"255.4999999999999999", 0, kInt32Max, 255},
        {"16777215.4999999999", 0, kInt32Max, 16777215},
        {"2147483647.4999999", 0, kInt32Max, 2147483647},
        {"2147483647.5", 0, kInt32Max, std::nullopt},
        {"2147483646.5", 0, kInt32Max, 2147483646},
        {"0000000000000000000000000042", 0, kInt32Max, 42},
        {"99999999999999999999999", 0, kInt32Max, std::nullopt},
        {"-2147483648", kInt32Min, kInt32Max, kInt32Min},
        {"-2147483648.5", kInt32Min, kInt32Max, kInt32Min},
        {"-2147483648.6", kInt32Min, kInt32Max, std::nullopt},
        {"9223372036854775807", 0, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775807.5", 0, std::numeric_limits<std::int64_t>::max(), std::nullopt},
        // the ranges of the other boxes
        {"255", 0, 255, 255},
        {"256", 0, 255, std::nullopt},
        {"-32768", -32768, 32767, -32768},
        {"32767.5", -32768, 32767, std::nullopt},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(readWholeNumber(c.text, c.min, c.max), c.expected) << '"' << c.text << '"';
}

TEST(ReadWholeNumber, AcceptsOnlyPlainDecimals) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},           {" 42 ", 42},        {"\t7\r\n", 7},       {"+7", 7},          {"5.", 5},
        {".5", 0},          {"", std::nullopt},  {"  ", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt},
        {"-", std::nullopt}, {"12abc", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt},
        {"1 2", std::nullopt}, {"1.2.3", std::nullopt}, {"+-1", std::nullopt}, {"1,000", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"- 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWholeNumber(text, kInt32Min, kInt32Max), expected) << '"' << text << '"';
}

}  // namespace
