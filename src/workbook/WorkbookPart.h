#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "workbook/PartSegments.h"
#include "workbook/Result.h"
#include "workbook/ShortText.h"

namespace fyllark::workbook {

// Attributes carried through as written. Copies share them until either adds one: every page of a generated
// workbook has a sheet entry and a print area with the same.
class Attributes {
public:
    using Item = std::pair<std::string, std::string>;
    using Items = std::vector<Item>;

    void emplace_back(std::string key, std::string value)
    {
        if (!m_items) {
            m_items = std::make_shared<Items>();
        } else if (m_items.use_count() > 1) {
            m_items = std::make_shared<Items>(*m_items);
        }
        m_items->emplace_back(std::move(key), std::move(value));
    }
    Items::const_iterator begin() const { return Held().begin(); }
    Items::const_iterator end() const { return Held().end(); }
    bool empty() const { return Held().empty(); }
    std::size_t size() const { return Held().size(); }

private:
    const Items& Held() const
    {
        static const Items kNone;
        return m_items ? *m_items : kNone;
    }
    std::shared_ptr<Items> m_items;
};

struct SheetEntry {
    std::string name;
    long sheetId = 0;
    std::string relId;
    Attributes attributes;  // every other attribute (state, ...), as written
};

struct DefinedName {
    ShortText name;
    std::optional<int> localSheetId;
    ShortText formula;
    Attributes attributes;  // every other attribute (hidden, comment, ...), as written
};

// The workbook part: the sheet list, the defined names, the views and the calculation settings; the rest
// is carried through as written.
class WorkbookPart {
public:
    static Result<std::unique_ptr<WorkbookPart>> Parse(std::string_view bytes, std::string_view partName);

    std::vector<SheetEntry>& Sheets() { return m_sheets; }
    const std::vector<SheetEntry>& Sheets() const { return m_sheets; }
    std::vector<DefinedName>& Names() { return m_names; }
    const std::vector<DefinedName>& Names() const { return m_names; }

    long NextSheetId() { return m_nextSheetId++; }
    int ActiveTab() const;
    void SetActiveTab(int index);
    // Cached results may be stale once cells change: the reader is asked to calculate everything on load.
    void RequestFullCalculation();

    std::string Serialize();
    // The same text in segments; what they read is made here, so the part must not change until they are
    // made.
    PartSegments Segments();

private:
    WorkbookPart() = default;
    pugi::xml_node Root() const { return m_doc->document_element(); }
    // Entries [first, last) of the sheet list or of the defined names, as the part writes them.
    void WriteList(std::string& out, bool sheets, std::size_t first, std::size_t last, const std::string& sheetName,
                   const std::string& nameElement) const;

    std::unique_ptr<pugi::xml_document> m_doc;
    std::vector<SheetEntry> m_sheets;
    std::vector<DefinedName> m_names;
    std::string m_relIdAttribute = "r:id";  // qualified with the prefix the part binds
    long m_nextSheetId = 1;
};

}  // namespace fyllark::workbook
