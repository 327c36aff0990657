/*
 * Table-driven tests pin down `readWholeNumber` and `foldFullWidth`. Each row gives the typed
 * text, an inclusive range and the expected result, where an empty optional means the text is
 * refused. The tests check rounding of the exact decimal digits, the accepted grammar, long-number
 * handling and the two fraction modes. Every failed check prints the quoted text, so rows that
 * differ only in whitespace can be told apart.
 */
#include <gtest/gtest.h>

#include <limits>

#include "savefile/NumberInput.h"

namespace {

// The 32-bit limits are held as int64 so they share one row type with the full 64-bit bounds, and
// values past either limit can be written and compared without overflow.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

struct NumberCase {
    const char* text;
    // Both bounds are inclusive: with 0..255, "255" is accepted and "256" is refused.
    std::int64_t min, max;
    std::optional<std::int64_t> expected;
};

TEST(ReadWholeNumber, RoundsTheTypedDigitsExactly) {
    // Halves go to the even neighbour before the range check. "2147483647.5" becomes 2147483648,
    // one past the maximum, so it is refused. "-2147483648.5" stays at the even -2147483648, which
    // is in range. "-0.6" becomes -1, below a minimum of 0, while "-0.4" becomes 0.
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
    // Every row here uses `Fraction::Round`, so only the rounding rule and the range decide each
    // result.
    for (const NumberCase& c : cases)
        EXPECT_EQ(readWholeNumber(c.text, c.min, c.max, Fraction::Round), c.expected) << '"' << c.text << '"';
}

TEST(ReadWholeNumber, AcceptsOnlyPlainDecimals) {
    // The range is the full 32-bit span, so only the grammar decides. Surrounding spaces, tabs, CR
    // and LF are allowed, along with one leading sign. A point needs a digit on at least one side:
    // ".5" is read as 0.5 and rounds to the even 0. Hex, exponents, inner spaces, grouping commas
    // and the words nan and inf are refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},           {" 42 ", 42},        {"\t7\r\n", 7},       {"+7", 7},          {"5.", 5},
        {".5", 0},          {"", std::nullopt},  {"  ", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt},
        {"-", std::nullopt}, {"12abc", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt},
        {"1 2", std::nullopt}, {"1.2.3", std::nullopt}, {"+-1", std::nullopt}, {"1,000", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"- 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWholeNumber(text, kInt32Min, kInt32Max, Fraction::Round), expected) << '"' << text << '"';
}

// Long numbers are read exactly or refused, never wrapped modulo 2^64; the
// attribute fields refuse fractions; only full-width digits, signs, the point
// and the ideographic space are folded.
TEST(ReadWholeNumber, LongNumbersFractionsAndFullWidthForms) {
    constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* text;
        std::int64_t min, max;
        // Each row gives two results, `rounded` for `Fraction::Round` and `whole` for
        // `Fraction::Refuse`. `Refuse` takes a fraction only when all its digits are zero. So
        // "77.000" gives 77 both ways, while "77.5" rounds to the even 78 but is refused outright.
        std::optional<std::int64_t> rounded, whole;  // Fraction::Round, Fraction::Refuse
    };
    // A reader that wrapped modulo 2^64 would turn "18446744073709551716" into 100, which lies
    // inside 0..2^31-1, so these rows catch it. "-9223372036854775808" must still be accepted even
    // though its magnitude is one past the int64 maximum.
    const Case cases[] = {
        // 2^64 + 100, 2^64 * 10 followed by 123, and 20, 21 and 40 digits
        {"18446744073709551716", 0, kInt32Max, std::nullopt, std::nullopt},
        {"184467440737095516160123", -32768, 32767, std::nullopt, std::nullopt},
        {"18446744073709608405", kInt32Min, kInt32Max, std::nullopt, std::nullopt},
        {"10000000000000000000", 0, kInt64Max, std::nullopt, std::nullopt},
        {"100000000000000000000", 0, kInt64Max, std::nullopt, std::nullopt},
        {"1000000000000000000000000000000000000000", 0, kInt64Max, std::nullopt, std::nullopt},
        {"-1000000000000000000000000000000000000000", std::numeric_limits<std::int64_t>::min(), 0, std::nullopt,
         std::nullopt},
        {"00000000000000000000000000000000000000255", 0, 255, 255, 255},
        {"9223372036854775808", 0, kInt64Max, std::nullopt, std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int64_t>::min()},
        // at and past each field's limit: money, experience, level, the 16-bit fields
        {"2147483647", 0, kInt32Max, kInt32Max, kInt32Max},
        {"2147483648", 0, kInt32Max, std::nullopt, std::nullopt},
        {"-2147483648", kInt32Min, kInt32Max, kInt32Min, kInt32Min},
        {"-2147483649", kInt32Min, kInt32Max, std::nullopt, std::nullopt},
        {"255", 0, 255, 255, 255},
        {"256", 0, 255, std::nullopt, std::nullopt},
        {"32767", -32768, 32767, 32767, 32767},
        {"32768", -32768, 32767, std::nullopt, std::nullopt},
        {"-32768", -32768, 32767, -32768, -32768},
        {"-32769", -32768, 32767, std::nullopt, std::nullopt},
        // fractions: rounded for money, refused for the attributes unless all zeros
        {"77.5", -32768, 32767, 78, std::nullopt},
        {"56789.4", kInt32Min, kInt32Max, 56789, std::nullopt},
        {"77.000", -32768, 32767, 77, 77},
        {"77.", -32768, 32767, 77, 77},
        {"-0.0", -32768, 32767, 0, 0},
        // full-width digits, signs, point and space are folded
        {"\xEF\xBC\x97\xEF\xBC\x97", -32768, 32767, 77, 77},                        // ７７
        {"\xEF\xBC\x8D\xEF\xBC\x95", -32768, 32767, -5, -5},                        // －５
        {"\xEF\xBC\x8B\xEF\xBC\x95", -32768, 32767, 5, 5},                          // ＋５
        {"\xE3\x80\x80\xEF\xBC\x93\xEF\xBC\x8E\xEF\xBC\x95\xE3\x80\x80", 0, 255, 4, std::nullopt},  // 　３．５　
        // nothing else is folded: circled, superscript and other digits
        {"\xE2\x91\xA6", -32768, 32767, std::nullopt, std::nullopt},                   // ⑦
        {"\xC2\xB2\xE2\x81\xB5", -32768, 32767, std::nullopt, std::nullopt},         // ²⁵
        {"\xD9\xA7", -32768, 32767, std::nullopt, std::nullopt},                        // Arabic-Indic 7
        {"\xE4\xB8\x83", -32768, 32767, std::nullopt, std::nullopt},                   // 七
        {"1\xC2\xA0" "2", -32768, 32767, std::nullopt, std::nullopt},                   // no-break space inside
        {"\xEF\xBC", -32768, 32767, std::nullopt, std::nullopt},                        // a cut-off sequence
    };
    // Each row is read twice with the same range, once in each fraction mode. Rows without a
    // fraction must therefore agree in both modes.
    for (const Case& c : cases) {
        // The full-width row with surrounding ideographic spaces folds to " 3.5 ". It rounds to 4
        // here but is refused in the second check.
        EXPECT_EQ(readWholeNumber(c.text, c.min, c.max, Fraction::Round), c.rounded) << '"' << c.text << '"';
        EXPECT_EQ(readWholeNumber(c.text, c.min, c.max, Fraction::Refuse), c.whole) << '"' << c.text << '"';
    }
}

TEST(FoldFullWidth, ChangesOnlyTheFormsOfTypedNumbers) {
    // Only the characters in the expected ASCII result are folded. Leading and trailing spaces are
    // kept as ordinary spaces rather than trimmed, since trimming is left to `readWholeNumber`.
    EXPECT_EQ(foldFullWidth("\xEF\xBC\x90\xEF\xBC\x99\xEF\xBC\x8B\xEF\xBC\x8D\xEF\xBC\x8E\xE3\x80\x80"), "09+-. ");
    // Chinese text, a full-width letter and a lone lead byte pass untouched.
    for (const char* kept : {"\xE9\x87\x91\xE9\x92\xB1", "\xEF\xBC\xA1", "\xEF", "abc"}) EXPECT_EQ(foldFullWidth(kept), kept);
}

}  // namespace
