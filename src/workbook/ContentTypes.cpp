/*
 * Holds a package's content-type table in memory: reads it from XML, answers and changes the type
 * of a part, and writes the table back. Overrides sit in a list in file order and are looked up
 * through an index of positions in that list, so a removed one is only marked and later positions
 * stay right. Entries do not own their text: part names are views into name blocks that several
 * holders can share, and types point into a set of distinct strings. Writing goes through
 * segments, which skip the marked entries.
 */
#include "workbook/ContentTypes.h"

#include <algorithm>
#include <utility>

#include <pugixml.hpp>

#include "workbook/OoxmlText.h"
#include "workbook/PartName.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kPartName = "[Content_Types].xml";

// Takes off one leading slash, so "/xl/workbook.xml" is held as "xl/workbook.xml"; Segments writes
// the slash back.
std::string StripSlash(std::string_view name)
{
    return std::string(!name.empty() && name.front() == '/' ? name.substr(1) : name);
}

}  // namespace

// Reads the element children of the root without checking the root's own name. For a repeated
// extension the first Default stays, since EnsureDefault keeps what is there; for a repeated part
// name the last Override wins, since SetOverride replaces the type.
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
{
    CopyFrom(other);
}

ContentTypes& ContentTypes::operator=(const ContentTypes& other)
{
    if (this != &other) {
        // The copy is finished before anything here changes, so an exception while copying leaves
        // this table as it was. Name blocks shared until now are given up for the copy's own.
        ContentTypes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Must run on an empty table: the copied default index is right only when the entries land on the
// same positions as in `other`. Removed overrides are copied too, but stay out of the index.
void ContentTypes::CopyFrom(const ContentTypes& other)
{
    // The keys and types, held by the other, are held anew.
    m_defaultIndex = other.m_defaultIndex;
    for (const Entry& entry : other.m_defaults) {
        m_defaults.push_back(Entry{Keys().Add(entry.key), Intern(*entry.type), entry.removed});
    }
    for (const Entry& entry : other.m_overrides) {
        const Entry& copy = m_overrides.emplace_back(Entry{Keys().Add(entry.key), Intern(*entry.type), entry.removed});
        if (!copy.removed) {
            m_overrideIndex.Assign(copy.key, m_overrides.size() - 1,
                                   [this](std::size_t at) { return m_overrides[at].key; });
        }
    }
}

PartNames& ContentTypes::Keys()
{
    if (!m_keys) {
        m_keys = std::make_shared<PartNames>();
    }
    return *m_keys;
}

void ContentTypes::HoldNamesIn(std::shared_ptr<PartNames> names)
{
    if (names == m_keys) {
        return;
    }
    // The keys are still views into the old blocks, so `old` keeps those alive until each key has
    // been added to the new ones. After a null `names`, Keys() makes fresh blocks for the next
    // key.
    const std::shared_ptr<PartNames> old = std::exchange(m_keys, std::move(names));
    for (Entry& entry : m_defaults) {
        entry.key = Keys().Add(entry.key);
    }
    for (Entry& entry : m_overrides) {
        entry.key = Keys().Add(entry.key);
    }
}

// Entries with equal types get the same pointer. A type stays in the set even when no entry uses
// it any more.
const std::string* ContentTypes::Intern(std::string_view type)
{
    if (const auto found = m_types.find(type); found != m_types.end()) {
        return &*found;
    }
    return &*m_types.emplace(type).first;
}

std::size_t ContentTypes::FindOverride(std::string_view partName) const
{
    return m_overrideIndex.Find(partName, [this](std::size_t at) { return m_overrides[at].key; });
}

std::string ContentTypes::TypeOf(std::string_view partName) const
{
    if (const std::size_t at = FindOverride(partName); at != PartIndex::kNone) {
        return *m_overrides[at].type;
    }
    // A removed override is out of the index, so its part falls back to the default here.
    if (const auto it = m_defaultIndex.find(PartKey(ExtensionOf(partName))); it != m_defaultIndex.end()) {
        return *m_defaults[it->second].type;
    }
    return {};
}

bool ContentTypes::HasOverride(std::string_view partName) const
{
    return FindOverride(partName) != PartIndex::kNone;
}

// "" can mean no override or one with an empty type; HasOverride tells them apart.
std::string ContentTypes::Override(std::string_view partName) const
{
    const std::size_t at = FindOverride(partName);
    return at == PartIndex::kNone ? std::string() : *m_overrides[at].type;
}

void ContentTypes::SetOverride(std::string_view partName, std::string_view type)
{
    if (const std::size_t at = FindOverride(partName); at != PartIndex::kNone) {
        // Replaced in place, so the part keeps its position in the written file.
        m_overrides[at].type = Intern(type);
        return;
    }
    // A name whose override was removed earlier gets a new entry at the end; the marked one is not
    // revived.
    const Entry& entry = m_overrides.emplace_back(Entry{Keys().Add(partName), Intern(type)});
    m_overrideIndex.Assign(entry.key, m_overrides.size() - 1, [this](std::size_t at) { return m_overrides[at].key; });
}

void ContentTypes::RemoveOverride(std::string_view partName)
{
    const std::size_t at = FindOverride(partName);
    if (at != PartIndex::kNone) {
        // The entry keeps its place and key because the index asks for keys by position, during
        // this Erase as well.
        m_overrides[at].removed = true;
        m_overrideIndex.Erase(partName, [this](std::size_t position) { return m_overrides[position].key; });
    }
}

void ContentTypes::EnsureDefault(std::string_view extension, std::string_view type)
{
    // Extensions meet in their folded form: once "png" is there, "PNG" adds nothing, even with
    // another type.
    const std::string key = PartKey(extension);
    if (m_defaultIndex.count(key) == 0) {
        m_defaultIndex.emplace(key, m_defaults.size());
        m_defaults.push_back(Entry{Keys().Add(extension), Intern(type)});
    }
}

std::vector<std::string> ContentTypes::PartsOfType(std::string_view type) const
{
    std::vector<std::string> parts;
    for (const Entry& entry : m_overrides) {
        if (!entry.removed && *entry.type == type) {
            parts.emplace_back(entry.key);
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
    // The function reads this table when it is called, while `count` is fixed now. The table must
    // therefore outlive the segments and stay unchanged until the last one is made.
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
        // With 10 overrides and 4 per segment, index 2 covers positions 8 and 9. Marked entries
        // use up places in a segment too, so it may come out shorter. Without overrides the range
        // is empty.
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
        // When there is a single segment, the same call writes both the opening and the closing
        // tag.
        if (index + 1 == count) {
            out += "</Types>";
        }
    };
    return segments;
}

}  // namespace fyllark::workbook
