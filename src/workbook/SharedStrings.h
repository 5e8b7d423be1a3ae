#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Result.h"

namespace fyllark::workbook {

// The shared-strings table. Plain entries are hashed by their text, so adding a string that is already
// there costs one lookup; rich-text entries from the template are carried through as they were written.
// Texts live in one growing buffer and the index is an open-addressing table, so a workbook with
// hundreds of thousands of distinct texts stays compact.
class SharedStrings {
public:
    // An empty table, for a workbook that has none yet.
    SharedStrings();
    static Result<SharedStrings> Parse(std::string_view bytes, std::string_view partName);

    // The index of a plain entry with exactly this text, added when missing.
    int Add(std::string_view text);
    // The entry's text (runs joined, phonetic hints left out); "" for an index out of range.
    std::string_view Text(int index) const;
    int Size() const { return static_cast<int>(m_size); }

    // referenceCount: how many cells refer to the table (the count attribute).
    std::string Serialize(std::int64_t referenceCount) const;

private:
    struct Entry {
        std::uint32_t chunk = 0;   // of the text in m_texts
        std::uint32_t offset = 0;  // in that chunk
        std::uint32_t length = 0;
        std::uint32_t hash = 0;
        std::int32_t xml = -1;  // index in m_templateXml for an entry that must be written as it came
        bool plain = true;      // only plain entries are hashed
        bool preserve = false;  // written with xml:space="preserve" even when its text does not need it
    };
    // Slots hold entry index + 1 (0 is free) and the entry's hash, to skip most text comparisons.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };
    // Entries and texts are kept in blocks that are never moved: a growing table neither copies what it
    // holds nor touches twice the memory it needs.
    static constexpr std::size_t kEntryBlockBits = 14;
    static constexpr std::size_t kEntryBlock = std::size_t{1} << kEntryBlockBits;
    static constexpr std::size_t kTextChunk = std::size_t{256} * 1024;

    std::size_t Home(std::uint32_t hash) const { return hash & m_mask; }
    const Entry& EntryAt(std::size_t index) const
    {
        return m_entries[index >> kEntryBlockBits][index & (kEntryBlock - 1)];
    }
    void Grow();
    void Insert(std::uint32_t index, std::uint32_t hash);
    int Append(std::string_view text, std::uint32_t hash, Entry entry);

    std::vector<std::string> m_texts;           // each filled only up to the capacity it was given
    std::vector<std::vector<Entry>> m_entries;  // blocks of kEntryBlock entries
    std::size_t m_size = 0;
    std::vector<std::string> m_templateXml;  // rich entries of the template, as it wrote them
    std::vector<Slot> m_table;
    std::size_t m_mask = 0;
    std::string m_prefix;          // namespace prefix of the elements ("" or "x:")
    std::string m_rootAttributes;  // the root's attributes except the counts, serialized
    std::string m_trailer;         // an extLst after the entries, serialized
};

}  // namespace fyllark::workbook
