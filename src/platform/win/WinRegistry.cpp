/*
 * Carries out registry reads, writes and script imports on the live Windows registry. Each
 * operation opens its own Key, which picks the root handle, the registry view and the cleaned
 * path, and closes it on leaving scope, so no handle lives between calls. Reads turn any failure
 * into an empty result. ImportRegScript parses the whole script first and then applies its
 * operations in order, sharing SetValue and RemoveValue with the program's single writes.
 */
#ifdef _WIN32

#include "platform/win/WinRegistry.h"

#include <algorithm>
#include <vector>

#include <windows.h>

#include "platform/MemoryRegistry.h"
#include "platform/RegFile.h"
#include "platform/TextCase.h"
#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

HKEY RootHandle(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users: return HKEY_USERS;
    case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    }
    return HKEY_CURRENT_USER;
}

// KRETSDOK's machine keys are where a 32-bit program finds them.
REGSAM View(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? KEY_WOW64_32KEY : 0;
}

std::wstring Wide(std::string_view text)
{
    const std::u16string utf16 = Utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

// The path as the Win32 API takes it: the hives read a path with a leading, trailing or doubled
// separator as the path without it, where the API would refuse it.
std::wstring WideKeyPath(std::string_view path)
{
    std::string joined;
    for (const std::string_view part : SplitKeyPath(path)) {
        if (!joined.empty()) {
            joined += '\\';
        }
        joined += part;
    }
    return Wide(joined);
}

std::string Narrow(const wchar_t* text, std::size_t length)
{
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// An open key, closed when it goes out of scope.
class Key {
public:
    Key() = default;
    // Not copyable, because two copies would close the same handle.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key()
    {
        if (m_key != nullptr) {
            ::RegCloseKey(m_key);
        }
    }

    // Call Open or Create once per Key: the new handle is written over m_key without closing an
    // earlier one.
    LSTATUS Open(RegistryRoot root, std::string_view path, REGSAM access)
    {
        return ::RegOpenKeyExW(RootHandle(root), WideKeyPath(path).c_str(), 0, access | View(root), &m_key);
    }
    LSTATUS Create(RegistryRoot root, std::string_view path, REGSAM access)
    {
        return ::RegCreateKeyExW(RootHandle(root), WideKeyPath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 access | View(root), nullptr, &m_key, nullptr);
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

std::string Describe(LSTATUS status)
{
    return "Windows error " + std::to_string(status);
}

LSTATUS SetValue(RegistryRoot root, std::string_view path, const RegistryValue& value)
{
    Key key;
    // Creating rather than opening makes the key and any missing parents, so a value can be set
    // under a path that does not exist yet; an existing key is just opened.
    LSTATUS status = key.Create(root, path, KEY_SET_VALUE);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::string data = RegistryValueData(value);
    // The size is handed over as a DWORD, so larger data is refused here instead of being cut by
    // the cast.
    if (data.size() > MAXDWORD) {
        return ERROR_INVALID_PARAMETER;
    }
    // The data of a string counts its terminating NUL, in bytes, as RegSetValueExW expects.
    return ::RegSetValueExW(key.Get(), Wide(value.name).c_str(), 0, value.rawType,
                            reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
}

LSTATUS RemoveValue(RegistryRoot root, std::string_view path, std::string_view name)
{
    Key key;
    LSTATUS status = key.Open(root, path, KEY_SET_VALUE);
    if (status == ERROR_SUCCESS) {
        status = ::RegDeleteValueW(key.Get(), Wide(name).c_str());
    }
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND. Either way the value is
    // gone, which is what was asked for, so it counts as success.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LSTATUS RemoveKey(RegistryRoot root, std::string_view path)
{
    std::vector<std::string_view> parts = SplitKeyPath(path);
    if (parts.empty()) {
        // A root is never emptied by a script, as with the hives (RegDeleteTree would take all of it).
        return ERROR_SUCCESS;
    }
    const std::string_view name = parts.back();
    parts.pop_back();
    // The key is deleted by name from its parent, which takes the key itself along with its
    // contents. For "Software\A\B" the parent path is "Software\A\" and the name "B"; WideKeyPath
    // drops the trailing separator. With a single part the parent path is empty and the root
    // itself is opened.
    std::string parentPath;
    for (const std::string_view part : parts) {
        parentPath += part;
        parentPath += '\\';
    }
    Key parent;
    LSTATUS status = parent.Open(root, parentPath, KEY_ALL_ACCESS);
    if (status == ERROR_SUCCESS) {
        // Working through the parent's handle keeps the deletion in the view that handle was
        // opened with, the 32-bit one for LocalMachine.
        status = ::RegDeleteTreeW(parent.Get(), Wide(name).c_str());
    }
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

std::optional<RegistryValue> WinRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                    std::string_view valueName) const
{
    Key key;
    if (key.Open(root, keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring name = Wide(valueName);
    // The value may grow between asking for its size and reading it; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // Without a buffer the call only reports the size, which then sizes the buffer for the
        // second call.
        if (::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::string data(size, '\0');
        const LSTATUS status =
            ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The second call stores the size it really read. If the value shrank in between, the zero
        // bytes left at the end must not become part of the data.
        data.resize(size);
        return RegistryValueFromData(std::string(valueName), type, data);
    }
    // The value grew at every attempt; it is reported as absent rather than tried without end.
    return std::nullopt;
}

bool WinRegistry::WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                              std::string_view value)
{
    // Refused here and not in SetValue, because ImportRegScript uses SetValue for machine keys
    // too.
    if (root == RegistryRoot::LocalMachine) {
        return false;
    }
    RegistryValue v;
    v.name = std::string(valueName);
    v.type = RegistryType::String;
    // SetValue passes rawType to Windows, so it has to agree with type.
    v.rawType = REG_SZ;
    v.text = std::string(value);
    return SetValue(root, keyPath, v) == ERROR_SUCCESS;
}

bool WinRegistry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName)
{
    if (root == RegistryRoot::LocalMachine) {
        return false;
    }
    const LSTATUS status = RemoveValue(root, keyPath, valueName);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool WinRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    Key key;
    // Any failure to open counts as absent, so a key this user may not read gives false as well.
    return key.Open(root, keyPath, KEY_QUERY_VALUE) == ERROR_SUCCESS;
}

std::vector<RegistryValue> WinRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    std::vector<RegistryValue> values;
    Key key;
    if (key.Open(root, keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) {
        return values;
    }
    DWORD maxName = 0;
    DWORD maxData = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                           nullptr, nullptr) != ERROR_SUCCESS) {
        return values;
    }
    // The reported length leaves out the terminating NUL: a longest name of 10 characters needs
    // room for 11.
    std::vector<wchar_t> name(maxName + 1);
    std::string data(maxData, '\0');
    for (DWORD index = 0;;) {
        // The call replaces both lengths with what it stored, so they are set back to the full
        // buffer sizes before every read; otherwise a short value would leave too little room for
        // the next one.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LSTATUS status = ::RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (status == ERROR_MORE_DATA) {
            // Changed since we asked: grow and read the same index again.
            name.resize(name.size() * 2);
            // Doubling alone would never enlarge an empty buffer, so the size the call asked for
            // is the lower bound: from 0 bytes with 12 needed, it becomes 12.
            data.resize(std::max<std::size_t>(data.size() * 2, dataSize));
            continue;
        }
        if (status != ERROR_SUCCESS) {
            break;  // ERROR_NO_MORE_ITEMS, or anything that ends the walk
        }
        values.push_back(
            RegistryValueFromData(Narrow(name.data(), nameLength), type, std::string_view(data.data(), dataSize)));
        ++index;
    }
    return values;
}

std::vector<std::string> WinRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    std::vector<std::string> names;
    Key key;
    if (key.Open(root, keyPath, KEY_ENUMERATE_SUB_KEYS) != ERROR_SUCCESS) {
        return names;
    }
    // A key name has at most 255 characters.
    std::vector<wchar_t> name(256);
    for (DWORD index = 0;; ++index) {
        // Goes in as the room, NUL included, and comes out as the name's length without it, so it
        // is reset for each subkey.
        DWORD length = static_cast<DWORD>(name.size());
        if (::RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.push_back(Narrow(name.data(), length));
    }
    // Windows promises no order for enumerated subkeys; sorting without regard to case gives
    // callers a stable one.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
    return names;
}

bool WinRegistry::ImportRegScript(std::string_view scriptBytes, std::string* error)
{
    // A script with a syntax error is turned down here, before the first operation has changed
    // anything.
    const RegParseResult parsed = ParseRegScript(scriptBytes);
    if (parsed.error) {
        if (error != nullptr) {
            *error = DescribeImportFailure(DescribeRegFileError(*parsed.error));
        }
        return false;
    }
    for (const RegOperation& op : parsed.script.operations) {
        LSTATUS status = ERROR_SUCCESS;
        switch (op.kind) {
        case RegOperationKind::CreateKey: {
            Key key;
            // Creating the key is the whole operation, so the least access is asked for; a key
            // that already exists keeps its values.
            status = key.Create(op.root, op.keyPath, KEY_QUERY_VALUE);
            break;
        }
        case RegOperationKind::DeleteKey: status = RemoveKey(op.root, op.keyPath); break;
        case RegOperationKind::SetValue: status = SetValue(op.root, op.keyPath, op.value); break;
        case RegOperationKind::DeleteValue: status = RemoveValue(op.root, op.keyPath, op.value.name); break;
        }
        // Deleting something absent has already been turned into success by the helpers, so a
        // script that clears keys before filling them runs on.
        if (status != ERROR_SUCCESS) {
            if (error != nullptr) {
                // The registry takes the script one value at a time: what came before stays.
                *error =
                    DescribeRegFileError({op.line, Describe(status)}) + ". Det som stod före den raden importerades.";
            }
            return false;
        }
    }
    return true;
}

}  // namespace fyllark::platform

#endif  // _WIN32
