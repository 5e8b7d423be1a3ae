#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/Result.h"

namespace fyllark::workbook {

// The shared-strings table. Plain entries are hashed by their text, so adding a string that is already
// there costs one lookup; rich-text entries from the template are carried through as they were written.
class SharedStrings {
public:
    // An empty table, for a workbook that has none yet.
    SharedStrings();
    SharedStrings(SharedStrings&&) noexcept = default;
    SharedStrings& operator=(SharedStrings&&) noexcept = default;
    // The index views texts inside the entries, so a copy would dangle.
    SharedStrings(const SharedStrings&) = delete;
    SharedStrings& operator=(const SharedStrings&) = delete;
    static Result<SharedStrings> Parse(std::string_view bytes, std::string_view partName);

    // The index of a plain entry with exactly this text, added when missing.
    int Add(std::string_view text);
    // The entry's text (runs joined, phonetic hints left out); "" for an index out of range.
    const std::string& Text(int index) const;
    int Size() const { return static_cast<int>(m_entries.size()); }

    // referenceCount: how many cells refer to the table (the count attribute).
    std::string Serialize(std::int64_t referenceCount) const;

private:
    struct Entry {
        std::string text;  // decoded
        std::string xml;   // the entry as the template wrote it; "" for entries made here
    };
    std::deque<Entry> m_entries;  // stable addresses: the index keys view their texts
    std::unordered_map<std::string_view, int> m_index;
    std::string m_prefix;          // namespace prefix of the elements ("" or "x:")
    std::string m_rootAttributes;  // the root's attributes except the counts, serialized
    std::string m_trailer;         // an extLst after the entries, serialized
};

}  // namespace fyllark::workbook
