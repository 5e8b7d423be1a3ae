/*
 * Holds parts in package order, with an index from names to positions. Bytes come in through Put:
 * Set, SetCopyOf and SetSharing differ in the block they hand it, and one block may serve several
 * parts. Remove leaves its entry in place, flagged, so that the positions in the index stay right;
 * setting that name again adds a new entry at the end. A copied store shares the bytes but gets
 * name blocks and an index of its own from Reindex.
 */
#include "workbook/PartStore.h"

#include "workbook/PartName.h"

namespace fyllark::workbook {

namespace {

std::shared_ptr<const std::string> Hold(std::string data)
{
    // Most parts held are emptied once parsed: no block for them.
    return data.empty() ? nullptr : std::make_shared<const std::string>(std::move(data));
}

}  // namespace

PartStore::PartStore(const PartStore& other) : m_parts(other.m_parts), m_nextNumber(other.m_nextNumber)
{
    // Until this runs, the copied entries view names in the other store's blocks, which may go
    // before this store does.
    Reindex();
}

PartStore& PartStore::operator=(const PartStore& other)
{
    if (this != &other) {
        m_parts = other.m_parts;
        m_nextNumber = other.m_nextNumber;
        // Comes after m_parts is replaced, since it lets go of the blocks that the old entries'
        // names were in.
        Reindex();
    }
    return *this;
}

void PartStore::Reindex()
{
    // The names, copied, are held anew.
    m_names.reset();
    m_index.Clear();
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        // Removed entries get their names as well, as Parts() still shows them; only the index
        // leaves them out.
        m_parts[i].name = Names()->Add(m_parts[i].name);
        if (!m_parts[i].removed) {
            m_index.Assign(m_parts[i].name, i, [this](std::size_t at) { return m_parts[at].name; });
        }
    }
}

std::shared_ptr<PartNames> PartStore::Names()
{
    if (!m_names) {
        m_names = std::make_shared<PartNames>();
    }
    return m_names;
}

std::size_t PartStore::Find(std::string_view name) const
{
    return m_index.Find(name, [this](std::size_t at) { return m_parts[at].name; });
}

const std::string& PartStore::Part::Data() const
{
    // Static, so that the reference outlives the call. A part without bytes thus gives an empty
    // text, and nullptr from PartStore::Data means that there is no part.
    static const std::string kNone;
    return bytes ? *bytes : kNone;
}

bool PartStore::Has(std::string_view name) const
{
    return Find(name) != PartIndex::kNone;
}

const std::string* PartStore::Data(std::string_view name) const
{
    const std::size_t at = Find(name);
    return at == PartIndex::kNone ? nullptr : &m_parts[at].Data();
}

std::string PartStore::NameOf(std::string_view name) const
{
    const std::size_t at = Find(name);
    return std::string(at == PartIndex::kNone ? name : m_parts[at].name);
}

void PartStore::Set(std::string_view name, std::string data)
{
    Put(name, Hold(std::move(data)));
}

void PartStore::SetCopyOf(std::string_view name, std::string_view source)
{
    const std::size_t at = Find(source);
    // With no such source the part is still set, without bytes.
    Put(name, at == PartIndex::kNone ? nullptr : m_parts[at].bytes);
}

void PartStore::SetSharing(std::string_view name, std::string data, SeenBytes& seen)
{
    if (data.empty()) {
        Put(name, nullptr);
        return;
    }
    if (const auto found = seen.find(data); found != seen.end()) {
        Put(name, found->second);
        return;
    }
    auto bytes = std::make_shared<const std::string>(std::move(data));
    // The key views the text in the block that the entry itself holds, so it stays valid as long
    // as the entry does. It cannot view data, which has been moved from.
    seen.emplace(std::string_view(*bytes), bytes);
    Put(name, std::move(bytes));
}

void PartStore::Put(std::string_view name, std::shared_ptr<const std::string> bytes)
{
    if (const std::size_t at = Find(name); at != PartIndex::kNone) {
        m_parts[at].bytes = std::move(bytes);
        return;
    }
    const Part& part = m_parts.emplace_back(Part{Names()->Add(name), std::move(bytes), false});
    m_index.Assign(part.name, m_parts.size() - 1, [this](std::size_t at) { return m_parts[at].name; });
}

void PartStore::Remove(std::string_view name)
{
    const std::size_t at = Find(name);
    if (at != PartIndex::kNone) {
        Part& part = m_parts[at];
        part.removed = true;
        part.bytes.reset();
        m_index.Erase(name, [this](std::size_t position) { return m_parts[position].name; });
    }
}

std::string PartStore::NewName(std::string_view prefix, std::string_view extension)
{
    const std::string key = PartKey(prefix) + "|" + PartKey(extension);
    // The counter only rises: with sheet1 and sheet2 taken, the first call gives sheet3 and leaves
    // 4 for the next. A number once given is not given again for the same key, even if its part
    // was never set or has been removed.
    long& next = m_nextNumber.try_emplace(key, 1).first->second;
    for (;; ++next) {
        std::string name = std::string(prefix) + std::to_string(next) + std::string(extension);
        // A leftover relationships part of that name would become the new part's own.
        if (!Has(name) && !Has(RelsPartName(name))) {
            ++next;
            return name;
        }
    }
}

}  // namespace fyllark::workbook
