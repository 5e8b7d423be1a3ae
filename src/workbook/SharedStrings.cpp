#include "workbook/SharedStrings.h"

#include <pugixml.hpp>

#include "workbook/OoxmlText.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

const std::string kEmpty;

// The text a string item shows: its t, or the t of its runs; phonetic runs are not shown.
std::string ItemText(const pugi::xml_node& item, bool& plain)
{
    std::string text;
    plain = true;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = LocalName(child);
        if (name == "t") {
            text += child.text().get();
        } else if (name == "r") {
            plain = false;
            if (pugi::xml_node t = ChildByLocalName(child, "t")) {
                text += t.text().get();
            }
        } else {
            plain = false;
        }
    }
    return DecodeXstring(text);
}

}  // namespace

SharedStrings::SharedStrings()
{
    m_rootAttributes = " xmlns=\"" + std::string(kMainNamespace) + "\"";
}

Result<SharedStrings> SharedStrings::Parse(std::string_view bytes, std::string_view partName)
{
    pugi::xml_document doc;
    if (auto status = ParseXml(doc, bytes, partName); !status) {
        return status.GetError();
    }
    SharedStrings table;
    const pugi::xml_node root = doc.document_element();
    table.m_prefix = PrefixOf(root);
    table.m_rootAttributes.clear();
    for (const pugi::xml_attribute attribute : root.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "count" || name == "uniqueCount") {
            continue;
        }
        table.m_rootAttributes += ' ';
        table.m_rootAttributes += name;
        table.m_rootAttributes += "=\"";
        AppendXmlEscaped(table.m_rootAttributes, attribute.value(), true);
        table.m_rootAttributes += '"';
    }
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) {
            continue;
        }
        if (LocalName(item) != "si") {
            AppendNode(table.m_trailer, item);
            continue;
        }
        bool plain = true;
        Entry entry;
        entry.text = ItemText(item, plain);
        AppendNode(entry.xml, item);
        table.m_entries.push_back(std::move(entry));
        const int index = static_cast<int>(table.m_entries.size()) - 1;
        if (plain) {
            table.m_index.emplace(table.m_entries.back().text, index);
        }
    }
    return table;
}

int SharedStrings::Add(std::string_view text)
{
    if (const auto it = m_index.find(text); it != m_index.end()) {
        return it->second;
    }
    m_entries.push_back(Entry{std::string(text), {}});
    const int index = static_cast<int>(m_entries.size()) - 1;
    m_index.emplace(m_entries.back().text, index);
    return index;
}

const std::string& SharedStrings::Text(int index) const
{
    if (index < 0 || index >= Size()) {
        return kEmpty;
    }
    return m_entries[static_cast<std::size_t>(index)].text;
}

std::string SharedStrings::Serialize(std::int64_t referenceCount) const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<";
    out.reserve(m_entries.size() * 32 + 256);
    out += m_prefix + "sst" + m_rootAttributes + " count=\"" + std::to_string(referenceCount) + "\" uniqueCount=\"" +
           std::to_string(m_entries.size()) + "\">";
    const std::string open = "<" + m_prefix + "si><" + m_prefix + "t";
    const std::string close = "</" + m_prefix + "t></" + m_prefix + "si>";
    for (const Entry& entry : m_entries) {
        if (!entry.xml.empty()) {
            out += entry.xml;
            continue;
        }
        out += open;
        const std::string stored = EncodeXstring(entry.text);
        out += NeedsSpacePreserve(stored) ? " xml:space=\"preserve\">" : ">";
        AppendXmlEscaped(out, stored);
        out += close;
    }
    out += m_trailer;
    out += "</" + m_prefix + "sst>";
    return out;
}

}  // namespace fyllark::workbook
