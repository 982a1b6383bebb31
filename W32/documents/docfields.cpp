/*
 * Gives document code field access that raises on failure, and a way to undo a step that raised.
 * put leaves the reason for a misfit in a text kept per thread; GuardedStep clears it, runs the
 * step, and on failure restores its snapshots and uses that text to choose the clerk's message.
 * The snapshots are taken when the GuardedStep is constructed, so it must be built before the
 * first change. The line sum reads records through the index and leaves the cursor alone.
 */
#include "W32/documents/docfields.h"

#include "W32/documents/linescope.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/compare.h"
#include "platform/macro/error.h"
#include "platform/macro/guarded.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;

namespace {

// Why the last value put refused on this thread did not fit its field.
std::string& misfit()
{
    // One text per thread, so steps running on different threads do not overwrite each other's
    // reason.
    thread_local std::string why;
    return why;
}

}  // namespace

namespace docfield {

namespace {

// Positions count from 1, and 0 means missing. Callers test the result again, so if the raise
// returns, get answers NIL and put writes nothing.
int requirePos(dbe::WorkArea& wa, std::string_view name, const char* operation)
{
    const int pos = wa.fieldPos(name);
    if (!pos)
        xb::raiseError(xb::makeError(xb::eg::NOVAR, 1003, operation,
                                     "field " + std::string(name) + " not in " + wa.alias()));
    return pos;
}

}  // namespace

Value get(dbe::WorkArea& wa, std::string_view name)
{
    const int pos = requirePos(wa, name, "FieldGet");
    Value v;
    if (pos && !wa.fieldGet(pos, v))
        xb::raiseError(wa.lastError());
    return v;
}

double num(dbe::WorkArea& wa, std::string_view name) { return get(wa, name).toNum(); }

Value getOr(dbe::WorkArea& wa, std::string_view name, const Value& fallback)
{
    const int pos = wa.fieldPos(name);
    return pos ? wa.fieldGet(pos) : fallback;
}

// Uses the same rounding as put, so a figure can be compared or added before it is stored: with
// two decimals 12.346 becomes 12.35. For a field the table lacks the number comes back unrounded.
double rounded(dbe::WorkArea& wa, std::string_view name, double n)
{
    const int pos = wa.fieldPos(name);
    return pos ? xb::xbRound(n, wa.field(pos).dec) : n;
}

// The reference follows the thread's next put or guarded step; copy the text to keep it.
const std::string& lastMisfit() { return misfit(); }

void put(dbe::WorkArea& wa, std::string_view name, const Value& v)
{
    misfit().clear();
    const int pos = requirePos(wa, name, "FieldPut");
    if (!pos)
        return;
    // Rounding comes before the width test because it can lengthen a number: in a field of width 6
    // with 2 decimals, 999.996 becomes 1000.00, which needs 7 places.
    const Value stored = v.isNumeric() ? Value(xb::xbRound(v.asNum(), wa.field(pos).dec)) : v;
    // Tried first: the engine would leave asterisks in the buffer.
    if (std::string why = zem::fieldMisfit(wa, name, stored); !why.empty()) {
        // Set before the raise, because control may not come back here and GuardedStep reads it
        // afterwards.
        misfit() = why;
        xb::raiseError(xb::makeError(xb::eg::DATAWIDTH, 1021, "FieldPut", why));
        return;
    }
    if (!wa.fieldPut(pos, stored))
        xb::raiseError(wa.lastError());
}

void commit(dbe::WorkArea& wa)
{
    if (!wa.commit())
        xb::raiseError(wa.lastError());
}

}  // namespace docfield

dbe::WorkArea* areaOf(const Value& alias)
{
    if (!alias.isString())
        return nullptr;
    // " wlsch " and "WLSCH" name the same area; a blank text is answered without a lookup.
    const std::string name = xb::upperAscii(xb::alltrim(alias.asStr()));
    return name.empty() ? nullptr : dbe::areaByAlias(name);
}

dbe::WorkArea* parameterRecord() { return areaOf(Value(zem::ZemDef().getStr(zem::ZD::ValAlias))); }

dbe::WorkArea* slotArea(const Value& browseNr, int slot)
{
    const Value alias = zem::MskAliasget(browseNr, Value(slot));
    return alias.isString() ? areaOf(alias) : nullptr;
}

bool seekUnderTag(dbe::WorkArea& wa, const char* tag, const Value& key)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    if (!orders)
        return false;
    const int previous = orders->focus();
    const int n = orders->orderByName(tag);
    // Nothing has been switched yet, so there is no order to give back.
    if (n <= 0)
        return false;
    if (n != previous)
        orders->setFocus(wa, n);
    // The result is kept before the order is switched back. After a miss the former record is not
    // restored; callers that need it must go back themselves.
    const bool found = wa.seek(key) && wa.found();
    if (n != previous)
        orders->setFocus(wa, previous);
    return found;
}

// Keeps the alias and not a pointer, so that restore can notice an area closed meanwhile. At the
// end of the file the record number is 0 and nothing is taken.
RecordSnapshot::RecordSnapshot(dbe::WorkArea& wa) : alias_(wa.alias()), rec_(wa.eof() ? 0 : wa.recNo())
{
    if (!rec_)
        return;
    values_.reserve(size_t(wa.fieldCount()));
    for (int pos = 1; pos <= wa.fieldCount(); ++pos)
        values_.push_back(wa.fieldGet(pos));
}

bool RecordSnapshot::restore() const
{
    dbe::WorkArea* wa = alias_.empty() ? nullptr : dbe::areaByAlias(alias_);
    // Nothing was taken or the area is gone: there is nothing to write back, and that counts as
    // success.
    if (!wa || !rec_)
        return true;
    // Dropping the buffer first makes the comparison below see the stored record, so just the
    // changes already committed have to be written back.
    wa->rollback();
    if (wa->recNo() != rec_)
        wa->goTo(rec_);
    std::string failed;
    for (int pos = 1; pos <= int(values_.size()) && pos <= wa->fieldCount(); ++pos) {
        const Value& was = values_[size_t(pos - 1)];
        if (xb::valuesExactEqual(wa->fieldGet(pos), was))
            continue;
        if (!wa->fieldPut(pos, was))
            failed += " " + wa->field(pos).name;
    }
    // One refused field discards the whole write-back, so the record is not left half restored.
    if (!failed.empty())
        wa->rollback();
    if (failed.empty() && !wa->commit())
        failed = " (nicht gespeichert)";
    if (failed.empty())
        return true;
    zem::ZemWriteEp(-1, alias_ + " Satz " + std::to_string(rec_) + " nicht wiederhergestellt:" + failed,
                    zem::art::Program);
    return false;
}

GuardedStep::GuardedStep(std::initializer_list<dbe::WorkArea*> records)
{
    // The order of the list matters: run restores from the last record to the first.
    for (dbe::WorkArea* wa : records)
        if (wa)
            records_.emplace_back(*wa);
}

// Returns true straight after a clean step. Otherwise the records go back before the message
// appears, so the clerk does not read it over half-changed data.
bool GuardedStep::run(const std::function<void()>& step, const std::string& what)
{
    why_.clear();
    misfit().clear();
    if (xb::runGuarded(
            [&] {
                step();
                return true;
            },
            &why_))
        return true;
    // Later records were written from earlier ones (lines, then the header's sums): back in reverse.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        it->restore();
    // The reason survives the restore because that writes with fieldPut directly; docfield::put
    // would have cleared it.
    const std::string refused = misfit();
    zem::ZemWriteEp(-1, what + ": " + (refused.empty() ? why_ : refused), zem::art::Program);
    if (!refused.empty())
        zem::Mess(Value(zem::msg::ValueTooLarge), Value(refused));
    else
        zem::Mess(Value(zem::msg::FieldNotStored));
    if (why_.empty())
        why_ = refused;
    return false;
}

double documentLineSum(dbe::WorkArea& lines, const std::string& key, const char* field)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(lines);
    const int order = orders ? orders->orderByName(kLineOrder) : 0;
    const int keyPos = lines.fieldPos("NUMMER"), pos = lines.fieldPos(field);
    if (!order || !keyPos || !pos)
        xb::raiseError(xb::makeError(xb::eg::NOORDER, 1201, "WposUpDateGesamt",
                                     "no line order " + std::string(kLineOrder) + " or field " + field));
    // Reached only if the raise above returns; the sum is then 0.
    if (!order || !keyPos || !pos)
        return 0;
    // Pending changes of the caller's line go to the file first: the sum reads the file.
    if (!lines.commit())
        zem::ZemWriteEp(-1, "Position vor der Summe nicht gespeichert", zem::art::Process);
    dbe::RecordSet set(lines.lastRec());
    // The same bound serves as lower and upper end, which narrows the range to this one key.
    const dbe::KeyBound bound{false, key, false};
    if (!orders->collectRange(lines, order, bound, bound, set))
        xb::raiseError(orders->error());
    const dbe::FieldDesc& keyField = lines.field(keyPos);
    const dbe::FieldDesc& valueField = lines.field(pos);
    double sum = 0;
    std::string raw;
    // Record numbers start at 1 and 0 ends the loop; the size test keeps the search from starting
    // past the last record.
    for (uint32_t r = set.nextFrom(1); r; r = r < set.size() ? set.nextFrom(r + 1) : 0) {
        if (!lines.recordsAt(r, 1, raw))
            xb::raiseError(lines.lastError());
        // The first byte of a record is its deletion mark, '*' for deleted. A record read short is
        // skipped as well.
        if (raw.size() < lines.recordLength() || raw[0] == '*')
            continue;
        // The tag compares on the key's length: a line of another document never starts with it, but
        // the stored key is read again to be sure of the record as it is now.
        const std::string stored = dbe::decodeField(keyField, std::string_view(raw).substr(keyField.offset, size_t(keyField.len)),
                                                    lines.codePage())
                                       .toStr();
        // The comparison is exact, blanks and length included, so key must be the text as the
        // field decodes it.
        if (stored != key)
            continue;
        sum += dbe::decodeField(valueField, std::string_view(raw).substr(valueField.offset, size_t(valueField.len)),
                                lines.codePage())
                   .toNum();
    }
    // Not rounded here; put or rounded does that for the field that takes the total.
    return sum;
}

}  // namespace w32::documents
