#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::generate {

// How many report columns are declared as text when the report is opened for editing, so that
// "00123" and "1/2" stay as they are.
inline constexpr int kTextColumns = 20;

// The definition beside a template workbook: the path cut after its last "." followed by "ini"
// (Kabel.ny.xlsx gives Kabel.ny.ini); a file name without a dot gets ".ini" added.
std::string DefinitionPathFor(std::string_view workbookPath);

// LibreOffice Calc's arguments for opening a report export split at tabs, with no text qualifier,
// in the encoding the preview reads it with, the first kTextColumns columns as text.
std::vector<std::string> CalcTextImportArguments(const std::string& reportPath, bool utf8);

// Whether the file reads as UTF-8 (as the preview decides); false when it cannot be read.
bool ReadsAsUtf8(const std::string& path);

// Whether the LibreOffice of this soffice can show a window: its program folder holds a window
// system plug-in. The package without a window has none, and its Calc shows nothing.
bool HasWindowedLibreOffice(const std::filesystem::path& soffice);

// LibreOffice's lock file of a document it opens: ".~lock.NAME#" beside it.
std::filesystem::path LockFileFor(const std::string& documentPath);

// Notes whether a document's lock file is there before LibreOffice is started on it, so that a
// start that failed leaves none behind in the document's folder.
class LockFileGuard {
public:
    explicit LockFileGuard(const std::string& documentPath);
    // Removes the lock file when it is there now and was not before.
    void RemoveNew() const;

private:
    std::filesystem::path m_lock;
    bool m_existed = false;
};

}  // namespace fyllark::generate
