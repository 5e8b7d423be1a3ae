#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "workbook/PartIndex.h"
#include "workbook/PartName.h"
#include "workbook/PartSegments.h"
#include "workbook/Result.h"

namespace fyllark::workbook {

namespace content_type {
inline constexpr std::string_view kWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr std::string_view kTemplate =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
inline constexpr std::string_view kMacroWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr std::string_view kMacroTemplate = "application/vnd.ms-excel.template.macroEnabled.main+xml";
inline constexpr std::string_view kWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view kSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr std::string_view kStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr std::string_view kRelationships = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view kTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
inline constexpr std::string_view kVml = "application/vnd.openxmlformats-officedocument.vmlDrawing";
}  // namespace content_type

// [Content_Types].xml: defaults by extension, overrides by part name (both compared without ASCII case).
class ContentTypes {
public:
    ContentTypes() = default;
    ContentTypes(const ContentTypes& other);
    ContentTypes& operator=(const ContentTypes& other);
    // Not noexcept: a deque being moved from may allocate.
    ContentTypes(ContentTypes&&) = default;
    ContentTypes& operator=(ContentTypes&&) = default;
    ~ContentTypes() = default;

    static Result<ContentTypes> Parse(std::string_view bytes);

    // The override, else the default for the extension, else "".
    std::string TypeOf(std::string_view partName) const;
    bool HasOverride(std::string_view partName) const;
    std::string Override(std::string_view partName) const;
    void SetOverride(std::string_view partName, std::string_view type);
    void RemoveOverride(std::string_view partName);
    void EnsureDefault(std::string_view extension, std::string_view type);
    // Part names (without leading slash) whose override has this type, in file order.
    std::vector<std::string> PartsOfType(std::string_view type) const;
    // Holds the part names in these blocks from now on, with those who hold the same (see PartNames).
    void HoldNamesIn(std::shared_ptr<PartNames> names);

    std::string Serialize() const;
    // The same text in segments of so many overrides each.
    PartSegments Segments() const;

private:
    struct Entry {
        std::string_view key;               // extension or part name (no leading slash), held in m_keys
        const std::string* type = nullptr;  // held in m_types: every page of a report has overrides
        bool removed = false;
    };
    const std::string* Intern(std::string_view type);
    void CopyFrom(const ContentTypes& other);
    std::size_t FindOverride(std::string_view partName) const;
    struct TypeHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view type) const noexcept { return std::hash<std::string_view>{}(type); }
    };
    // Its nodes, and so the strings, never move.
    std::unordered_set<std::string, TypeHash, std::equal_to<>> m_types;
    PartNames& Keys();
    std::shared_ptr<PartNames> m_keys;  // made when the first key is
    std::vector<Entry> m_defaults;
    std::deque<Entry> m_overrides;
    std::unordered_map<std::string, std::size_t> m_defaultIndex;  // upper-cased extension
    PartIndex m_overrideIndex;                                    // of the overrides not removed
};

}  // namespace fyllark::workbook
