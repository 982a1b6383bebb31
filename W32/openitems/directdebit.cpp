#include "W32/openitems/directdebit.h"

#include "W32/documents/docfields.h"
#include "W32/documents/upcalls.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

#include <optional>
#include <string>
#include <vector>

namespace w32::openitems {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kProgressTitle = "Verbuchen Zahlungsset ";

std::string text(const std::string& alias, const char* field) { return xb::trimBlanks(listwin::fieldOf(alias, field).toStr()); }

// Why the current item is not handed over; "" when it goes to the payment set. A customer who is not
// found is left to the payment set, which says so and stops the run.
std::string passedOver(const std::string& alias, const std::string& addresses)
{
    if (text(alias, "TYP") == "G")
        return "Gutschrift";
    if (text(alias, "GESPERRTF") == "J")
        return "gesperrt";
    if (cents(listwin::fieldOf(alias, "SUMMEB").toNum() - listwin::fieldOf(alias, "BEZAHLT").toNum()) <= 0)
        return "kein offener Betrag";
    dbe::WorkArea* customers = addresses.empty() ? nullptr : dbe::areaByAlias(addresses);
    if (customers && w32::documents::seekUnderTag(*customers, "ADRDREF", Value(text(alias, "DATAREFNRK"))) &&
        !customers->eof() && text(addresses, "LS") != "J")
        return "keine Lastschrift";
    return {};
}

// A run of collections of the payment transfers: their tables stay open from the first item to the last.
struct CollectionRun {
    CollectionRun() { call(true); }
    ~CollectionRun() { call(false); }
    static void call(bool begin) { documents::upcalls::directDebitRun(begin); }
};

}  // namespace

void WOpdExp(const Value& browseArg)
{
    const Value nr(browseArg.isNumeric() ? browseArg.asNum() : double(kOpenItemList));
    if (!Mess_Jn(Value(msg::HandOverAsk)))
        return;
    const std::string alias = MskAliasget(nr, Value(slot::Wopdeb)).toStr();
    const std::string addresses = MskAliasget(nr, Value(slot::Adressen)).toStr();
    auto b = XbpZemBrowse::of(Tbget(nr));
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!b || !wa)
        return;
    std::vector<double> marks;
    if (const Value m = b->m(TB::MArkArrTb); m.isArray())
        for (const Value& v : m.asArray().items)
            if (v.isNumeric())
                marks.push_back(v.asNum());
    if (marks.empty()) {
        Mess(Value(msg::NothingMarked));
        return;
    }

    // The list's window: the progress window stands over it, and it shows the wait pointer.
    Value owner;
    for (xb::xbp::PartRef p = b->parent(); p && owner.isNil(); p = p->parent())
        if (auto d = std::dynamic_pointer_cast<XbpZemDialog>(p))
            owner = Value(d);
    const Value progress = ZemDispMess(Value(kProgressTitle), owner);
    ZemDef().ZemStartWait(owner);
    const uint32_t before = wa->recNo();
    std::vector<std::string> skipped;
    bool failed = false;
    // The run's one box of what it passed over comes once the progress window is gone.
    std::optional<CollectionRun> run(std::in_place);
    for (double rec : marks) {
        // A marked item settled and deleted meanwhile is no longer there to collect.
        if (!wa->goTo(uint32_t(rec)) || wa->eof() || wa->deleted()) {
            skipped.push_back("Satz " + std::to_string(uint32_t(rec)) + " (nicht mehr vorhanden)");
            continue;
        }
        if (const std::string why = passedOver(alias, addresses); !why.empty()) {
            skipped.push_back(text(alias, "RECHNUNG") + " (" + why + ")");
            continue;
        }
        if (!documents::upcalls::addDirectDebit(nr, progress, Value(), Value(), Value(), Value(), Value())) {
            MskDbHistorie(alias, "A", "Fehler Übernahme Kunde " + text(alias, "DATAREFNRK"));
            failed = true;
            break;
        }
    }
    ZemDispMessClose(progress);
    ZemDef().ZemEndWait(owner);
    run.reset();
    if (!failed) {
        // "All handed over" only when none was passed over; otherwise the box names those that were not.
        if (skipped.empty()) {
            Mess(Value(msg::HandOverDone));
        } else {
            std::string list;
            for (const std::string& s : skipped)
                list += (list.empty() ? "" : ", ") + s;
            Mess(Value(msg::ItemsPassedOver), Value(list));
        }
        b->TbArrdelete(Value(0.0));
        wa->goTo(before);
    }
    b->refreshAll();
}

void registerDirectDebit()
{
    xb::registerFunction("WOpdExp", [](Args a) {
        WOpdExp(arg(a, 0));
        return Value();
    });
}

}  // namespace w32::openitems
