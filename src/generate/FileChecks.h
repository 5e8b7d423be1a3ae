#pragma once

#include <filesystem>
#include <optional>

#include "generate/ExcelError.h"
#include "workbook/Result.h"

namespace fyllark::generate {

// The error numbers the spreadsheet gives for files, worked out before the engine touches them and
// from the engine's own errors.

// A file that does not exist: kErrFileNotFound (its folder missing: kErrPathNotFound; its drive
// missing: kErrDeviceUnavailable). A folder instead of a file: kErrPathFileAccess.
ExcelStatus CheckOpenPath(const std::filesystem::path& path);
// A folder that does not exist: kErrPathNotFound (a missing drive: kErrDeviceUnavailable). A file
// open in another program (its office lock file beside it) or marked read-only: kErrPermissionDenied.
ExcelStatus CheckSaveTarget(const std::filesystem::path& path);

// The lock file an office program keeps beside a file it has open, if there is one.
std::optional<std::filesystem::path> FindLockFile(const std::filesystem::path& path);

ExcelError OpenError(const workbook::Error& error, const std::filesystem::path& path);
ExcelError SaveError(const workbook::Error& error, const std::filesystem::path& path);

}  // namespace fyllark::generate
