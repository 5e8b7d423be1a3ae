#pragma once

#ifdef _WIN32

#include "platform/Process.h"

namespace fyllark::platform {

// How much of what the program starts RunProcess can end.
enum class ProcessContainment {
    Job,          // the program and everything it starts run in a job object that ends with the run
    ProgramOnly,  // no job (assigning one failed): only the program itself can be ended
};

// RunProcess with the containment given rather than tried. A run never lasts much past its time
// limit, or past the program's end, even when something the program left running holds its
// output open.
ProcessResult RunProcess(const ProcessRequest& request, ProcessContainment containment);

}  // namespace fyllark::platform

#endif  // _WIN32
