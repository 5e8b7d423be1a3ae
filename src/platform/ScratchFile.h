#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace fyllark::platform {

// A file for this process's data alone, written and read at given offsets, that no other program can open
// and that nothing outlives: on Linux it has no name from the start (or loses it as soon as it is made); on
// Windows no other handle may open it and the system deletes it when it is closed, also when the process
// ends without closing it.
class ScratchFile {
public:
    // A new, empty file in folder. nullopt, with the system's reason in code, when none can be made there.
    static std::optional<ScratchFile> Create(const std::filesystem::path& folder, std::error_code& code);

    // Writes all of bytes at offset (the file grows as needed). False, with the reason in code, when not
    // all of them could be written: the disk is full, say.
    bool WriteAt(std::uint64_t offset, std::string_view bytes, std::error_code& code) const;
    // Reads exactly size bytes at offset into out. False, with the reason in code, when they cannot all be
    // read (past the end: std::errc::io_error).
    bool ReadAt(std::uint64_t offset, char* out, std::size_t size, std::error_code& code) const;

    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

private:
    explicit ScratchFile(std::intptr_t handle) : m_handle(handle) {}
    void Release() noexcept;

    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t m_handle = kNoHandle;  // a file descriptor, or a Windows HANDLE
};

}  // namespace fyllark::platform
