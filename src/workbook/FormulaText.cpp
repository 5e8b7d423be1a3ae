/*
 * Cuts a formula into string literals, quoted names, bare words and single characters, and so
 * finds the sheet names written before "!" without parsing the formula's grammar. One scanner
 * serves both the listing and the replacing of sheets: it hands each piece, in order, to one of
 * two callbacks, so that joining the pieces as written gives the formula back. A replacement name
 * is put in the form a formula accepts before the scan starts.
 */
#include "workbook/FormulaText.h"

#include <algorithm>

#include "platform/TextCase.h"
#include "workbook/CellAddress.h"

namespace fyllark::workbook {

namespace {

bool IsNameChar(char ch)
{
    // Bytes from 0x80 up count, so a UTF-8 name stays one word in the scan; the cast is needed
    // where char is signed.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.' ||
           (static_cast<unsigned char>(ch) >= 0x80);
}

bool LooksLikeReference(std::string_view name)
{
    // "A1", "XFD1048576", "R1C1", "R", "C" would be read as references, not names.
    if (ParseCellName(name)) {
        return true;
    }
    const std::string upper = platform::ToUpper(name);
    if (upper == "R" || upper == "C") {
        return true;
    }
    // Needs a name that is not empty, which the caller checks first. After R or C any run of
    // digits, R and C counts: "R1C1" runs to its end, "Rate" stops at the "A".
    if (upper.front() == 'R' || upper.front() == 'C') {
        std::size_t i = 1;
        while (i < upper.size() && ((upper[i] >= '0' && upper[i] <= '9') || upper[i] == 'R' || upper[i] == 'C')) {
            ++i;
        }
        return i == upper.size();
    }
    return upper == "TRUE" || upper == "FALSE";
}

}  // namespace

std::string QuoteSheetName(std::string_view name)
{
    // An empty name, or one starting with a digit or a dot, is quoted: 2024 becomes '2024'.
    bool plain = !name.empty() && !(name.front() >= '0' && name.front() <= '9') && name.front() != '.';
    for (const char ch : name) {
        // Only ASCII names go bare: what other letters an application accepts bare differs.
        if (!IsNameChar(ch) || static_cast<unsigned char>(ch) >= 0x80) {
            plain = false;
        }
    }
    if (plain && !LooksLikeReference(name)) {
        return std::string(name);
    }
    std::string quoted = "'";
    for (const char ch : name) {
        quoted += ch;
        if (ch == '\'') {
            quoted += '\'';
        }
    }
    quoted += '\'';
    return quoted;
}

std::size_t ReadQuoted(std::string_view text, std::size_t open, std::string& content)
{
    const char quote = text[open];
    std::size_t end = open + 1;
    // In 'Kim''s' the pair at 4 and 5 adds one apostrophe and the scan goes on; the lone one at 7
    // ends it, and 7 is returned.
    while (end < text.size()) {
        if (text[end] == quote) {
            if (end + 1 < text.size() && text[end + 1] == quote) {
                content += quote;
                end += 2;
                continue;
            }
            break;
        }
        content += text[end++];
    }
    return end;
}

namespace {

// Walks a formula; for every sheet reference before a "!" (quoted or not, not into another workbook)
// calls onSheet(name, text) with the unquoted name and the text as written, and onText for the rest.
template <typename OnSheet, typename OnText>
void ScanSheetReferences(std::string_view formula, OnSheet onSheet, OnText onText)
{
    std::size_t pos = 0;
    while (pos < formula.size()) {
        const char ch = formula[pos];
        if (ch == '"') {
            // A string literal, "" standing for one quote.
            std::size_t end = pos + 1;
            while (end < formula.size()) {
                if (formula[end] == '"') {
                    if (end + 1 < formula.size() && formula[end + 1] == '"') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // Without a closing quote the literal runs to the end of the formula, with nothing to
            // step over.
            end = end < formula.size() ? end + 1 : end;
            onText(formula.substr(pos, end - pos));
            pos = end;
            continue;
        }
        if (ch == '\'') {
            std::string name;
            std::size_t end = ReadQuoted(formula, pos, name);
            const bool closed = end < formula.size();
            end = closed ? end + 1 : end;
            const bool external = !name.empty() && name.front() == '[';
            if (closed && end < formula.size() && formula[end] == '!' && !external) {
                // The name lives only until this block ends, so a callback that keeps it must copy
                // it.
                onSheet(std::string_view(name), formula.substr(pos, end - pos));
            } else {
                onText(formula.substr(pos, end - pos));
            }
            pos = end;
            continue;
        }
        if (IsNameChar(ch)) {
            std::size_t end = pos;
            while (end < formula.size() && IsNameChar(formula[end])) {
                ++end;
            }
            const std::string_view word = formula.substr(pos, end - pos);
            // In [Book.xlsx]Data!A1 the bracket just before the word marks Data as another
            // workbook's sheet.
            const bool external = pos > 0 && formula[pos - 1] == ']';
            if (end < formula.size() && formula[end] == '!' && !external) {
                onSheet(word, word);
            } else {
                onText(word);
            }
            pos = end;
            continue;
        }
        // The "!" after a sheet name also comes through here, so a replacement must not bring its
        // own.
        onText(formula.substr(pos, 1));
        ++pos;
    }
}

}  // namespace

std::string ReplaceSheetReferences(std::string_view formula, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(formula.size() + to.size());
    const std::string replacement = QuoteSheetName(to);
    ScanSheetReferences(
        formula,
        [&](std::string_view name, std::string_view written) {
            // A name that doesn't match goes out as written, keeping its quotes.
            out += platform::EqualsIgnoreCase(name, from) ? std::string_view(replacement) : written;
        },
        [&](std::string_view text) { out += text; });
    return out;
}

std::vector<std::string> ReferencedSheets(std::string_view formula)
{
    std::vector<std::string> names;
    ScanSheetReferences(
        formula,
        [&](std::string_view name, std::string_view) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.emplace_back(name);
            }
        },
        [](std::string_view) {});
    return names;
}

}  // namespace fyllark::workbook
