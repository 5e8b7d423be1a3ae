/*
 * Picks the libzip file-source call that matches the platform's native path characters.
 */
#include "workbook/ZipFileSource.h"

namespace fyllark::workbook {

zip_source_t* ZipFileSource(const std::filesystem::path& path, zip_error_t* error)
{
#if defined(_WIN32)
    // From offset 0, length -1 means to the file's end.
    return zip_source_win32w_create(path.c_str(), 0, -1, error);
#else
    return zip_source_file_create(path.c_str(), 0, -1, error);
#endif
}

}  // namespace fyllark::workbook
