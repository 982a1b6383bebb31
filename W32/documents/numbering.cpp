/*
 * Draws document numbers from a counter in the parameter record and gives them back when a
 * document is abandoned. A draw locks the parameter record, then the header, commits the raised
 * counter and only then writes number and dates into the header; if a later step fails, the
 * counter is set back under the same lock. Giving back works only for the number drawn last;
 * otherwise the document stays and is marked void. Both ways use a lock holder that leaves locks
 * held by the caller untouched.
 */
#include "W32/documents/numbering.h"

#include "W32/documents/dockinds.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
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
        // At the end of the file there is no record to lock, so this counts as held: lock() then
        // answers true and release() does nothing.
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
        // Cleared so that the destructor does not unlock a second time after an explicit release.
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
    // Only the first character after trimming counts, in the case given; a blank kind means 'R'.
    const std::string t = xb::trimBlanks(kind.toStr());
    return t.empty() ? 'R' : t[0];
}

// The representative's DATAREFNR of an order: looked up by the article subsystem's WuGetVnrRefNr in the
// address table of slot 27; left alone while no such function is registered. False when the header
// refuses it (reported).
[[nodiscard]] bool setRepresentative(dbe::WorkArea& header, int browseNr)
{
    // A missing field or a blank VERNR means there is nothing to transfer, which is a success and
    // must not make the caller undo the number.
    const int vernr = header.fieldPos("VERNR");
    if (!vernr || xb::trimBlanks(header.fieldGet(vernr).toStr()).empty() || !header.fieldPos("DATAREFNRV"))
        return true;
    if (!xb::isFunctionRegistered("WuGetVnrRefNr"))
        return true;
    const Value addresses = zem::MskAliasget(Value(browseNr), Value(zem::slot::Adressen));
    Value args[] = {header.fieldGet(vernr), addresses};
    const Value ref = xb::callFunction("WuGetVnrRefNr", xb::Args(args));
    return zem::writeFields(header, {{"DATAREFNRV", Value(ref.toStr())}}, "Vertreter nicht in den Beleg übernommen");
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
    // Locked before the counter is read: two stations reading 41 at the same time would both hand
    // out 42.
    HeldRecord valuesLock(*values, valAlias);
    if (!valuesLock.lock())
        return false;

    const DocKind* kind = kindOf(letter);
    // A kind without a counter gets neither number nor dates; the result is that of the commit
    // alone.
    if (!kind || !*kind->counter) {
        valuesLock.release();
        return zem::NeCommitOrLog(Value(), "Belegnummer nicht gespeichert");
    }

    const std::string alias = headerAlias(*kind, browseNr);
    dbe::WorkArea* header = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    const int numberPos = header ? header->fieldPos(kind->numberField) : 0;
    const int counterPos = values->fieldPos(kind->counter);
    // Everything the draw needs is checked before the counter is touched, so leaving here uses up
    // no number.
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
    const std::string counterName = values->field(counterPos).name, numberName = header->field(numberPos).name;
    // With the counter at 41, 42 is stored and committed before the header carries it. When this
    // fails the header is still unchanged, so rolling back the parameter record is enough.
    if (!zem::writeFields(*values, {{counterName, Value(last + 1)}}, "Belegnummer nicht vergeben") ||
        !NeCommit(Value(valAlias))) {
        values->rollback();
        return false;
    }

    const Value before = header->fieldGet(numberPos);
    bool written = zem::writeFields(*header, {{numberName, Value(numberText(last + 1))}}, "Belegnummer nicht eingetragen");
    // Kind 'B' is committed three times, after the number, the dates and the representative; the
    // others once, together with the dates. The first failure skips all later steps and leads to
    // the undo below.
    if (written && kind->letter == 'B')
        written = NeCommit(Value(alias));
    std::vector<zem::FieldValue> dates;
    for (const char* date : kind->dates)
        dates.push_back({date, Value(xb::Date::today()), true});
    written = written && zem::writeFields(*header, dates, "Belegdatum nicht eingetragen") && NeCommit(Value(alias));
    if (written && kind->letter == 'B')
        written = setRepresentative(*header, browseNr) && NeCommit(Value(alias));
    if (!written) {
        // The number never reached the header: it goes back to the counter, the range keeps no gap.
        if (!zem::putFieldValue(*header, numberName, before) || !zem::putFieldValue(*values, counterName, Value(last)) ||
            !NeCommit(Value(valAlias)))
            zem::ZemWriteEp(-1, "Belegnummer " + numberText(last + 1) + " nicht an den Zähler zurückgegeben",
                            zem::art::Program);
        return false;
    }
    // Released by hand to free the counter first; the destructors would run in reverse order and
    // give back the header before it.
    valuesLock.release();
    headerLock.release();
    return true;
}

// True means the document is settled, either deleted or kept as void; the caller cannot tell
// which. An empty number goes straight to the void branch, as there is nothing to give back.
bool WuBelegTakeBack(char letter, dbe::WorkArea& header)
{
    OXA_PROC("WUBELEGTAKEBACK");
    const DocKind* kind = kindOf(letter);
    const int numberPos = kind && *kind->numberField ? header.fieldPos(kind->numberField) : 0;
    if (!numberPos || header.eof())
        return false;
    const std::string number = xb::trimBlanks(header.fieldGet(numberPos).toStr());
    const std::string numberName = header.field(numberPos).name;
    const std::string valAlias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
    dbe::WorkArea* values = valAlias.empty() ? nullptr : dbe::areaByAlias(valAlias);
    if (values && values->eof())
        values->goTop();
    if (values && !number.empty()) {
        HeldRecord valuesLock(*values, valAlias);
        const int counterPos = values->fieldPos(kind->counter);
        // Read under the lock: a number another station drew meanwhile counts.
        if (counterPos && valuesLock.lock() && numberText(values->fieldGet(counterPos).toNum()) == number) {
            const double last = values->fieldGet(counterPos).toNum();
            // The header is emptied, deleted and committed before the counter goes down, for
            // example from 42 to 41. In the opposite order a failure could leave 42 free to be
            // drawn again while this header still carries it.
            if (zem::putFieldValue(header, numberName, Value("")) && header.deleteRecord() && header.commit()) {
                if (!zem::putFieldValue(*values, values->field(counterPos).name, Value(last - 1)) ||
                    !NeCommit(Value(valAlias))) {
                    values->rollback();
                    zem::ZemWriteEp(-1, std::string(kind->name) + " " + number +
                                            " ohne Eingabe verlassen und gelöscht, die Nummer nicht an den Zähler zurückgegeben",
                                    zem::art::Program);
                }
                // Also reached when the counter could not be lowered: the document is gone, and
                // the log entry tells of the gap.
                return true;
            }
            // Drops the blanked number again, since the void branch below keeps the document under
            // it.
            header.rollback();
        }
    }
    // The number stays given out: the document stays, void, and says why.
    if (*kind->remarkField && !(zem::putFieldValue(header, kind->remarkField, Value(kVoidRemark)) && header.commit())) {
        header.rollback();
        return false;
    }
    // For a kind without a remark field this entry is the only trace of the void document.
    zem::ZemWriteEp(-1, std::string(kind->name) + " " + number + ": " + kVoidRemark +
                            ", die Nummer ist nicht zurückgegeben (eine spätere war schon vergeben)",
                    zem::art::Process);
    return true;
}

}  // namespace w32::documents
