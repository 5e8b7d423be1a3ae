/*
 * Builds the numbered failures shown to the user, from a path and reason or from a caught
 * exception, and joins number and text into one message.
 */
#include "sources/SourceFailure.h"

#include <filesystem>

#include "platform/Paths.h"
#include "sources/SourceNames.h"

namespace fyllark::sources {

SourceFailure AccessFailure(std::string_view localPath, std::string_view reason)
{
    std::string text = std::string(kPathFileAccessText) + ": " + std::string(localPath);
    if (!reason.empty()) {
        text += " (" + std::string(reason) + ")";
    }
    return {kPathFileAccessError, std::move(text)};
}

SourceFailure FailureFromException(const std::exception& error)
{
    // Only file system errors carry a path, so these become access failures naming their first
    // path; others keep just their what() text.
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return AccessFailure(platform::PathToUtf8(fs->path1()), fs->code().message());
    }
    return {kInternalError, std::string(kInternalErrorText) + ": " + error.what()};
}

std::string DescribeFailure(const SourceFailure& failure)
{
    return std::to_string(failure.number) + std::string(kFailureSeparator) + failure.description;
}

}  // namespace fyllark::sources
