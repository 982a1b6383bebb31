#include "WFUNX/shell/shelltable.h"

#include "WFUNX/shell/tableaccess.h"

namespace zem {

namespace {

// NeUse retries sharing conflicts and reports a run-time error of the open itself.
bool openReported(const std::string& name, const std::string& alias, const std::string& dirKind,
                  const std::string& extKind)
{
    return NeUse(Value(name), alias.empty() ? Value() : Value(alias), Value(dirKind),
                 extKind.empty() ? Value() : Value(extKind));
}

}  // namespace

ShellTable::ShellTable(const std::string& name, const std::string& alias, const std::string& dirKind,
                       const std::string& extKind)
    : QuietTable(name, alias, dirKind, extKind, openReported)
{
}

}  // namespace zem
