#include "WFUNX/registry/history.h"

#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/session.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"

namespace zem {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// Private alias: the change-tracking window may hold Dbchange open under its own name.
constexpr const char* kHistoryAlias = "MSKDBCHANGE";

// The thread's history batch: its depth, and rows written since its last commit.
struct Batch {
    int depth = 0;
    bool pending = false;
};
thread_local Batch t_batch;

void put(dbe::WorkArea& wa, std::string_view name, const Value& v)
{
    int pos = wa.fieldPos(name);
    if (pos == 0)
        xb::raiseError(xb::makeError(xb::eg::NOVAR, 0, "MskDbHistorie", "Dbchange has no field " + std::string(name)));
    else if (!wa.fieldPut(pos, v))
        xb::raiseError(wa.lastError());
}

// The old value as the row shows it.
std::string originalText(const Value& v)
{
    if (v.isNumeric())
        return xb::xbStr(v);
    if (v.isDate())
        return xb::dtoc(v.asDate());
    if (v.isLogical())
        return v.asBool() ? "J" : "N";
    if (v.isString())
        return v.asStr();
    xb::raiseError(xb::makeError(xb::eg::DATATYPE, 0, "MskDbHistorie", "old value cannot be shown as text"));
    return {};
}

// DATAREFNR of the current record of table when it is text; a table that names no work area is an error.
Value dataRefOf(const Value& table)
{
    dbe::WorkArea* source = table.isString() ? dbe::areaByAlias(xb::alltrim(table.asStr())) : nullptr;
    if (!source) {
        xb::raiseError(xb::makeError(xb::eg::NOALIAS, 0, "MskDbHistorie", "no work area " + table.toStr()));
        return Value();
    }
    int pos = source->fieldPos("DATAREFNR");
    Value v = pos ? source->fieldGet(pos) : Value();
    return v.isString() ? v : Value();
}

void writeRow(dbe::WorkArea& wa, const Value& table, const Value& kind, const Value& text, const Value& field,
              const Value& oldValue)
{
    put(wa, "DBNAME", table.isString() ? table : Value(""));
    put(wa, "DATUM", Value(xb::Date::today()));
    put(wa, "ZEIT", Value(xb::timeString()));
    put(wa, "USER", Value(ZemDef().getStr(ZD::User)));
    put(wa, "STATION", Value(NetName()));
    put(wa, "AKTION", kind.isString() ? kind : Value(""));
    put(wa, "CHANGES", text);
    put(wa, "ORIGINAL", Value(originalText(oldValue)));
    put(wa, "FELD", field.isString() ? field : Value(""));
    Value ref = dataRefOf(table);
    if (!ref.isNil())
        put(wa, "DATAREFNR", ref);
}

}  // namespace

void MskDbHistorie(const Value& table, const Value& kind, const Value& text, const Value& field,
                   const Value& oldValue)
{
    OXA_PROC("MSKDBHISTORIE");
    if (!ZemDef().getBool(ZD::DoDbhistorie))
        return;
    const Value changes = text.isNil() ? Value("") : text;
    if (!changes.isString())
        return;
    const Value fieldName = field.isNil() ? Value("") : field;
    const Value old = oldValue.isNil() ? Value("") : oldValue;

    dbe::detail::SelectGuard selection(dbe::Select());
    const auto open = [] { return NeUse(Value("Dbchange"), Value(kHistoryAlias), Value("M"), Value("D")); };
    // A run of changes (a DataRefHold) keeps the table open for its next row.
    const bool held = !DataRefHold::keptOpen("Dbchange", open).empty();
    const auto close = [held] {
        if (!held)
            NeUse(Value(), Value(kHistoryAlias));
    };
    if (!held && !open())
        return;
    if (!NeAppend(Value(kHistoryAlias), Value(), Value(), Value(false), Value(false))) {
        close();
        return;
    }
    dbe::WorkArea* wa = dbe::areaByAlias(kHistoryAlias);
    // Rows of a batch are committed together; only a table kept open is still there to commit then.
    const bool batched = held && t_batch.depth > 0;
    // A raised error breaks out here, also for an administrator: no error dialog, only message 2056.
    bool written = wa && xb::runGuarded([&] {
        writeRow(*wa, table, kind, changes, fieldName, old);
        return batched ? wa->writeCurrent() : NeCommit(Value(kHistoryAlias));
    });
    if (written && batched)
        t_batch.pending = true;
    if (!written && wa) {
        // The begun row must not stay as a blank or half-written one.
        wa->rollback();
        takeBackRow(*wa, batched ? TakeBack::Write : TakeBack::Commit);
    }
    NeUnlock(Value(kHistoryAlias));
    close();
    if (!written)
        Mess(Value(msg::HistoryNotWritten));
}

HistoryBatch::HistoryBatch() { ++t_batch.depth; }

HistoryBatch::~HistoryBatch()
{
    if (t_batch.depth == 1)
        commit();
    --t_batch.depth;
}

bool HistoryBatch::commit()
{
    if (!t_batch.pending)
        return true;
    t_batch.pending = false;
    dbe::WorkArea* wa = dbe::areaByAlias(kHistoryAlias);
    if (!wa || wa->commit())
        return true;
    Mess(Value(msg::HistoryNotWritten));
    return false;
}

void registerHistoryFunctions()
{
    setMskDbHistorie([](const std::string& alias, const std::string& action, const std::string& text) {
        MskDbHistorie(Value(alias), Value(action), Value(text));
    });
    xb::registerFunction("MskDbHistorie", [](Args a) {
        MskDbHistorie(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
}

}  // namespace zem
