// What the table engine did on its own that an administrator should hear of.
#pragma once

#include <functional>
#include <string>

namespace xb::dbe {

// An index rebuilt at the open because it trailed its table, and the like: to standard error unless a
// hook takes the note (the program's event log).
using EngineNoteHook = std::function<void(const std::string& text)>;
void setEngineNoteHook(EngineNoteHook hook);
void engineNote(const std::string& text);

}  // namespace xb::dbe
