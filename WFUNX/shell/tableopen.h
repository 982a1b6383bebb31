// Opening a table in a work area: the retry budget for sharing conflicts, the open itself with its index
// file. Nothing here shows a message: NeUse (tableaccess.h) reports for the program, the shell's own
// tables (shelltable.h) for themselves, so that the message and event-log tables can be read with it.
//
// Retry budget: NIL reads NetDelay of the application context at the call. Every failed try takes 0.5;
// tries go on while the rest is above 0, so 10 gives 20 tries. A budget of exactly 0 means no limit.
#pragma once

#include "platform/value/value.h"

#include <chrono>
#include <functional>
#include <string>

namespace zem {

using xb::Value;

// Pause after a failed open or lock, and after a refused append.
constexpr std::chrono::milliseconds kLockPause{5};
constexpr std::chrono::milliseconds kAppendPause{500};

// The retry budget of one call.
class RetryBudget {
public:
    explicit RetryBudget(const Value& delay);
    // A try may be made.
    bool more() const { return unlimited_ || left_ > 0; }
    // After a failed try: pause, and spend 0.5.
    void spend(std::chrono::milliseconds pause);

private:
    double left_ = 0;
    bool unlimited_ = false;
};

// Tries open until it succeeds or the budget is spent; a try that fails for another reason than a sharing
// conflict (conflict left false) ends it at once. With alone, from the first conflict on this station says
// that it wants the table file at path alone, so that a station keeping the table lingering lets it go, and
// goes on trying at least kLetGoWithin (lingering.h).
bool tryOpen(const std::string& path, RetryBudget& budget, bool alone, const std::function<bool(bool& conflict)>& open);

// What NeUse opens: the table name, its kinds and the way of opening.
struct TableOpen {
    Value file;            // a name (GenFname resolves it) or, for "ODBCDBE", the table as it is
    Value alias;           // NIL: from the name
    Value sub;             // directory kind; NIL: "M"
    Value fType;           // extension kind
    Value delay;           // retry budget
    bool exclusive = false;
    bool readOnly = false;
    std::string engine;    // "" the default engine
};

// The alias a table at path opens under: the wanted one, or without one the name of the file. When that
// alias is taken by the same table (a second open in this thread), the next free "ALIAS_2", "ALIAS_3"...;
// ok is false when a wanted alias is taken by another table.
struct AliasChoice {
    std::string alias;
    bool ok = true;
};
AliasChoice chooseAlias(const std::string& path, const std::string& wanted);

// Opens the table in a new work area, which stays selected; a sharing failure is retried within the
// budget. A table named without ".dbf" gets its index file attached when one exists; named with it, no
// tag controls the area. False after a refused open (NetErr tells a sharing conflict); a run-time error
// is raised through the error block in force. openedArea: the work area was opened (a caller whose later
// step failed closes it again).
bool openTable(const TableOpen& request, bool& openedArea);

// Replaces the open index files of the selected area by GenFname(index, sub, "I"); then goes to the first
// record (top) or back to the record it stood on. A failure is raised through the error block.
void NeSetindex(const Value& index, const Value& sub = Value(), const Value& top = Value());

}  // namespace zem
