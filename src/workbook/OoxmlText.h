#pragma once

#include <string>
#include <string_view>

namespace fyllark::workbook {

// Cell and shared-string texts are stored as ST_Xstring: characters XML cannot carry (control characters,
// U+FFFE, U+FFFF) and carriage returns are written as _xHHHH_, and a literal "_xHHHH_" in the text gets
// its underscore escaped as _x005F_, so that reading it back gives the text unchanged. Bytes that are not
// UTF-8 become U+FFFD, since the part must stay well-formed.
std::string EncodeXstring(std::string_view text);
// False when EncodeXstring would return the text unchanged (plain printable ASCII without "_x").
bool NeedsXstringEncoding(std::string_view text);
// The reverse of EncodeXstring: every _xHHHH_ becomes its character.
std::string DecodeXstring(std::string_view stored);

// Appends text with &, <, > (and in attributes also " and the white-space characters) escaped.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute = false);

// True when XML would lose the text's leading or trailing white space without xml:space="preserve".
bool NeedsSpacePreserve(std::string_view text);

// Number of Unicode code points in UTF-8 text (what a column width estimate counts).
std::size_t CountCodePoints(std::string_view text);

}  // namespace fyllark::workbook
