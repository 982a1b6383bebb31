/*
 * Opens the UserDef table for the lifetime of one object and reads, seeks and writes its records.
 * The constructor takes a free alias and restores the caller's work area; the destructor closes
 * the table and restores it again. Callers build a key, seek it, and then read or write the record
 * the area stands on. Field access goes through the alias and leaves the selection alone, while
 * select and seek change it. If the open failed, the alias stays empty: reads give 0 or NIL, and
 * seeks give false.
 */
#include "WFUNX/shell/userdef.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"

namespace zem {

namespace dbe = xb::dbe;

namespace {

// Opening and closing a window may nest (a message box during an opening), so each open takes a free alias.
std::string freeAlias()
{
    // Select gives 0 for an alias that is not in use. With USERDEF and USERDEF2 open, the loop
    // ends at USERDEF3.
    std::string alias = "USERDEF";
    for (int n = 2; dbe::Select(alias) != 0; ++n)
        alias = "USERDEF" + std::to_string(n);
    return alias;
}

}  // namespace

UserDefArea::UserDefArea() : previous_(dbe::Select())
{
    std::string alias = freeAlias();
    // The alias is kept only after a successful open, because ok() and the destructor take a
    // non-empty alias to mean an open table.
    if (NeUse(Value("UserDef"), Value(alias), Value("C")))
        alias_ = alias;
    dbe::DbSelectArea(previous_);
}

UserDefArea::~UserDefArea()
{
    if (ok())
        NeUse(Value(), Value(alias_));
    dbe::DbSelectArea(previous_);
}

int UserDefArea::width(const char* field) const
{
    dbe::WorkArea* wa = ok() ? dbe::areaByAlias(alias_) : nullptr;
    int pos = wa ? wa->fieldPos(field) : 0;
    return pos > 0 ? wa->field(pos).len : 0;
}

std::string UserDefArea::key(const std::string& profile, const std::string& header) const
{
    // The parts have fixed widths so that they line up with the index key: with a PROFIL field of
    // 10, the header starts after 35 characters. Only the profile is put in capitals here.
    return xb::padR(ZemDef().getStr(ZD::User), kUserKeyWidth) + xb::padR(xb::upperUtf8(profile), size_t(width("PROFIL"))) +
           header;
}

std::string UserDefArea::windowKey(const std::string& profile) const
{
    return key(profile, std::string(kHeaderKeyWidth, ' '));
}

void UserDefArea::select()
{
    if (ok())
        dbe::DbSelectArea(alias_);
}

bool UserDefArea::seek(const std::string& k)
{
    if (!ok())
        return false;
    // DbSeek works on the selected area, so this one has to be selected first.
    select();
    return dbe::DbSeek(Value(k));
}

Value UserDefArea::get(const char* field) const
{
    dbe::WorkArea* wa = ok() ? dbe::areaByAlias(alias_) : nullptr;
    int pos = wa ? wa->fieldPos(field) : 0;
    return pos > 0 ? wa->fieldGet(pos) : Value();
}

std::string UserDefArea::text(const char* field) const { return std::string(xb::alltrim(get(field).toStr())); }

void UserDefArea::put(const char* field, const Value& v)
{
    dbe::WorkArea* wa = ok() ? dbe::areaByAlias(alias_) : nullptr;
    std::string why;
    // A setting the table refuses is left as it was; the layout is no business data to stop for.
    if (wa && !putFields(*wa, {{field, v, true}}, &why))
        ZemWriteEp(-1, "Benutzereinstellung " + std::string(field) + " nicht gespeichert: " + why, art::Program);
}

}  // namespace zem
