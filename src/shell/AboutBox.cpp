/*
 * Builds the texts of the about box from a ProgramInfo and starts the system information program.
 * The text functions depend on nothing but their argument. StartSysInfo looks in two registry
 * places through GetKeyValue, turns what it finds into a local path and hands that to the
 * launcher. When no path comes out or the start fails, it ends in a message box.
 */
#include "shell/AboutBox.h"

#include <filesystem>

#include "platform/Paths.h"

namespace fyllark::shell {

namespace {

constexpr std::size_t kValueBufferLength = 1024;
constexpr std::string_view kSysInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr std::string_view kSysInfoValue = "PATH";
constexpr std::string_view kSysInfoLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr std::string_view kSysInfoLocationValue = "MSINFO";
constexpr std::string_view kSysInfoProgram = "\\MSINFO32.EXE";

// Percent-encodes everything but the characters a mailto address or header value may carry
// as they are.
std::string PercentEncode(std::string_view text, std::string_view alsoKept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Taken as unsigned because bytes above 0x7F may be negative as char, and the shift below
        // would then index outside kHex. UTF-8 "ö", C3 B6, becomes "%C3%B6".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || alsoKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

bool FileExists(const std::string& localPath)
{
    // With an error code the query returns false for a path it cannot examine, instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::PathFromUtf8(localPath), ec);
}

}  // namespace

std::string AboutCaption(const ProgramInfo& info)
{
    return "Om " + info.title;
}

std::string VersionText(const ProgramInfo& info)
{
    return "Version " + std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
           std::to_string(info.revision);
}

std::string MailtoUrl(const ProgramInfo& info)
{
    // The revision is left out: 2.0.1 ends up as "Fyllark%20-%20Version%202.0".
    const std::string subject =
        info.title + " - Version " + std::to_string(info.major) + "." + std::to_string(info.minor);
    // "@" stays so that the address reads as one; everything else that could end the address or
    // start a header is encoded.
    return "mailto:" + PercentEncode(info.mail, "@!$'*+,;=") + "?subject=" + PercentEncode(subject, {});
}

std::optional<std::string> GetKeyValue(const platform::Registry& registry, platform::RegistryRoot root,
                                       std::string_view keyName, std::string_view valueName)
{
    const std::optional<platform::RegistryValue> value = registry.ReadValue(root, keyName, valueName);
    if (!value) {
        return std::nullopt;
    }
    std::string text;
    switch (value->type) {
    case platform::RegistryType::String:
    // Without a NUL, find gives npos and substr keeps the whole text.
    case platform::RegistryType::ExpandString: text = value->text.substr(0, value->text.find('\0')); break;
    // Unsigned, so 0xFFFFFFFF reads 4294967295 and not -1.
    case platform::RegistryType::Dword: text = std::to_string(static_cast<std::uint32_t>(value->number)); break;
    default: return std::nullopt;
    }
    if (text.size() > kValueBufferLength) {
        text.resize(kValueBufferLength);
    }
    return text;
}

void StartSysInfo(const platform::Registry& registry, platform::Launcher& launcher, platform::UserDialogs& dialogs,
                  const ProgramInfo& info)
{
    using platform::RegistryRoot;
    std::string program;
    // The second place is read only when this value is missing or of another type. The path is not
    // checked here; the launcher's result decides.
    if (const auto path = GetKeyValue(registry, RegistryRoot::LocalMachine, kSysInfoKey, kSysInfoValue)) {
        program = platform::WindowsPathToLocal(*path);
    } else if (const auto folder =
                   GetKeyValue(registry, RegistryRoot::LocalMachine, kSysInfoLocationKey, kSysInfoLocationValue)) {
        // This value names a folder, so the program name is added while the path is still in
        // Windows form.
        const std::string candidate = platform::WindowsPathToLocal(*folder + std::string(kSysInfoProgram));
        if (FileExists(candidate)) {
            program = candidate;
        }
    }
    if (!program.empty() && launcher.StartProgram(program, {})) {
        return;
    }
    dialogs.ShowMessage(
        {std::string(kSysInfoUnavailable), platform::MessageIcon::None, platform::MessageButtons::Ok, info.title});
}

}  // namespace fyllark::shell
