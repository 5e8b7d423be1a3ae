/*
 * Rewrites the sheet names listed in the document properties after the sheets change. The headings
 * vector holds pairs of a group name and a count, while the titles vector holds the titles of all
 * groups in one run, so UpdateSheetTitles adds up the counts to find where each group starts. It
 * replaces the group equal to the old names, then corrects that group's count and the vector size.
 * If the lists cannot be followed or no group matches, both are removed.
 */
#include "workbook/AppProperties.h"

#include <pugixml.hpp>

#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

std::vector<pugi::xml_node> Variants(const pugi::xml_node& vector)
{
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node child = vector.first_child(); child; child = child.next_sibling()) {
        // Only elements are kept, so white space or comments between them do not shift the pairs
        // or the title positions.
        if (child.type() == pugi::node_element) {
            items.push_back(child);
        }
    }
    return items;
}

// The number held by a variant pair's second half (<vt:variant><vt:i4>2</vt:i4></vt:variant>).
int VariantCount(const pugi::xml_node& variant)
{
    // Only the first element child is read. Without one, or without text in it, the count is -1
    // and the caller drops both lists.
    for (pugi::xml_node child = variant.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return child.text().as_int(-1);
        }
    }
    return -1;
}

}  // namespace

std::optional<std::string> UpdateSheetTitles(std::string_view appXml, const std::vector<std::string>& oldNames,
                                             const std::vector<std::string>& newNames)
{
    if (oldNames == newNames) {
        return std::nullopt;
    }
    pugi::xml_document doc;
    if (!ParseXml(doc, appXml, "docProps/app.xml")) {
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    pugi::xml_node headings = ChildByLocalName(root, "HeadingPairs");
    pugi::xml_node titles = ChildByLocalName(root, "TitlesOfParts");
    if (!headings && !titles) {
        return std::nullopt;
    }
    const auto dropBoth = [&]() {
        root.remove_child(headings);
        root.remove_child(titles);
        return SaveXml(doc);
    };
    pugi::xml_node headingVector = ChildByLocalName(headings, "vector");
    pugi::xml_node titleVector = ChildByLocalName(titles, "vector");
    if (!headingVector || !titleVector) {
        return dropBoth();
    }
    const std::vector<pugi::xml_node> pairs = Variants(headingVector);
    const std::vector<pugi::xml_node> items = Variants(titleVector);
    // Find the heading group whose titles are exactly the old sheet names.
    std::size_t offset = 0;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const int count = VariantCount(pairs[i + 1]);
        // A count reaching past the last title would make the indexing below run out of bounds.
        if (count < 0 || offset + static_cast<std::size_t>(count) > items.size()) {
            return dropBoth();
        }
        // With counts 3 and 2 and two old names, the first group fails on its count, offset
        // becomes 3, and items 3 and 4 are compared, in order and by exact text.
        bool match = static_cast<std::size_t>(count) == oldNames.size();
        for (std::size_t k = 0; match && k < oldNames.size(); ++k) {
            match = oldNames[k] == items[offset + k].text().get();
        }
        if (match) {
            for (std::size_t k = 0; k < oldNames.size(); ++k) {
                titleVector.remove_child(items[offset + k]);
            }
            const pugi::xml_node after = offset > 0 ? items[offset - 1] : pugi::xml_node();
            const std::string itemName = items.empty() ? "vt:lpstr" : items.front().name();
            pugi::xml_node previous = after;
            for (const std::string& name : newNames) {
                // Each new title goes after the previous one, which keeps the order of newNames.
                // With no title before the group, the first one goes to the front.
                previous = previous ? titleVector.insert_child_after(itemName.c_str(), previous)
                                    : titleVector.prepend_child(itemName.c_str());
                previous.text().set(name.c_str());
            }
            for (pugi::xml_node child = pairs[i + 1].first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    child.text().set(static_cast<int>(newNames.size()));
                    break;
                }
            }
            // Titles of other groups still count: 5 titles, with 2 replaced by 4, give 7.
            const std::size_t size = items.size() - oldNames.size() + newNames.size();
            titleVector.attribute("size").set_value(static_cast<unsigned long long>(size));
            return SaveXml(doc);
        }
        offset += static_cast<std::size_t>(count);
    }
    return dropBoth();
}

}  // namespace fyllark::workbook
