#ifdef _WIN32

#include "platform/ScratchFile.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

#include <windows.h>

namespace fyllark::platform {

namespace {

constexpr int kNameAttempts = 100;
// One call reads or writes at most this much: the API counts in a DWORD.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

std::error_code LastError()
{
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::wstring UniqueName()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return L"fyllark-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(seed) + L"-" +
           std::to_wstring(counter++) + L".tmp";
}

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

std::optional<ScratchFile> ScratchFile::Create(const std::filesystem::path& folder, std::error_code& code)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path path = folder / UniqueName();
        // Shared with no other handle, kept in the cache rather than written out where it can be, and deleted
        // by the system once its handle is closed, by this process or at its end.
        const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return ScratchFile(reinterpret_cast<std::intptr_t>(handle));
        }
        const DWORD failure = ::GetLastError();
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
            code = std::error_code(static_cast<int>(failure), std::system_category());
            return std::nullopt;
        }
    }
    code = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

bool ScratchFile::WriteAt(std::uint64_t offset, std::string_view bytes, std::error_code& code) const
{
    const auto handle = reinterpret_cast<HANDLE>(m_handle);
    while (!bytes.empty()) {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kMaxCall));
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), wanted, &written, &at)) {
            code = LastError();
            return false;
        }
        if (written == 0) {
            code = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

bool ScratchFile::ReadAt(std::uint64_t offset, char* out, std::size_t size, std::error_code& code) const
{
    const auto handle = reinterpret_cast<HANDLE>(m_handle);
    while (size > 0) {
        const auto wanted = static_cast<DWORD>(std::min(size, kMaxCall));
        OVERLAPPED at = At(offset);
        DWORD read = 0;
        if (!::ReadFile(handle, out, wanted, &read, &at)) {
            const DWORD failure = ::GetLastError();
            code = failure == ERROR_HANDLE_EOF ? std::make_error_code(std::errc::io_error)
                                               : std::error_code(static_cast<int>(failure), std::system_category());
            return false;
        }
        if (read == 0) {
            code = std::make_error_code(std::errc::io_error);  // the file ends before
            return false;
        }
        out += read;
        size -= read;
        offset += read;
    }
    return true;
}

void ScratchFile::Release() noexcept
{
    if (m_handle != kNoHandle) {
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
        m_handle = kNoHandle;
    }
}

}  // namespace fyllark::platform

#endif  // _WIN32
