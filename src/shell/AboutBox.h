#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Launcher.h"
#include "platform/Registry.h"
#include "platform/UserDialogs.h"

namespace fyllark::shell {

inline constexpr std::string_view kProgramTitle = "Fyllark";
inline constexpr std::string_view kProgramDescription = "Exportfunktion för KRETSDOK-rapporter till Microsoft Excel® ";
inline constexpr std::string_view kSysInfoUnavailable = "System Information Is Unavailable At This Time";
inline constexpr std::string_view kSysInfoCaption = "&System Info...";

// What the build knows about the program and its maker.
struct ProgramInfo {
    std::string title{kProgramTitle};
    int major = 0;
    int minor = 0;
    int revision = 0;
    std::string description{kProgramDescription};
    std::string copyright;
    std::string mail;
    std::string web;
};

// "Om Fyllark".
std::string AboutCaption(const ProgramInfo& info);
// "Version 2.0.1": each part a plain decimal number.
std::string VersionText(const ProgramInfo& info);
// The mail link: the address, then the subject "Fyllark - Version 2.0" as its first header
// field, both percent-encoded where a mailto address needs it.
std::string MailtoUrl(const ProgramInfo& info);

// A registry value as text: a string up to its first NUL, a 32-bit number in decimal; nullopt
// for a missing key or value or any other type. Values are cut at 1024 characters.
std::optional<std::string> GetKeyValue(const platform::Registry& registry, platform::RegistryRoot root,
                                       std::string_view keyName, std::string_view valueName);

// Starts the system information program the registry names, or tells the user it cannot.
void StartSysInfo(const platform::Registry& registry, platform::Launcher& launcher, platform::UserDialogs& dialogs,
                  const ProgramInfo& info);

}  // namespace fyllark::shell
