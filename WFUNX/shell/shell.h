// Registration of the application shell's functions for stored texts, listed in app/registerall.cpp.
//
// The shell's core from the bottom up; each file uses only those before it:
//   tableopen (the open itself) - quiettable (the shell's own tables, no reports) - messagebox (boxes and
//   the message texts) - eventlog (RunError, reports its own failed open) - messages (MessShow, the data
//   server's log) - errorhandler - tableaccess (NeUse with its reports) - shelltable - records.
#pragma once

namespace zem {

void registerShellFunctions();

}  // namespace zem
