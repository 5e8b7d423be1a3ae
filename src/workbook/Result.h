#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fyllark::workbook {

// Why an engine operation failed. The generate layer maps these onto the error numbers its callers act on.
enum class ErrorKind {
    Io,               // the file system refused a read or write (disk full, device error, ...)
    NotFound,         // the file, or the folder it should be written to, does not exist
    AccessDenied,     // no permission, or the file is locked by another program
    NotZip,           // the bytes are not a zip archive at all
    Corrupt,          // a zip or XML structure that cannot be read
    TooLarge,         // a part or the package passes a size, ratio or count limit
    OutOfMemory,      // the machine had not the memory the operation needed
    UnsafeEntry,      // an entry name that could escape the package (.., /, \, drive)
    UnsafeXml,        // a part with a DOCTYPE or entity declarations
    MissingPart,      // a required part is absent ([Content_Types].xml, the workbook, a sheet)
    Unsupported,      // a kind of file or an output name the engine cannot write
    InvalidArgument,  // a sheet index, cell or range outside what the workbook holds
    ReadOnly,         // a save over the file a read-only workbook came from
};

struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::string message;  // a clear, complete sentence for the user, in English
};

// Success, or an Error. Nothing in the engine throws across its API.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    static Status Ok() { return {}; }

    bool IsOk() const { return !m_error.has_value(); }
    explicit operator bool() const { return IsOk(); }
    // Only when !IsOk().
    const Error& GetError() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

// A value, or an Error.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(Error error) : m_value(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool IsOk() const { return m_value.index() == 0; }
    explicit operator bool() const { return IsOk(); }

    // Only when IsOk().
    T& Value() & { return std::get<0>(m_value); }
    const T& Value() const& { return std::get<0>(m_value); }
    T&& Value() && { return std::get<0>(std::move(m_value)); }
    T* operator->() { return &std::get<0>(m_value); }
    const T* operator->() const { return &std::get<0>(m_value); }

    // Only when !IsOk().
    const Error& GetError() const { return std::get<1>(m_value); }
    // The error as a Status, for passing it on.
    Status ToStatus() const { return IsOk() ? Status() : Status(GetError()); }

private:
    std::variant<T, Error> m_value;
};

}  // namespace fyllark::workbook
