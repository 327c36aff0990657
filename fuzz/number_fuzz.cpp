// Whatever is typed into a box or a prompt, the number read is refused or lies
// in the range asked for, and a plain integer reads as itself.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "savefile/NumberInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks one of the ranges the program asks for.
    constexpr std::int64_t kRanges[][2] = {{0, 2147483647}, {-2147483648LL, 2147483647}, {0, 255}, {-32768, 32767}};
    const auto& range = kRanges[data[0] % 4];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto value = readWholeNumber(text, range[0], range[1], Fraction::Round);
    if (value && (*value < range[0] || *value > range[1])) std::abort();
    // A whole number is read alike either way; a refused fraction was one.
    const auto whole = readWholeNumber(text, range[0], range[1], Fraction::Refuse);
    if (whole && whole != value) std::abort();

    std::int64_t plain = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), plain);
    if (ec == std::errc() && end == text.data() + text.size() && plain >= range[0] && plain <= range[1] &&
        value != plain)
        std::abort();
    return 0;
}
