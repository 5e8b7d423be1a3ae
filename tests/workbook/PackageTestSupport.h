#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace fyllark::workbook::testing {

// Part name -> bytes, read straight with libzip so that the engine's own reader is not what checks it.
using Parts = std::map<std::string, std::string>;
Parts ReadParts(const std::filesystem::path& zipFile);

// A zip archive of the entries in order; stored (not deflated) when compress is false.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool compress = true);
std::string MakeZip(const Parts& parts);

// A form of an XML part that ignores what XML itself ignores: attribute order, the declaration, empty
// elements written as <a/> or <a></a>, white space between elements.
std::string Canonical(std::string_view xml);

// The part parsed; fails the test when it is not well-formed.
std::unique_ptr<pugi::xml_document> ParseXmlPart(const std::string& xml);

// A small workbook, written by hand, with one of each thing a copied sheet must carry along that the
// office-made templates lack: comments with their VML, a table, an external hyperlink, printer settings,
// a drawing with a picture, conditional formats in an extension list, data validation, print titles,
// a calculation chain, and sheet titles in docProps/app.xml. Sheets: "Data" (the rich one), "Other".
Parts FeaturePackage();

// The XML declaration that every hand-written part starts with.
inline constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The smallest workbook a spreadsheet program writes: one sheet "Blad1" whose part
// (xl/worksheets/sheet1.xml) is sheetPart, and a shared strings part holding `strings` when there
// are any.
Parts OneSheetPackage(const std::string& sheetPart, const std::vector<std::string>& strings = {});

}  // namespace fyllark::workbook::testing
