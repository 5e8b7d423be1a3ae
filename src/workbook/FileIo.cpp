/*
 * Reads whole files under a size limit and replaces files atomically, turning system errors into
 * an error kind plus a Swedish message for the user. Reading goes through CheckReadableFile first,
 * so both report the same refusals. Both write overloads end in the one taking a producer, which
 * checks the target and its folder before handing over to the platform writer. A failed write can
 * come from the file or from the producer, and the file's error takes precedence.
 */
#include "workbook/FileIo.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace fyllark::workbook {

namespace {

std::string Display(const std::filesystem::path& path)
{
    return "'" + platform::PathToUtf8(path) + "'";
}

ErrorKind KindOf(const std::error_code& code)
{
    // Comparing with std::errc goes through portable conditions, so native Windows codes match as
    // well as POSIX ones. Busy files are grouped with denied access; anything unlisted, such as a
    // full disk, becomes Io.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system || code == std::errc::device_or_resource_busy ||
        code == std::errc::text_file_busy) {
        return ErrorKind::AccessDenied;
    }
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory ||
        code == std::errc::no_such_device) {
        return ErrorKind::NotFound;
    }
    return ErrorKind::Io;
}

Error WriteError(const std::filesystem::path& target, const std::error_code& code)
{
    return Error{KindOf(code), "Filen " + Display(target) + " kunde inte skrivas: " + code.message() + "."};
}

}  // namespace

Status CheckReadableFile(const std::filesystem::path& path, std::uint64_t maxSize)
{
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code || !std::filesystem::exists(status)) {
        return Error{ErrorKind::NotFound, "Filen " + Display(path) + " finns inte."};
    }
    if (std::filesystem::is_directory(status)) {
        return Error{ErrorKind::Io, Display(path) + " är en mapp, inte en fil."};
    }
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        return Error{KindOf(code), "Filen " + Display(path) + " kan inte läsas: " + code.message() + "."};
    }
    // A file of exactly maxSize passes. The shift turns bytes into whole MB for the message,
    // rounding down: 104857600 gives 100.
    if (size > maxSize) {
        return Error{ErrorKind::TooLarge, "Filen " + Display(path) + " är större än " + std::to_string(maxSize >> 20) +
                                              " MB och tas inte emot."};
    }
    return {};
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize)
{
    if (auto status = CheckReadableFile(path, maxSize); !status) {
        return status.GetError();
    }
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        return Error{KindOf(code), "Filen " + Display(path) + " kan inte läsas: " + code.message() + "."};
    }
    // Binary mode keeps Windows from converting line ends, which would make the count read differ
    // from the file size.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno has to be taken before any other call can overwrite it.
        const std::error_code why(errno, std::generic_category());
        return Error{KindOf(why), "Filen " + Display(path) + " kan inte läsas: " + why.message() + "."};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that shrank after its size was taken; an empty file passes, with 0 equal to
    // 0.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return Error{ErrorKind::Io, "Filen " + Display(path) + " kunde inte läsas till slutet."};
    }
    return bytes;
}

Status WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    return WriteFileAtomically(target, [bytes](const FilePieces& write) -> Status {
        // This short message is seen only when the platform writer sets no error code; otherwise
        // WriteError replaces it.
        return write(bytes) ? Status{} : Error{ErrorKind::Io, "inte skriven"};
    });
}

Status WriteFileAtomically(const std::filesystem::path& target,
                           const std::function<Status(const FilePieces& write)>& produce)
{
    std::error_code code;
    const auto status = std::filesystem::status(target, code);
    if (std::filesystem::is_directory(status)) {
        return Error{ErrorKind::Io, Display(target) + " är en mapp; en arbetsbok kan inte sparas över den."};
    }
    // A bare file name has an empty parent path, which stands for the current folder.
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // Success here also clears the code that status() sets for a target not yet existing, so it
    // cannot pass for a write failure later.
    if (!std::filesystem::is_directory(folder, code)) {
        return Error{ErrorKind::NotFound, "Mappen " + Display(folder) + " finns inte."};
    }
    // Starts out as ok and keeps that value if the writer fails before it ever calls produce.
    Status made;
    const bool written = platform::WriteFileAtomicallyInPieces(
        target,
        [&](const platform::AtomicFilePieces& write) {
            made = produce(write);
            return static_cast<bool>(made);
        },
        nullptr, &code);
    if (written) {
        return {};
    }
    if (code) {
        return WriteError(target, code);  // the file failed, whatever produce made of that
    }
    // With no code, a failed produce gives its own error; if it succeeded or never ran, a general
    // I/O error is reported so that the failure is not lost.
    return made ? WriteError(target, std::make_error_code(std::errc::io_error)) : made;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code code;
    const bool same = std::filesystem::equivalent(a, b, code);
    // An error, for instance when a path does not exist, counts as not the same file.
    return !code && same;
}

}  // namespace fyllark::workbook
