#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace fyllark::shell {

// The folder of a file path with its separator at the end, as the stored dialog folders keep it;
// empty for a bare name or an empty path.
std::string FolderOf(std::string_view path);

// The first of the candidates that names an existing folder, as given; empty when none does, so
// that the dialog starts in the user's own folder rather than wherever the program happens to be.
std::string FirstExistingFolder(std::initializer_list<std::string_view> candidates);

}  // namespace fyllark::shell
