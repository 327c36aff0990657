#pragma once
// Every number a user types, in any box or prompt, is read here, so all of
// them accept and refuse the same texts.

#include <cstdint>
#include <optional>
#include <string_view>

// The typed decimal taken to the nearest whole number, a value exactly
// halfway going to the even neighbour. The rounding works on the digits
// themselves, so no number of digits can tip it. Spaces around the number and
// a leading sign are allowed; exponents, hex, "inf" and "nan" are not.
// nullopt unless the text is such a number and its whole value lies in
// [min, max].
[[nodiscard]] std::optional<std::int64_t> readWholeNumber(std::string_view text, std::int64_t min, std::int64_t max);
