#pragma once
// Every number a user types, in any box or prompt, is read here, so all of
// them accept and refuse the same texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a typed fraction does: the money box takes it to the nearest whole
// number, the attribute editor refuses anything that is not a whole number.
enum class Fraction { Round, Refuse };

// The UTF-8 text with the full-width digits, signs, point and space of a
// Chinese input method turned into their ASCII forms; every other character
// is left as it is, so that the reading below refuses it.
[[nodiscard]] std::string foldFullWidth(std::string_view text);

// The typed decimal (UTF-8; full-width forms folded first) as a whole number.
// With Fraction::Round it is taken to the nearest whole number, a value
// exactly halfway going to the even neighbour; with Fraction::Refuse a
// fraction other than zeros is refused. Both work on the digits themselves,
// so no number of digits can tip them or wrap around. Spaces around the
// number and a leading sign are allowed; exponents, hex, "inf" and "nan" are
// not. nullopt unless the text is such a number and its value lies in
// [min, max].
[[nodiscard]] std::optional<std::int64_t> readWholeNumber(std::string_view text, std::int64_t min, std::int64_t max,
                                                          Fraction fraction);
