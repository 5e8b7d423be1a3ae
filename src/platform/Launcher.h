#pragma once

#include <string>
#include <vector>

namespace fyllark::platform {

// Starting other programs. Always with an argument list, never a command line built from text.
// The caller does not wait for the program.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program by path or by name on the search path. False when it could not start.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Opens a text file in the user's text editor.
    virtual bool OpenInTextEditor(const std::string& path) = 0;
    // Opens a document or a URL in the program the desktop has for it.
    virtual bool OpenDocument(const std::string& pathOrUrl) = 0;
};

}  // namespace fyllark::platform
