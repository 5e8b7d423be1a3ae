#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "generate/ConversionCache.h"
#include "generate/ExcelError.h"
#include "platform/Environment.h"
#include "platform/Process.h"

namespace fyllark::generate {

// How long one conversion may take before LibreOffice is stopped.
inline constexpr std::chrono::seconds kConversionTimeout{120};
// How long a conversion waits for another process's LibreOffice to finish with the kept profile
// before it makes a profile of its own instead.
inline constexpr std::chrono::milliseconds kKeptProfileWait{5000};
// Names the soffice program to use instead of the one on the search path.
inline constexpr const char* kSofficeEnvironmentVariable = "FYLLARK_SOFFICE";

// LibreOffice's filter that writes a binary workbook as OOXML, for the engine to read.
inline constexpr const char* kOoxmlImportFilter = "Calc MS Excel 2007 XML";

// A file format the engine does not read or write itself, and LibreOffice's filter for it.
struct BinaryFormat {
    std::string_view extension;     // ".xls"
    std::string_view exportFilter;  // "" when LibreOffice cannot write the format
    std::string_view description;   // for messages
};

// The format a file name asks for by its extension, without regard to case; nullopt for the formats
// the engine handles and for unknown ones.
std::optional<BinaryFormat> FindBinaryFormat(const std::filesystem::path& path);
// True when the file starts like an Excel 97-2003 (compound document) file, whatever its name.
bool LooksLikeCompoundDocument(const std::filesystem::path& path);

struct LibreOfficeOptions {
    // The soffice program to run, from a setting; when set it is used or nothing is.
    std::optional<std::filesystem::path> program;
    std::chrono::milliseconds timeout = kConversionTimeout;
    // The cache folder of converted templates and LibreOffice's kept profile: nullopt for the user's
    // (UserCacheFolder), an empty path for none (every conversion then makes a profile of its own).
    std::optional<std::filesystem::path> cacheFolder;
};

// Converts between the binary formats and OOXML by running soffice --headless --convert-to, with
// an argument list, with a LibreOffice user profile of the program's own, so that it neither
// disturbs nor waits for a LibreOffice the user has open: the profile kept in the cache, made once
// (a profile LibreOffice fails with is made again), or when there is no cache or another process is
// using it, a fresh one in the working folder.
class LibreOfficeConverter {
public:
    // Finds soffice now: options.program, else the environment variable, else the search path.
    LibreOfficeConverter(const LibreOfficeOptions& options, const platform::Environment& env);

    bool IsAvailable() const { return m_program.has_value(); }
    // The soffice found, for starting LibreOffice itself.
    const std::optional<std::filesystem::path>& Program() const { return m_program; }

    // The cache of converted templates; nullptr when there is none.
    const ConversionCache* Cache() const { return m_cache ? &*m_cache : nullptr; }

    // Converts source to the extension ("xlsx", "xls") with LibreOffice's filter name, working in
    // workFolder (which must be private). Returns the converted file, inside workFolder.
    // Without LibreOffice: kErrComponentMissing, saying LibreOffice is needed for `purpose`.
    // Out of time: kErrCannotPerform. A file LibreOffice could not convert: failureNumber.
    ExcelResult<std::filesystem::path> Convert(const std::filesystem::path& source, std::string_view extension,
                                               std::string_view filter, const std::filesystem::path& workFolder,
                                               std::string_view purpose, int failureNumber) const;

private:
    platform::ProcessResult Run(const std::filesystem::path& profile, const std::filesystem::path& input,
                                const std::filesystem::path& outFolder, std::string_view extension,
                                std::string_view filter, const std::filesystem::path& workFolder) const;

    std::optional<std::filesystem::path> m_program;
    std::filesystem::path m_launcher;  // what is run for m_program
    std::optional<ConversionCache> m_cache;
    std::string m_missingReason;
    std::chrono::milliseconds m_timeout;
};

// file:///... for a local path, with everything but unreserved characters percent-encoded.
std::string FileUrl(const std::filesystem::path& path);

}  // namespace fyllark::generate
