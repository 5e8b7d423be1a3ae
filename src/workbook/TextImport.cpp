/*
 * Cuts delimited text into rows of fields and supplies the one-sheet workbook that receives them.
 * ForEachDelimitedLine hands each line to a callback as views into the caller's text, and
 * LooksNumeric tells which fields can be stored as numbers. SheetNameFromStem makes a name that
 * EmptyWorkbookParts escapes and builds into its package. The parts of that package refer to each
 * other by part name, relationship id and style index, so a change to one of these has to be made
 * on both sides.
 */
#include "workbook/TextImport.h"

#include "workbook/OoxmlText.h"
#include "workbook/Styles.h"

namespace fyllark::workbook {

namespace {

constexpr std::size_t kMaxSheetNameLength = 31;

}  // namespace

// The views point into text and the vector is reused for the next line, so onLine must copy what
// it wants to keep. Rows before a failing one have already been delivered when the error is
// returned.
Status ForEachDelimitedLine(std::string_view text, const TextImportOptions& options,
                            const std::function<void(int row, const std::vector<std::string_view>& fields)>& onLine)
{
    std::vector<std::string_view> fields;
    int row = 0;
    std::size_t pos = 0;
    // Text that ends in a line break stops here without a further row: "a\n" gives one row,
    // "a\n\n" gives two, the second without fields.
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(pos, last ? std::string_view::npos : end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (++row > kMaxRows) {
            return Error{ErrorKind::TooLarge,
                         "Texten har fler än " + std::to_string(kMaxRows) + " rader, fler än ett blad rymmer."};
        }
        fields.clear();
        // An empty line has no fields but is still counted and delivered, so the lines after it
        // keep their row numbers.
        if (!line.empty()) {
            std::size_t start = 0;
            while (true) {
                const auto cut = line.find(options.delimiter, start);
                fields.push_back(
                    line.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
                if (cut == std::string_view::npos) {
                    break;
                }
                start = cut + 1;
                // A run of delimiters counts as one: with ';', "a;;b" gives "a" and "b". A run at
                // the start or end of the line still leaves one empty field there, so ";;a" gives
                // "" and "a".
                if (options.consecutiveDelimiter) {
                    while (start < line.size() && line[start] == options.delimiter) {
                        ++start;
                    }
                }
            }
        }
        if (fields.size() > static_cast<std::size_t>(kMaxColumns)) {
            return Error{ErrorKind::TooLarge, "Rad " + std::to_string(row) + " har fler än " +
                                                  std::to_string(kMaxColumns) + " fält, fler än ett blad rymmer."};
        }
        onLine(row, fields);
        if (last) {
            break;
        }
        pos = end + 1;
    }
    return {};
}

// The whole field must match an optional sign, digits with an optional point, and an optional
// exponent. "-.5", "5." and "1e5" pass; ".", "1e", "1,5" and " 1" do not. OpenText puts a passing
// field into XML unescaped, so accepting further characters here would affect that too.
bool LooksNumeric(std::string_view field)
{
    std::size_t i = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < field.size() && field[i] == '.') {
        ++i;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        ++i;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
            ++i;
            ++exponent;
        }
        if (exponent == 0) {
            return false;
        }
    }
    return i == field.size();
}

std::string SheetNameFromStem(std::string_view stem)
{
    std::string name;
    std::size_t codePoints = 0;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const char ch = stem[i];
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cut
        // therefore falls before a lead byte and does not split a character: "å" is two bytes but
        // counts as one.
        const bool lead = (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        if (lead && ++codePoints > kMaxSheetNameLength) {
            break;
        }
        const bool forbidden = ch == ':' || ch == '\\' || ch == '/' || ch == '?' || ch == '*' || ch == '[' ||
                               ch == ']' || static_cast<unsigned char>(ch) < 0x20;
        name += forbidden ? '_' : ch;
    }
    // Done after the cut, which may itself have left an apostrophe last. Just the outermost
    // characters are replaced: "''a''" becomes "_'a'_".
    while (!name.empty() && name.front() == '\'') {
        name.front() = '_';
    }
    while (!name.empty() && name.back() == '\'') {
        name.back() = '_';
    }
    return name.empty() ? "Sheet1" : name;
}

std::vector<ZipEntry> EmptyWorkbookParts(std::string_view sheetName, int textColumns)
{
    std::string escapedName;
    // The name ends up in an attribute value, where a raw & or quotation mark would break the
    // markup.
    AppendXmlEscaped(escapedName, sheetName, true);
    std::vector<ZipEntry> parts;
    parts.push_back(
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "</Types>"});
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"xl/workbook.xml\"/></Relationships>"});
    parts.push_back(
        {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" +
                                escapedName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    // The workbook part's r:id="rId1" is resolved through this list, and the targets are relative
    // to xl/, the folder of the workbook part.
    parts.push_back({"xl/_rels/workbook.xml.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId2\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                     "Target=\"styles.xml\"/></Relationships>"});
    parts.push_back({"xl/styles.xml", Styles::MinimalPart(textColumns > 0)});
    std::string cols;
    // This condition must agree with the one passed to MinimalPart, or style="1" would name a
    // format that does not exist. Three text columns give min="1" max="3"; with none the element
    // is left out, since max would be below min.
    if (textColumns > 0) {
        cols =
            "<cols><col min=\"1\" max=\"" + std::to_string(textColumns) + "\" width=\"8.7109375\" style=\"1\"/></cols>";
    }
    parts.push_back({"xl/worksheets/sheet1.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<dimension ref=\"A1\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
                     "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>" +
                         cols +
                         "<sheetData/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                         "header=\"0.3\" footer=\"0.3\"/></worksheet>"});
    return parts;
}

}  // namespace fyllark::workbook
