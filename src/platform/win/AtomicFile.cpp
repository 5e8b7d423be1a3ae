#ifdef _WIN32

#include "platform/AtomicFile.h"

#include <atomic>
#include <random>

#include <windows.h>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

bool Fail(std::string* error, std::error_code* codeOut, const std::string& what, DWORD code)
{
    if (error != nullptr) {
        *error = what + " (Windows error " + std::to_string(code) + ")";
    }
    if (codeOut != nullptr) {
        *codeOut = std::error_code(static_cast<int>(code), std::system_category());
    }
    return false;
}

std::wstring RandomPart()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(seed) + L"-" + std::to_wstring(counter++);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         std::error_code* code)
{
    return WriteFileAtomicallyInPieces(
        target, [bytes](const AtomicFilePieces& write) { return write(bytes); }, error, code);
}

bool WriteFileAtomicallyInPieces(const std::filesystem::path& target,
                                 const std::function<bool(const AtomicFilePieces& write)>& produce, std::string* error,
                                 std::error_code* code)
{
    std::filesystem::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target;
        temporary += std::filesystem::path(std::string(kAtomicTemporaryInfix)).native() + RandomPart();
        handle =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return Fail(error, code, "cannot create " + PathToUtf8(temporary), ::GetLastError());
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(error, code, "cannot create a temporary file beside " + PathToUtf8(target), ERROR_FILE_EXISTS);
    }
    const auto discard = [&]() {
        ::CloseHandle(handle);
        ::DeleteFileW(temporary.c_str());
    };
    DWORD writeError = ERROR_SUCCESS;
    bool produced = false;
    try {
        produced = produce([&](std::string_view piece) {
            while (writeError == ERROR_SUCCESS && !piece.empty()) {
                const DWORD chunk = piece.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(piece.size());
                DWORD done = 0;
                if (::WriteFile(handle, piece.data(), chunk, &done, nullptr) == 0) {
                    writeError = ::GetLastError();
                    writeError = writeError == ERROR_SUCCESS ? ERROR_WRITE_FAULT : writeError;
                }
                piece.remove_prefix(done);
            }
            return writeError == ERROR_SUCCESS;
        });
    } catch (...) {
        discard();
        throw;
    }
    if (writeError == ERROR_SUCCESS && produced && ::FlushFileBuffers(handle) == 0) {
        writeError = ::GetLastError();
    }
    if (writeError != ERROR_SUCCESS) {
        discard();
        return Fail(error, code, "cannot write " + PathToUtf8(temporary), writeError);
    }
    if (!produced) {
        discard();
        if (error != nullptr) {
            *error = "the contents of " + PathToUtf8(target) + " could not be made";
        }
        if (code != nullptr) {
            code->clear();
        }
        return false;
    }
    ::CloseHandle(handle);
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD failure = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return Fail(error, code, "cannot replace " + PathToUtf8(target), failure);
    }
    return true;
}

}  // namespace fyllark::platform

#endif  // _WIN32
