#pragma once

#include <cstdint>

namespace vistrel {

// One rule for the process's priority class and its threads' priorities: every thread runs
// at its class's nice value moved by the step of its role, so that within any class the
// display thread stays above the user interface and the user interface above the recording.
enum class ThreadRole {
    Display,        // the viewfinder's display thread: highest
    UserInterface,  // the main thread and every thread without a role of its own
    Recording,      // the capture engine and the frame-size graph: lowest
};

// Nice value of the user-interface thread for a stored priority class; false for a value
// that is none of the four classes.
bool niceOfPriorityClass(int32_t priorityClass, int& nice);
// Nice value of a thread of `role` while the process has `priorityClass`; a value that is
// none of the four classes counts as normal.
int threadNice(int32_t priorityClass, ThreadRole role);
// The class last applied (normal until then).
int32_t currentPriorityClass();

// Gives the calling thread its role's priority within the current class; applyProcessPriority
// keeps it there until the thread ends. Best effort: a refused change is ignored.
void setCurrentThreadRole(ThreadRole role);

}  // namespace vistrel
