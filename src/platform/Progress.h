#pragma once

#include <cstdint>

namespace fyllark::platform {

// Progress of a long operation, shown in the status bar by the window. Implementations must be
// cheap: the export loader calls SetValue every 65,536 lines and once after the last line.
class Progress {
public:
    virtual ~Progress() = default;
    // Shows the progress pane (and hides the normal status pane), or the other way round.
    virtual void SetVisible(bool visible) = 0;
    virtual void SetRange(std::int64_t minimum, std::int64_t maximum) = 0;
    virtual void SetValue(std::int64_t value) = 0;
};

// For callers that show no progress.
class NoProgress final : public Progress {
public:
    void SetVisible(bool) override {}
    void SetRange(std::int64_t, std::int64_t) override {}
    void SetValue(std::int64_t) override {}
};

}  // namespace fyllark::platform
