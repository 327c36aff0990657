// Whatever is typed into the money box, the parsed amount is either refused
// or a whole number the 32-bit field can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "savefile/Money.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto amount = parseAmount(std::string_view(reinterpret_cast<const char*>(data), size));
    if (amount && (*amount < 0 || *amount > 2147483647)) std::abort();
    return 0;
}
