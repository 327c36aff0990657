#include "savefile/NumberInput.h"

#include <limits>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::int64_t> readWholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (char c : whole)
        if (!isDigit(c)) return std::nullopt;
    for (char c : fraction)
        if (!isDigit(c)) return std::nullopt;

    // The magnitude, refused as soon as it passes what any range here can hold.
    constexpr std::uint64_t kCeiling = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (char c : whole) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kCeiling) return std::nullopt;
    }
    // Only the first fractional digit and whether anything non-zero follows it
    // decide the rounding.
    if (!fraction.empty()) {
        const int first = fraction.front() - '0';
        const bool restNonZero = fraction.substr(1).find_first_not_of('0') != std::string_view::npos;
        const bool up = first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1));
        if (up && ++magnitude > kCeiling) return std::nullopt;
    }

    std::int64_t value = 0;
    if (negative) {
        value = magnitude == kCeiling ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude == kCeiling) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}
