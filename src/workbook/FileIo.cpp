#include "workbook/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fyllark::workbook {

namespace {

std::string Display(const std::filesystem::path& path)
{
    return "'" + PathText(path) + "'";
}

ErrorKind KindOf(const std::error_code& code)
{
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
    return Error{KindOf(code), "The file " + Display(target) + " could not be written: " + code.message() + "."};
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& target)
{
    std::random_device random;
    auto name = target.filename();
    name += ".tmp-" + std::to_string(random()) + std::to_string(random());
    return target.parent_path() / name;
}

#ifdef _WIN32

std::error_code LastError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

std::error_code WriteAndFlush(const std::filesystem::path& path, std::string_view bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    std::error_code code;
    std::size_t done = 0;
    while (done < bytes.size() && !code) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr)) {
            code = LastError();
        }
        done += written;
    }
    if (!code && !FlushFileBuffers(file)) {
        code = LastError();
    }
    CloseHandle(file);
    return code;
}

std::error_code MoveOverTarget(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    return {};
}

#else

std::error_code Errno()
{
    return {errno, std::generic_category()};
}

std::error_code WriteAndFlush(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return Errno();
    }
    std::error_code code;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            code = Errno();
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (!code && ::fsync(fd) != 0) {
        code = Errno();
    }
    if (::close(fd) != 0 && !code) {
        code = Errno();
    }
    return code;
}

std::error_code MoveOverTarget(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return Errno();
    }
    // The rename itself is durable only once the folder is flushed.
    const auto folder = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

#endif

}  // namespace

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize)
{
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code || !std::filesystem::exists(status)) {
        return Error{ErrorKind::NotFound, "The file " + Display(path) + " does not exist."};
    }
    if (std::filesystem::is_directory(status)) {
        return Error{ErrorKind::Io, Display(path) + " is a folder, not a file."};
    }
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        return Error{KindOf(code), "The file " + Display(path) + " cannot be read: " + code.message() + "."};
    }
    if (size > maxSize) {
        return Error{ErrorKind::TooLarge, "The file " + Display(path) + " is larger than " +
                                              std::to_string(maxSize >> 20) + " MB and is refused."};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::error_code why(errno, std::generic_category());
        return Error{KindOf(why), "The file " + Display(path) + " cannot be read: " + why.message() + "."};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return Error{ErrorKind::Io, "The file " + Display(path) + " could not be read to its end."};
    }
    return bytes;
}

Status WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    std::error_code code;
    const auto status = std::filesystem::status(target, code);
    if (std::filesystem::is_directory(status)) {
        return Error{ErrorKind::Io, Display(target) + " is a folder; a workbook cannot be saved over it."};
    }
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    if (!std::filesystem::is_directory(folder, code)) {
        return Error{ErrorKind::NotFound, "The folder " + Display(folder) + " does not exist."};
    }
    const auto temporary = TemporaryBeside(target);
#ifdef _WIN32
    code = WriteAndFlush(temporary, bytes);
#else
    // A replaced file keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0666;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    }
    code = WriteAndFlush(temporary, bytes, mode);
#endif
    if (!code) {
        code = MoveOverTarget(temporary, target);
    }
    if (code) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return WriteError(target, code);
    }
    return {};
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code code;
    const bool same = std::filesystem::equivalent(a, b, code);
    return !code && same;
}

}  // namespace fyllark::workbook
