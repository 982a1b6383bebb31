/*
 * Shows the address actions as a list and writes the marks of another browse into the current
 * action. The list and the record mask are laid out from one shared row definition. Saving
 * resolves both browses by number, asks before replacing an older result, locks the action, turns
 * the marks into storable identities and writes count, day and list together. The functions can be
 * called by name once registerAddressActions has run.
 */
#include "W32/addresses/actions.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kMask = "201";
constexpr int kBrowse = 201;
constexpr int kAddressBrowse = 2000;

// The action's mask from the top: its name, the day of the last saving (never typed), the remark.
const PageDef& actionRows()
{
    // Built on the first call and kept for the program's life, because actionList stores its
    // address and AKShowM passes the same object on.
    static const PageDef rows = [] {
        PageRow name = field("Aktion : ", "BEZEICH", 50);
        name.first = true;
        PageRow date = field("letztes Mal am : ", "DATUM", 10);
        date.disabled = true;
        return PageDef{.rows = {name, date, empty(), field("Bemerkung : ", "BEMERKUNG", 50)}};
    }();
    return rows;
}

// Every action of every client, whatever rights the caller has; a new action starts empty.
const ListDef& actionList()
{
    static const ListDef def{
        .function = "AKSHOWACTION",
        .table = "AdAktion",
        .dir = "D",
        .title = "Adress-Aktionen",
        .mask = kMask,
        .browse = kBrowse,
        .keyFixed = true,
        .menu = "77001",
        .rows = &actionRows(),
    };
    return def;
}

// The stored list of the marks: the addresses' identities for the address list, else the record numbers.
std::vector<Value> storedList(const Value& marks, XbpZemBrowse& marked)
{
    std::vector<Value> out;
    // Marks that are no array give an empty list, which ADSaveMark then saves with a count of 0.
    if (!marks.isArray())
        return out;
    // Only browse 2000 is translated. With another browse, an alias without a work area or a table
    // without DATAREFNR, ref stays 0 and the marks are stored as they are.
    dbe::WorkArea* wa = marked.proNr() == kAddressBrowse ? dbe::areaByAlias(marked.alias()) : nullptr;
    const int ref = wa ? wa->fieldPos("DATAREFNR") : 0;
    if (ref <= 0) {
        out = marks.asArray().items;
        return out;
    }
    // The loop moves the record pointer of the area the browse works on, so the row is noted here
    // and restored at the end.
    const uint32_t row = wa->recNo();
    for (const Value& v : marks.asArray().items) {
        // A mark of a record that is no longer there is not saved.
        if (!v.isNumeric() || v.asNum() < 1 || v.asNum() > wa->lastRec() || !wa->goTo(uint32_t(v.asNum())))
            continue;
        // An address with a blank DATAREFNR is left out, so the result can be shorter than the
        // marks.
        if (const std::string id = xb::trimBlanks(wa->fieldGet(ref).toStr()); !id.empty())
            out.emplace_back(id);
    }
    wa->goTo(row);
    return out;
}

}  // namespace

void AkShowAction(const Value& browse)
{
    OXA_PROC("AKSHOWACTION");
    auto b = XbpZemBrowse::of(browse);
    auto window = b ? XbpZemDialog::of(b->m(TB::DialogObj)) : nullptr;
    if (!window)
        return;
    if (showOpen(kMask))
        return;
    openList(actionList(), ListCall{.owner = Value(window)});
}

void AKShowM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    buildRecordMask(owner, browse, mask, aliasOr(alias), rights, actionRows());
}

void ADSaveMark(const Value& actions, const Value& marked)
{
    OXA_PROC("ADSAVEMARK");
    // Both browses must be open; if either number finds none, nothing is asked or written.
    auto list = XbpZemBrowse::of(Tbget(actions));
    auto source = XbpZemBrowse::of(Tbget(marked));
    if (!list || !source)
        return;
    const std::string alias = list->alias();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!wa)
        return;
    // End of file means there is no current action, as in an empty list.
    if (wa->eof()) {
        Mess(Value(msg::NoAction));
        return;
    }
    wa->goTo(wa->recNo());  // what another workstation saved meanwhile
    if (!xb::trimBlanks(wa->fieldGet(wa->fieldPos("ERGEBNIS")).toStr()).empty() &&
        !Mess_Jn(Value(msg::OverwriteAction)))
        return;
    // The lock is taken only after the question is answered, so the record is not held while the
    // dialog waits.
    if (!NeRLock(Value(alias)))
        return;
    const std::vector<Value> stored = storedList(source->m(TB::MArkArrTb), *source);
    // Counted after the conversion: five marks of which one points to a vanished record give
    // ANZAHL 4 in the address list.
    const double count = double(stored.size());
    if (!writeFields(*wa,
                     {{"ANZAHL", Value(count)},
                      {"LDATUM", Value(xb::Date::today())},
                      {"ERGEBNIS", Value(AtoMemo(Value::array(stored)))}},
                     "Markierung der Aktion nicht gesichert")) {
        // Each way out after the lock has to release it, this failed write included.
        NeUnlock(Value(alias));
        return;
    }
    if (list->isCreated())
        list->refreshCurrent();
    // Committed while the lock is still held, so another workstation gets the record only after
    // the write was attempted.
    NeCommitOrLog(Value(alias), "Aktion nicht gespeichert");
    NeUnlock(Value(alias));
    MskDbHistorie(Value(alias), Value(hist::MarksSaved), Value("Sicherung der MArkierung"));
    Mess(Value(msg::MarksSaved));
}

void registerAddressActions()
{
    using xb::arg;
    xb::registerFunction("AkShowAction", [](Args a) {
        AkShowAction(arg(a, 0));
        return Value();
    });
    xb::registerFunction("AKShowM", [](Args a) {
        AKShowM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("ADSaveMark", [](Args a) {
        ADSaveMark(arg(a, 0), arg(a, 1));
        return Value();
    });
}

}  // namespace w32::addresses
