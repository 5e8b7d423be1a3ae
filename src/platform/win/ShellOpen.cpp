#ifdef _WIN32

#include "platform/ShellOpen.h"

#include <filesystem>
#include <system_error>

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "platform/DesktopOpener.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "platform/win/WideText.h"

namespace fyllark::platform {

namespace {

// The shell's handlers may be COM objects: the calling thread gets an apartment for the call
// when it has none yet (a window's thread has one; the command line's has not).
class ComForCall {
public:
    ComForCall() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComForCall(const ComForCall&) = delete;
    ComForCall& operator=(const ComForCall&) = delete;
    ~ComForCall()
    {
        if (SUCCEEDED(m_result)) {
            ::CoUninitialize();
        }
    }

private:
    HRESULT m_result;
};

}  // namespace

LaunchResult ShellOpen(const std::string& pathOrUrl)
{
    std::wstring target;
    if (IsLink(pathOrUrl)) {
        target = WideFromUtf8(pathOrUrl);
    } else {
        std::error_code ec;
        const std::filesystem::path path = PathFromUtf8(pathOrUrl);
        if (!std::filesystem::exists(path, ec)) {
            return LaunchResult::Fail(LaunchStatus::FileMissing);
        }
        std::filesystem::path full = std::filesystem::absolute(path, ec);
        if (ec) {
            full = path;
        }
        target = full.make_preferred().wstring();
    }
    const ComForCall com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No message box of the shell's own, and the call is over when the program has been started.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info) != FALSE) {
        return LaunchResult::Ok();
    }
    DWORD error = ::GetLastError();
    if (error == 0) {
        // Some handlers leave only the older code, at most 32, in hInstApp.
        error = static_cast<DWORD>(reinterpret_cast<INT_PTR>(info.hInstApp));
    }
    return JudgeShellOpen(error == 0 ? static_cast<std::uint32_t>(ERROR_GEN_FAILURE)
                                     : static_cast<std::uint32_t>(error));
}

}  // namespace fyllark::platform

#endif  // _WIN32
