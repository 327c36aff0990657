// The special names' bytes checked against the system's own Big5 converter,
// which refuses bytes that spell no character.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "protagonist/SpecialNames.h"

namespace {

std::optional<std::string> convert(const char* from, const char* to, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string input(in), output(4 * in.size() + 4, '\0');
    char* inPtr = input.data();
    char* outPtr = output.data();
    std::size_t inLeft = input.size(), outLeft = output.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

TEST(SpecialNameBig5, EveryRowSpellsItsTraditionalName) {
    for (std::size_t i = 0; i < kSpecialNames.size(); ++i) {
        const SpecialName& n = kSpecialNames[i];
        const std::size_t used = n.bytes[4] == 0 && n.bytes[5] == 0 ? 4 : 6;
        const std::string big5(n.bytes.begin(), n.bytes.begin() + static_cast<std::ptrdiff_t>(used));
        EXPECT_EQ(convert("BIG5", "UTF-8", big5), std::string(n.written)) << "row " << i;
        EXPECT_EQ(convert("UTF-8", "BIG5", n.written), big5) << "row " << i;
    }
}

TEST(SpecialNameBig5, TheCheckRefusesBytesThatSpellNoName) {
    // A lead byte without its trail byte, and a pair outside Big5.
    EXPECT_FALSE(convert("BIG5", "UTF-8", std::string("\xA4\x70\xAD", 3)));
    EXPECT_FALSE(convert("BIG5", "UTF-8", std::string("\xA4\x20", 2)));
}

}  // namespace
