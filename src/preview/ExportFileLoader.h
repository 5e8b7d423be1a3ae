#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Progress.h"
#include "preview/PreviewTable.h"

namespace fyllark::preview {

// Lines of an export file beyond this are ignored.
inline constexpr std::size_t kMaxExportLines = 5'000'000;
// A file with more fields than this in the lines that become rows is refused instead of
// exhausting memory; so is a line with more fields than the table has columns.
inline constexpr std::uint64_t kMaxPreviewCells = 400'000'000;
// How often the progress bar moves while lines are read.
inline constexpr std::size_t kProgressLineStep = 1 << 16;

struct ExportLoadLimits {
    std::size_t maxLines = kMaxExportLines;
    std::uint64_t maxCells = kMaxPreviewCells;
    std::size_t maxColumns = PreviewTable::kMaxColumns;
};

enum class ExportLoadStatus {
    Loaded,
    Missing,     // no file at the path
    Unreadable,  // exists but cannot be opened or read
    TooLarge,    // more text or cells than the preview can hold
};

struct ExportLoadResult {
    ExportLoadStatus status = ExportLoadStatus::Missing;
    std::size_t countedLines = 0;  // the progress bar's range
    std::size_t readLines = 0;
    bool utf8 = false;  // taken as UTF-8 rather than Windows-1252
};

// Reads a report export file into a preview table that holds no report rows: a counting pass and
// a reading pass, with the progress pane shown between them and hidden after. Lines end at CR LF
// or a lone CR, and a lone LF is part of a field; only in a file whose lines read hold no CR at all
// (line ends converted to LF) does LF end lines. Fields are split at tabs. The text is UTF-8 when the part read is
// valid UTF-8 (a leading byte-order mark is dropped), Windows-1252 otherwise. On success the table has max-field-index
// + 1 columns; on any failure it is left without report rows. Lines past limits.maxLines are ignored.
ExportLoadResult LoadExportFile(PreviewTable& table, const std::string& path, platform::Progress& progress,
                                const ExportLoadLimits& limits = {});

}  // namespace fyllark::preview
