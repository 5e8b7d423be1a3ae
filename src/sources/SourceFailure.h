#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace fyllark::sources {

// Why a step that reads KRETSDOK's files could not be done: an error number and its text, as
// the user is shown them.
struct SourceFailure {
    int number = 0;
    std::string description;

    bool operator==(const SourceFailure&) const = default;
};

// A file or folder that is there but cannot be read.
SourceFailure AccessFailure(std::string_view localPath, std::string_view reason);
// What an exception that escaped a step tells.
SourceFailure FailureFromException(const std::exception& error);
// "75 - Fel vid åtkomst till sökväg/fil ..."
std::string DescribeFailure(const SourceFailure& failure);

}  // namespace fyllark::sources
