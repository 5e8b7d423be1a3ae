/*
 * Converts between column numbers and letters, counting in base 26 with digits 1 to 26 and no
 * zero.
 */
#include "platform/ColumnLetters.h"

namespace fyllark::platform {

std::string ColumnLetters(int column)
{
    std::string name;
    while (column > 0) {
        // Subtracting 1 makes up for the missing zero: 28 gives "B" and leaves 1, which gives "A",
        // so "AB".
        const int rest = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

int ColumnNumber(std::string_view letters)
{
    if (letters.empty() || letters.size() > 3) {
        return 0;
    }
    int column = 0;
    for (const char ch : letters) {
        int digit = 0;
        if (ch >= 'A' && ch <= 'Z') {
            digit = ch - 'A' + 1;
        } else if (ch >= 'a' && ch <= 'z') {
            digit = ch - 'a' + 1;
        } else {
            return 0;
        }
        column = column * 26 + digit;
    }
    return column;
}

}  // namespace fyllark::platform
