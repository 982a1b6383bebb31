#include "W32/documents/numbering.h"

#include "W32/documents/dockinds.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;
using zem::NeCommit;
using zem::NeRLock;
using zem::NeUnlock;

namespace {

// A record lock taken here is given back on every way out; one held before the call stays.
class HeldRecord {
public:
    HeldRecord(dbe::WorkArea& wa, std::string alias) : wa_(wa), alias_(std::move(alias))
    {
        heldBefore_ = wa_.eof() || wa_.isLocked(wa_.recNo()) || wa_.fileLocked();
    }
    ~HeldRecord() { release(); }
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    bool lock()
    {
        taken_ = !heldBefore_ && NeRLock(Value(alias_));
        return heldBefore_ || taken_;
    }
    void release()
    {
        if (taken_)
            NeUnlock(Value(alias_));
        taken_ = false;
    }

private:
    dbe::WorkArea& wa_;
    std::string alias_;
    bool heldBefore_ = false;
    bool taken_ = false;
};

char kindLetter(const Value& kind)
{
    const std::string t = xb::trimBlanks(kind.toStr());
    return t.empty() ? 'R' : t[0];
}

void putField(dbe::WorkArea& wa, const char* name, const Value& v)
{
    if (const int pos = wa.fieldPos(name))
        wa.fieldPut(pos, v);
}

// The representative's DATAREFNR of an order: looked up by the article subsystem's WuGetVnrRefNr in the
// address table of slot 27; left alone while no such function is registered.
void setRepresentative(dbe::WorkArea& header, int browseNr)
{
    const int vernr = header.fieldPos("VERNR");
    if (!vernr || xb::trimBlanks(header.fieldGet(vernr).toStr()).empty() || !header.fieldPos("DATAREFNRV"))
        return;
    if (!xb::isFunctionRegistered("WuGetVnrRefNr"))
        return;
    const Value addresses = zem::MskAliasget(Value(browseNr), Value(zem::slot::Adressen));
    Value args[] = {header.fieldGet(vernr), addresses};
    const Value ref = xb::callFunction("WuGetVnrRefNr", xb::Args(args));
    putField(header, "DATAREFNRV", Value(ref.toStr()));
}

}  // namespace

bool WuBelegAppend(const Value& kindArg, const Value& browseArg)
{
    OXA_PROC("WUBELEGAPPEND");
    const std::string valAlias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
    const char letter = kindLetter(kindArg);
    const int browseNr = intArg(browseArg, 551);

    // The buffer of the current record is read again, unless this work area holds the record: then it is
    // the caller's freshly appended header, whose identity and stamps are not on disk yet.
    if (dbe::WorkArea* cur = dbe::current(); cur && !cur->isLocked(cur->recNo()) && !cur->fileLocked())
        cur->refresh();

    dbe::WorkArea* values = valAlias.empty() ? nullptr : dbe::areaByAlias(valAlias);
    if (!values)
        return false;
    if (values->eof())
        values->goTop();
    HeldRecord valuesLock(*values, valAlias);
    if (!valuesLock.lock())
        return false;

    const DocKind* kind = kindOf(letter);
    if (!kind || !*kind->counter) {
        valuesLock.release();
        NeCommit(Value());
        return true;
    }

    const std::string alias = headerAlias(*kind, browseNr);
    dbe::WorkArea* header = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    const int numberPos = header ? header->fieldPos(kind->numberField) : 0;
    const int counterPos = values->fieldPos(kind->counter);
    if (!header || header->eof() || !numberPos || !counterPos)
        return false;
    HeldRecord headerLock(*header, alias);
    if (!headerLock.lock())
        return false;

    const double last = values->fieldGet(counterPos).toNum();
    if (last >= kLastNumber) {
        zem::Mess(Value(kCounterExhausted), Value(std::string(kind->counter)));
        return false;
    }
    values->fieldPut(counterPos, Value(last + 1));
    if (!NeCommit(Value(valAlias))) {
        values->rollback();
        return false;
    }

    const Value before = header->fieldGet(numberPos);
    header->fieldPut(numberPos, Value(numberText(last + 1)));
    if (kind->letter == 'B')
        NeCommit(Value(alias));
    for (const char* date : kind->dates)
        putField(*header, date, Value(xb::Date::today()));
    bool written = NeCommit(Value(alias));
    if (written && kind->letter == 'B') {
        setRepresentative(*header, browseNr);
        written = NeCommit(Value(alias));
    }
    if (!written) {
        // The number never reached the header: it goes back to the counter, the range keeps no gap.
        header->fieldPut(numberPos, before);
        values->fieldPut(counterPos, Value(last));
        NeCommit(Value(valAlias));
        return false;
    }
    valuesLock.release();
    headerLock.release();
    return true;
}

}  // namespace w32::documents
