#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::generate {

// A compound document (the container of the Excel 97-2003 formats) past this size is not read.
inline constexpr std::size_t kMaxCompoundDocumentSize = std::size_t{1} << 30;

// How a sheet's window is divided, as a sheet view's pane gives it. Rows and columns are 0-based.
struct SheetPane {
    bool frozen = true;
    // Frozen: the number of columns left of the division and of rows above it. Split: the position of the
    // division in twentieths of a point.
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    // The first row and column shown below and right of the division.
    std::uint16_t paneTopRow = 0;
    std::uint16_t paneLeftColumn = 0;
    // The first row and column shown in the top-left part of the window.
    std::uint16_t topRow = 0;
    std::uint16_t leftColumn = 0;

    bool operator==(const SheetPane&) const = default;
};

// What went wrong with a document: it is not one, it is cut short, or it is of a kind (encrypted, an
// earlier Excel) that is left alone.
struct XlsError {
    std::string message;
};

template <typename T>
struct XlsResult {
    std::optional<T> value;
    XlsError error;
    explicit operator bool() const { return value.has_value(); }
};

// The streams of a compound document by their names ("Workbook", "\x05SummaryInformation"), with the
// directory it has them in.
class CompoundDocument {
public:
    static XlsResult<CompoundDocument> Read(std::string_view bytes);

    // The stream of that name anywhere in the document (compared without regard to ASCII case); nullptr when
    // there is none.
    const std::string* Stream(std::string_view name) const;
    std::string* Stream(std::string_view name);
    // The document written anew, with 512-byte sectors, holding the same directory and streams.
    std::string Write() const;

    struct Entry {
        std::string rawEntry;   // the 128 bytes of the directory entry as read
        std::string name;       // in UTF-8 for the ASCII names that are looked up; other characters as '?'
        std::uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
        std::string data;       // a stream's bytes
    };

private:
    std::vector<Entry> m_entries;
};

// Each worksheet of an Excel 97-2003 workbook stream, in tab order: its pane (nullopt: no division), read
// from its WINDOW2 and PANE records.
XlsResult<std::vector<std::optional<SheetPane>>> ReadSheetPanes(std::string_view workbookStream);

// The workbook stream with the panes of its worksheets, in tab order, set as given (nullopt, or a sheet past
// the end of the list: left as it is): their WINDOW2 records marked, their PANE records written or replaced,
// their selections moved to the pane that is active, and every stream position that moves (the sheets'
// places, their row indexes) corrected.
XlsResult<std::string> SetSheetPanes(std::string_view workbookStream,
                                     const std::vector<std::optional<SheetPane>>& panes);

// SetSheetPanes on the workbook stream of a whole .xls file.
XlsResult<std::string> SetXlsPanes(std::string_view xls, const std::vector<std::optional<SheetPane>>& panes);

}  // namespace fyllark::generate
