/*
 * Reads typed numbers. foldFullWidth first turns full-width digits, signs, point and ideographic
 * space into ASCII. readWholeNumber then trims ASCII spaces, takes one sign, splits the rest at
 * the first point and requires only digits on both sides. It builds the magnitude in 64 unsigned
 * bits with a guard before each digit, rounds or refuses the fraction, applies the sign, and only
 * then checks the caller's range.
 */
#include "savefile/NumberInput.h"

#include <array>
#include <limits>
#include <utility>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// U+FF10 to U+FF19 (full-width 0 to 9) are EF BC 90 to EF BC 99 in UTF-8.
constexpr std::array<std::pair<std::string_view, char>, 4> kFullWidthOthers = {{
    {"\xEF\xBC\x8B", '+'},  // U+FF0B full-width plus
    {"\xEF\xBC\x8D", '-'},  // U+FF0D full-width hyphen-minus
    {"\xEF\xBC\x8E", '.'},  // U+FF0E full-width full stop
    {"\xE3\x80\x80", ' '},  // U+3000 ideographic space
}};

}  // namespace

std::string foldFullWidth(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    while (!text.empty()) {
        // A lead pair EF BC with a third byte from 90 to 99 is a full-width digit, and that third
        // byte less 0x90 is the digit itself.
        if (text.size() >= 3 && text.substr(0, 2) == "\xEF\xBC" && text[2] >= '\x90' && text[2] <= '\x99') {
            folded += static_cast<char>('0' + (text[2] - '\x90'));
            text.remove_prefix(3);
            continue;
        }
        bool replaced = false;
        for (const auto& [form, ascii] : kFullWidthOthers) {
            if (text.starts_with(form)) {
                folded += ascii;
                text.remove_prefix(form.size());
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        folded += text.front();
        text.remove_prefix(1);
    }
    return folded;
}

std::optional<std::int64_t> readWholeNumber(std::string_view typed, std::int64_t min, std::int64_t max,
                                            Fraction fraction) {
    const std::string folded = foldFullWidth(typed);
    std::string_view text = trimmed(folded);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fractional = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // A bare sign or a lone point is refused, while "5." and ".5" both count as numbers.
    if (whole.empty() && fractional.empty()) return std::nullopt;
    for (char c : whole)
        if (!isDigit(c)) return std::nullopt;
    for (char c : fractional)
        if (!isDigit(c)) return std::nullopt;

    // The magnitude, refused before it can pass what any range here can hold:
    // the test comes before the digit is added, so nothing wraps around.
    constexpr std::uint64_t kCeiling = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (char c : whole) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Keeps magnitude * 10 + digit at most 2^63: "9223372036854775808" passes here, while
        // "9223372036854775809" is refused.
        if (magnitude > (kCeiling - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!fractional.empty()) {
        const bool anyNonZero = fractional.find_first_not_of('0') != std::string_view::npos;
        // With Refuse, zeros after the point still pass: "5.000" reads as 5, since its first
        // fractional digit 0 never rounds up.
        if (fraction == Fraction::Refuse && anyNonZero) return std::nullopt;
        // Only the first fractional digit and whether anything non-zero
        // follows it decide the rounding.
        const int first = fractional.front() - '0';
        const bool restNonZero = fractional.substr(1).find_first_not_of('0') != std::string_view::npos;
        // Halfway goes to the even neighbour: "2.5" gives 2, "3.5" gives 4, "2.51" gives 3. The
        // sign is applied afterwards, so "-2.5" gives -2.
        const bool up = first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1));
        if (up && ++magnitude > kCeiling) return std::nullopt;
    }

    std::int64_t value = 0;
    if (negative) {
        // 2^63 fits only as a negative int64, so it becomes the minimum directly rather than
        // through a negated cast.
        value = magnitude == kCeiling ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude == kCeiling) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    // The range test runs on the signed value, so min and max bound negative numbers as well.
    if (value < min || value > max) return std::nullopt;
    return value;
}
