/*
 * Makes a randomly named folder that grants access to the current user alone. UserOnlyAccess takes
 * the user from the process token and builds security attributes with a single access entry.
 * CreatePrivateFolder checks its Error before using the attributes, and passes them to the
 * creating call, so the folder has these rights from the start.
 */
#ifdef _WIN32

#include "platform/PrivateFolder.h"

#include <random>

#include "platform/Paths.h"
#include "platform/win/UserOnlyAccess.h"

namespace fyllark::platform {

// The attributes point to m_descriptor, which points into m_acl, so the object must stay alive and
// in place while they are in use.
UserOnlyAccess::UserOnlyAccess()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        m_error = ::GetLastError();
        return;
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The call above only asks for the size. The buffer is rounded up to whole DWORDs: 44 bytes
    // give 44 / 4 + 1 = 12 elements.
    m_user.assign(size / sizeof(DWORD) + 1, 0);
    const bool gotUser = size > 0 && ::GetTokenInformation(token, TokenUser, m_user.data(),
                                                           static_cast<DWORD>(m_user.size() * sizeof(DWORD)), &size);
    // Read before the token is closed, which could change the last error.
    m_error = gotUser ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(token);
    if (!gotUser) {
        return;
    }
    const PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
    // One entry; the list is protected, so nothing the parent grants to others is inherited.
    const DWORD aclBytes = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, hence the subtraction: a
    // 28-byte SID needs 8 + 12 - 4 + 28 = 44 bytes.
    m_acl.assign(aclBytes / sizeof(DWORD) + 1, 0);
    auto* acl = reinterpret_cast<PACL>(m_acl.data());
    // The chain stops at the first failure, so the last error belongs to that step. The inherit
    // flags pass the entry on to files and folders made inside.
    if (!::InitializeAcl(acl, static_cast<DWORD>(m_acl.size() * sizeof(DWORD)), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        m_error = ::GetLastError();
        return;
    }
    m_attributes = {sizeof(SECURITY_ATTRIBUTES), &m_descriptor, FALSE};
}

std::optional<std::filesystem::path> CreatePrivateFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                         std::string* error)
{
    const auto fail = [&](DWORD code) -> std::optional<std::filesystem::path> {
        if (error != nullptr) {
            *error = "cannot make a private folder in " + PathToUtf8(parent) + " (Windows error " +
                     std::to_string(code) + ")";
        }
        return std::nullopt;
    };
    UserOnlyAccess access;
    if (access.Error() != ERROR_SUCCESS) {
        return fail(access.Error());
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            parent / PathFromUtf8(std::string(prefix) + std::to_string(random()) + std::to_string(random()));
        // Creation itself is the test for a free name, so no other process can slip in between a
        // check and the creation.
        if (::CreateDirectoryW(candidate.c_str(), access.Attributes())) {
            return candidate;
        }
        // A name that is taken is never used; anything else will not get better by trying again.
        if (const DWORD code = ::GetLastError(); code != ERROR_ALREADY_EXISTS) {
            return fail(code);
        }
    }
    // Reached only when all 100 names were taken.
    return fail(ERROR_ALREADY_EXISTS);
}

}  // namespace fyllark::platform

#endif  // _WIN32
