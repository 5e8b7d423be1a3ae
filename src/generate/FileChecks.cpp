/*
 * Turns the state of the disk and the engine's error kinds into the error numbers and Swedish
 * texts that opening and saving report. CheckOpenPath and CheckSaveTarget look at a path
 * beforehand and stop at the first problem, so the order of their tests decides which number comes
 * out. OpenError and SaveError translate a failure afterwards, through one table with a number for
 * opening and another for saving. Nothing is remembered between calls: a passed check tells only
 * how the disk looked at that moment.
 */
#include "generate/FileChecks.h"

#include <string>
#include <system_error>
#include <vector>

#include "generate/GenerationMessages.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"

namespace fyllark::generate {

namespace {

std::string Quoted(const std::filesystem::path& path)
{
    return "'" + platform::PathToUtf8(path) + "'";
}

// A drive letter or share that is not there (Windows); on POSIX the root always exists.
bool RootIsMissing(const std::filesystem::path& path)
{
    std::error_code ec;
    // For C:\x\a.xls the lookup is on C:\, with the root directory joined on because C: alone
    // means the current folder of that drive. A lookup that fails counts as missing.
    return path.has_root_name() && !std::filesystem::exists(path.root_name() / path.root_directory(), ec);
}

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    // A bare name such as a.xls has an empty parent, which the folder tests would call missing, so
    // the current folder stands in for it.
    const auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// One write bit is enough to clear the mark: mode 0444 gives true, 0464 gives false.
bool IsMarkedReadOnly(const std::filesystem::path& path)
{
    using std::filesystem::perms;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A save target that does not exist yet has no bits to look at and must not be refused as
    // read-only.
    if (ec || !std::filesystem::is_regular_file(status)) {
        return false;
    }
    // The permission bits, not access(): they say read-only also to an administrator.
    return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

// The defaults are the pair for kinds that NumbersFor lists without numbers of their own.
struct ErrorNumbers {
    int open = kErrPathFileAccess;
    int save = kErrPathFileAccess;
};

// What each engine error is on opening and on saving. A file that is not a workbook must not give
// 1004, or the generation would skip the open and go on without a template.
ErrorNumbers NumbersFor(workbook::ErrorKind kind)
{
    using workbook::ErrorKind;
    switch (kind) {
    case ErrorKind::NotFound: return {kErrFileNotFound, kErrPathNotFound};
    case ErrorKind::AccessDenied: return {kErrPermissionDenied, kErrPermissionDenied};
    case ErrorKind::ReadOnly: return {kErrPathFileAccess, kErrPermissionDenied};
    case ErrorKind::Unsupported: return {kErrInvalidFileFormat, kErrInvalidArgument};
    case ErrorKind::OutOfMemory: return {kErrOutOfMemory, kErrOutOfMemory};
    case ErrorKind::NotZip:
    case ErrorKind::Corrupt:
    case ErrorKind::TooLarge:
    case ErrorKind::UnsafeEntry:
    case ErrorKind::UnsafeXml:
    case ErrorKind::MissingPart: return {kErrInvalidFileFormat, kErrPathFileAccess};
    case ErrorKind::Io:
    case ErrorKind::InvalidArgument: break;
    }
    // Reached by Io and InvalidArgument, which get kErrPathFileAccess both ways. With no default
    // label in the switch, a compiler can warn when a new kind is left out.
    return {};
}

}  // namespace

ExcelStatus CheckOpenPath(const std::filesystem::path& path)
{
    if (path.empty()) {
        return ExcelError{kErrFileNotFound, "Inget filnamn att öppna angavs."};
    }
    // Tested before the folder, or a missing drive would be reported as a missing folder.
    if (RootIsMissing(path)) {
        return ExcelError{kErrDeviceUnavailable, "Enheten för " + Quoted(path) + " är inte tillgänglig."};
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        return ExcelError{kErrPathFileAccess, Quoted(path) + " är en mapp, inte en arbetsbok."};
    }
    if (!std::filesystem::exists(status)) {
        // The file is known to be missing by now; this only settles whether its folder is missing
        // too.
        if (!std::filesystem::is_directory(FolderOf(path), ec)) {
            return ExcelError{kErrPathNotFound, "Mappen för " + Quoted(path) + " finns inte."};
        }
        return ExcelError{kErrFileNotFound, "Filen " + Quoted(path) + " finns inte."};
    }
    return {};
}

ExcelStatus CheckSaveTarget(const std::filesystem::path& path)
{
    // A path such as out/ ends in a separator and has no filename, although its folder may well
    // exist.
    if (path.empty() || !path.has_filename()) {
        return ExcelError{kErrInvalidArgument, "Inget filnamn att spara som angavs."};
    }
    if (RootIsMissing(path)) {
        return ExcelError{kErrDeviceUnavailable, "Enheten för " + Quoted(path) + " är inte tillgänglig."};
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(FolderOf(path), ec)) {
        return ExcelError{kErrPathNotFound, "Mappen " + Quoted(FolderOf(path)) + " finns inte."};
    }
    if (std::filesystem::is_directory(path, ec)) {
        return ExcelError{kErrPathFileAccess, Quoted(path) + " är en mapp; en arbetsbok kan inte sparas där."};
    }
    // Gives the same number as the read-only test below, but its text names the lock file, so it
    // goes first. The lock file's presence alone decides.
    if (const auto lock = FindLockFile(path)) {
        return ExcelError{kErrPermissionDenied, "Filen " + Quoted(path) + " är öppen i ett annat program (" +
                                                    platform::PathToUtf8(lock->filename()) +
                                                    " ligger bredvid den) och kan inte skrivas över."};
    }
    if (IsMarkedReadOnly(path)) {
        return ExcelError{kErrPermissionDenied,
                          "Filen " + Quoted(path) + " är skrivskyddad och kan inte skrivas över."};
    }
    return {};
}

std::optional<std::filesystem::path> FindLockFile(const std::filesystem::path& path)
{
    // Kept in UTF-16 so that dropping two characters below drops two units; a character outside
    // the basic plane counts as two.
    const std::u16string name = platform::Utf8ToUtf16(platform::PathToUtf8(path.filename()));
    const auto folder = FolderOf(path);
    const auto beside = [&](std::string_view prefix, std::u16string_view rest, std::string_view suffix) {
        return folder / platform::PathFromUtf8(std::string(prefix) + platform::Utf16ToUtf8(rest) + std::string(suffix));
    };
    std::error_code ec;
    // LibreOffice: ".~lock.NAME#"; Excel: "~$NAME", with the first two characters of a long name
    // replaced (characters as Windows counts them).
    std::vector<std::filesystem::path> candidates = {beside(".~lock.", name, "#"), beside("~$", name, "")};
    // For rapport.xlsx this adds ~$pport.xlsx to ~$rapport.xlsx. The length test matters:
    // substr(2) throws on a one-character name, and a two-character name would leave just ~$.
    if (name.size() > 2) {
        candidates.push_back(beside("~$", std::u16string_view(name).substr(2), ""));
    }
    for (const auto& candidate : candidates) {
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

ExcelError OpenError(const workbook::Error& error, const std::filesystem::path& path)
{
    const int number = NumbersFor(error.kind).open;
    if (number == kErrOutOfMemory) {
        return {number, std::string(messages::kOutOfMemory)};
    }
    // Unsupported files and damaged ones share this number, so the engine's own message is
    // appended to tell them apart.
    if (number == kErrInvalidFileFormat) {
        return {number, "Filen " + Quoted(path.filename()) + " kan inte läsas som en arbetsbok. " + error.message};
    }
    return {number, error.message};
}

ExcelError SaveError(const workbook::Error& error, const std::filesystem::path& path)
{
    const int number = NumbersFor(error.kind).save;
    if (number == kErrOutOfMemory) {
        return {number, std::string(messages::kOutOfMemory)};
    }
    // It is the kind Unsupported that leads here; the kind InvalidArgument has kErrPathFileAccess
    // from the defaults and passes its message on unchanged.
    if (number == kErrInvalidArgument) {
        return {number, "Arbetsboken kan inte sparas som " + Quoted(path.filename()) + ". " + error.message};
    }
    return {number, error.message};
}

}  // namespace fyllark::generate
