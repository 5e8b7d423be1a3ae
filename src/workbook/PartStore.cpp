#include "workbook/PartStore.h"

#include "workbook/PartName.h"

namespace fyllark::workbook {

bool PartStore::Has(std::string_view name) const
{
    return m_index.count(PartKey(name)) != 0;
}

const std::string* PartStore::Data(std::string_view name) const
{
    const auto it = m_index.find(PartKey(name));
    return it == m_index.end() ? nullptr : &m_parts[it->second].data;
}

std::string PartStore::NameOf(std::string_view name) const
{
    const auto it = m_index.find(PartKey(name));
    return it == m_index.end() ? std::string(name) : m_parts[it->second].name;
}

void PartStore::Set(std::string_view name, std::string data)
{
    const std::string key = PartKey(name);
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_parts[it->second].data = std::move(data);
        return;
    }
    m_index.emplace(key, m_parts.size());
    m_parts.push_back(Part{std::string(name), std::move(data), false});
}

void PartStore::Remove(std::string_view name)
{
    const auto it = m_index.find(PartKey(name));
    if (it != m_index.end()) {
        Part& part = m_parts[it->second];
        part.removed = true;
        part.data.clear();
        part.data.shrink_to_fit();
        m_index.erase(it);
    }
}

std::string PartStore::NewName(std::string_view prefix, std::string_view extension)
{
    const std::string key = PartKey(prefix) + "|" + PartKey(extension);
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
