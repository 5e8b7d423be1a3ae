#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fyllark::generate {

// The error numbers of the spreadsheet object model. The generation acts on 429, 68, 70 and 1004;
// every other number is shown to the user with its description.
inline constexpr int kErrInvalidArgument = 5;  // a value the operation cannot take
inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrSubscriptOutOfRange = 9;  // no sheet at that index
inline constexpr int kErrCannotPerform = 17;       // a conversion that failed or ran out of time
inline constexpr int kErrFileNotFound = 53;        // the workbook to open does not exist
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrDeviceUnavailable = 68;   // the drive or device is not there
inline constexpr int kErrPermissionDenied = 70;    // the file is in use, read-only or not ours to write
inline constexpr int kErrPathFileAccess = 75;      // any other failure to read or write the file
inline constexpr int kErrPathNotFound = 76;        // the folder to write into does not exist
inline constexpr int kErrObjectNotSet = 91;        // no workbook is open, or a handle never set
inline constexpr int kErrInvalidFileFormat = 321;  // the file cannot be read as a workbook
inline constexpr int kErrComponentMissing = 339;   // a program the operation needs is not installed
inline constexpr int kErrCannotCreateObject = 429;
inline constexpr int kErrApplicationGone = 462;    // the application has quit
inline constexpr int kErrOperationRefused = 1004;  // the spreadsheet refused the operation

struct ExcelError {
    int number = 0;
    std::string description;  // a complete sentence, as the user will read it

    bool operator==(const ExcelError&) const = default;
};

// Success, or an ExcelError. Nothing in the spreadsheet interface throws.
class [[nodiscard]] ExcelStatus {
public:
    ExcelStatus() = default;
    ExcelStatus(ExcelError error) : m_error(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool IsOk() const { return !m_error.has_value(); }
    explicit operator bool() const { return IsOk(); }
    // 0 when IsOk().
    int Number() const { return m_error ? m_error->number : 0; }
    // Only when !IsOk().
    const ExcelError& GetError() const { return *m_error; }

private:
    std::optional<ExcelError> m_error;
};

// A value, or an ExcelError.
template <typename T>
class [[nodiscard]] ExcelResult {
public:
    ExcelResult(T value) : m_value(std::move(value)) {}           // NOLINT(google-explicit-constructor)
    ExcelResult(ExcelError error) : m_value(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool IsOk() const { return m_value.index() == 0; }
    explicit operator bool() const { return IsOk(); }
    int Number() const { return IsOk() ? 0 : GetError().number; }

    // Only when IsOk().
    T& Value() & { return std::get<0>(m_value); }
    const T& Value() const& { return std::get<0>(m_value); }
    T&& Value() && { return std::get<0>(std::move(m_value)); }
    T* operator->() { return &std::get<0>(m_value); }
    const T* operator->() const { return &std::get<0>(m_value); }

    // Only when !IsOk().
    const ExcelError& GetError() const { return std::get<1>(m_value); }
    ExcelStatus ToStatus() const { return IsOk() ? ExcelStatus() : ExcelStatus(GetError()); }

private:
    std::variant<T, ExcelError> m_value;
};

}  // namespace fyllark::generate
