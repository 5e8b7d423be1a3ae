/*
 * Keeps parts in a vector in the order they were added, with an index from the case-folded name to
 * the position in it. The setters differ only in where the bytes come from and all end in Put,
 * which replaces the bytes of a known name or appends a new part. Bytes are held through shared
 * pointers to constant strings, so replacing one part's data leaves its copies as they were.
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

const std::string& PartStore::Part::Data() const
{
    static const std::string kNone;
    return bytes ? *bytes : kNone;
}

bool PartStore::Has(std::string_view name) const
{
    return m_index.count(PartKey(name)) != 0;
}

const std::string* PartStore::Data(std::string_view name) const
{
    const auto it = m_index.find(PartKey(name));
    return it == m_index.end() ? nullptr : &m_parts[it->second].Data();
}

std::string PartStore::NameOf(std::string_view name) const
{
    const auto it = m_index.find(PartKey(name));
    return it == m_index.end() ? std::string(name) : m_parts[it->second].name;
}

void PartStore::Set(std::string_view name, std::string data)
{
    Put(name, Hold(std::move(data)));
}

void PartStore::SetCopyOf(std::string_view name, std::string_view source)
{
    const auto it = m_index.find(PartKey(source));
    Put(name, it == m_index.end() ? nullptr : m_parts[it->second].bytes);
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
    // The key views the string that the mapped pointer owns, so it stays valid even after the part
    // is replaced or removed.
    seen.emplace(std::string_view(*bytes), bytes);
    Put(name, std::move(bytes));
}

void PartStore::Put(std::string_view name, std::shared_ptr<const std::string> bytes)
{
    const std::string key = PartKey(name);
    // A known name keeps its place and its first spelling; only the bytes change.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_parts[it->second].bytes = std::move(bytes);
        return;
    }
    m_index.emplace(key, m_parts.size());
    m_parts.push_back(Part{std::string(name), std::move(bytes), false});
}

void PartStore::Remove(std::string_view name)
{
    const auto it = m_index.find(PartKey(name));
    if (it != m_index.end()) {
        // The entry stays in m_parts, marked as removed, because erasing it would shift the
        // positions m_index holds for later parts. Setting the name again appends a new entry.
        Part& part = m_parts[it->second];
        part.removed = true;
        part.bytes.reset();
        m_index.erase(it);
    }
}

std::string PartStore::NewName(std::string_view prefix, std::string_view extension)
{
    const std::string key = PartKey(prefix) + "|" + PartKey(extension);
    // The counter is kept for each prefix and extension and moves past every name given out. With
    // sheet1 and sheet2 present the first call gives sheet3 and the next sheet4, even if sheet3
    // was not set in between.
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
