#pragma once

#include <filesystem>

#include <zip.h>

namespace fyllark::workbook {

// libzip's source for a file on disk, by its native name: on Windows the wide-character form, which
// takes every path (the narrow one goes through the ANSI code page). Null, with error set, when the
// file cannot be opened.
zip_source_t* ZipFileSource(const std::filesystem::path& path, zip_error_t* error);

}  // namespace fyllark::workbook
