/*
 * Ties an open work area or a record lock to the lifetime of a C++ object, which gives back only
 * what it took itself. Areas are remembered by alias and looked up again on each use, so one
 * closed meanwhile yields nullptr. Opening and closing change the selected area briefly, then
 * reselect the previous one.
 */
#include "W32/addresses/tablelocks.h"

#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

namespace w32::addresses {

namespace dbe = xb::dbe;

namespace {

// Closes the area of an alias; the caller's selected area stays selected.
void closeArea(const std::string& alias)
{
    const int previous = dbe::Select();
    // The alias is checked again after selecting, so a failed selection cannot close some other
    // area.
    if (dbe::DbSelectArea(alias) > 0 && dbe::current() && dbe::current()->alias() == alias)
        dbe::DbCloseArea();
    dbe::DbSelectArea(previous);
}

}  // namespace

ParameterRecord::ParameterRecord(const Value& alias)
{
    for (const Value& candidate : {alias, zem::ZemDef().get(zem::ZD::ValAlias)})
        if (candidate.isString() && dbe::areaByAlias(xb::trimBlanks(candidate.asStr()))) {
            alias_ = xb::trimBlanks(candidate.asStr());
            break;
        }
    if (alias_.empty()) {
        const int previous = dbe::Select();
        if (zem::NeUse(Value("MValues"))) {
            alias_ = dbe::Alias();
            opened_ = true;
        }
        dbe::DbSelectArea(previous);
    }
    // An area standing on a record keeps its position; one at end of file goes to the first
    // record.
    if (dbe::WorkArea* wa = area(); wa && wa->eof())
        wa->goTop();
}

ParameterRecord::~ParameterRecord()
{
    if (opened_)
        closeArea(alias_);
}

dbe::WorkArea* ParameterRecord::area() const { return alias_.empty() ? nullptr : dbe::areaByAlias(alias_); }

RecordHold::~RecordHold()
{
    if (taken_)
        zem::NeUnlock(Value(alias_));
}

bool RecordHold::lock()
{
    dbe::WorkArea* wa = alias_.empty() ? nullptr : dbe::areaByAlias(alias_);
    if (!wa || wa->eof())
        return false;
    // A lock already in place counts as success but leaves taken_ as it was, so the destructor
    // does not release a lock taken elsewhere.
    if (wa->isLocked(wa->recNo()) || wa->fileLocked())
        return true;
    taken_ = zem::NeRLock(Value(alias_));
    return taken_;
}

LookupArea::LookupArea(const std::string& path)
{
    static int next = 0;
    // The numbers wrap: the 999th object gets ADRLOOK999, the 1000th ADRLOOK0.
    const std::string alias = "ADRLOOK" + std::to_string(++next % 1000);
    const int previous = dbe::Select();
    if (!path.empty() && dbe::DbUseArea(true, "FOXCDX", path, alias, true, true))
        alias_ = alias;
    dbe::DbSelectArea(previous);
}

LookupArea::~LookupArea()
{
    if (!alias_.empty())
        closeArea(alias_);
}

dbe::WorkArea* LookupArea::area() const { return alias_.empty() ? nullptr : dbe::areaByAlias(alias_); }

}  // namespace w32::addresses
