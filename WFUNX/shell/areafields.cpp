/*
 * Reads go straight to the work area found by its alias and leave the selection alone, while a
 * write selects the area first and then returns to the caller's.
 */
#include "WFUNX/shell/areafields.h"

#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"

namespace zem::listwin {

namespace dbe = xb::dbe;

Value fieldOf(const std::string& alias, const char* name)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return Value();
    const int pos = wa->fieldPos(name);
    return pos > 0 ? wa->fieldGet(pos) : Value();
}

double recNoOf(const std::string& alias)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    return wa ? double(wa->recNo()) : 0;
}

void putField(const std::string& alias, const char* name, const Value& v)
{
    const int previous = dbe::Select();
    if (dbe::DbSelectArea(alias) > 0)
        dbe::FieldPut(name, v);
    // Runs after a failed selection too, so an unknown alias writes nothing and the caller's area
    // stays selected.
    dbe::DbSelectArea(previous);
}

std::string aliasOr(const Value& alias) { return alias.isString() ? alias.asStr() : dbe::Alias(); }

}  // namespace zem::listwin
