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
    Reindex();
}

PartStore& PartStore::operator=(const PartStore& other)
{
    if (this != &other) {
        m_parts = other.m_parts;
        m_nextNumber = other.m_nextNumber;
        Reindex();
    }
    return *this;
}

void PartStore::Reindex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (!m_parts[i].removed) {
            m_index.insert_or_assign(std::string_view(m_parts[i].name), i);
        }
    }
}

const std::string& PartStore::Part::Data() const
{
    static const std::string kNone;
    return bytes ? *bytes : kNone;
}

bool PartStore::Has(std::string_view name) const
{
    return m_index.count(name) != 0;
}

const std::string* PartStore::Data(std::string_view name) const
{
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_parts[it->second].Data();
}

std::string PartStore::NameOf(std::string_view name) const
{
    const auto it = m_index.find(name);
    return it == m_index.end() ? std::string(name) : m_parts[it->second].name;
}

void PartStore::Set(std::string_view name, std::string data)
{
    Put(name, Hold(std::move(data)));
}

void PartStore::SetCopyOf(std::string_view name, std::string_view source)
{
    const auto it = m_index.find(source);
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
    seen.emplace(std::string_view(*bytes), bytes);
    Put(name, std::move(bytes));
}

void PartStore::Put(std::string_view name, std::shared_ptr<const std::string> bytes)
{
    if (const auto it = m_index.find(name); it != m_index.end()) {
        m_parts[it->second].bytes = std::move(bytes);
        return;
    }
    const Part& part = m_parts.emplace_back(Part{std::string(name), std::move(bytes), false});
    m_index.emplace(std::string_view(part.name), m_parts.size() - 1);
}

void PartStore::Remove(std::string_view name)
{
    const auto it = m_index.find(name);
    if (it != m_index.end()) {
        Part& part = m_parts[it->second];
        part.removed = true;
        part.bytes.reset();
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
