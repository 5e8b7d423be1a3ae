#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/PartIndex.h"
#include "workbook/PartSegments.h"
#include "workbook/Result.h"
#include "workbook/ShortText.h"

namespace fyllark::workbook {

namespace rel_type {
// Matched by the last segment of the type URI, so transitional and strict forms both match.
inline constexpr std::string_view kOfficeDocument = "officeDocument";
inline constexpr std::string_view kWorksheet = "worksheet";
inline constexpr std::string_view kSharedStrings = "sharedStrings";
inline constexpr std::string_view kStyles = "styles";
inline constexpr std::string_view kCalcChain = "calcChain";
inline constexpr std::string_view kDrawing = "drawing";
inline constexpr std::string_view kVmlDrawing = "vmlDrawing";
inline constexpr std::string_view kComments = "comments";
inline constexpr std::string_view kTable = "table";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kVbaProject = "vbaProject";

inline constexpr std::string_view kWorksheetUri =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr std::string_view kSharedStringsUri =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view kStylesUri =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
}  // namespace rel_type

// A relationship type URI. The well-known types are one copy for the whole process, as every page of a
// report has relationships of the same few types; others are held by the relationships that have them.
class RelationshipType {
public:
    RelationshipType() = default;
    explicit RelationshipType(std::string_view uri);

    std::string_view View() const { return m_uri ? std::string_view(*m_uri) : std::string_view(); }
    operator std::string_view() const { return View(); }  // NOLINT(google-explicit-constructor): reads as text
    bool operator==(const RelationshipType& other) const { return View() == other.View(); }

private:
    std::shared_ptr<const std::string> m_uri;
};

struct Relationship {
    std::string id;
    RelationshipType type;  // full URI
    ShortText target;       // as written
    bool external = false;
};

// The last segment of a relationship type URI.
std::string_view TypeName(std::string_view typeUri);

// One .rels part. Copies share the relationships until either changes them: a page's drawing has the same
// relationships as its source's.
class Relationships {
public:
    Relationships() = default;
    Relationships(const Relationships& other) : m_items(other.m_items), m_nextId(other.m_nextId) {}
    Relationships& operator=(const Relationships& other);
    Relationships(Relationships&&) noexcept = default;
    Relationships& operator=(Relationships&&) noexcept = default;
    ~Relationships() = default;

    static Result<Relationships> Parse(std::string_view bytes, std::string_view partName);

    const std::vector<Relationship>& Items() const;
    const Relationship* Find(std::string_view id) const;
    // The first relationship whose type's last segment is typeName.
    const Relationship* FindByType(std::string_view typeName) const;
    // A new relationship with a fresh "rIdN"; returns the id.
    std::string Add(std::string_view typeUri, std::string_view target, bool external = false);
    // Leaves the relationships shared with a copy where they have that target already.
    void SetTarget(std::string_view id, std::string_view target);
    // The target of the relationship FindByType(typeName) gives, and of no other (ids can repeat in
    // a damaged part).
    void SetTargetOfType(std::string_view typeName, std::string_view target);
    void Remove(std::string_view id);

    std::string Serialize() const;
    // The same text in segments of so many relationships each.
    PartSegments Segments() const;

private:
    void NoteId(std::string_view id);
    // The relationships, no longer shared, to change.
    std::vector<Relationship>& Own();

    static constexpr std::size_t kIndexFrom = 16;
    std::shared_ptr<std::vector<Relationship>> m_items;  // null for none
    // Positions by id, made on the first search of many and not copied (a copy makes its own); a pointer, so
    // that the few relationships of each page's parts do not carry an empty index each.
    mutable std::unique_ptr<PositionIndex> m_byId;
    long m_nextId = 1;
};

// The relationship parts of a package as parsed, by the names of the .rels parts (without regard to ASCII
// case). Entries never move: what Find and Set give stays valid.
class RelationshipParts {
public:
    RelationshipParts() = default;
    RelationshipParts(const RelationshipParts&) = delete;
    RelationshipParts& operator=(const RelationshipParts&) = delete;
    // Not noexcept: a deque being moved from may allocate.
    RelationshipParts(RelationshipParts&&) = default;
    RelationshipParts& operator=(RelationshipParts&&) = default;
    ~RelationshipParts() = default;

    // nullptr when the part has none here.
    Relationships* Find(std::string_view relsPartName);
    const Relationships* Find(std::string_view relsPartName) const;
    // The part's relationships from now on, in place of any it had.
    Relationships& Set(std::string_view relsPartName, Relationships rels);
    // Holds the part names in these blocks from now on, with those who hold the same (see PartNames).
    void HoldNamesIn(std::shared_ptr<PartNames> names);

private:
    struct Entry {
        std::string_view name;  // held in m_names
        Relationships rels;
    };
    std::size_t Position(std::string_view relsPartName) const;
    std::shared_ptr<PartNames> m_names = std::make_shared<PartNames>();
    std::deque<Entry> m_entries;
    PartIndex m_index;
};

}  // namespace fyllark::workbook
