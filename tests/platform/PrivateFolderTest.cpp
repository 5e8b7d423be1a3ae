/*
 * Checks that a private folder is new, carries the wanted prefix and is open to its owner alone.
 * The tests create folders below a temporary one and pass each to ExpectOnlyTheUser, which has one
 * form per platform: access lists on Windows, owner and mode bits elsewhere. The helpers return
 * void because the ASSERT macros leave the enclosing function with a plain return.
 */
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/Paths.h"
#include "support/TempDir.h"

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>

#include "platform/win/UserOnlyAccess.h"
#else
#include <sys/stat.h>
#endif

namespace fyllark::platform {
namespace {

#ifdef _WIN32

// The access list holds one entry, allowing the current user everything (passed on to what is
// made inside), and inherits nothing from the parent.
void ExpectOnlyTheUser(PSECURITY_DESCRIPTOR descriptor)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr) << "a missing list would let everyone in";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    // A protected list takes in no inheritable entries from the parent, so later changes there
    // cannot widen access.
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    // Must hold before entry 0 is fetched; a second entry could let in somebody else.
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    // Masking first demands every bit of FILE_ALL_ACCESS while tolerating further bits in the
    // entry.
    EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // Receives the TOKEN_USER and, behind it, the SID that its User.Sid points to, so the buffer
    // has to live until the comparison below.
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    // The result is kept rather than asserted at once, so that the token is closed before a
    // failure can return.
    const bool gotUser = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    ASSERT_TRUE(gotUser);
    // The SID is stored inside the entry itself, and SidStart is merely its first DWORD.
    EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
}

bool RunsUnderWine()
{
    // ntdll is loaded in every process, and this call adds no reference, so there is nothing to
    // free. Wine's ntdll exports wine_get_version.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void ExpectOnlyTheUser(const std::filesystem::path& folder)
{
    // What the folder is created with.
    UserOnlyAccess access;
    ASSERT_EQ(access.Error(), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectOnlyTheUser(access.Descriptor());
    if (RunsUnderWine()) {
        return;  // Wine derives a folder's list from its Unix mode and keeps none of its own
    }
    // What the folder has.
    PACL dacl = nullptr;
    // Owns the memory that dacl points into, so only this one is freed. A failed ASSERT in the
    // inner check returns from that function alone, and the release still happens.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ExpectOnlyTheUser(descriptor);
    ::LocalFree(descriptor);
}

#else

void ExpectOnlyTheUser(const std::filesystem::path& folder)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a proper folder would fail the directory
    // check.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask also covers the set-user-ID, set-group-ID and sticky bits, so exactly 0700 is
    // accepted.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

#endif

TEST(PrivateFolder, IsNewAndOnlyTheUsersFromTheStart)
{
    testing::TempDir dir;
    std::set<std::filesystem::path> made;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        const auto folder = CreatePrivateFolder(dir.Path(), "fyllark-", &error);
        ASSERT_TRUE(folder) << error;
        EXPECT_EQ(folder->parent_path(), dir.Path());
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(PathToUtf8(folder->filename()).rfind("fyllark-", 0), 0u);
        EXPECT_TRUE(std::filesystem::is_empty(*folder));
        ExpectOnlyTheUser(*folder);
        made.insert(*folder);
    }
    // The set drops duplicates: had two calls returned the same path, it would hold 2.
    EXPECT_EQ(made.size(), 3u) << "each call makes a folder of its own";
}

TEST(PrivateFolder, AParentThatIsNotThereIsAnErrorThatNamesIt)
{
    testing::TempDir dir;
    const auto parent = dir.Path() / "no such folder";
    std::string error;
    EXPECT_FALSE(CreatePrivateFolder(parent, "fyllark-", &error));
    EXPECT_NE(error.find(PathToUtf8(parent)), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(parent));
    // The error text is optional: with a null pointer the call still just reports failure.
    EXPECT_FALSE(CreatePrivateFolder(parent, "fyllark-", nullptr));
}

}  // namespace
}  // namespace fyllark::platform
