#include "workbook/ContentTypes.h"

#include <algorithm>

#include <pugixml.hpp>

#include "workbook/OoxmlText.h"
#include "workbook/PartName.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kPartName = "[Content_Types].xml";

std::string StripSlash(std::string_view name)
{
    return std::string(!name.empty() && name.front() == '/' ? name.substr(1) : name);
}

}  // namespace

Result<ContentTypes> ContentTypes::Parse(std::string_view bytes)
{
    pugi::xml_document doc;
    if (auto status = ParseXml(doc, bytes, kPartName); !status) {
        return status.GetError();
    }
    ContentTypes types;
    for (pugi::xml_node node = doc.document_element().first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        if (LocalName(node) == "Default") {
            types.EnsureDefault(node.attribute("Extension").value(), node.attribute("ContentType").value());
        } else if (LocalName(node) == "Override") {
            types.SetOverride(StripSlash(node.attribute("PartName").value()), node.attribute("ContentType").value());
        }
    }
    return types;
}

ContentTypes::ContentTypes(const ContentTypes& other)
    : m_types(other.m_types), m_defaults(other.m_defaults), m_overrides(other.m_overrides),
      m_defaultIndex(other.m_defaultIndex)
{
    ReindexOverrides();
}

ContentTypes& ContentTypes::operator=(const ContentTypes& other)
{
    if (this != &other) {
        m_types = other.m_types;
        m_defaults = other.m_defaults;
        m_overrides = other.m_overrides;
        m_defaultIndex = other.m_defaultIndex;
        ReindexOverrides();
    }
    return *this;
}

void ContentTypes::ReindexOverrides()
{
    m_overrideIndex.clear();
    for (std::size_t i = 0; i < m_overrides.size(); ++i) {
        if (!m_overrides[i].removed) {
            m_overrideIndex.insert_or_assign(std::string_view(m_overrides[i].key), i);
        }
    }
}

std::shared_ptr<const std::string> ContentTypes::Intern(std::string_view type)
{
    std::shared_ptr<const std::string>& held = m_types[std::string(type)];
    if (!held) {
        held = std::make_shared<const std::string>(type);
    }
    return held;
}

std::string ContentTypes::TypeOf(std::string_view partName) const
{
    if (const auto it = m_overrideIndex.find(partName); it != m_overrideIndex.end()) {
        return *m_overrides[it->second].type;
    }
    if (const auto it = m_defaultIndex.find(PartKey(ExtensionOf(partName))); it != m_defaultIndex.end()) {
        return *m_defaults[it->second].type;
    }
    return {};
}

bool ContentTypes::HasOverride(std::string_view partName) const
{
    return m_overrideIndex.count(partName) != 0;
}

std::string ContentTypes::Override(std::string_view partName) const
{
    const auto it = m_overrideIndex.find(partName);
    return it == m_overrideIndex.end() ? std::string() : *m_overrides[it->second].type;
}

void ContentTypes::SetOverride(std::string_view partName, std::string_view type)
{
    if (const auto it = m_overrideIndex.find(partName); it != m_overrideIndex.end()) {
        m_overrides[it->second].type = Intern(type);
        return;
    }
    const Entry& entry = m_overrides.emplace_back(Entry{std::string(partName), Intern(type)});
    m_overrideIndex.emplace(std::string_view(entry.key), m_overrides.size() - 1);
}

void ContentTypes::RemoveOverride(std::string_view partName)
{
    const auto it = m_overrideIndex.find(partName);
    if (it != m_overrideIndex.end()) {
        m_overrides[it->second].removed = true;
        m_overrideIndex.erase(it);
    }
}

void ContentTypes::EnsureDefault(std::string_view extension, std::string_view type)
{
    const std::string key = PartKey(extension);
    if (m_defaultIndex.count(key) == 0) {
        m_defaultIndex.emplace(key, m_defaults.size());
        m_defaults.push_back(Entry{std::string(extension), Intern(type)});
    }
}

std::vector<std::string> ContentTypes::PartsOfType(std::string_view type) const
{
    std::vector<std::string> parts;
    for (const Entry& entry : m_overrides) {
        if (!entry.removed && *entry.type == type) {
            parts.push_back(entry.key);
        }
    }
    return parts;
}

std::string ContentTypes::Serialize() const
{
    return Segments().Whole();
}

PartSegments ContentTypes::Segments() const
{
    constexpr std::size_t kEntryGuess = 40;  // the markup around an entry's name and type
    constexpr std::size_t kOverridesPerSegment = kSegmentBytes / 128;
    PartSegments segments;
    segments.sizeGuess = 128;
    for (const Entry& entry : m_overrides) {
        segments.sizeGuess += kEntryGuess + entry.key.size() + entry.type->size();
    }
    segments.count = SegmentCount(m_overrides.size(), kOverridesPerSegment);
    segments.make = [this, count = segments.count](std::size_t index, std::string& out) {
        if (index == 0) {
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
            for (const Entry& entry : m_defaults) {
                out += "<Default Extension=\"";
                AppendXmlEscaped(out, entry.key, true);
                out += "\" ContentType=\"";
                AppendXmlEscaped(out, *entry.type, true);
                out += "\"/>";
            }
        }
        const std::size_t first = std::min(m_overrides.size(), index * kOverridesPerSegment);
        const std::size_t last = std::min(m_overrides.size(), first + kOverridesPerSegment);
        for (std::size_t i = first; i < last; ++i) {
            const Entry& entry = m_overrides[i];
            if (entry.removed) {
                continue;
            }
            out += "<Override PartName=\"/";
            AppendXmlEscaped(out, entry.key, true);
            out += "\" ContentType=\"";
            AppendXmlEscaped(out, *entry.type, true);
            out += "\"/>";
        }
        if (index + 1 == count) {
            out += "</Types>";
        }
    };
    return segments;
}

}  // namespace fyllark::workbook
