#include "platform/ScratchFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fyllark::platform {

namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

}  // namespace

std::optional<ScratchFile> ScratchFile::Create(const std::filesystem::path& folder, std::error_code& code)
{
    int fd = -1;
#ifdef O_TMPFILE
    // A file in the folder's file system that never has a name.
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        return ScratchFile(fd);
    }
#endif
    // Where the file system cannot make one, a file of a name of its own, only the user may open, whose name
    // is taken away as soon as it is made.
    std::string name = (folder / "fyllark-XXXXXX").string();
    do {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        code = LastError();
        return std::nullopt;
    }
    if (::unlink(name.c_str()) != 0) {
        code = LastError();
        ::close(fd);
        return std::nullopt;
    }
    return ScratchFile(fd);
}

bool ScratchFile::WriteAt(std::uint64_t offset, std::string_view bytes, std::error_code& code) const
{
    const int fd = static_cast<int>(m_handle);
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            code = LastError();
            return false;
        }
        if (n == 0) {
            code = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool ScratchFile::ReadAt(std::uint64_t offset, char* out, std::size_t size, std::error_code& code) const
{
    const int fd = static_cast<int>(m_handle);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            code = LastError();
            return false;
        }
        if (n == 0) {
            code = std::make_error_code(std::errc::io_error);  // the file ends before
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

void ScratchFile::Release() noexcept
{
    if (m_handle != kNoHandle) {
        ::close(static_cast<int>(m_handle));
        m_handle = kNoHandle;
    }
}

}  // namespace fyllark::platform
