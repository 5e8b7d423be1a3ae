/*
 * Reads, extends and writes the workbook's table of strings, in which a string is known by its
 * position. Parse turns each string item into an entry in document order, Add looks a text up by
 * hash and appends it when absent, and Serialize writes the entries back in that same order. Both
 * ways in end in Append, which stores text and entry and keeps the hash table in step. Entries are
 * not removed or reordered, so an index once given out stays good.
 */
#include "workbook/SharedStrings.h"

#include <algorithm>
#include <cstring>

#include <pugixml.hpp>

#include "workbook/OoxmlText.h"
#include "workbook/WordLoad.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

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
            // Other elements add no text, yet the item no longer counts as plain, so Add will not
            // hand it out for an ordinary text.
            plain = false;
        }
    }
    return DecodeXstring(text);
}

}  // namespace

namespace {

// Eight bytes at a time, the last word read where the text ends (overlapping the one before), mixed
// with multiplications; the final mix spreads every bit of the text over the bits the table uses.
std::uint32_t HashText(std::string_view text)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char* data = text.data();
    std::size_t size = text.size();
    std::uint64_t hash = size * kMultiplier;
    if (size >= 8) {
        for (; size > 8; data += 8, size -= 8) {
            hash = (hash ^ LoadWord(data)) * kMultiplier;
            hash ^= hash >> 32;
        }
        // A text of 20 bytes passes the loop twice, which leaves data at byte 16 and size at 4;
        // this load then covers bytes 12 to 19. The loop stops at 8 rather than 0 so that a last
        // full word is read here.
        hash ^= LoadWord(data + size - 8);
    } else if (size >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, data, 4);
        std::memcpy(&last, data + size - 4, 4);
        hash ^= (std::uint64_t{first} << 32) | last;
    } else if (size > 0) {
        const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(data[at])}; };
        // One to three bytes: "ab" and "abb" both pick a, b, b here, and the length in the
        // starting value keeps them apart.
        hash ^= (byte(0) << 16) | (byte(size / 2) << 8) | byte(size - 1);
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}

constexpr std::size_t kInitialSlots = 4096;

}  // namespace

SharedStrings::SharedStrings()
{
    m_rootAttributes = " xmlns=\"" + std::string(kMainNamespace) + "\"";
    m_table.assign(kInitialSlots, Slot{});
    // The slot count must be a power of two, since Home takes a slot as hash & mask. 4096 slots
    // give the mask 4095, and Grow keeps the rule by doubling.
    m_mask = kInitialSlots - 1;
}

// Linear probing from the home slot, wrapping at the end of the table. The loop ends because
// Append keeps free slots. Equal texts are not looked for: of two plain template entries with one
// text, the earlier is inserted first and is the one Add finds.
void SharedStrings::Insert(std::uint32_t index, std::uint32_t hash)
{
    std::size_t slot = Home(hash);
    while (m_table[slot].entry != 0) {
        slot = (slot + 1) & m_mask;
    }
    m_table[slot] = Slot{index + 1, hash};
}

void SharedStrings::Grow()
{
    // Kept at most half full, so probe runs stay short; grown twofold, so that the table stays small enough
    // for the caches (a lookup is mostly waiting for memory; rehashing uses the stored hashes).
    const std::size_t slots = m_table.size() * 2;
    m_table.assign(slots, Slot{});
    m_mask = slots - 1;
    for (std::size_t i = 0; i < m_size; ++i) {
        const Entry& entry = EntryAt(i);
        if (entry.plain) {
            Insert(static_cast<std::uint32_t>(i), entry.hash);
        }
    }
}

int SharedStrings::Append(std::string_view text, std::uint32_t hash, Entry entry)
{
    // A chunk is not filled past its reserved capacity, so its characters stay put and views from
    // Text outlast later additions. A text longer than kTextChunk gets a chunk of its own size;
    // the empty check gives even "" a chunk to point at.
    if (m_texts.empty() || m_texts.back().capacity() - m_texts.back().size() < text.size()) {
        m_texts.emplace_back().reserve(std::max(kTextChunk, text.size()));
    }
    std::string& chunk = m_texts.back();
    entry.chunk = static_cast<std::uint32_t>(m_texts.size() - 1);
    entry.offset = static_cast<std::uint32_t>(chunk.size());
    entry.length = static_cast<std::uint32_t>(text.size());
    entry.hash = hash;
    chunk.append(text);
    // True at 0, 16384, 32768 and so on, when the last block is full. EntryAt then finds entry
    // 16384 as item 0 of block 1.
    if ((m_size & (kEntryBlock - 1)) == 0) {
        m_entries.emplace_back().reserve(kEntryBlock);
    }
    m_entries.back().push_back(entry);
    ++m_size;
    const auto index = static_cast<std::uint32_t>(m_size - 1);
    // The 2049th entry is the first to outgrow 4096 slots. Grow rehashes by m_size, which already
    // counts the new entry, so inserting it here as well would put it in twice.
    if (m_size * 2 > m_table.size()) {
        Grow();
    } else if (entry.plain) {
        Insert(index, hash);
    }
    return static_cast<int>(index);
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
        // Serialize writes both counts afresh; a kept one would give the root the same attribute
        // twice.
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
        const std::string text = ItemText(item, plain);
        Entry entry;
        entry.plain = plain;
        // A plain entry that this table would write the same way needs no copy of its XML.
        const pugi::xml_node t = item.first_child();
        const bool simple = plain && t && !t.next_sibling() && LocalName(t) == "t" &&
                            (!t.first_attribute() || (std::string_view(t.first_attribute().name()) == "xml:space" &&
                                                      !t.first_attribute().next_attribute()));
        // Writing encodes the decoded text again, so only a t that comes back letter for letter
        // may drop its XML. Otherwise the entry keeps its XML, though it can still be plain and
        // found by Add.
        if (simple && EncodeXstring(text) == t.text().get()) {
            entry.preserve = std::string_view(t.attribute("xml:space").value()) == "preserve";
        } else {
            std::string xml;
            AppendNode(xml, item);
            table.m_templateXml.push_back(std::move(xml));
            entry.xml = static_cast<std::int32_t>(table.m_templateXml.size()) - 1;
        }
        // Append and not Add: cells refer to items by position, so a repeated text must still take
        // its own index.
        table.Append(text, HashText(text), entry);
    }
    return table;
}

namespace {

// Texts written to cells are mostly a few bytes long: compared with loads of a fixed size (two that may
// overlap) rather than a call.
bool SameText(std::string_view a, std::string_view b)
{
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    const auto load8 = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    const auto load4 = [](const char* at) {
        std::uint32_t w;
        std::memcpy(&w, at, 4);
        return w;
    };
    if (size >= 8) {
        if (size > 16) {
            return std::memcmp(a.data(), b.data(), size) == 0;
        }
        // For 12 bytes the loads cover 0 to 7 and 4 to 11.
        return load8(a.data()) == load8(b.data()) && load8(a.data() + size - 8) == load8(b.data() + size - 8);
    }
    if (size >= 4) {
        return load4(a.data()) == load4(b.data()) && load4(a.data() + size - 4) == load4(b.data() + size - 4);
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

int SharedStrings::Add(std::string_view text)
{
    const std::uint32_t hash = HashText(text);
    // A free slot ends the probe run and proves the text absent, as slots are not emptied one by
    // one.
    for (std::size_t slot = Home(hash); m_table[slot].entry != 0; slot = (slot + 1) & m_mask) {
        if (m_table[slot].hash == hash && SameText(Text(static_cast<int>(m_table[slot].entry - 1)), text)) {
            return static_cast<int>(m_table[slot].entry - 1);
        }
    }
    return Append(text, hash, Entry{});
}

std::string_view SharedStrings::Text(int index) const
{
    if (index < 0 || index >= Size()) {
        return {};
    }
    const Entry& entry = EntryAt(static_cast<std::size_t>(index));
    return std::string_view(m_texts[entry.chunk]).substr(entry.offset, entry.length);
}

std::string SharedStrings::Serialize(std::int64_t referenceCount) const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<";
    std::size_t textSize = 0;
    for (const std::string& chunk : m_texts) {
        textSize += chunk.size();
    }
    out.reserve(textSize + m_size * 24 + 256);
    out += m_prefix + "sst" + m_rootAttributes + " count=\"" + std::to_string(referenceCount) + "\" uniqueCount=\"" +
           std::to_string(m_size) + "\">";
    const std::string open = "<" + m_prefix + "si><" + m_prefix + "t";
    const std::string close = "</" + m_prefix + "t></" + m_prefix + "si>";
    for (std::size_t i = 0; i < m_size; ++i) {
        const Entry& entry = EntryAt(i);
        if (entry.xml >= 0) {
            out += m_templateXml[static_cast<std::size_t>(entry.xml)];
            continue;
        }
        out += open;
        const std::string_view text = Text(static_cast<int>(i));
        // encoded stays empty when the text can be written as it is, which spares ordinary texts a
        // copy.
        const std::string encoded = NeedsXstringEncoding(text) ? EncodeXstring(text) : std::string();
        const std::string_view stored = encoded.empty() ? text : std::string_view(encoded);
        out += entry.preserve || NeedsSpacePreserve(stored) ? " xml:space=\"preserve\">" : ">";
        AppendXmlEscaped(out, stored);
        out += close;
    }
    out += m_trailer;
    out += "</" + m_prefix + "sst>";
    return out;
}

}  // namespace fyllark::workbook
