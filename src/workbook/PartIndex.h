#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "workbook/PartName.h"

namespace fyllark::workbook {

// Part names held once, in blocks that never move, so that views of them stay valid as more are added: a
// generated workbook has several parts a page, and a string each (with its own block) would cost more
// than the name. Those who hold the same names (a part store, its content types, its relationship parts) may
// share the blocks: a name given again soon after it was added is not held a second time.
class PartNames {
public:
    PartNames() = default;
    // A copy holds names of its own: views of the original's are not valid in it.
    PartNames(const PartNames&) = delete;
    PartNames& operator=(const PartNames&) = delete;
    PartNames(PartNames&&) noexcept = default;
    PartNames& operator=(PartNames&&) noexcept = default;
    ~PartNames() = default;

    // The name as held here.
    std::string_view Add(std::string_view name);

private:
    std::string_view Hold(std::string_view name);
    static constexpr std::size_t kBlockSize = std::size_t{16} << 10;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_left = 0;                    // free bytes at the end of the last block
    std::array<std::string_view, 4> m_recent;  // the names added last
    std::size_t m_nextRecent = 0;
};

// Positions of entries (0 .. 2^32 - 2) found by a key, the keys being where the owner keeps its entries: the
// caller gives a key's hash and what matches it. An open-addressing table of 8 bytes a slot, at most three
// quarters full, where a node-based map takes several times that an entry. A slot keeps bits of its key's
// hash, so that a search compares keys only where those match.
class PositionIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The position whose entry matches(position), kNone when there is none.
    template <typename Matches>
    std::size_t Find(std::uint32_t hash, const Matches& matches) const
    {
        if (m_slots.empty()) {
            return kNone;
        }
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = m_slots[i];
            if (slot.position == kEmpty) {
                return kNone;
            }
            if (slot.hash == hash && matches(static_cast<std::size_t>(slot.position))) {
                return slot.position;
            }
        }
    }

    // Indexes the entry at position, in place of a matching one (or, with keepFirst, not when there is one).
    template <typename Matches>
    void Assign(std::uint32_t hash, std::size_t position, const Matches& matches, bool keepFirst = false)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3) {
            Grow();
        }
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& slot = m_slots[i];
            if (slot.position == kEmpty) {
                slot = Slot{static_cast<std::uint32_t>(position), hash};
                ++m_count;
                return;
            }
            if (slot.hash == hash && matches(static_cast<std::size_t>(slot.position))) {
                if (!keepFirst) {
                    slot.position = static_cast<std::uint32_t>(position);
                }
                return;
            }
        }
    }

    // The matching entry is no longer indexed; false when there was none.
    template <typename Matches>
    bool Erase(std::uint32_t hash, const Matches& matches)
    {
        if (m_slots.empty()) {
            return false;
        }
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = m_slots[i];
            if (slot.position == kEmpty) {
                return false;
            }
            if (slot.hash == hash && matches(static_cast<std::size_t>(slot.position))) {
                EraseSlot(i);
                return true;
            }
        }
    }

    // Every position from `from` on is one more.
    void ShiftFrom(std::size_t from);

    std::size_t Size() const { return m_count; }
    void Clear();

    // A well-spread 32-bit hash from any 64-bit one: the table is indexed by its low bits.
    static std::uint32_t Mix(std::uint64_t hash);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t position = kEmpty;
        std::uint32_t hash = 0;
    };
    std::size_t Mask() const { return m_slots.size() - 1; }
    void Grow();
    void EraseSlot(std::size_t at);

    std::vector<Slot> m_slots;  // a power of two of them, or none
    std::size_t m_count = 0;
};

// Positions of entries found by their part names without regard to ASCII case: nameOf(position) gives an
// entry's name.
class PartIndex {
public:
    static constexpr std::size_t kNone = PositionIndex::kNone;

    template <typename NameOf>
    std::size_t Find(std::string_view name, const NameOf& nameOf) const
    {
        return m_index.Find(Hash(name), Named(name, nameOf));
    }
    // Indexes the entry at position under its name, in place of any entry of the same name.
    template <typename NameOf>
    void Assign(std::string_view name, std::size_t position, const NameOf& nameOf)
    {
        m_index.Assign(Hash(name), position, Named(name, nameOf));
    }
    // The entry of that name is no longer indexed; false when there was none.
    template <typename NameOf>
    bool Erase(std::string_view name, const NameOf& nameOf)
    {
        return m_index.Erase(Hash(name), Named(name, nameOf));
    }
    std::size_t Size() const { return m_index.Size(); }
    void Clear() { m_index.Clear(); }

private:
    static std::uint32_t Hash(std::string_view name) { return PositionIndex::Mix(PartKeyHash{}(name)); }
    template <typename NameOf>
    static auto Named(std::string_view name, const NameOf& nameOf)
    {
        return [name, &nameOf](std::size_t position) { return PartKeyEqual{}(nameOf(position), name); };
    }
    PositionIndex m_index;
};

}  // namespace fyllark::workbook
