/*
 * Stores part names in blocks that stay put and keeps the hash table that finds entries by
 * position. The table knows no keys: growing and erasing work from the hash stored in each slot.
 * Searches end at an empty slot, so some slots must stay empty and an erase must leave no gap
 * inside a run.
 */
#include "workbook/PartIndex.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fyllark::workbook {

std::string_view PartNames::Add(std::string_view name)
{
    if (name.empty()) {
        return {};
    }
    // Only the last four names held are compared, byte for byte; a hit doesn't renew a name's
    // turn.
    for (const std::string_view recent : m_recent) {
        if (recent == name) {
            return recent;
        }
    }
    const std::string_view held = Hold(name);
    m_recent[m_nextRecent] = held;
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    return held;
}

std::string_view PartNames::Hold(std::string_view name)
{
    if (name.size() > kBlockSize) {
        // A block of its own, put before the block being filled.
        auto own = std::make_unique_for_overwrite<char[]>(name.size());
        std::memcpy(own.get(), name.data(), name.size());
        const std::string_view held(own.get(), name.size());
        // m_left describes the last block, so that one must stay last. With no blocks yet, m_left
        // is 0 and the next small name starts a new block.
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), std::move(own));
        return held;
    }
    if (name.size() > m_left) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_left = kBlockSize;
    }
    char* at = m_blocks.back().get() + (kBlockSize - m_left);
    std::memcpy(at, name.data(), name.size());
    m_left -= name.size();
    return {at, name.size()};
}

std::uint32_t PositionIndex::Mix(std::uint64_t hash)
{
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ULL;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

void PositionIndex::Clear()
{
    m_slots.clear();
    m_count = 0;
}

void PositionIndex::ShiftFrom(std::size_t from)
{
    for (Slot& slot : m_slots) {
        // Without the first test an empty slot's position would wrap to 0 and look taken.
        if (slot.position != kEmpty && slot.position >= from) {
            ++slot.position;
        }
    }
}

void PositionIndex::Grow()
{
    const std::size_t size = std::max<std::size_t>(16, m_slots.size() * 2);
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    for (const Slot& slot : old) {
        if (slot.position == kEmpty) {
            continue;
        }
        std::size_t i = slot.hash & Mask();
        while (m_slots[i].position != kEmpty) {
            i = (i + 1) & Mask();
        }
        m_slots[i] = slot;
    }
}

void PositionIndex::EraseSlot(std::size_t at)
{
    // Linear probing keeps no tombstones: the entries after the gap that would no longer be found move into it.
    std::size_t gap = at;
    for (std::size_t i = (at + 1) & Mask(); m_slots[i].position != kEmpty; i = (i + 1) & Mask()) {
        const std::size_t home = m_slots[i].hash & Mask();
        // An entry stays if its home lies after the gap, up to i, going round the end. With gap 5
        // and i 6, home 6 stays, while home 5 moves and leaves the gap at 6.
        const bool between = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
        if (!between) {
            m_slots[gap] = m_slots[i];
            gap = i;
        }
    }
    m_slots[gap] = Slot{};
    --m_count;
}

}  // namespace fyllark::workbook
