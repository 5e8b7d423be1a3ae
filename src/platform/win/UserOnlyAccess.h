#pragma once

#ifdef _WIN32

#include <vector>

#include <windows.h>

namespace fyllark::platform {

// Security attributes that let the current user do everything and everyone else nothing, passed
// on to whatever is created inside, with nothing inherited from the parent.
class UserOnlyAccess {
public:
    UserOnlyAccess();
    UserOnlyAccess(const UserOnlyAccess&) = delete;
    UserOnlyAccess& operator=(const UserOnlyAccess&) = delete;

    // ERROR_SUCCESS, or the Windows error that kept the attributes from being made.
    DWORD Error() const { return m_error; }
    SECURITY_ATTRIBUTES* Attributes() { return m_error == ERROR_SUCCESS ? &m_attributes : nullptr; }
    PSECURITY_DESCRIPTOR Descriptor() { return &m_descriptor; }

private:
    std::vector<DWORD> m_user;  // TOKEN_USER, DWORD-aligned
    std::vector<DWORD> m_acl;   // ACL, DWORD-aligned
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace fyllark::platform

#endif  // _WIN32
