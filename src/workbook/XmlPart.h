#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "workbook/Result.h"

namespace fyllark::workbook {

// Refuses a part that declares a DOCTYPE or entities; checked on the raw bytes before any parsing.
Status CheckXmlSafe(std::string_view bytes, std::string_view partName);

// An XML part is parsed into a tree several times its size; one larger than this is refused.
inline constexpr std::size_t kMaxXmlPartSize = std::size_t{128} << 20;

// Parses a part faithfully (declaration and white-space text kept) after CheckXmlSafe.
Status ParseXml(pugi::xml_document& doc, std::string_view bytes, std::string_view partName);

// The document as UTF-8 text, without added indentation.
std::string SaveXml(const pugi::xml_document& doc);
void AppendNode(std::string& out, const pugi::xml_node& node);

// Element name without its namespace prefix.
std::string_view LocalName(const pugi::xml_node& node);
// The prefix with its colon ("x:"), or "".
std::string PrefixOf(const pugi::xml_node& node);
// First child element with this local name.
pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view localName);
// "1" or "true".
bool IsTrue(const pugi::xml_attribute& attribute);

// Inserts a new child element so that the parent's children keep the schema's order. order lists the
// local names of the parent's children in schema order; elements not listed keep their places.
pugi::xml_node InsertChildInOrder(pugi::xml_node parent, std::string_view localName,
                                  const std::vector<std::string_view>& order);

}  // namespace fyllark::workbook
