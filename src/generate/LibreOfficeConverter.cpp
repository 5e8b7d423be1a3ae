/*
 * Runs LibreOffice as a separate process to turn a workbook from one file format into another, and
 * recognises the formats that need it. The constructor finds the program once and keeps either a
 * launcher or the reason there is none. Convert then copies the source into the work folder, picks
 * a profile, lets Run build the command line, and judges success by the exit code together with
 * the output file. The kept profile is shared between processes, so it is used only while its lock
 * is held. Failures come back as ExcelError values with Swedish text for the user.
 */
#include "generate/LibreOfficeConverter.h"

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TextCase.h"

namespace fyllark::generate {

namespace {

// Extensions must be in lower case with the dot, because FindBinaryFormat lower-cases only the
// path's extension before comparing. An empty filter marks a format that cannot be written, as for
// .xlsb. Descriptions carry their Swedish article so that they fit inside a sentence.
constexpr std::array<BinaryFormat, 4> kBinaryFormats{{
    {".xls", "MS Excel 97", "en Excel 97-2003-arbetsbok"},
    {".xlt", "MS Excel 97 Vorlage/Template", "en Excel 97-2003-mall"},
    {".xlsb", "", "en binär Excel-arbetsbok"},
    {".ods", "calc8", "ett OpenDocument-kalkylark"},
}};

// The first bytes of every compound document (the container of the Excel 97-2003 formats).
constexpr std::string_view kCompoundDocumentSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// Output of LibreOffice quoted in a message, at most this long.
constexpr std::size_t kQuotedOutputLength = 400;

std::string Quoted(const std::filesystem::path& path)
{
    return "'" + platform::PathToUtf8(path.filename()) + "'";
}

// Output of nothing but line ends and spaces becomes empty, which Convert relies on to leave out
// the parenthesis in its message.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.size() > kQuotedOutputLength) {
        text.resize(kQuotedOutputLength);
        text += "...";
    }
    return text;
}

bool MakeFreshFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // create_directories returns false when the folder already exists, so a folder that remove_all
    // could not delete counts as a failure and old files are never taken for new ones.
    return std::filesystem::create_directories(folder, ec) && !ec;
}

// What runs a conversion. LibreOffice's soffice on Linux is a shell script that finds its folder with
// several programs and then runs oosplash beside it, which starts the office and restarts it when it asks
// to: oosplash is run directly when it is there, saving the script's time on every conversion.
std::filesystem::path LauncherOf(const std::filesystem::path& soffice)
{
#ifdef _WIN32
    return soffice;
#else
    std::error_code ec;
    // Resolves symbolic links, since soffice on the search path is often a link and oosplash lies
    // beside the real script.
    const auto real = std::filesystem::canonical(soffice, ec);
    if (ec || real.filename() != "soffice") {
        return soffice;
    }
    const auto folder = real.parent_path();
    auto oosplash = folder / "oosplash";
    // A build whose script sets up an environment of its own (ooenv) is started through the script.
    if (!std::filesystem::is_regular_file(oosplash, ec) || std::filesystem::exists(folder / "ooenv", ec) ||
        !std::filesystem::is_regular_file(folder / "soffice.bin", ec)) {
        return soffice;
    }
    return oosplash;
#endif
}

}  // namespace

std::optional<BinaryFormat> FindBinaryFormat(const std::filesystem::path& path)
{
    const std::string extension = platform::ToLower(platform::PathToUtf8(path.extension()));
    for (const BinaryFormat& format : kBinaryFormats) {
        if (extension == format.extension) {
            return format;
        }
    }
    return std::nullopt;
}

bool LooksLikeCompoundDocument(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::array<char, kCompoundDocumentSignature.size()> start{};
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    // A file that cannot be opened or has fewer than 8 bytes leaves the stream failed, so the
    // answer is false and the zero-filled buffer is not compared.
    return in && std::string_view(start.data(), start.size()) == kCompoundDocumentSignature;
}

std::string FileUrl(const std::filesystem::path& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // UTF-8 before it is percent-encoded, as a file URL is read: not the Windows code page.
    std::error_code ec;
    // A relative path is made absolute against the current folder; if that fails, the path is used
    // as given.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::u8string u8 = (ec ? path : absolute).generic_u8string();
    const std::string generic(u8.begin(), u8.end());
    if (!generic.empty() && generic.front() != '/') {
        url += '/';  // a drive path: file:///C:/...
    }
    for (const char c : generic) {
        // Unsigned, because a plain char may be negative and the shift below would then index
        // outside kHex. The letter å is the bytes C3 A5 in UTF-8 and becomes %C3%A5.
        const auto byte = static_cast<unsigned char>(c);
        // The slash and colon stay as they are because they separate the parts of the URL. A
        // percent sign is encoded, to %25, so it cannot be read as the start of an escape.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
        if (unreserved) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

LibreOfficeConverter::LibreOfficeConverter(const LibreOfficeOptions& options, const platform::Environment& env)
    : m_timeout(options.timeout)
{
    const std::filesystem::path cacheFolder = options.cacheFolder.value_or(platform::UserCacheFolder(env));
    if (!cacheFolder.empty()) {
        m_cache.emplace(cacheFolder);
    }
    std::optional<std::string> named;
    if (options.program) {
        named = platform::PathToUtf8(*options.program);
    } else if (auto fromEnv = env.Get(kSofficeEnvironmentVariable); fromEnv && !fromEnv->empty()) {
        named = *fromEnv;
    }
    // A program named by the option or the environment variable is final: if it is not found, the
    // search path is not tried and the converter stays unavailable.
    if (named) {
        m_program = platform::FindProgram(*named, env);
        if (!m_program) {
            m_missingReason = "'" + *named + "' finns inte eller kan inte köras";
        } else {
            m_launcher = LauncherOf(*m_program);
        }
        return;
    }
    m_program = platform::FindProgram("soffice", env);
    if (!m_program) {
        // LibreOffice's usual folder on Windows, which is not normally on the search path. Without
        // the variable this step is skipped.
        if (auto programFiles = env.Get("ProgramFiles")) {
            m_program = platform::FindProgram(
                platform::PathToUtf8(platform::PathFromUtf8(*programFiles) / "LibreOffice" / "program" / "soffice.exe"),
                env);
        }
    }
    if (!m_program) {
        m_missingReason = "soffice finns inte i sökvägen";
    }
    if (m_program) {
        m_launcher = LauncherOf(*m_program);
    }
}

ExcelResult<std::filesystem::path> LibreOfficeConverter::Convert(const std::filesystem::path& source,
                                                                 std::string_view extension, std::string_view filter,
                                                                 const std::filesystem::path& workFolder,
                                                                 std::string_view purpose, int failureNumber) const
{
    // Past this point m_launcher is set, since the constructor fills it whenever it finds a
    // program.
    if (!m_program) {
        return ExcelError{kErrComponentMissing, "LibreOffice behövs för att " + std::string(purpose) +
                                                    ", men hittades inte (" + m_missingReason +
                                                    "). Installera LibreOffice, eller ange dess program soffice i " +
                                                    kSofficeEnvironmentVariable + "."};
    }
    // A copy under a plain name: the user's file name cannot be read as an option, and LibreOffice
    // leaves no lock file beside the user's file.
    const auto inFolder = workFolder / "in";
    const auto outFolder = workFolder / "out";
    if (!MakeFreshFolder(inFolder) || !MakeFreshFolder(outFolder)) {
        return ExcelError{kErrPathFileAccess,
                          "Kan inte förbereda arbetsmappen " + platform::PathToUtf8(workFolder) + "."};
    }
    const auto input =
        inFolder / platform::PathFromUtf8("workbook" + platform::ToLower(platform::PathToUtf8(source.extension())));
    std::error_code ec;
    std::filesystem::copy_file(source, input, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return ExcelError{kErrPathFileAccess, "Kan inte läsa " + Quoted(source) + ": " + ec.message() + "."};
    }

    // LibreOffice names its output after the input's stem, so workbook.xls converted to xlsx
    // appears as workbook.xlsx.
    const auto output = outFolder / ("workbook." + std::string(extension));
    // Exit code 0 is not enough, as LibreOffice can end normally without having written a file.
    const auto converted = [&](const platform::ProcessResult& run) {
        std::error_code fileError;
        return run.outcome == platform::ProcessOutcome::Exited && run.exitCode == 0 &&
               std::filesystem::is_regular_file(output, fileError);
    };
    // The kept profile when no other process is using it; one of this conversion's own otherwise.
    std::optional<platform::FileLock> profileLock;
    if (m_cache && m_cache->MakeFolder()) {
        profileLock = platform::FileLock::Acquire(m_cache->ProfileLock(), kKeptProfileWait, nullptr);
    }
    const auto profile = profileLock ? m_cache->ProfileFolder() : workFolder / "profile";
    // Only a profile kept from earlier runs can be to blame; a fresh one failing fails again.
    const bool keptProfile = profileLock && std::filesystem::exists(profile, ec);
    platform::ProcessResult run = Run(profile, input, outFolder, extension, filter, workFolder);
    // One retry at most. A timeout is not retried, as that would make the user wait the full time
    // again, and a launcher that did not start never reached the profile.
    if (keptProfile && !converted(run) && run.outcome != platform::ProcessOutcome::TimedOut &&
        run.outcome != platform::ProcessOutcome::FailedToStart) {
        // A profile damaged by a LibreOffice that was stopped half-way, or by anything else, is made again.
        std::filesystem::remove_all(profile, ec);
        std::filesystem::remove(profile, ec);
        run = Run(profile, input, outFolder, extension, filter, workFolder);
    }

    switch (run.outcome) {
    case platform::ProcessOutcome::FailedToStart:
        return ExcelError{kErrComponentMissing, "LibreOffice behövs för att " + std::string(purpose) +
                                                    ", men kunde inte startas: " + run.error};
    case platform::ProcessOutcome::TimedOut:
        // Whole seconds, rounded down: the default 120000 ms is shown as 120.
        return ExcelError{kErrCannotPerform, "LibreOffice blev inte klart med att konvertera " + Quoted(source) +
                                                 " inom " + std::to_string(m_timeout.count() / 1000) +
                                                 " sekunder och stoppades."};
    // A run ended by a signal is not an exit, so the check below reports it as a failed
    // conversion.
    case platform::ProcessOutcome::Exited:
    case platform::ProcessOutcome::Signalled: break;
    }
    if (!converted(run)) {
        std::string said = Trimmed(run.output);
        return ExcelError{failureNumber, "LibreOffice kunde inte konvertera " + Quoted(source) +
                                             (said.empty() ? std::string(".") : " (" + said + ").")};
    }
    // The next Convert with the same workFolder deletes this file, so the caller must be done with
    // it or have moved it by then.
    return output;
}

platform::ProcessResult LibreOfficeConverter::Run(const std::filesystem::path& profile,
                                                  const std::filesystem::path& input,
                                                  const std::filesystem::path& outFolder, std::string_view extension,
                                                  std::string_view filter,
                                                  const std::filesystem::path& workFolder) const
{
    platform::ProcessRequest request;
    request.program = m_launcher;
    // Each entry reaches the program as one argument, so the spaces in a filter such as "xlsx:Calc
    // MS Excel 2007 XML" need no quoting. The profile is given as a URL, while the folder and
    // input are plain paths.
    request.arguments = {
        "-env:UserInstallation=" + FileUrl(profile),
        "--headless",
        "--norestore",
        "--nologo",
        "--nodefault",
        "--nolockcheck",
        "--convert-to",
        std::string(extension) + ":" + std::string(filter),
        "--outdir",
        platform::PathToUtf8(outFolder),
        platform::PathToUtf8(input),
    };
    request.workingDirectory = workFolder;
    request.timeout = m_timeout;
    return platform::RunProcess(request);
}

}  // namespace fyllark::generate
