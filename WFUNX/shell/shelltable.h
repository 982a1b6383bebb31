// A table the shell itself opens for one short use (parameter records, task records, code lists).
#pragma once

#include "WFUNX/shell/quiettable.h"

namespace zem {

// A QuietTable opened with NeUse: a failed open is reported as NeUse reports it (message 10; an
// administrator sees the error handler first), and ok() is false. Below table access (the message and
// event-log tables, the error handler) QuietTable is used instead, whose caller reports.
class ShellTable : public QuietTable {
public:
    // extKind: the extension kind of GenFname (empty: a table).
    ShellTable(const std::string& name, const std::string& alias, const std::string& dirKind,
               const std::string& extKind = {});
};

}  // namespace zem
