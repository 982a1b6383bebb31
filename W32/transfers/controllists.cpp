/*
 * Prints the control lists of the current payment set, either with a row per order or with a row
 * per document of each order. The entry functions check that the windows are open and start the
 * form choice, whose block calls the matching setup function with the chosen profile and output.
 * That setup function opens the orders in areas of the list's own, scoped to the set, builds an
 * output definition and hands it to the list runner with a row function, sample values and the
 * header variables. The steps share work areas by alias and look them up again when they run, so
 * the aliases must stay valid until the runner returns.
 */
#include "W32/transfers/controllists.h"

#include "W32/lists/listframe.h"
#include "W32/openitems/rules.h"
#include "W32/transfers/itemcheck.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/settables.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

namespace w32::transfers {

namespace dbe = xb::dbe;
namespace lists = w32::lists;
using openitems::opNum;
using openitems::opText;
using xb::arg;
using xb::Args;
using zem::OD;
using zem::ZemOutputDefRef;

namespace {

constexpr int kSetBrowse = 750;
constexpr const char* kSetMask = "750";
constexpr const char* kOrderMask = "750DT";

// The alias a list window keeps in its cargo (the set header of "750", the order of "750DT"); "" when the
// window is not open.
std::string windowAlias(const char* mask)
{
    // The alias is the third cargo element. A window with a shorter cargo, or with a blank alias
    // there, gives "" and so counts as not open for windowOpen.
    auto w = zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    if (!w || !w->cargo.isArray() || w->cargo.arrayLen() < 3)
        return {};
    return xb::trimBlanks(w->cargo[2].toStr());
}

// The window the list needs is open; otherwise 2688.
bool windowOpen(const char* mask)
{
    if (!windowAlias(mask).empty())
        return true;
    zem::Mess(Value(kMsgListWindowMissing));
    return false;
}

std::string fieldText(dbe::WorkArea* wa, const char* name)
{
    // A null area or an unknown field gives "". The text is not trimmed here, which matters where
    // it serves as a scope or a seek key.
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos ? wa->fieldGet(pos).toStr() : std::string();
}

// The customer of the current order from the address table of the set window: name and number, empty
// when not found.
void defineCustomer(int job, const std::string& orderAlias)
{
    // Both fields are defined even when no address is found, so the customer of the order before
    // cannot stay on the row.
    std::string name, number;
    const std::string ref = opText(dbe::areaByAlias(orderAlias), "DATAREFNRK");
    if (dbe::WorkArea* wa = dbe::areaByAlias(aliasIn(Value(kSetBrowse), zem::slot::Adressen)); wa && !ref.empty()) {
        // This is the set window's own address area, not a copy for the list, so the seek must not
        // leave it on another record. The position is noted here and put back after the lookup,
        // found or not.
        const uint32_t recno = wa->recNo();
        if (seekIn(*wa, "ADRDREF", ref, false, true)) {
            name = opText(wa, "NAME");
            number = opText(wa, "KUNR");
        }
        wa->goTo(recno);
    }
    zem::DefLLField(job, "KundenName", Value(name));
    zem::DefLLField(job, "KundenNr", Value(number));
}

void defineOrder(const ZemOutputDefRef& def, int job, const std::string& orderAlias)
{
    // DefLLData is given no alias, so the order's area has to be the current one while the fields
    // are defined.
    zem::InAlias in(orderAlias);
    if (in.area())
        zem::DefLLData(job, true, def->get(OD::Fields), def->get(OD::Type));
}

// The six variables of the set header.
void defineSetVariables(int job, const std::string& ctlAlias)
{
    dbe::WorkArea* ctl = dbe::areaByAlias(ctlAlias);
    zem::DefLLVar(job, "Auftraege", Value(opNum(ctl, "ZAANZAHL")));
    zem::DefLLVar(job, "Gesamtbetrag", Value(opNum(ctl, "ZSBETRAG"), 14, 2));
    zem::DefLLVar(job, "Konto", Value(opText(ctl, "ZSKONTO")));
    zem::DefLLVar(job, "Bank", Value(ZvExpMaBank(Value(kSetBrowse))));
    zem::DefLLVar(job, "Kontrolle_Konto", Value(opText(ctl, "CHECKKONTO")));
    zem::DefLLVar(job, "Kontrolle_BLZ", Value(opText(ctl, "CHECKBLZ")));
}

// The orders of the current set of the set window in a work area of the list's own, in ZEAZSNR order,
// scoped to the set.
bool openOrders(lists::ListTables& t, const std::string& ctlAlias, std::string& alias)
{
    // Without a current header record there is no set number to scope by, so the list is refused
    // before any table is opened.
    dbe::WorkArea* ctl = dbe::areaByAlias(ctlAlias);
    if (!ctl || ctl->eof() || !t.open("ZvExpAuf", 0, "ZEAZSNR"))
        return false;
    // Taken at once, because lastAlias names the area opened last and the detail list opens a
    // second table with the same ListTables.
    alias = t.lastAlias();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    dbe::OrderLayer* layer = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    if (!layer)
        return false;
    // The same set number bounds both ends, which leaves the orders of this set only. goTop has to
    // follow the two scopes: it then lands on the first order of the set, not of the table.
    const Value set(fieldText(ctl, "ZSNR"));
    layer->setScope(dbe::ScopeEnd::Top, set);
    layer->setScope(dbe::ScopeEnd::Bottom, set);
    wa->goTop();
    return true;
}

// The per-record filter of both lists: only the orders that went into the bank file.
Value inFileOnly(const std::string& orders)
{
    // The block keeps the alias and finds the area at each call. When the area or the field is
    // missing it answers false, so the order is left off the list.
    return Value(xb::makeBlock(
        [orders](Args) {
            dbe::WorkArea* a = dbe::areaByAlias(orders);
            const int pos = a ? a->fieldPos("ZAVERARB") : 0;
            return Value(pos && a->fieldGet(pos).toBool());
        },
        "{|| (cAlias)->ZaVerarb}"));
}

// The function is copied into the block, so the block does not depend on the caller's variables.
// It returns an empty value, since the form choice gets no result from the setup functions.
Value setupBlock(const char* text, std::function<void(Args)> fn)
{
    return Value(xb::makeBlock(
        [fn](Args a) {
            fn(a);
            return Value();
        },
        text));
}

}  // namespace

void ZvPrnBeleg(const Value& single)
{
    OXA_PROC("ZVPRNBELEG");
    // Only a logical true asks for the single order; a missing or non-logical argument prints the
    // whole set. The single order also needs the orders window, as its current record picks the
    // order.
    const bool one = single.isLogical() && single.asBool();
    if (!windowOpen(kSetMask) || (one && !windowOpen(kOrderMask)))
        return;
    // The form choice supplies five values; the sixth, single or whole set, is bound here by
    // value.
    zem::PrChooseFormular(Value(one ? "750E" : "750"),
                          setupBlock("{|g, d, f, t, w| ZVPrnBFunc(g, d, f, t, w, lEinzel)}", [one](Args a) {
                              ZVPrnBFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(one));
                          }));
}

void ZvPrnBelegDetail()
{
    OXA_PROC("ZVPRNBELEGDETAIL");
    if (!windowOpen(kSetMask))
        return;
    zem::PrChooseFormular(Value("750D"), setupBlock("{|g, d, f, t| ZVPrnDetailFunc(g, d, f, t)}", [](Args a) {
                              ZVPrnDetailFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
                          }));
}

void ZVPrnBFunc(const Value& profile, const Value& designer, const Value& file, const Value& text, const Value&,
                const Value& single)
{
    OXA_PROC("ZVPRNBFUNC");
    bool design = false;
    if (!lists::designerFlag(designer, design))
        return;
    const bool one = single.isLogical() && single.asBool();
    // The window may have closed while the form choice was open.
    if (!windowOpen(kSetMask) || (one && !windowOpen(kOrderMask)))
        return;
    const std::string ctlAlias = windowAlias(kSetMask);
    lists::ListTables t(0);
    std::string orders;
    if (!openOrders(t, ctlAlias, orders))
        return;
    ZemOutputDefRef def = lists::listDefinition(design, text, orders, file, Value("ZvExpAuf"), profile);
    dbe::WorkArea* wa = dbe::areaByAlias(orders);
    if (one) {
        // The order current in the orders window, if it belongs to the set: the walk starts there and
        // admits that record only.
        dbe::WorkArea* shown = dbe::areaByAlias(windowAlias(kOrderMask));
        const uint32_t recno = shown && !shown->eof() ? shown->recNo() : 0;
        // An order of another set, or no current order at all, moves the area past its last
        // record, to end of file.
        if (!wa->goTo(recno) || fieldText(wa, "ZSNR") != fieldText(dbe::areaByAlias(ctlAlias), "ZSNR"))
            wa->goTo(wa->lastRec() + 1);
        // 0 stands for "no order". The block below then refuses each record and nothing is
        // admitted. With record 17 noted, 17 is admitted and the next record is refused.
        const uint32_t noted = wa->eof() ? 0 : wa->recNo();
        def->set(OD::Gotop, Value(false));
        def->set(OD::Block, Value(xb::makeBlock(
                                [orders, noted](Args) {
                                    dbe::WorkArea* a = dbe::areaByAlias(orders);
                                    return Value(noted != 0 && a && !a->eof() && a->recNo() == noted);
                                },
                                "{|| RecNo() == nRec}")));
    } else {
        // Set for the whole list only. This branch does not filter a single order by ZAVERARB, so
        // it can be printed before it has gone into a bank file.
        def->set(OD::SyncFunc, inFileOnly(orders));
    }
    // The sample values carry the same names as the fields that the row function defines, so a
    // field added there needs its entry here too.
    lists::runList(
        def, [orders](const ZemOutputDefRef& d) { return ZvPrnIFunc(d, orders); },
        {{"KundenName", Value(lists::kSampleName)}, {"KundenNr", Value("1234567")}},
        [ctlAlias](int job) { defineSetVariables(job, ctlAlias); });
}

void ZVPrnDetailFunc(const Value& profile, const Value& designer, const Value& file, const Value& text)
{
    OXA_PROC("ZVPRNDETAILFUNC");
    bool design = false;
    if (!lists::designerFlag(designer, design) || !windowOpen(kSetMask))
        return;
    const std::string ctlAlias = windowAlias(kSetMask);
    lists::ListTables t(0);
    std::string orders;
    // The orders drive the walk; the documents get their own area in ZEDZSNR order, the order in
    // which the row function seeks them.
    if (!openOrders(t, ctlAlias, orders) || !t.open("ZvDetAuf", 0, "ZEDZSNR"))
        return;
    const std::string documents = t.lastAlias();
    ZemOutputDefRef def = lists::listDefinition(design, text, orders, file, Value("ZvExpAuf"), profile);
    def->set(OD::SyncFunc, inFileOnly(orders));
    lists::runList(
        def, [orders, documents](const ZemOutputDefRef& d) { return ZvPrnIDetail(d, orders, documents); },
        {{"KundenName", Value(lists::kSampleName)},
         {"KundenNr", Value("1234567")},
         {"Zweck", Value("Zweck")},
         {"Beleg", Value("123456")},
         {"Betrag", Value(100.0, 12, 2)},
         {"Hinweis", Value("teilweise bezahlt")}},
        [ctlAlias](int job) { defineSetVariables(job, ctlAlias); });
}

// The fields must be defined before the row is printed. The print result is passed back unchanged.
int ZvPrnIFunc(const ZemOutputDefRef& def, const std::string& orderAlias)
{
    OXA_PROC("ZVPRNIFUNC");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    defineOrder(def, j, orderAlias);
    defineCustomer(j, orderAlias);
    return lists::printListRow(job);
}

int ZvPrnIDetail(const ZemOutputDefRef& def, const std::string& orderAlias, const std::string& documentAlias)
{
    OXA_PROC("ZVPRNIDETAIL");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    defineOrder(def, j, orderAlias);
    // Defined once, before the documents are walked. The fields are blanked only after a printed
    // row, so the customer still appears when the first documents are skipped.
    defineCustomer(j, orderAlias);
    dbe::WorkArea* order = dbe::areaByAlias(orderAlias);
    dbe::WorkArea* docs = dbe::areaByAlias(documentAlias);
    // An order whose documents were removed after the run prints nothing and the list goes on.
    int ret = 0;
    // Set number and order reference are joined as stored, without trimming, to match the key of
    // the ZEDZSNR order.
    const std::string key = fieldText(order, "ZSNR") + fieldText(order, "DATAREFNRK");
    if (!docs || !seekIn(*docs, "ZEDZSNR", key))
        return ret;
    // The order keeps the documents of one payment order together, so the first differing key ends
    // the walk.
    for (; !docs->eof() && fieldText(docs, "ZSNR") + fieldText(docs, "DATAREFNRK") == key; docs->skip(1)) {
        // The amounts the bank file took: a document it left out (its item paid, blocked or gone) is not
        // in it, one it took less of prints that amount and why.
        const std::string why = collectedReason(*docs);
        const double amount = collectedAmount(*docs);
        // A reason together with 0.00 skips the document. A reason with 60.00 prints 60.00 and the
        // reason, and no reason prints the amount with an empty Hinweis.
        if (!why.empty() && amount == 0)
            continue;
        zem::DefLLField(j, "Zweck", Value(opText(docs, "ZAZWECK")));
        zem::DefLLField(j, "Beleg", Value(opText(docs, "BELNR")));
        zem::DefLLField(j, "Betrag", Value(amount, 12, 2));
        zem::DefLLField(j, "Hinweis", Value(why));
        // 0 lets the walk go on; another value ends it and is returned. An order whose documents
        // are all skipped returns 0.
        ret = lists::printListRow(job);
        if (ret != 0)
            break;
        // The customer on the first row of the order only.
        zem::DefLLField(j, "KundenName", Value(""));
        zem::DefLLField(j, "KundenNr", Value(""));
    }
    return ret;
}

// Makes the functions callable by name from macro code. Those without a result return an empty
// value.
void registerControlLists()
{
    xb::registerFunction("ZvPrnBeleg", [](Args a) {
        ZvPrnBeleg(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvPrnBelegDetail", [](Args) {
        ZvPrnBelegDetail();
        return Value();
    });
    xb::registerFunction("ZVPrnBFunc", [](Args a) {
        ZVPrnBFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("ZVPrnDetailFunc", [](Args a) {
        ZVPrnDetailFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("ZvPrnIFunc", [](Args a) {
        // When the first argument is no output definition, nothing is printed and the result is 0,
        // the same value that lets a list go on.
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        return Value(def ? double(ZvPrnIFunc(def, xb::trimBlanks(arg(a, 1).toStr()))) : 0.0);
    });
    xb::registerFunction("ZvPrnIDetail", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        return Value(def ? double(ZvPrnIDetail(def, xb::trimBlanks(arg(a, 1).toStr()), xb::trimBlanks(arg(a, 2).toStr())))
                         : 0.0);
    });
}

}  // namespace w32::transfers
