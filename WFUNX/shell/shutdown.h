// The orderly end of the program and the closing of one mask and its tables.
//
// Services of later subsystems are reached through the shell's hooks (upcalls.h): MskCloseAll, MskGet (the
// window of an open mask, whose ZemClose method closes it), MskAliasget (the aliases of a browse number),
// LlJobClose and ll13ModuleExit (the reporting library's print job), WVerbSettle; SetAppFocus by its name.
#pragma once

#include "WFUNX/shell/msgnumbers.h"
#include "platform/value/value.h"

#include <chrono>
#include <functional>

namespace zem {

// The root window's Cargo: the program-wide permission to close all masks. NIL (also when there is no
// root window yet) allows it, as true does; a mask that refused to close sets it false.
bool closingAllowed();
void setClosingAllowed(bool allowed);

// Closes every mask; when none refused, asks the registered workers to stop and waits for them (at most
// the bound below), ends the SQL connection and the print job, closes all tables and quits through
// ZemQuit(0). When a mask refused, it allows closing again and returns; the next call tries anew.
void progend();

// Asks message 2013 (unless ask is false; NIL means true) and then calls progend. The window that had
// the input focus gets it back when the program goes on.
void AppQuit(const xb::Value& ask = xb::Value());

// Asks every registered worker to stop, then progend.
void TbShutDown();

// Closes the open mask of that name through its window's ZemClose(aliases, browseNr, hide). False when no
// such mask is open or it refused to close. (Stored texts pass three more arguments, which have no effect.)
bool Modulclose(const xb::Value& mask, const xb::Value& aliases = xb::Value(), const xb::Value& browseNr = xb::Value(),
                const xb::Value& hide = xb::Value());

// Closes the calling thread's work areas of the listed aliases (NIL: those registered under browseNr),
// but never the client's parameter record (the context's ValAlias, compared exactly), and removes the
// browse number from the alias registry. An alias that is not open is skipped.
void Aliasclose(const xb::Value& browseNr = xb::Value(), const xb::Value& aliases = xb::Value());

// The alias registry's DelObj(browseNr), installed by the mask registry.
void setAliasRegistryRemove(std::function<void(const xb::Value& browseNr)> delObj);

// Asks every running job (ZemThread, system tasks and unregistered jobs included) and every worker of the
// context's registry to stop (their terminate method) and waits until the jobs have ended and the
// workers left the registry, at most the bound below, handling the calling thread's events meanwhile.
// False when one was still running at the bound.
bool stopWorkersAndWait();

// How long the end of the program waits for the workers it asked to stop (default 10 seconds).
void setWorkerStopBound(std::chrono::milliseconds bound);

void registerShutdownFunctions();

}  // namespace zem
