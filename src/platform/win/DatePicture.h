#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace fyllark::platform {

// A Windows date picture ("d/M/yy") with every year of one or two digits made four ("d/M/yyyy"),
// so that no date is ambiguous; quoted literal text ('yy') is left as it is.
std::string WidenYearInDatePicture(std::string_view picture);

}  // namespace fyllark::platform

#endif  // _WIN32
