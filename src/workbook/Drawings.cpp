/*
 * Reads and rewrites the few things in drawing and table parts that matter when such parts are
 * numbered or named anew. VML is handled as plain text: the id blocks are found by searching for
 * the idmap element, and renumbering changes only that list and the shape ids, leaving other bytes
 * alone. Tables and drawings are parsed as XML instead, so a renamed table is written out again
 * from its tree.
 */
#include "workbook/Drawings.h"

#include <charconv>

#include <pugixml.hpp>

#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr int kVmlBlockSize = 1024;
constexpr std::string_view kShapeIdPrefix = "_x0000_s";

// The data="..." value of the idmap element, as a position and length within the text.
bool FindIdmapData(std::string_view vml, std::size_t& start, std::size_t& length)
{
    const auto idmap = vml.find("idmap");
    if (idmap == std::string_view::npos) {
        return false;
    }
    const auto tagEnd = vml.find('>', idmap);
    const auto data = vml.find("data=\"", idmap);
    // A data attribute beyond the end of the idmap tag belongs to another element and must not be
    // taken.
    if (data == std::string_view::npos || (tagEnd != std::string_view::npos && data > tagEnd)) {
        return false;
    }
    start = data + 6;
    const auto close = vml.find('"', start);
    if (close == std::string_view::npos) {
        return false;
    }
    length = close - start;
    return true;
}

}  // namespace

// Names are compared exactly, and a type not listed here counts as not shared.
bool IsSharedMedia(std::string_view relationshipTypeName)
{
    return relationshipTypeName == "image" || relationshipTypeName == "hdphoto" || relationshipTypeName == "media" ||
           relationshipTypeName == "video" || relationshipTypeName == "audio";
}

std::vector<int> VmlIdBlocks(std::string_view vml)
{
    std::vector<int> blocks;
    std::size_t start = 0;
    std::size_t length = 0;
    if (!FindIdmapData(vml, start, length)) {
        return blocks;
    }
    const std::string_view data = vml.substr(start, length);
    std::size_t pos = 0;
    while (pos < data.size()) {
        int value = 0;
        const auto result = std::from_chars(data.data() + pos, data.data() + data.size(), value);
        // No number starts here, as at a comma or blank, so the scan moves on one byte: "3,4"
        // gives 3 and 4.
        if (result.ec != std::errc()) {
            ++pos;
            continue;
        }
        blocks.push_back(value);
        pos = static_cast<std::size_t>(result.ptr - data.data());
    }
    return blocks;
}

// Gives the drawing consecutive blocks from firstBlock on, as many as it had. With blocks "3,4"
// and firstBlock 10 the list becomes "10,11", the shift is (10 - 3) * 1024 = 7168, and
// _x0000_s4097 becomes _x0000_s11265. Text without id blocks comes back unchanged, shape ids
// included.
std::string RenumberVml(std::string_view vml, int firstBlock)
{
    const std::vector<int> old = VmlIdBlocks(vml);
    if (old.empty()) {
        return std::string(vml);
    }
    std::size_t start = 0;
    std::size_t length = 0;
    // Cannot fail here, since a non-empty `old` means that VmlIdBlocks found the same value.
    FindIdmapData(vml, start, length);
    std::string data;
    for (std::size_t i = 0; i < old.size(); ++i) {
        data += (i == 0 ? "" : ",") + std::to_string(firstBlock + static_cast<int>(i));
    }
    std::string text = std::string(vml.substr(0, start)) + data + std::string(vml.substr(start + length));

    const long shift = static_cast<long>(firstBlock - old.front()) * kVmlBlockSize;
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t pos = 0;
    while (true) {
        // Each occurrence of the prefix is handled, so references to a shape move along with its
        // id. The search runs over `text` while results go to `out`, so no id is shifted twice.
        const auto found = text.find(kShapeIdPrefix, pos);
        if (found == std::string::npos) {
            out.append(text, pos);
            break;
        }
        std::size_t digits = found + kShapeIdPrefix.size();
        long number = 0;
        const auto result = std::from_chars(text.data() + digits, text.data() + text.size(), number);
        out.append(text, pos, digits - pos);
        if (result.ec == std::errc()) {
            out += std::to_string(number + shift);
            pos = static_cast<std::size_t>(result.ptr - text.data());
        } else {
            // No number that fits follows the prefix, so the text after it is copied as it stands.
            pos = digits;
        }
    }
    return out;
}

Result<TableIdentity> ReadTableIdentity(std::string_view bytes, std::string_view partName)
{
    pugi::xml_document doc;
    if (auto status = ParseXml(doc, bytes, partName); !status) {
        return status.GetError();
    }
    const pugi::xml_node root = doc.document_element();
    // A missing id reads as 0 and a missing name as "".
    return TableIdentity{root.attribute("id").as_llong(0), root.attribute("name").value()};
}

Result<std::string> RenameTable(std::string_view bytes, std::string_view partName, std::int64_t id,
                                std::string_view name)
{
    pugi::xml_document doc;
    if (auto status = ParseXml(doc, bytes, partName); !status) {
        return status.GetError();
    }
    pugi::xml_node root = doc.document_element();
    const std::string text(name);
    // In pugixml, setting a value through a missing attribute does nothing, so the attributes are
    // made first.
    for (const char* attribute : {"id", "name", "displayName"}) {
        if (!root.attribute(attribute)) {
            root.append_attribute(attribute);
        }
    }
    root.attribute("id").set_value(static_cast<long long>(id));
    root.attribute("name").set_value(text.c_str());
    root.attribute("displayName").set_value(text.c_str());
    return SaveXml(doc);
}

// Counts only direct children of the root. A drawing that cannot be parsed gives 0, the same as
// one without anchors.
int CountAnchors(std::string_view drawingXml)
{
    pugi::xml_document doc;
    if (!ParseXml(doc, drawingXml, "drawing")) {
        return 0;
    }
    int count = 0;
    for (pugi::xml_node child = doc.document_element().first_child(); child; child = child.next_sibling()) {
        const std::string_view name = LocalName(child);
        if (name == "twoCellAnchor" || name == "oneCellAnchor" || name == "absoluteAnchor") {
            ++count;
        }
    }
    return count;
}

}  // namespace fyllark::workbook
