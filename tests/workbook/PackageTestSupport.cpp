/*
 * Builds workbook packages in memory for tests and takes saved ones apart for comparison. A
 * package is held as a map from part name to bytes; OneSheetPackage and FeaturePackage fill such
 * maps, MakeZip turns them into archive bytes, and ReadParts goes the other way from a file on
 * disk. Canonical and ParseXmlPart then let a test compare or search the XML of single parts. The
 * reading functions report trouble as non-fatal test failures and still return a value, while
 * MakeZip throws when it cannot add an entry or finish the archive.
 */
#include "PackageTestSupport.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <zip.h>

#include "workbook/ZipFileSource.h"

namespace fyllark::workbook::testing {

// Uses libzip directly and returns the inflated data of each entry under its name. A file that
// cannot be opened gives an empty map, as an archive without entries does; the recorded failure
// tells the two apart.
Parts ReadParts(const std::filesystem::path& zipFile)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = ZipFileSource(zipFile, &error);
    // A successful open hands the source over to the archive, and closing the archive then
    // releases it. After a failed open the source still belongs to this function, which is why it
    // is freed just below in that case alone.
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr && source != nullptr) {
        zip_source_free(source);
    }
    // Placed before the check so that both outcomes release the error's memory.
    zip_error_fini(&error);
    if (archive == nullptr) {
        ADD_FAILURE() << "not a readable zip: " << zipFile;
        return {};
    }
    Parts parts;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The size is the inflated one, and it sizes the buffer below. The name points into memory
        // owned by the archive, so it must not be used after zip_discard.
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        // One call reads the whole entry. An entry that fails or ends early gives a different
        // number, which the check below records under the entry's name.
        const zip_int64_t got = zip_fread(file, data.data(), data.size());
        zip_fclose(file);
        EXPECT_EQ(got, static_cast<zip_int64_t>(stat.size)) << stat.name;
        // A repeated name is recorded as a failure and the first entry's data is kept, so a test
        // cannot mistake a doubled part for a single one.
        EXPECT_TRUE(parts.emplace(stat.name, std::move(data)).second) << "duplicate entry " << stat.name;
    }
    // Closes without writing, as nothing was changed, and releases the source as well.
    zip_discard(archive);
    return parts;
}

// Writes the entries in the order given and returns the archive's bytes without touching the disk.
// The order of the libzip calls matters: the target has to outlive the archive, and its contents
// are complete only after zip_close.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool compress)
{
    zip_error_t error;
    zip_error_init(&error);
    // A buffer source with no data: an empty in-memory file that libzip makes larger as it writes.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Takes a second reference. zip_close gives up the archive's own, and without this one the
    // buffer would be gone before its bytes could be read.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        // The last argument, 0, means that libzip borrows the data and does not free it. It is
        // read during zip_close and not here, so the entries must stay alive and unchanged until
        // then.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        // Without the overwrite flag libzip refuses a name that is already in the archive. The
        // index is then negative and the function throws, so two entries with exactly the same
        // name cannot be made this way.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            throw std::runtime_error("cannot add " + name + ": " + zip_strerror(archive));
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 9 : 0);
    }
    // The compression and the writing happen here, so problems with the data itself show up at
    // this point and not when an entry is added.
    if (zip_close(archive) != 0) {
        throw std::runtime_error("cannot write zip");
    }
    zip_stat_t stat;
    // Asked after closing, when the size is that of the finished archive; the string is then made
    // exactly as long and filled by one read.
    zip_source_stat(target, &stat);
    zip_source_open(target);
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    // Drops the reference taken with zip_source_keep and with it the buffer. The bytes have been
    // copied into the string by now.
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// Copies the parts into a list because a map cannot be reordered. The partition is stable, so the
// entries after the first keep the map's order and equal parts give the same sequence of entries.
std::string MakeZip(const Parts& parts)
{
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    // [Content_Types].xml first, as packages usually have it.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const auto& entry) { return entry.first == "[Content_Types].xml"; });
    return MakeZip(entries);
}

namespace {

// Tests for the four characters XML counts as white space, so a no-break space is not blank. Empty
// text is blank.
bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; });
}

// Writes one element and, by recursion, its children in a single form: attributes sorted, no
// indentation, and a separate end tag even for an empty element. For example <c s="1" r="A1">
// <v>2</v> </c> becomes <c r="A1" s="1"><v>2</v></c>. Names and values come decoded from pugixml
// and are not escaped again, so the result is meant for comparing and not for parsing. Prefixes
// are compared as written, so two prefixes for one namespace count as different.
void AppendCanonical(std::string& out, const pugi::xml_node& node, bool keepSpace)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const pugi::xml_attribute attribute : node.attributes()) {
        attributes.emplace_back(attribute.name(), attribute.value());
    }
    // The order of attributes has no meaning in XML, so two writers may differ in it. Namespace
    // declarations are attributes to pugixml and are sorted along with the others.
    std::sort(attributes.begin(), attributes.end());
    out += '<';
    out += node.name();
    for (const auto& [name, value] : attributes) {
        out += ' ' + name + "=\"" + value + '"';
    }
    out += '>';
    const std::string_view name = node.name();
    // White space counts inside a t element, with or without a prefix, and below
    // xml:space="preserve". The answer is handed down to the children and stays true once it is
    // true, even if a descendant sets xml:space to something else.
    const bool text = keepSpace || name == "t" || name.ends_with(":t") ||
                      std::string_view(node.attribute("xml:space").value()) == "preserve";
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            AppendCanonical(out, child, text);
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // Outside such elements, text of nothing but white space is layout and is dropped.
            // Text with any other character is kept whole, including the spaces around it. CDATA
            // and ordinary text come out alike, and other kinds of node leave no trace.
            if (text || !IsBlank(child.value())) {
                out += child.value();
            }
        }
    }
    out += "</";
    out += node.name();
    out += '>';
}

}  // namespace

// Two parts with equal results differ at most in layout, attribute order and similar details of
// writing. The walk starts at the root element, so the XML declaration does not take part.
// Malformed input records a failure and gives an empty string, which keeps two broken parts from
// passing as equal unnoticed.
std::string Canonical(std::string_view xml)
{
    pugi::xml_document doc;
    // By default pugixml throws away text that is only white space, and <t> </t> would then look
    // the same as <t></t>. The extra flag keeps it, and AppendCanonical decides what to drop.
    const auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        ADD_FAILURE() << "not well-formed XML: " << result.description();
        return {};
    }
    std::string out;
    AppendCanonical(out, doc.document_element(), false);
    return out;
}

// Nodes taken from the document point into it, so the caller must hold the returned pointer for as
// long as it uses them. pugixml works on its own copy of the text, so the argument may go away.
// The pointer is not null even when parsing failed; the failure is recorded and the document may
// be incomplete.
std::unique_ptr<pugi::xml_document> ParseXmlPart(const std::string& xml)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const auto result = doc->load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    EXPECT_TRUE(result) << result.description();
    return doc;
}

// A two-sheet workbook with many features beyond plain cells, for checking what a save keeps. Its
// parts refer to each other by name, relationship id, style index and string index, so a change in
// one part often needs a matching change in another.
Parts FeaturePackage()
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Ends in a slash so that a relationship type is this text plus one word. Cut by its last
    // character it is the namespace bound to the r prefix, which is what the substr calls below
    // produce.
    const std::string relBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    Parts parts;
    // Parts ending in rels, png, vml and bin get their type from the defaults. The other parts
    // need an override each, because the default for xml is plain application/xml; a new XML part
    // added below needs one here too.
    parts["[Content_Types].xml"] =
        head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Default Extension=\"png\" ContentType=\"image/png\"/>"
               "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
               "<Default Extension=\"bin\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
               "<Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
               "<Override PartName=\"/xl/styles.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
               "<Override PartName=\"/xl/sharedStrings.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
               "<Override PartName=\"/xl/calcChain.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
               "<Override PartName=\"/xl/comments1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
               "<Override PartName=\"/xl/tables/table1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>"
               "<Override PartName=\"/xl/drawings/drawing1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
               "<Override PartName=\"/docProps/app.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
               "</Types>";
    parts["_rels/.rels"] = head + "<Relationships xmlns=\"" + relsNs + "\">" + "<Relationship Id=\"rId1\" Type=\"" +
                           relBase + "officeDocument\" Target=\"xl/workbook.xml\"/>" +
                           "<Relationship Id=\"rId2\" Type=\"" + relBase +
                           "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    // The numbers depend on each other: 2 sheets and 1 named range in the heading pairs make the 3
    // titles in the list. Adding or renaming a sheet in this package means changing both vectors.
    parts["docProps/app.xml"] =
        head +
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Microsoft Excel</Application>"
        "<HeadingPairs><vt:vector size=\"4\" baseType=\"variant\">"
        "<vt:variant><vt:lpstr>Kalkylblad</vt:lpstr></vt:variant><vt:variant><vt:i4>2</vt:i4></vt:variant>"
        "<vt:variant><vt:lpstr>Namngivna områden</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant>"
        "</vt:vector></HeadingPairs>"
        "<TitlesOfParts><vt:vector size=\"3\" baseType=\"lpstr\">"
        "<vt:lpstr>Data</vt:lpstr><vt:lpstr>Other</vt:lpstr><vt:lpstr>Data!Print_Titles</vt:lpstr>"
        "</vt:vector></TitlesOfParts></Properties>";
    // localSheetId is a position in the sheet list counted from 0, so 0 is Data and 1 is Other,
    // while sheetId starts at 1 here. Total has no localSheetId and belongs to the whole workbook;
    // it points to the formula cell B3.
    parts["xl/workbook.xml"] =
        head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relBase.substr(0, relBase.size() - 1) + "\">" +
        "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"
        "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Other\" sheetId=\"2\" r:id=\"rId2\"/>"
        "</sheets><definedNames>"
        "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">Data!$1:$1</definedName>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Other!$A$1:$B$2</definedName>"
        "<definedName name=\"Total\">Data!$B$3</definedName>"
        "</definedNames><calcPr calcId=\"191029\"/></workbook>";
    // The first two ids are the ones the sheet elements in the workbook use. Targets are relative
    // to the folder of the workbook part, so worksheets/sheet1.xml means xl/worksheets/sheet1.xml.
    parts["xl/_rels/workbook.xml.rels"] =
        head + "<Relationships xmlns=\"" + relsNs + "\">" + "<Relationship Id=\"rId1\" Type=\"" + relBase +
        "worksheet\" Target=\"worksheets/sheet1.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" + relBase +
        "worksheet\" Target=\"worksheets/sheet2.xml\"/>" + "<Relationship Id=\"rId3\" Type=\"" + relBase +
        "styles\" Target=\"styles.xml\"/>" + "<Relationship Id=\"rId4\" Type=\"" + relBase +
        "sharedStrings\" Target=\"sharedStrings.xml\"/>" + "<Relationship Id=\"rId5\" Type=\"" + relBase +
        "calcChain\" Target=\"calcChain.xml\"/></Relationships>";
    // Cells, rows and columns refer to cellXfs by position from 0. Style 1 combines the bold font,
    // the grey fill, the thin border and number format 49 and is used by the header cells; style 2
    // has the number format alone and is used by columns B and C; style 3 has the bold font alone
    // and is used by row 2. Inserting an xf in the middle would shift these meanings. The single
    // dxf is the one the conditional format names as dxfId 0.
    parts["xl/styles.xml"] =
        head + "<styleSheet xmlns=\"" + main + "\">" +
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"9\"/><name val=\"Arial\"/></font></fonts>"
        "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFDDDDDD\"/></patternFill></fill></fills>"
        "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
        "<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color auto=\"1\"/></right>"
        "<top style=\"thin\"><color auto=\"1\"/></top><bottom style=\"thin\"><color rgb=\"FF0000FF\"/></bottom>"
        "<diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"49\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" "
        "applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"/>"
        "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs></styleSheet>";
    // Cells refer to these by position: 0 is a plain string, 1 has outer spaces that must survive,
    // and 2 is made of two formatted runs that read "Rich text" together.
    parts["xl/sharedStrings.xml"] =
        head + "<sst xmlns=\"" + main + "\" count=\"3\" uniqueCount=\"3\">" +
        "<si><t>Kabel</t></si><si><t xml:space=\"preserve\"> Typ </t></si>"
        "<si><r><rPr><b/></rPr><t>Rich</t></r><r><t xml:space=\"preserve\"> text</t></r></si></sst>";
    // Names the formula cell B3 of the first sheet, so it has to follow if that formula is moved
    // or removed.
    parts["xl/calcChain.xml"] = head + "<calcChain xmlns=\"" + main + "\"><c r=\"B3\" i=\"1\"/></calcChain>";
    // Row 1 uses the three shared strings, row 2 has a style of its own and an empty styled cell,
    // row 3 is hidden and holds a number, a formula and a boolean, and row 4 has an inline string
    // and a formula with a text result. The stored results fit the formulas: A3*2 gives 4 and
    // "x"&A4 gives xinline. The data bar rule is tied to its extension at the end by the same id
    // in braces. The schema fixes the order of the worksheet's child elements, so new ones must go
    // in the right place.
    parts["xl/worksheets/sheet1.xml"] =
        head + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + relBase.substr(0, relBase.size() - 1) +
        "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
        "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\" mc:Ignorable=\"x14ac\">"
        "<sheetPr codeName=\"Blad1\"/><dimension ref=\"A1:C4\"/>"
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/>"
        "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>"
        "<cols><col min=\"1\" max=\"1\" width=\"20\" customWidth=\"1\"/>"
        "<col min=\"2\" max=\"3\" width=\"12.5\" style=\"2\" customWidth=\"1\"/></cols>"
        "<sheetData>"
        "<row r=\"1\" spans=\"1:3\" ht=\"20\" customHeight=\"1\" x14ac:dyDescent=\"0.25\">"
        "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c><c r=\"C1\" s=\"1\" "
        "t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\" spans=\"1:3\" s=\"3\" customFormat=\"1\"><c r=\"A2\" s=\"1\"/></row>"
        "<row r=\"3\" spans=\"1:3\" hidden=\"1\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><f>A3*2</f><v>4</v></c>"
        "<c r=\"C3\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"B4\" t=\"str\"><f>\"x\"&amp;A4</f>"
        "<v>xinline</v></c></row>"
        "</sheetData>"
        "<mergeCells count=\"1\"><mergeCell ref=\"B2:C2\"/></mergeCells>"
        "<conditionalFormatting sqref=\"A3:A10\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"2\" "
        "operator=\"greaterThan\">"
        "<formula>1</formula></cfRule><cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/>"
        "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar><extLst><ext "
        "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>{00000000-0000-0000-0000-000000000001}</x14:id></ext>"
        "</extLst></cfRule></conditionalFormatting>"
        "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"C5:C10\"><formula1>\"a,b\"</formula1>"
        "</dataValidation></dataValidations>"
        "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId4\"/></hyperlinks>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "<pageSetup paperSize=\"9\" orientation=\"landscape\" r:id=\"rId5\"/>"
        "<headerFooter><oddHeader>&amp;CData &amp;A</oddHeader><oddFooter>&amp;RSida &amp;P</oddFooter></headerFooter>"
        "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"2\" max=\"1048575\" man=\"1\"/></colBreaks>"
        "<drawing r:id=\"rId1\"/><legacyDrawing r:id=\"rId2\"/>"
        "<tableParts count=\"1\"><tablePart r:id=\"rId3\"/></tableParts>"
        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>"
        "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{00000000-0000-0000-0000-000000000001}\">"
        "<x14:dataBar minLength=\"0\" maxLength=\"100\"><x14:cfvo type=\"autoMin\"/><x14:cfvo type=\"autoMax\"/>"
        "</x14:dataBar></x14:cfRule><xm:sqref>A3:A10</xm:sqref></x14:conditionalFormatting>"
        "</x14:conditionalFormattings></ext></extLst></worksheet>";
    // Five of the six ids are named by elements of the sheet; rId6, the comments, is found through
    // its type alone. The link is external and is not a part of the package, and its "&amp;" must
    // still be escaped after a save. The other targets climb out of the worksheets folder with
    // "..".
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        head + "<Relationships xmlns=\"" + relsNs + "\">" + "<Relationship Id=\"rId1\" Type=\"" + relBase +
        "drawing\" Target=\"../drawings/drawing1.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" + relBase +
        "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>" + "<Relationship Id=\"rId3\" Type=\"" + relBase +
        "table\" Target=\"../tables/table1.xml\"/>" + "<Relationship Id=\"rId4\" Type=\"" + relBase +
        "hyperlink\" Target=\"https://example.com/a?b=1&amp;c=2\" TargetMode=\"External\"/>" +
        "<Relationship Id=\"rId5\" Type=\"" + relBase +
        "printerSettings\" Target=\"../printerSettings/printerSettings1.bin\"/>" + "<Relationship Id=\"rId6\" Type=\"" +
        relBase + "comments\" Target=\"../comments1.xml\"/></Relationships>";
    // A1 uses shared string 0, as A1 on the first sheet does. Changing that string in the table
    // for one sheet would change the other as well.
    parts["xl/worksheets/sheet2.xml"] =
        head + "<worksheet xmlns=\"" + main +
        "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    // The rId1 here is looked up in the drawing's own relationships and has nothing to do with the
    // sheet's rId1. The anchor counts from 0, so column 3 and row 0 put the picture at D1.
    parts["xl/drawings/drawing1.xml"] =
        head +
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
        relBase.substr(0, relBase.size() - 1) +
        "\"><xdr:oneCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"100000\" cy=\"100000\"/><xdr:pic><xdr:nvPicPr>"
        "<xdr:cNvPr id=\"2\" name=\"Bild 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\"/>"
        "<a:stretch/></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
        "<xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>";
    parts["xl/drawings/_rels/drawing1.xml.rels"] = head + "<Relationships xmlns=\"" + relsNs + "\">" +
                                                   "<Relationship Id=\"rId1\" Type=\"" + relBase +
                                                   "image\" Target=\"../media/image1.png\"/></Relationships>";
    // Starts with the PNG signature but cannot be decoded, so it is fit for comparing bytes and
    // not for drawing. The byte 0x89 and the mix of line endings would reveal any treatment of the
    // part as text.
    parts["xl/media/image1.png"] = std::string("\x89PNG\r\n\x1A\n", 8) + "not really a picture";
    // The hidden shape that displays the comment. Row 0 and Column 0 count from 0 and mean A1, the
    // cell that the comments part names, so the two must be moved together.
    parts["xl/drawings/vmlDrawing1.vml"] =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
        "data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"/><v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" "
        "style=\"position:absolute;visibility:hidden\"><x:ClientData ObjectType=\"Note\"><x:Anchor>2, 15, 0, 2, 4, 15, "
        "4, 2</x:Anchor><x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>";
    // The author's name lies outside ASCII, so a wrong encoding on the way through would show.
    parts["xl/comments1.xml"] = head + "<comments xmlns=\"" + main +
                                "\"><authors><author>ÅÖB</author></authors><commentList><comment ref=\"A1\" "
                                "authorId=\"0\"><text><t>Kolla kabeln</t></text></comment></commentList></comments>";
    // The column names repeat the header cells A1 to C1, including the spaces in " Typ " and the
    // joined runs of "Rich text". A test that edits a header therefore also touches what the table
    // says.
    parts["xl/tables/table1.xml"] =
        head + "<table xmlns=\"" + main +
        "\" id=\"1\" name=\"Kablar\" displayName=\"Kablar\" ref=\"A1:C4\" totalsRowShown=\"0\"><autoFilter "
        "ref=\"A1:C4\"/><tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Kabel\"/><tableColumn id=\"2\" "
        "name=\" Typ \"/><tableColumn id=\"3\" name=\"Rich text\"/></tableColumns><tableStyleInfo "
        "name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>";
    // The length is given because the data starts with a zero byte; without it the string would
    // end there and be empty. Three control bytes and "printer" make 10.
    parts["xl/printerSettings/printerSettings1.bin"] = std::string("\0\1\2printer", 10);
    return parts;
}

// Wraps one worksheet in the parts a workbook needs. The sheet's XML is stored exactly as passed,
// declaration included, so a caller can supply any content, even malformed. The strings become the
// shared string table in the order given.
Parts OneSheetPackage(const std::string& sheetPart, const std::vector<std::string>& strings)
{
    const std::string head(kXmlHead);
    // Decides three things that have to agree: the content type, the relationship and the part
    // itself. One without the others would leave a reference to a part that does not exist or a
    // part that nothing refers to.
    const bool withStrings = !strings.empty();
    Parts parts;
    parts["[Content_Types].xml"] =
        head +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>" +
        (withStrings ? "<Override PartName=\"/xl/sharedStrings.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                     : "") +
        "</Types>";
    parts["_rels/.rels"] = head +
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                           "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] =
        head + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
               "<sheet name=\"Blad1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // rId1 is the id the sheet element uses. rId2 is taken when there are strings and free
    // otherwise, which matters to a caller that adds a relationship of its own.
    parts["xl/_rels/workbook.xml.rels"] =
        head +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
        (withStrings ? "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                     : "") +
        "</Relationships>";
    if (withStrings) {
        // Both counts are the number of strings passed, so count matches the cells if each string
        // is used once. Repeated strings stay separate entries.
        std::string sst = head + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                          std::to_string(strings.size()) + "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
        for (const std::string& text : strings) {
            // A cell refers to a string by its position: with {"a", "b"}, a value of 1 means "b".
            // The text goes in without escaping, so a caller must write "&amp;" for an ampersand.
            sst += "<si><t>" + text + "</t></si>";
        }
        parts["xl/sharedStrings.xml"] = sst + "</sst>";
    }
    parts["xl/worksheets/sheet1.xml"] = sheetPart;
    return parts;
}

}  // namespace fyllark::workbook::testing
