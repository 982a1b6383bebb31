#include "WFUNX/shell/shelltable.h"

#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

ShellTable::ShellTable(const std::string& name, const std::string& alias, const std::string& dirKind,
                       const std::string& extKind)
    : previousArea_(dbe::Select()), alias_(alias)
{
    // NeUse retries sharing conflicts and reports a run-time error of the open itself.
    open_ = NeUse(Value(name), alias.empty() ? Value() : Value(alias), Value(dirKind),
                  extKind.empty() ? Value() : Value(extKind));
    if (open_ && alias_.empty())
        alias_ = dbe::Alias();
    if (!open_)
        xb::runGuarded([&] { return dbe::DbSelectArea(previousArea_) >= 0; });
}

ShellTable::~ShellTable()
{
    if (!open_)
        return;
    NeUse(Value(), Value(alias_));
    xb::runGuarded([&] { return dbe::DbSelectArea(previousArea_) >= 0; });
}

bool ShellTable::go(uint32_t recno)
{
    return open_ && xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        return recno >= 1 && recno <= dbe::LastRec() && dbe::DbGoto(recno) && !dbe::Eof();
    });
}

bool ShellTable::seek(const Value& key)
{
    return open_ && xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        return dbe::DbSeek(key);
    });
}

bool ShellTable::forEach(const std::function<void()>& fn)
{
    return open_ && xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip()) {
            fn();
            dbe::DbSelectArea(alias_);
        }
        return true;
    });
}

Value ShellTable::get(const std::string& field) const
{
    Value out;
    xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        if (dbe::FieldPos(field) > 0)
            out = dbe::FieldGet(field);
        return true;
    });
    return out;
}

}  // namespace zem
