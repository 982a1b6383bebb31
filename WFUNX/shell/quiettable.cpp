/*
 * Opens a table for a short use and hands back failures as return values instead of messages. The
 * constructor notes the selected work area before opening; the destructor closes the table and
 * selects that area again. In between, moves, seeks and reads select the table by its alias and
 * leave it selected.
 */
#include "WFUNX/shell/quiettable.h"

#include "WFUNX/shell/tableopen.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

namespace {

Value textOrNil(const std::string& s) { return s.empty() ? Value() : Value(s); }

// The open without a report; a work area it opened (its index then failed) is closed again, so that the
// alias stays free.
bool openQuietly(const std::string& name, const std::string& alias, const std::string& dirKind,
                 const std::string& extKind, std::string& why)
{
    TableOpen request;
    request.file = Value(name);
    request.alias = textOrNil(alias);
    request.sub = Value(dirKind);
    request.fType = textOrNil(extKind);
    bool ok = false, opened = false;
    if (xb::runGuarded(
            [&] {
                ok = openTable(request, opened);
                return true;
            },
            &why))
        return ok;
    // error() tests only whether this text is empty, so a run-time error that brings no text still
    // needs one; a plain refusal returned above and leaves it empty.
    if (why.empty())
        why = "open of " + name + " failed";
    if (opened)
        xb::runGuarded([] {
            dbe::DbCloseArea();
            return true;
        });
    return false;
}

}  // namespace

QuietTable::QuietTable(const std::string& name, const std::string& alias, const std::string& dirKind,
                       const std::string& extKind)
    : QuietTable(name, alias, dirKind, extKind, nullptr)
{
}

// With an opener passed in, why_ stays empty, so error() is false even when the open fails.
QuietTable::QuietTable(const std::string& name, const std::string& alias, const std::string& dirKind,
                       const std::string& extKind, Opener open)
    : previousArea_(dbe::Select()), alias_(alias)
{
    open_ = open ? open(name, alias, dirKind, extKind) : openQuietly(name, alias, dirKind, extKind, why_);
    // Relies on the new table still being the selected area.
    if (open_ && alias_.empty())
        alias_ = dbe::Alias();
    if (!open_)
        xb::runGuarded([&] { return dbe::DbSelectArea(previousArea_) >= 0; });
}

QuietTable::~QuietTable()
{
    if (!open_)
        return;
    xb::runGuarded([&] {
        // The table may have been closed under its alias meanwhile; the earlier selection is
        // restored either way.
        if (int area = dbe::Select(alias_); area > 0) {
            dbe::DbSelectArea(area);
            dbe::DbCloseArea();
        }
        return dbe::DbSelectArea(previousArea_) >= 0;
    });
}

bool QuietTable::go(uint32_t recno)
{
    return open_ && xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        // The range test comes before the move: with 5 records, 0 and 6 return false and leave the
        // record pointer where it was.
        return recno >= 1 && recno <= dbe::LastRec() && dbe::DbGoto(recno) && !dbe::Eof();
    });
}

bool QuietTable::seek(const Value& key)
{
    return open_ && xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        return dbe::DbSeek(key);
    });
}

bool QuietTable::forEach(const std::function<void()>& fn)
{
    return open_ && xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip()) {
            fn();
            // fn may select another table, and DbSkip and Eof act on the selected one. A run-time
            // error in fn also ends the loop with false.
            dbe::DbSelectArea(alias_);
        }
        return true;
    });
}

Value QuietTable::get(const std::string& field) const
{
    Value out;
    xb::runGuarded([&] {
        dbe::DbSelectArea(alias_);
        // An unknown field leaves out as NIL, as does a read that fails.
        if (dbe::FieldPos(field) > 0)
            out = dbe::FieldGet(field);
        return true;
    });
    return out;
}

}  // namespace zem
