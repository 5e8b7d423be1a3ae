/*
 * Reads, edits and writes lists of relationships, and keeps such lists by part name. Parse fills a
 * list and moves m_nextId past the "rIdN" numbers it takes in, from where Add counts on. Changes
 * go through Own, which first copies a list that another Relationships shares. Find makes an index
 * by id for longer lists; Add extends it, while Remove and copy assignment drop it. Segments
 * produces the XML text piece by piece and Serialize joins the pieces.
 */
#include "workbook/Relationships.h"

#include <algorithm>
#include <array>
#include <utility>

#include <pugixml.hpp>

#include "workbook/Growth.h"
#include "workbook/OoxmlText.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

std::string_view TypeName(std::string_view typeUri)
{
    // A URI ending in "/table" gives "table", one without a slash is given back whole, and one
    // ending in a slash gives empty text. The result views the caller's text and lives no longer
    // than it.
    const auto slash = typeUri.rfind('/');
    return slash == std::string_view::npos ? typeUri : typeUri.substr(slash + 1);
}

namespace {

// The types of the parts a workbook commonly has, in the transitional and the strict namespace. Made once;
// only read afterwards, so workbooks on several threads may share them.
using KnownTypeMap = std::unordered_map<std::string_view, std::shared_ptr<const std::string>>;

const KnownTypeMap& KnownTypes()
{
    static const KnownTypeMap known = [] {
        constexpr std::array<std::string_view, 2> prefixes = {
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
            "http://purl.oclc.org/ooxml/officeDocument/relationships/",
        };
        constexpr std::array<std::string_view, 17> names = {
            "worksheet",
            "drawing",
            "image",
            "sharedStrings",
            "styles",
            "theme",
            "calcChain",
            "vmlDrawing",
            "comments",
            "table",
            "hyperlink",
            "printerSettings",
            "chart",
            "chartsheet",
            "officeDocument",
            "extended-properties",
            "custom-properties",
        };
        KnownTypeMap types;
        const auto add = [&types](std::string uri) {
            auto text = std::make_shared<const std::string>(std::move(uri));
            types.emplace(std::string_view(*text), text);  // the key views the text it maps to
        };
        for (const std::string_view prefix : prefixes) {
            for (const std::string_view name : names) {
                add(std::string(prefix).append(name));
            }
        }
        // These two lie under neither prefix, so they are added written out.
        add("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");
        add("http://schemas.microsoft.com/office/2006/relationships/vbaProject");
        return types;
    }();
    return known;
}

}  // namespace

RelationshipType::RelationshipType(std::string_view uri)
{
    // A relationship without a Type attribute comes here with empty text; m_uri stays null, which
    // View reads as empty.
    if (uri.empty()) {
        return;
    }
    const KnownTypeMap& known = KnownTypes();
    const auto found = known.find(uri);
    m_uri = found != known.end() ? found->second : std::make_shared<const std::string>(uri);
}

Result<Relationships> Relationships::Parse(std::string_view bytes, std::string_view partName)
{
    pugi::xml_document doc;
    if (auto status = ParseXml(doc, bytes, partName); !status) {
        return status.GetError();
    }
    Relationships rels;
    std::vector<Relationship>& items = rels.Own();
    for (pugi::xml_node node = doc.document_element().first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node) != "Relationship") {
            continue;
        }
        Relationship rel;
        // pugixml gives empty text for a missing attribute, so a relationship lacking one is still
        // kept, in its place in the order. Repeated ids are kept as well.
        rel.id = node.attribute("Id").value();
        rel.type = RelationshipType(node.attribute("Type").value());
        rel.target = node.attribute("Target").value();
        // The comparison is exact: a missing TargetMode or any other spelling counts as internal.
        rel.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        rels.NoteId(rel.id);
        items.push_back(std::move(rel));
    }
    return rels;
}

void Relationships::NoteId(std::string_view id)
{
    // Only "rId" followed by nothing but digits counts: "rId12" moves m_nextId to at least 13,
    // while "rId3a" and "rId" leave it alone.
    if (id.size() > 3 && id.substr(0, 3) == "rId") {
        long number = 0;
        for (const char ch : id.substr(3)) {
            // Tested before each digit is added, so number is at most 100000000 going in and
            // 1000000009 coming out, which fits a long of 32 bits. Longer numbers are passed over.
            if (ch < '0' || ch > '9' || number > 100000000) {
                return;
            }
            number = number * 10 + (ch - '0');
        }
        m_nextId = std::max(m_nextId, number + 1);
    }
}

Relationships& Relationships::operator=(const Relationships& other)
{
    if (this != &other) {
        m_items = other.m_items;
        m_nextId = other.m_nextId;
        // The positions were those of the list just replaced; the next search of a long list makes
        // the index anew.
        m_byId.reset();
    }
    return *this;
}

const std::vector<Relationship>& Relationships::Items() const
{
    static const std::vector<Relationship> kNone;
    return m_items ? *m_items : kNone;
}

std::vector<Relationship>& Relationships::Own()
{
    if (!m_items) {
        m_items = std::make_shared<std::vector<Relationship>>();
    } else if (m_items.use_count() > 1) {
        // The other holders keep the old list, and so does any reference taken from Items()
        // before, so it must be taken again after Own to see changes. An index already made stays
        // right, as the copy has the same ids at the same positions.
        m_items = std::make_shared<std::vector<Relationship>>(*m_items);
    }
    return *m_items;
}

namespace {

std::uint32_t IdHash(std::string_view id)
{
    // Building, extending and searching the index all take their hash from here; one hashed in
    // another way would not be found.
    return PositionIndex::Mix(std::hash<std::string_view>{}(id));
}

}  // namespace

const Relationship* Relationships::Find(std::string_view id) const
{
    const std::vector<Relationship>& items = Items();
    // The workbook's relationships grow with its sheets; the few of other parts are searched as they are.
    if (items.size() <= kIndexFrom) {
        const auto it = std::find_if(items.begin(), items.end(), [&](const Relationship& r) { return r.id == id; });
        return it == items.end() ? nullptr : &*it;
    }
    // Made here although Find is const, so two threads must not make the first search of the same
    // long list at once. A list of 16 is still searched above; one of 17 gets here.
    if (!m_byId) {
        m_byId = std::make_unique<PositionIndex>();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Of repeated ids the first counts, as in the search.
            m_byId->Assign(
                IdHash(items[i].id), i, [&](std::size_t at) { return items[at].id == items[i].id; }, true);
        }
    }
    const std::size_t found = m_byId->Find(IdHash(id), [&](std::size_t at) { return items[at].id == id; });
    return found == PositionIndex::kNone ? nullptr : &items[found];
}

const Relationship* Relationships::FindByType(std::string_view typeName) const
{
    const std::vector<Relationship>& items = Items();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const Relationship& r) { return TypeName(r.type) == typeName; });
    return it == items.end() ? nullptr : &*it;
}

std::string Relationships::Add(std::string_view typeUri, std::string_view target, bool external)
{
    std::string id = "rId" + std::to_string(m_nextId++);
    std::vector<Relationship>& items = Own();
    ReserveOneMore(items);
    items.push_back(Relationship{id, RelationshipType(typeUri), std::string(target), external});
    // Appending moves no earlier position, so the index needs just the new one. Where there is
    // none yet, Find will take in the whole list.
    if (m_byId) {
        m_byId->Assign(
            IdHash(id), items.size() - 1, [&](std::size_t at) { return items[at].id == id; }, true);
    }
    return id;
}

void Relationships::SetTarget(std::string_view id, std::string_view target)
{
    const std::vector<Relationship>& items = Items();
    // Looked through before Own is called, as Own would copy a shared list even when there is
    // nothing to change.
    if (std::none_of(items.begin(), items.end(),
                     [&](const Relationship& rel) { return rel.id == id && rel.target != target; })) {
        return;
    }
    // Repeated ids all get the target. Ids and positions stay as they are, so the index does too.
    for (Relationship& rel : Own()) {
        if (rel.id == id) {
            rel.target = std::string(target);
        }
    }
}

void Relationships::SetTargetOfType(std::string_view typeName, std::string_view target)
{
    const std::vector<Relationship>& items = Items();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const Relationship& r) { return TypeName(r.type) == typeName; });
    if (it != items.end()) {
        // Own may go over to a copy of the list, to which the iterator does not belong; the
        // position holds in both.
        Own()[static_cast<std::size_t>(it - items.begin())].target = std::string(target);
    }
}

void Relationships::Remove(std::string_view id)
{
    // Every relationship with the id goes. m_nextId is not lowered, so Add does not give the id
    // out again.
    std::vector<Relationship>& items = Own();
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Relationship& r) { return r.id == id; }),
                items.end());
    // Those after a removed relationship have moved down, which makes their indexed positions
    // wrong.
    m_byId.reset();
}

std::string Relationships::Serialize() const
{
    return Segments().Whole();
}

PartSegments Relationships::Segments() const
{
    constexpr std::size_t kItemGuess = 160;  // a page's relationship, its type written out
    // 65536 / 160 gives 409 a segment, so 1000 relationships make (1000 + 408) / 409 = 3 segments:
    // 0 to 408, 409 to 817 and 818 to 999.
    constexpr std::size_t kItemsPerSegment = kSegmentBytes / kItemGuess;
    PartSegments segments;
    const std::vector<Relationship>& items = Items();
    segments.sizeGuess = 160 + items.size() * kItemGuess;
    segments.count = SegmentCount(items.size(), kItemsPerSegment);
    // The list is held by reference: this object must neither change its relationships nor go away
    // until the last segment is made. The calls share nothing they write to but their own out, so
    // segments can be made in any order.
    segments.make = [&items, count = segments.count](std::size_t index, std::string& out) {
        // The first segment opens the root element and the last closes it; for an empty list the
        // one segment does both.
        if (index == 0) {
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        }
        const std::size_t first = std::min(items.size(), index * kItemsPerSegment);
        const std::size_t last = std::min(items.size(), first + kItemsPerSegment);
        for (std::size_t i = first; i < last; ++i) {
            const Relationship& rel = items[i];
            out += "<Relationship Id=\"";
            AppendXmlEscaped(out, rel.id, true);
            out += "\" Type=\"";
            AppendXmlEscaped(out, rel.type, true);
            out += "\" Target=\"";
            AppendXmlEscaped(out, rel.target, true);
            // Either text first closes the Target attribute. TargetMode is left out for internal
            // targets, which Parse reads back as internal.
            out += rel.external ? "\" TargetMode=\"External\"/>" : "\"/>";
        }
        if (index + 1 == count) {
            out += "</Relationships>";
        }
    };
    return segments;
}

void RelationshipParts::HoldNamesIn(std::shared_ptr<PartNames> names)
{
    if (names == m_names) {
        return;
    }
    // The entries still view names in the old blocks, so these are kept until each name has been
    // added to the new ones. The names must not be null; their text does not change, so the index
    // stays as it is.
    const std::shared_ptr<PartNames> old = std::exchange(m_names, std::move(names));
    for (Entry& entry : m_entries) {
        entry.name = m_names->Add(entry.name);
    }
}

std::size_t RelationshipParts::Position(std::string_view relsPartName) const
{
    return m_index.Find(relsPartName, [this](std::size_t at) { return m_entries[at].name; });
}

Relationships* RelationshipParts::Find(std::string_view relsPartName)
{
    const std::size_t at = Position(relsPartName);
    return at == PartIndex::kNone ? nullptr : &m_entries[at].rels;
}

const Relationships* RelationshipParts::Find(std::string_view relsPartName) const
{
    const std::size_t at = Position(relsPartName);
    return at == PartIndex::kNone ? nullptr : &m_entries[at].rels;
}

Relationships& RelationshipParts::Set(std::string_view relsPartName, Relationships rels)
{
    if (const std::size_t at = Position(relsPartName); at != PartIndex::kNone) {
        // Overwritten where it stands, so a pointer that Find gave earlier now leads to the new
        // relationships. The name keeps the case it was first set with.
        m_entries[at].rels = std::move(rels);
        return m_entries[at].rels;
    }
    Entry& entry = m_entries.emplace_back(Entry{m_names->Add(relsPartName), std::move(rels)});
    // The index is given the name as held in m_names, not the caller's view, which may be gone
    // after the call.
    m_index.Assign(entry.name, m_entries.size() - 1, [this](std::size_t at) { return m_entries[at].name; });
    return entry.rels;
}

}  // namespace fyllark::workbook
