/*
 * Converts column numbers to letters and back in base 26 with digits 1 to 26, no zero.
 */
#include "platform/ColumnLetters.h"

namespace fyllark::platform {

std::string ColumnLetters(int column)
{
    char letters[kMaxColumnLetters];
    // The buffer gets no terminating NUL; the returned count sets the length, 0 giving "".
    return {letters, PutColumnLetters(column, letters)};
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
        // "XFD": 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384.
        column = column * 26 + digit;
    }
    return column;
}

}  // namespace fyllark::platform
