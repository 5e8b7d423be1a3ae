#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "workbook/Result.h"
#include "workbook/WorkbookTypes.h"

namespace fyllark::workbook {

// The styles part: only what the engine changes is understood (cell formats and borders); everything
// else is carried through as it was.
class Styles {
public:
    static Result<Styles> Parse(std::string_view bytes, std::string_view partName);
    // The minimal styles part of a new workbook; textFormat adds a second cell format with "@".
    static std::string MinimalPart(bool textFormat);

    Styles(Styles&&) noexcept = default;
    Styles& operator=(Styles&&) noexcept = default;

    int CellFormatCount() const { return static_cast<int>(m_cellXfs.size()); }
    // The cell format like xfIndex but with a bottom border of this weight; identical results are shared.
    int WithBottomBorder(int xfIndex, BorderWeight weight);

    std::string Serialize() const;

private:
    Styles() = default;
    int FindOrAddBorder(const pugi::xml_node& border);
    int FindOrAddCellFormat(const pugi::xml_node& xf);

    std::unique_ptr<pugi::xml_document> m_doc = std::make_unique<pugi::xml_document>();  // nodes stay put
    pugi::xml_node m_cellXfsNode;
    pugi::xml_node m_bordersNode;
    std::vector<pugi::xml_node> m_cellXfs;
    std::vector<pugi::xml_node> m_borders;
    std::unordered_map<std::string, int> m_borderByXml;  // filled on first use
    std::unordered_map<std::string, int> m_xfByXml;
    std::map<std::pair<int, int>, int> m_bottomBorderCache;
};

}  // namespace fyllark::workbook
