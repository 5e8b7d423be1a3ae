/*
 * Decides whether a text is a decimal number and turns it into a 16-bit whole number. ParseNumber
 * checks the form by hand and converts with from_chars; ReadsAsNumber reports only whether that
 * worked, while ParseWholeNumber also rounds and checks the range. A text can therefore pass the
 * first and fail the second, as "40000" does.
 */
#include "template/WholeNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "template/TextUnits.h"

namespace fyllark::templates {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number without the blanks around it, or nullopt when the text is not one.
std::optional<double> ParseNumber(std::string_view text)
{
    std::string_view body = text::TrimBlanks(text);
    bool negative = false;
    // from_chars takes no leading plus, so the sign is removed here and applied at the end. A
    // second sign, as in "+-5", is then refused because no digit follows.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // Check the whole form first: from_chars would also take "inf", "nan" and hex forms.
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && IsDigit(body[i])) {
        ++i;
        ++digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && IsDigit(body[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count together: "5." and ".5" pass, "." does not.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < body.size() && IsDigit(body[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != body.size()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) {
        return std::nullopt;  // beyond the range of a double
    }
    return negative ? -value : value;
}

double RoundHalfToEven(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5) {
        return floor + 1;
    }
    if (fraction < 0.5) {
        return floor;
    }
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is
    // -3, which is odd, so the result is -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace

bool ReadsAsNumber(std::string_view text)
{
    return ParseNumber(text).has_value();
}

std::optional<std::int16_t> ParseWholeNumber(std::string_view text)
{
    const auto value = ParseNumber(text);
    if (!value) {
        return std::nullopt;
    }
    const double rounded = RoundHalfToEven(*value);
    // Tested after rounding, since 32767.5 becomes 32768 and no longer fits. Casting a double
    // outside the target range is undefined behaviour.
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(rounded);
}

}  // namespace fyllark::templates
