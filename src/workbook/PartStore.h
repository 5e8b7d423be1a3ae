#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/PartIndex.h"
#include "workbook/PartName.h"

namespace fyllark::workbook {

// The parts of a package in memory, in package order, looked up by name without regard to ASCII case.
class PartStore {
public:
    PartStore() = default;
    PartStore(const PartStore& other);
    PartStore& operator=(const PartStore& other);
    // Not noexcept: a deque being moved from may allocate.
    PartStore(PartStore&&) = default;
    PartStore& operator=(PartStore&&) = default;
    ~PartStore() = default;

    bool Has(std::string_view name) const;
    // nullptr when there is no such part.
    const std::string* Data(std::string_view name) const;
    // The stored name with its original case.
    std::string NameOf(std::string_view name) const;
    // Adds the part, or replaces its data.
    void Set(std::string_view name, std::string data);
    void Remove(std::string_view name);
    // A free name "<prefix>N<extension>" (e.g. "xl/worksheets/sheet" + N + ".xml"), N counting up, whose
    // relationships part is free as well.
    std::string NewName(std::string_view prefix, std::string_view extension);

    // The part's bytes as another part of the same bytes (a copied sheet's drawing) has them: held once.
    void SetCopyOf(std::string_view name, std::string_view source);
    // Set, sharing the bytes with any part set through the same `seen` with the same bytes (the identical
    // drawings of a generated workbook's pages, as they are read back).
    using SeenBytes = std::unordered_map<std::string_view, std::shared_ptr<const std::string>>;
    void SetSharing(std::string_view name, std::string data, SeenBytes& seen);

    struct Part {
        std::string_view name;                     // held by the store
        std::shared_ptr<const std::string> bytes;  // null for no bytes; shared by copies, never changed
        bool removed = false;
        const std::string& Data() const;
    };
    const std::deque<Part>& Parts() const { return m_parts; }
    // The blocks the names are held in, for those who hold the same names (see PartNames).
    std::shared_ptr<PartNames> Names();

private:
    void Put(std::string_view name, std::shared_ptr<const std::string> bytes);
    void Reindex();
    std::size_t Find(std::string_view name) const;
    // A deque, so that the store never holds two copies of its entries while growing.
    std::deque<Part> m_parts;
    std::shared_ptr<PartNames> m_names;  // made when the first name is
    PartIndex m_index;                   // of the parts not removed
    std::unordered_map<std::string, long> m_nextNumber;
};

}  // namespace fyllark::workbook
