/*
 * Keeps one stack of active functions per thread: each ProcFrame pushes its entry when constructed
 * and pops it when destroyed, so frames must nest like scopes. The readers count levels from the
 * innermost frame outward.
 */
#include "platform/macro/callstack.h"

#include "platform/value/text.h"

namespace xb {

namespace {

struct Frame {
    // Only the pointer is kept, so the name must outlive the frame, as a string literal does.
    const char* name;
    int line;
};

thread_local std::vector<Frame> t_stack;

}  // namespace

ProcFrame::ProcFrame(const char* name, int line) { t_stack.push_back({name, line}); }
ProcFrame::~ProcFrame() { t_stack.pop_back(); }

void ProcFrame::setLine(int line)
{
    if (!t_stack.empty())
        t_stack.back().line = line;
}

std::string procName(int level)
{
    if (level < 0 || size_t(level) >= t_stack.size())
        return {};
    // The innermost frame is last in the vector: with 3 frames, level 0 reads index 2 and level 2
    // reads index 0.
    return t_stack[t_stack.size() - 1 - size_t(level)].name;
}

int procLine(int level)
{
    if (level < 0 || size_t(level) >= t_stack.size())
        return 0;
    return t_stack[t_stack.size() - 1 - size_t(level)].line;
}

int procDepth() { return int(t_stack.size()); }

std::vector<std::string> callStackLines()
{
    std::vector<std::string> lines;
    for (auto it = t_stack.rbegin(); it != t_stack.rend(); ++it)
        lines.push_back(std::string(it->name) + "(" + std::to_string(it->line) + ")");
    return lines;
}

std::string callStackText(int fromLevel)
{
    std::string text;
    // An empty name marks the end of the stack.
    for (int level = fromLevel; !procName(level).empty(); ++level)
        text += trimBlanks(procName(level)) + "(" + std::to_string(procLine(level)) + ")\r\n";
    return text;
}

}  // namespace xb
