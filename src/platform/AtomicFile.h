#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace fyllark::platform {

// Temporary files of WriteFileAtomically are named after their target plus this and a random
// part, so a writer that was killed half-way leaves nothing that could pass for the target.
inline constexpr std::string_view kAtomicTemporaryInfix = ".tmp-";

// Creates or replaces the file with exactly these bytes so that a reader, and a crash at any
// moment, sees either the earlier file or the whole new one: the bytes go to a temporary file in
// the same folder, are flushed to the disk, and the temporary file is renamed over the target;
// then the folder itself is flushed. A replaced file keeps its permissions. False, with the
// reason in error and the system's error in code (each when given), when anything fails; the target is
// then as it was.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         std::error_code* code = nullptr);

// Hands a file's bytes to the writer piece by piece, in order; false when a piece could not be written,
// and nothing more should be handed on.
using AtomicFilePieces = std::function<bool(std::string_view piece)>;

// WriteFileAtomically for a file too large to hold whole: produce hands the bytes to the writer it is
// given as they are made. When produce returns false (or throws), or a piece cannot be written, the
// temporary file is removed and the target is as it was; the result is false, with the system's error when
// writing failed and an empty code when produce gave up of its own accord.
bool WriteFileAtomicallyInPieces(const std::filesystem::path& target,
                                 const std::function<bool(const AtomicFilePieces& write)>& produce, std::string* error,
                                 std::error_code* code = nullptr);

}  // namespace fyllark::platform
