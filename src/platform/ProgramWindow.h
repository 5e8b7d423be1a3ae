#pragma once

#include <string_view>

namespace fyllark::platform {

// The program's own main window, as other code may need it while it works.
class ProgramWindow {
public:
    virtual ~ProgramWindow() = default;
    // Brings to the front the first top-level window whose title holds the text, without regard
    // to letter case, and tells whether one was found. An empty text finds nothing.
    virtual bool ActivateProgramWindow(std::string_view title) = 0;
};

// For callers without a window (the command line).
class NoProgramWindow final : public ProgramWindow {
public:
    bool ActivateProgramWindow(std::string_view /*title*/) override { return false; }
};

}  // namespace fyllark::platform
