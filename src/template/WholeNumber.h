#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fyllark::templates {

// Whether a text reads as a number, the same test for cell-address rows and for the whole-number
// keys of a definition. Independent of the user's locale: optional blanks (space, tab) around,
// an optional sign, digits with at most one "." as decimal separator and at least one digit, and
// an optional exponent ("e" or "E", optional sign, digits). No thousands separators, currency
// signs or hexadecimal forms.
bool ReadsAsNumber(std::string_view text);

// The number a text reads as, rounded to the nearest whole number, halves to even. nullopt when
// the text does not read as a number or the result does not fit in 16 bits.
std::optional<std::int16_t> ParseWholeNumber(std::string_view text);

}  // namespace fyllark::templates
