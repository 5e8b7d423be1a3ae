/*
 * Looks up tab positions by hashed name. The index is handed a hash and a test, and the test reads
 * the name from the sheet list, so list and index must agree whenever a call is made.
 */
#include "workbook/SheetKeys.h"

#include <functional>

#include "platform/TextCase.h"

namespace fyllark::workbook {

namespace {

// Compares with the upper-cased name, so a key with a lower-case letter finds nothing. The key's
// characters must outlive the test.
auto KeyIs(std::string_view key, const std::vector<SheetEntry>& sheets)
{
    return [key, &sheets](std::size_t position) { return platform::ToUpper(sheets[position].name) == key; };
}

}  // namespace

std::uint32_t SheetKeys::Hash(std::string_view key)
{
    return PositionIndex::Mix(std::hash<std::string_view>{}(key));
}

std::optional<int> SheetKeys::Find(std::string_view key, const std::vector<SheetEntry>& sheets) const
{
    const std::size_t found = m_index.Find(Hash(key), KeyIs(key, sheets));
    return found == PositionIndex::kNone ? std::nullopt : std::optional<int>(static_cast<int>(found));
}

bool SheetKeys::Add(std::string_view key, int position, const std::vector<SheetEntry>& sheets)
{
    // Assign comes only after this check, so a key already taken keeps its position.
    if (Has(key, sheets)) {
        return false;
    }
    m_index.Assign(Hash(key), static_cast<std::size_t>(position), KeyIs(key, sheets));
    return true;
}

void SheetKeys::Remove(std::string_view key, const std::vector<SheetEntry>& sheets)
{
    m_index.Erase(Hash(key), KeyIs(key, sheets));
}

void SheetKeys::Inserted(int position)
{
    m_index.ShiftFrom(static_cast<std::size_t>(position));
}

}  // namespace fyllark::workbook
