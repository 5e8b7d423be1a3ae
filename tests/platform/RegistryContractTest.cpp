// What every registry backend must do alike: the .reg-file hives everywhere, and on Windows the
// Win32 registry itself (under Wine in CI). Behaviour only one backend has is tested on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/FileRegistry.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SystemRegistry.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/Unicode.h"
#include "platform/win/WinRegistry.h"
#endif

namespace fyllark::platform {
namespace {

// The two roots behave differently: the user root takes direct writes, while the machine root
// refuses them and changes only through an imported script.
constexpr auto kHkcu = RegistryRoot::CurrentUser;
constexpr auto kHklm = RegistryRoot::LocalMachine;

// Hives in a folder of their own.
class FileBackend {
public:
    FileBackend() : m_registry(m_dir.Path() / "registry", nullptr) {}
    Registry& Get() { return m_registry; }
    const std::string& UserBase() const { return m_userBase; }
    const std::string& MachineBase() const { return m_machineBase; }

private:
    // Must stay above m_registry: members are built in this order and destroyed in reverse, so the
    // folder exists before the registry gets its path and outlives it.
    testing::TempDir m_dir;
    FileRegistry m_registry;
    std::string m_userBase = "Software\\Fyllark tests";
    std::string m_machineBase = "SOFTWARE\\Fyllark tests";
};

#ifdef _WIN32

// Joins two random numbers, so test runs under the same account at the same time work in different
// keys.
std::string UniqueName()
{
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

std::wstring Wide(std::string_view text)
{
    const std::u16string utf16 = Utf8ToUtf16(text);
    // Copies unit by unit, which is enough because wchar_t is 16 bits wide on Windows; surrogate
    // pairs stay as they are.
    return std::wstring(utf16.begin(), utf16.end());
}

// Keys of their own, removed afterwards, so that a run on a real Windows leaves nothing behind.
class WinBackend {
public:
    WinBackend()
        : m_userBase("Software\\Fyllark tests\\" + UniqueName()),
          m_machineBase("SOFTWARE\\Fyllark tests\\" + UniqueName())
    {
    }
    ~WinBackend()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(m_userBase).c_str());
        HKEY software = nullptr;
        // RegDeleteTreeW has no parameter for the registry view, so the 32-bit view is chosen by
        // the handle it works from. That is the view the machine key lives in. Without the rights
        // to open it the deletion is skipped.
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) ==
            ERROR_SUCCESS) {
            ::RegDeleteTreeW(software, Wide(m_machineBase.substr(std::string_view("SOFTWARE\\").size())).c_str());
            ::RegCloseKey(software);
        }
    }
    Registry& Get() { return m_registry; }
    const std::string& UserBase() const { return m_userBase; }
    const std::string& MachineBase() const { return m_machineBase; }

private:
    WinRegistry m_registry;
    std::string m_userBase;
    std::string m_machineBase;
};

using Backends = ::testing::Types<FileBackend, WinBackend>;
#else
using Backends = ::testing::Types<FileBackend>;
#endif

// GoogleTest asks this class for the name of each backend, so results read RegistryContract/Hives
// or RegistryContract/Win32 rather than carrying a bare index.
class BackendNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, FileBackend> ? "Hives" : "Win32";
    }
};

// Each test gets a new fixture and with it a new backend, so it starts without any key below its
// base. Tests reach the backend through the Registry interface alone and build their paths from
// Key() and MachineKey(), which keeps them inside the part that is cleaned up.
template <typename Backend>
class RegistryContract : public ::testing::Test {
protected:
    Registry& Store() { return m_backend.Get(); }
    // Without an argument this is the base key itself; Key("Main") on the hives gives
    // "Software\Fyllark tests\Main".
    std::string Key(std::string_view below = {}) const
    {
        return below.empty() ? m_backend.UserBase() : m_backend.UserBase() + "\\" + std::string(below);
    }
    std::string MachineKey() const { return m_backend.MachineBase(); }

    // The two markers let a single comparison tell a missing value, a value of another type and a
    // wrong text apart. An expandable string counts as another type here.
    std::string Text(RegistryRoot root, std::string_view key, std::string_view name)
    {
        const auto value = Store().ReadValue(root, key, name);
        if (!value) {
            return "<missing>";
        }
        return value->type == RegistryType::String ? value->text : "<not a string>";
    }
    std::vector<std::string> ValueNames(RegistryRoot root, std::string_view key)
    {
        std::vector<std::string> names;
        for (const RegistryValue& value : Store().EnumerateValues(root, key)) {
            names.push_back(value.name);
        }
        return names;
    }
    // The line that opens a key in a registry script; key names are not quoted, so "\" stays single.
    std::string ScriptKey(std::string_view root, const std::string& key)
    {
        return "[" + std::string(root) + "\\" + key + "]\r\n";
    }

    bool Import(const std::string& body, std::string* error)
    {
        return Store().ImportRegScript("Windows Registry Editor Version 5.00\r\n\r\n" + body, error);
    }

    Backend m_backend;
};

// Runs each TYPED_TEST below once per backend. Their bodies say this-> because the fixture is a
// template, and its members are not found by plain name in a class derived from it.
TYPED_TEST_SUITE(RegistryContract, Backends, BackendNames);

TYPED_TEST(RegistryContract, StringsAreReadBackExactlyAsWritten)
{
    const std::string texts[] = {
        "3",
        "C:\\KRETSDOK\\Mallar\\Ställverk",
        "",
        " spaces around ",
        "ÅÄÖ åäö é ü € – 😀",
        std::string(5000, 'x') + "slut",
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::string name = "Value" + std::to_string(i);
        ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), name, texts[i])) << name;
        const auto value = this->Store().ReadValue(kHkcu, this->Key(), name);
        ASSERT_TRUE(value) << name;
        EXPECT_EQ(value->type, RegistryType::String) << name;
        EXPECT_EQ(value->rawType, 1u) << name;
        EXPECT_EQ(value->text, texts[i]) << name << ": the terminating NUL is neither lost nor kept";
    }
    // A second write replaces the value; names and paths are found without regard to case.
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "value0", "4"));
    std::string upper = this->Key();
    // Works byte by byte, which is fine for the ASCII base key but would not change letters such
    // as å. The unsigned parameter keeps toupper within the range it accepts.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(this->Text(kHkcu, upper, "VALUE0"), "4");
    // Still one value per text: "value0" replaced "Value0" instead of adding another.
    EXPECT_EQ(this->ValueNames(kHkcu, this->Key()).size(), std::size(texts));
}

TYPED_TEST(RegistryContract, ValueNamesMayHoldAnyPrintableText)
{
    // Each name holds something with a meaning elsewhere: the backslash separates keys, while
    // quotation marks, "=" and "@" are part of the script syntax. In a value name they are
    // ordinary characters.
    const std::vector<std::string> names = {"Mapp\\Fil", "med mellanslag", "Åäö €", "a=\"b\"", "@"};
    for (const std::string& name : names) {
        ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), name, "data of " + name)) << name;
    }
    for (const std::string& name : names) {
        EXPECT_EQ(this->Text(kHkcu, this->Key(), name), "data of " + name) << name;
    }
    // Both lists are sorted before comparing, because the order of values is up to the backend.
    std::vector<std::string> listed = this->ValueNames(kHkcu, this->Key());
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted);
    EXPECT_EQ(this->Text(kHkcu, this->Key(), ""), "<missing>") << "\"@\" is a name, not the default value";
}

TYPED_TEST(RegistryContract, TheKeysDefaultValueHasTheEmptyName)
{
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "", "standard"));
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "Named", "named"));
    EXPECT_EQ(this->Text(kHkcu, this->Key(), ""), "standard");
    const std::vector<std::string> names = this->ValueNames(kHkcu, this->Key());
    // The default value is enumerated with the others, under its empty name and just once.
    EXPECT_EQ(std::count(names.begin(), names.end(), ""), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Named"), 1);
}

TYPED_TEST(RegistryContract, WhatWasNeverWrittenIsMissing)
{
    // Asking about a key that does not exist gives empty answers, not a failure, and it is asked
    // in four ways before anything is written.
    EXPECT_FALSE(this->Store().KeyExists(kHkcu, this->Key()));
    EXPECT_FALSE(this->Store().ReadValue(kHkcu, this->Key(), "Theme"));
    EXPECT_TRUE(this->Store().EnumerateValues(kHkcu, this->Key()).empty());
    EXPECT_TRUE(this->Store().EnumerateSubkeys(kHkcu, this->Key()).empty());
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "Theme", "2"));
    // A name that is merely the beginning of an existing one does not match.
    EXPECT_FALSE(this->Store().ReadValue(kHkcu, this->Key(), "Them"));
    EXPECT_FALSE(this->Store().ReadValue(kHkcu, this->Key("Main"), "Theme")) << "a value is not inherited";
}

TYPED_TEST(RegistryContract, AWriteCreatesTheKeyAndItsParents)
{
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key("Main\\Inre\\Djup"), "Top", "120"));
    EXPECT_TRUE(this->Store().KeyExists(kHkcu, this->Key("Main")));
    EXPECT_TRUE(this->Store().KeyExists(kHkcu, this->Key("Main\\Inre")));
    EXPECT_EQ(this->Text(kHkcu, this->Key("Main\\Inre\\Djup"), "Top"), "120");
    // Only the direct subkey is listed, not the levels below it.
    EXPECT_EQ(this->Store().EnumerateSubkeys(kHkcu, this->Key()), std::vector<std::string>{"Main"});
    EXPECT_TRUE(this->Store().EnumerateValues(kHkcu, this->Key("Main")).empty());
}

TYPED_TEST(RegistryContract, ExtraSeparatorsInAKeyPathNameTheSameKey)
{
    // The path has a separator in front, a doubled one in the middle and one at the end. Reading,
    // listing, testing and deleting must all see through such extras in the same way, or a value
    // written by one spelling could not be found by another.
    ASSERT_TRUE(this->Store().WriteString(kHkcu, "\\" + this->Key() + "\\\\Main\\", "Top", "60"));
    EXPECT_EQ(this->Text(kHkcu, this->Key("Main"), "Top"), "60");
    EXPECT_EQ(this->Text(kHkcu, this->Key() + "\\Main\\\\", "Top"), "60");
    EXPECT_TRUE(this->Store().KeyExists(kHkcu, this->Key() + "\\\\Main"));
    EXPECT_EQ(this->Store().EnumerateSubkeys(kHkcu, this->Key() + "\\"), std::vector<std::string>{"Main"});
    EXPECT_EQ(this->ValueNames(kHkcu, "\\" + this->Key("Main")), std::vector<std::string>{"Top"});
    ASSERT_TRUE(this->Store().DeleteValue(kHkcu, this->Key() + "\\\\Main\\", "Top"));
    EXPECT_EQ(this->Text(kHkcu, this->Key("Main"), "Top"), "<missing>");
}

TYPED_TEST(RegistryContract, SubkeysComeInNameOrderWithoutRegardToCase)
{
    for (const char* name : {"beta", "Gamma", "alfa", "Beta2", "ALFA2", "delta"}) {
        ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(name), "v", "1")) << name;
    }
    // Comparing bytes would put the capitals first: ALFA2, Beta2, Gamma, alfa, beta, delta.
    EXPECT_EQ(this->Store().EnumerateSubkeys(kHkcu, this->Key()),
              (std::vector<std::string>{"alfa", "ALFA2", "beta", "Beta2", "delta", "Gamma"}));
}

// The order itself is the store's: the hives keep the order of writing, Windows mostly does too,
// and Wine keeps values in name order.
TYPED_TEST(RegistryContract, ValuesAreEnumeratedOnceEachWithTheirData)
{
    const std::vector<std::string> written = {"Zeta", "alpha", "Mid", "LastKrdkDmp"};
    for (const std::string& name : written) {
        ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), name, "data of " + name));
    }
    // Replaces the data of "alpha" without renaming it, which is why the loop expects "again"
    // under the old spelling.
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "ALPHA", "again"));
    const std::vector<RegistryValue> values = this->Store().EnumerateValues(kHkcu, this->Key());
    std::vector<std::string> names;
    for (const RegistryValue& value : values) {
        names.push_back(value.name);
        EXPECT_EQ(value.text, value.name == "alpha" ? "again" : "data of " + value.name);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // This is byte order, in which capitals come before small letters; it is used only to compare
    // the sets of names.
    EXPECT_EQ(sorted, (std::vector<std::string>{"LastKrdkDmp", "Mid", "Zeta", "alpha"})) << "the first spelling stays";
    EXPECT_EQ(this->Store().EnumerateValues(kHkcu, this->Key()).size(), values.size());
    std::vector<std::string> again;
    for (const RegistryValue& value : this->Store().EnumerateValues(kHkcu, this->Key())) {
        again.push_back(value.name);
    }
    // Compares with the unsorted names, so a backend may choose its order but has to stick to it.
    EXPECT_EQ(again, names) << "the order is the same each time";
}

TYPED_TEST(RegistryContract, DeletingAValueLeavesTheRest)
{
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "Layout", "x"));
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "Theme", "2"));
    // Deletes through another spelling of the name than the one it was written with.
    ASSERT_TRUE(this->Store().DeleteValue(kHkcu, this->Key(), "LAYOUT"));
    EXPECT_EQ(this->Text(kHkcu, this->Key(), "Layout"), "<missing>");
    EXPECT_EQ(this->Text(kHkcu, this->Key(), "Theme"), "2");
    EXPECT_TRUE(this->Store().KeyExists(kHkcu, this->Key())) << "the key stays";
    EXPECT_EQ(this->ValueNames(kHkcu, this->Key()), std::vector<std::string>{"Theme"});
    // Deleting what is not there is no error.
    EXPECT_TRUE(this->Store().DeleteValue(kHkcu, this->Key(), "Layout"));
    EXPECT_TRUE(this->Store().DeleteValue(kHkcu, this->Key("No\\Such\\Key"), "Layout"));
    EXPECT_FALSE(this->Store().KeyExists(kHkcu, this->Key("No"))) << "a delete creates nothing";
}

TYPED_TEST(RegistryContract, AScriptSetsEveryTypeAndDeletesValuesAndKeys)
{
    const std::string key = this->Key("Typer");
    std::string error;
    // The data spell out the stored bytes, lowest byte first. dword 2a is 42, and the eight bytes
    // of hex(b) make 0x0000000200000001. hex(2) is "%TEMP%" in UTF-16 with its NUL, and hex(7) is
    // "a" and "b", each with a NUL, followed by the NUL that ends the list.
    ASSERT_TRUE(this->Import(this->ScriptKey("HKEY_CURRENT_USER", key) +
                                 "\"Dword\"=dword:0000002a\r\n"
                                 "\"Qword\"=hex(b):01,00,00,00,02,00,00,00\r\n"
                                 "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
                                 "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                                 "\"Binary\"=hex:00,ff,10\r\n"
                                 "\"None\"=hex(0):01,02\r\n"
                                 "\"Gone\"=\"soon\"\r\n" +
                                 this->ScriptKey("HKEY_CURRENT_USER", key + "\\Under\\Deeper") + "\"v\"=\"1\"\r\n",
                             &error))
        << error;
    // Reads from the store anew at each call, so it also serves after the second import.
    const auto read = [&](const char* name) { return this->Store().ReadValue(kHkcu, key, name); };
    ASSERT_TRUE(read("Dword") && read("Qword") && read("Expand") && read("Multi") && read("Binary") && read("None"));
    EXPECT_EQ(read("Dword")->type, RegistryType::Dword);
    EXPECT_EQ(read("Dword")->number, 42u);
    EXPECT_EQ(read("Qword")->type, RegistryType::Qword);
    EXPECT_EQ(read("Qword")->number, 0x0000000200000001u);
    EXPECT_EQ(read("Expand")->type, RegistryType::ExpandString);
    EXPECT_EQ(read("Expand")->text, "%TEMP%");
    EXPECT_EQ(read("Multi")->type, RegistryType::MultiString);
    EXPECT_EQ(read("Multi")->strings, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read("Binary")->type, RegistryType::Binary);
    EXPECT_EQ(read("Binary")->bytes, (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));
    // Type 0 has no kind of its own, so the value comes back as raw bytes with its type number.
    EXPECT_EQ(read("None")->type, RegistryType::Other);
    EXPECT_EQ(read("None")->rawType, 0u);
    EXPECT_EQ(read("None")->bytes, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(this->Text(kHkcu, key, "Dword"), "<not a string>");

    // Deletes a key that still has a subkey; both Under and Deeper must be gone afterwards, while
    // the other values of the key stay.
    ASSERT_TRUE(this->Import(this->ScriptKey("HKEY_CURRENT_USER", key) + "\"Gone\"=-\r\n[-HKEY_CURRENT_USER\\" + key +
                                 "\\Under]\r\n",
                             &error))
        << error;
    EXPECT_EQ(this->Text(kHkcu, key, "Gone"), "<missing>");
    EXPECT_TRUE(read("Dword"));
    EXPECT_FALSE(this->Store().KeyExists(kHkcu, key + "\\Under\\Deeper"));
    EXPECT_FALSE(this->Store().KeyExists(kHkcu, key + "\\Under"));
    EXPECT_TRUE(this->Store().EnumerateSubkeys(kHkcu, key).empty());
}

TYPED_TEST(RegistryContract, AScriptNeverEmptiesARoot)
{
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "Theme", "2"));
    std::string error;
    // Extra separators name no key, so the second and third spelling still mean the root itself,
    // as does the short form HKCU. A check for the exact text of the first would let the others
    // through.
    for (const char* line : {"[-HKEY_CURRENT_USER]", "[-HKEY_CURRENT_USER\\]", "[-HKCU\\\\]"}) {
        EXPECT_FALSE(this->Import(std::string(line) + "\r\n", &error)) << line;
        EXPECT_EQ(error, "rad 3: en rotnyckel kan inte tas bort. Inget importerades.") << line;
        EXPECT_EQ(this->Text(kHkcu, this->Key(), "Theme"), "2") << line;
    }
}

TYPED_TEST(RegistryContract, AScriptThatDoesNotParseChangesNothing)
{
    ASSERT_TRUE(this->Store().WriteString(kHkcu, this->Key(), "Theme", "2"));
    std::string error;
    EXPECT_FALSE(this->Import(
        this->ScriptKey("HKEY_CURRENT_USER", this->Key()) + "\"Theme\"=\"4\"\r\n\"Cut\"=hex:01,\r\n", &error));
    EXPECT_NE(error.find("rad 5"), std::string::npos) << error;
    EXPECT_EQ(this->Text(kHkcu, this->Key(), "Theme"), "2");
    EXPECT_EQ(this->Text(kHkcu, this->Key(), "Cut"), "<missing>");
}

TYPED_TEST(RegistryContract, LocalMachineIsWrittenOnlyByAnImport)
{
    const std::string key = this->MachineKey();
    // Refused by the registry class whatever the account's rights are, so this holds for an
    // administrator too.
    EXPECT_FALSE(this->Store().WriteString(kHklm, key, "RDS", "C:\\RDS"));
    EXPECT_FALSE(this->Store().KeyExists(kHklm, key));
    std::string error;
    // On Windows, writing under HKEY_LOCAL_MACHINE usually takes administrator rights. Without
    // them the rest is skipped, but the refusals above have been checked by then.
    if (!this->Import(this->ScriptKey("HKEY_LOCAL_MACHINE", key) + "\"RDS\"=\"C:\\\\KRETSDOK\\\\RDS\"\r\n", &error)) {
        GTEST_SKIP() << "this account may not write HKEY_LOCAL_MACHINE: " << error;
    }
    EXPECT_EQ(this->Text(kHklm, key, "RDS"), "C:\\KRETSDOK\\RDS");
    // An existing key changes nothing: direct writes and deletes are still refused, and the
    // imported data stay.
    EXPECT_FALSE(this->Store().WriteString(kHklm, key, "RDS", "D:\\"));
    EXPECT_FALSE(this->Store().DeleteValue(kHklm, key, "RDS"));
    EXPECT_EQ(this->Text(kHklm, key, "RDS"), "C:\\KRETSDOK\\RDS");
    // Apart from case, the hives use the same path under both roots, so storage shared between the
    // roots would give the value away here.
    EXPECT_EQ(this->Text(kHkcu, key, "RDS"), "<missing>") << "the roots are apart";
}

TEST(SystemRegistry, SaysWhereItsValuesGo)
{
    testing::TempDir dir;
    testing::FakeEnvironment env;
    // The folder is set on both platforms. The hives must use it, while on Windows it has to be
    // ignored and not even created.
    env.values = {{"FYLLARK_REGISTRY_DIR", PathToUtf8(dir.Path() / "hives")}, {"HOME", PathToUtf8(dir.Path())}};
    const std::string where = DescribeSystemRegistry(env);
    const auto registry = CreateSystemRegistry(env);
    // On Windows this lands in the real registry of the account, so the key name is random and the
    // key is deleted at the end of the test.
    const std::string key = "Software\\Fyllark tests\\" + std::to_string(std::random_device{}());
    ASSERT_TRUE(registry->WriteString(kHkcu, key, "Theme", "4"));
#ifdef _WIN32
    EXPECT_EQ(where, "the Windows registry");
    EXPECT_EQ(WinRegistry().ReadValue(kHkcu, key, "Theme").value_or(RegistryValue{}).text, "4");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "hives"));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(key).c_str());
#else
    EXPECT_EQ(where, PathToUtf8(dir.Path() / "hives"));
    // Opens a second registry on the described folder while the first still exists. Finding the
    // value shows both that the description is a usable path and that the write has already
    // reached the files.
    EXPECT_EQ(FileRegistry(PathFromUtf8(where)).ReadValue(kHkcu, key, "Theme").value_or(RegistryValue{}).text, "4");
#endif
}

#ifdef _WIN32

// Raw access to the registry, beside the backend, to see what it stored and to store what other
// programs do.
class Win32Key {
public:
    // Creates the key when it is missing, so Exists() has to be used to ask whether it is there.
    // The view is 0 for the program's default or one of the KEY_WOW64 flags. Failure is kept in
    // Status() and not thrown.
    Win32Key(HKEY root, const std::string& path, REGSAM view)
    {
        m_status = ::RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE | view, nullptr, &m_key, nullptr);
    }
    static bool Exists(HKEY root, const std::string& path, REGSAM view)
    {
        HKEY key = nullptr;
        const bool found = ::RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_QUERY_VALUE | view, &key) == ERROR_SUCCESS;
        if (found) {
            ::RegCloseKey(key);
        }
        return found;
    }
    // The destructor closes the handle, so a copy would close it a second time.
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;
    ~Win32Key()
    {
        if (m_key != nullptr) {
            ::RegCloseKey(m_key);
        }
    }
    LSTATUS Status() const { return m_status; }
    // The byte count is separate from the text so that a test can leave out the NUL or give an odd
    // length. It may reach one unit past the text, since a u16string keeps a terminator there.
    LSTATUS Set(const std::string& name, DWORD type, const std::u16string& data, std::size_t bytes)
    {
        return ::RegSetValueExW(m_key, Wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(bytes));
    }
    // The size in bytes the registry holds for the value, or -1.
    long long Size(const std::string& name, DWORD* type) const
    {
        DWORD size = 0;
        // With no buffer given, the call reports just the type and the size.
        if (::RegQueryValueExW(m_key, Wide(name).c_str(), nullptr, type, nullptr, &size) != ERROR_SUCCESS) {
            return -1;
        }
        return size;
    }

private:
    HKEY m_key = nullptr;
    LSTATUS m_status = ERROR_SUCCESS;
};

class WinRegistryTest : public ::testing::Test {
protected:
    WinBackend m_backend;
    // Refers into m_backend and so must be declared after it.
    Registry& m_registry = m_backend.Get();
};

TEST_F(WinRegistryTest, AWrittenStringCountsItsTerminatingNul)
{
    for (const std::string& text : {std::string(), std::string("abc"), std::string("Ställverk 😀")}) {
        ASSERT_TRUE(m_registry.WriteString(kHkcu, m_backend.UserBase(), "Value", text));
        const Win32Key key(HKEY_CURRENT_USER, m_backend.UserBase(), 0);
        DWORD type = 0;
        // Counted in UTF-16 units of two bytes: 2 bytes for the empty string, 8 for "abc" and 26
        // for the last text, whose final character takes two units.
        EXPECT_EQ(key.Size("Value", &type), static_cast<long long>((Utf8ToUtf16(text).size() + 1) * 2)) << text;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    }
}

TEST_F(WinRegistryTest, StringsOtherProgramsStoreAreReadWhateverTheirLength)
{
    // Programs that write with RegSetValueEx often leave the NUL out, or give an odd length.
    const struct {
        std::u16string data;
        // With "abc", 6 bytes leave out the NUL, 8 include it, and 7 end in half a unit that must
        // be dropped. A NUL inside the text is data and is kept; just the terminating one is
        // removed.
        std::size_t bytes;
        std::string expected;
    } cases[] = {
        {u"abc", 6, "abc"},
        {u"abc", 8, "abc"},
        {u"abc", 7, "abc"},
        {std::u16string(u"ab\0cd", 5), 10, std::string("ab\0cd", 5)},
        {u"", 0, ""},
        {u"Åsa", 6, "Åsa"},
        {std::u16string(3000, u'x'), 6000, std::string(3000, 'x')},
    };
    Win32Key key(HKEY_CURRENT_USER, m_backend.UserBase(), 0);
    ASSERT_EQ(key.Status(), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // The same name is overwritten for each case, so the key holds one value throughout and
        // the enumeration below must list exactly that.
        ASSERT_EQ(key.Set("Raw", REG_SZ, c.data, c.bytes), ERROR_SUCCESS);
        const auto value = m_registry.ReadValue(kHkcu, m_backend.UserBase(), "Raw");
        ASSERT_TRUE(value) << c.expected;
        EXPECT_EQ(value->type, RegistryType::String);
        EXPECT_EQ(value->text, c.expected) << c.bytes << " bytes";
        // Enumerating has to treat the odd lengths just as reading a single value does.
        const auto listed = m_registry.EnumerateValues(kHkcu, m_backend.UserBase());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].text, c.expected) << c.bytes << " bytes, enumerated";
    }
}

TEST_F(WinRegistryTest, LocalMachineIsSeenAsA32BitProgramSeesIt)
{
    const std::string key = m_backend.MachineBase();
    std::string error;
    if (!m_registry.ImportRegScript("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + key + "]\r\n\"RDS\"=\"C:\\\\RDS\"\r\n",
                                    &error)) {
        GTEST_SKIP() << "this account may not write HKEY_LOCAL_MACHINE: " << error;
    }
    // The import went through the backend; this looks at the 32-bit view directly to see where the
    // key ended up.
    EXPECT_TRUE(Win32Key::Exists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY));
#ifdef _WIN64
    // A 64-bit program's own view holds it elsewhere (the 32-bit keys of SOFTWARE are redirected).
    EXPECT_FALSE(Win32Key::Exists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY));
#endif

    // What a 32-bit installer put there is read; what only the 64-bit view holds is not.
    {
        Win32Key view32(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY);
        const std::u16string user = u"D:\\Användare";
        // 12 units and the NUL make 26 bytes, a properly terminated string.
        ASSERT_EQ(view32.Set("USER", REG_SZ, user, (user.size() + 1) * 2), ERROR_SUCCESS);
    }
#ifdef _WIN64
    {
        Win32Key view64(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
        // Put under the same path in the other view. The backend must not find it, though the key
        // itself exists in both.
        ASSERT_EQ(view64.Set("KRDKID", REG_SZ, u"64", 6), ERROR_SUCCESS);
    }
    EXPECT_FALSE(m_registry.ReadValue(kHklm, key, "KRDKID"));
#endif
    const auto user = m_registry.ReadValue(kHklm, key, "USER");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->text, "D:\\Användare");
    EXPECT_EQ(m_registry.ReadValue(kHklm, key, "RDS").value_or(RegistryValue{}).text, "C:\\RDS");
}

#endif  // _WIN32

}  // namespace
}  // namespace fyllark::platform
