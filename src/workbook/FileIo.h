#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "workbook/Result.h"

namespace fyllark::workbook {

// Ok when path is an existing file, not a folder, of at most maxSize bytes; else the error ReadWholeFile gives.
Status CheckReadableFile(const std::filesystem::path& path, std::uint64_t maxSize);
// The whole file, refused when larger than maxSize.
Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize);

// Writes a temporary file beside the target, flushes it to the disk and renames it over the target, so
// the target is either the old file or the complete new one. The temporary file never outlives a failure.
Status WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);
// The same for a file made as it is written: produce hands the bytes to `write` piece by piece (write returns
// false once the file cannot take more). produce's own error, when it fails, is the result.
using FilePieces = std::function<bool(std::string_view piece)>;
Status WriteFileAtomically(const std::filesystem::path& target,
                           const std::function<Status(const FilePieces& write)>& produce);

// True when both paths name the same existing file.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace fyllark::workbook
