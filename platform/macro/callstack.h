// The thread's call stack of (function name, line), for ProcName/ProcLine and the error protocol.
#pragma once

#include <string>
#include <vector>

namespace xb {

class ProcFrame {
public:
    ProcFrame(const char* name, int line);
    ~ProcFrame();
    ProcFrame(const ProcFrame&) = delete;
    ProcFrame& operator=(const ProcFrame&) = delete;
    // Record the line being executed in the current frame.
    static void setLine(int line);
};

// Level 0 is the innermost frame. Empty name / 0 beyond the stack.
std::string procName(int level = 0);
int procLine(int level = 0);
int procDepth();
// "NAME(line)" per frame, innermost first.
std::vector<std::string> callStackLines();
// The same lines, each ended by CR LF, from the given level outward (level 0 is the innermost frame),
// as the error protocol and the event log store them.
std::string callStackText(int fromLevel);

}  // namespace xb

#define OXA_PROC(name) ::xb::ProcFrame oxa_proc_frame_(name, __LINE__)
