/*
 * Maps a shell error number to a launch result with one switch, calling no system function and
 * keeping no state.
 */
#include "platform/ShellOpen.h"

namespace fyllark::platform {

LaunchResult JudgeShellOpen(std::uint32_t error)
{
    switch (error) {
    case 0: return LaunchResult::Ok();
    case kShellFileNotFound:
    case kShellPathNotFound: return LaunchResult::Fail(LaunchStatus::FileMissing, static_cast<int>(error));
    case kShellNoAssociation:
    case kShellNoAssocCode:
    case kShellNotAProgram: return LaunchResult::Fail(LaunchStatus::NoHandler, static_cast<int>(error));
    // An unlisted number, say 5, leaves the switch here and becomes Failed with 5 passed along.
    default: break;
    }
    return LaunchResult::Fail(LaunchStatus::Failed, static_cast<int>(error));
}

}  // namespace fyllark::platform
