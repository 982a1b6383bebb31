/*
 * Runs the clerk's small operations on the item the open-item list stands on. Both dialogs go
 * through one routine, fed by a description of what differs between them; it takes the work area's
 * alias from the list window's cargo, lays out the rows, binds them to the record and writes when
 * the dialog closes. The discount flag is changed directly under a record lock, the item's text
 * goes to the memo dialog, and the customer lookup only reads the address area. The list, its
 * browse and the dialog share one work area, so its record position decides which item is edited.
 */
#include "W32/openitems/itemdialogs.h"

#include "W32/documents/docfields.h"
#include "W32/openitems/itemrows.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

#include <utility>

namespace w32::openitems {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kListMask = "532";
constexpr int kFlagSet = 1602;  // SkontoRG set to "J"

// What tells the two dialogs apart.
struct DialogKind {
    // Appended without a separator of its own: "532" + "_ZAHLM" gives "532_ZAHLM", "532" +
    // "SPERRE" gives "532SPERRE". The result names the mask and the profile alike.
    const char* suffix;     // after the list's mask name
    const char* title;
    const char* rightsKey;  // the menu entry whose rights the dialog takes
    const char* first;      // the field the clerk starts in
    ItemRows rows;
    // Names in both lists must match field names in rows; a name without a control is passed over
    // silently.
    std::vector<const char*> manualOnly;  // editable only for an item entered by hand
    std::vector<const char*> shownOnly;   // never editable
};

const DialogKind& termsDialog()
{
    // Built once on the first call, so the reference handed out stays valid. The customer row
    // comes without its lookup, since KUNR is never editable here.
    static const DialogKind k{.suffix = "_ZAHLM",
                              .title = "Konditionen ",
                              .rightsKey = "5350118",
                              .first = "NETTO",
                              .rows = termRows(false),
                              .manualOnly = {"SUMMEB", "SUMME", "DATUM", "RECHNUNG"},
                              .shownOnly = {"KUNR"}};
    return k;
}

const DialogKind& blockDialog()
{
    static const DialogKind k{
        .suffix = "SPERRE",
        .title = "OP sperren",
        .rightsKey = "5350107",
        .first = "GESPERRTB",
        .rows = {{{"Begründung : ", "GESPERRTB"}, {"am : ", "GESPERRT", 10}, {"gesperrt :", "GESPERRTF", 0, nullptr, nullptr, true}},
                 {{"Betrag brutto : ", "SUMMEB", 12, "@Z 99,999,999.99"}, {"Betrag netto : ", "SUMME", 12, "@Z 99,999,999.99"}},
                 {{"Kunde : ", "KUNR"}, {"vom : ", "DATUM", 10}, {"Rechnungs-Nr. : ", "RECHNUNG"}}},
        .manualOnly = {},
        .shownOnly = {"SUMMEB", "SUMME", "KUNR", "DATUM", "RECHNUNG"}};
    return k;
}

std::string cargoAlias(XbpZemDialog& d)
{
    // The cargo has the form { record, record, alias } that openItemDialog also gives its own
    // dialog. A shorter or different cargo yields "", on which the caller opens nothing.
    return d.cargo.isArray() && d.cargo.arrayLen() >= 3 && d.cargo[2].isString() ? d.cargo[2].asStr() : std::string();
}

int browseNumber(const Value& v) { return v.isNumeric() ? int(v.asNum()) : kOpenItemList; }

bool enteredByHand(const std::string& alias)
{
    // WOpdNewM writes this "M" into the items it appends; blanks around it do not matter.
    return xb::trimBlanks(listwin::fieldOf(alias, "RUECKBELEG").toStr()) == "M";
}

// A display block of the dialog: the field is editable only while the item shown was entered by hand.
Value manualOnlyBlock(const std::string& alias, const std::weak_ptr<xbp::XbpPart>& control)
{
    // The block holds the control only weakly, so it does not keep it alive; once the control is
    // gone, the block does nothing. The field is read anew at each run, so the answer follows the
    // record when the list moves.
    return Value(xb::makeBlock(
        [alias, control](Args) {
            if (auto c = control.lock())
                enteredByHand(alias) ? c->enable() : c->disable();
            return Value();
        },
        "{|| IIf((cAlias)->Rueckbeleg == 'M', oGet:enable(), oGet:disable())}"));
}

void openItemDialog(const DialogKind& kind)
{
    const std::string mask = std::string(kListMask) + kind.suffix;
    // A dialog already open under this mask ends the call here, before a second one is built on
    // the same record.
    if (listwin::showOpen(mask.c_str()))
        return;
    auto list = XbpZemDialog::of(MskGet(Value(kListMask)));
    const std::string alias = list ? cargoAlias(*list) : std::string();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!wa)
        return;
    const Value listBrowse = MskGetTb(Value(kListMask));
    const Value rights(GetKeyRights(kind.rightsKey));

    GuiOpen o;
    o.titel = Value(kind.title);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = Value(list);
    auto d = GuiStdOPen(o);
    const double recno = listwin::recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    auto grp = listwin::maskGroup(*d, Value(mask), alias, 120);
    LaidRows laid = layItemRows(*grp, kind.rows);
    // Both lists start out disabled. These fields stay so, while those of manualOnly get a block
    // further down that enables them for an item marked "M".
    for (const char* f : kind.shownOnly)
        if (auto c = laid.controls[f])
            c->disable();
    for (const char* f : kind.manualOnly)
        if (auto c = laid.controls[f])
            c->disable();
    // Only the block dialog has this field; for the terms dialog the lookup gives an empty pointer
    // and the link is left out.
    if (auto date = laid.controls["GESPERRT"])
        ZemSetCalendarLink(Value(laid.labels["GESPERRT"]), Value(date));
    listwin::fitWindow(*d, *grp);

    // The close writes what the clerk changed, then closes the mask; it runs once (closing ends the
    // form controller, which hands the close on again).
    auto closing = std::make_shared<bool>(false);
    d->setSlot("close", ZemWindowBlock(*d, "{|| ZemWriteData(cAlias), Modulclose('" + mask + "')}",
                                       [alias, mask, closing](XbpZemDialog& w, Args) {
                                           // The flag is set before the write and the close, so a
                                           // call handed back from within Modulclose already finds
                                           // it true and neither writes nor closes again.
                                           if (std::exchange(*closing, true))
                                               return Value();
                                           // The write has to come before Modulclose, while the
                                           // mask and its controls still exist.
                                           ZemWriteData(w, Value(alias));
                                           Modulclose(Value(mask));
                                           if (auto b = XbpZemBrowse::of(MskGetTb(Value(kListMask))))
                                               xbp::setAppFocus(b);
                                           return Value();
                                       }));
    auto ctrl = listwin::controllerOver(d);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), listBrowse, Value(list));
    // Each block captures its own control, so SUMMEB, SUMME, DATUM and RECHNUNG are switched one
    // by one as the terms dialog displays an item.
    for (const char* f : kind.manualOnly)
        if (auto c = laid.controls[f])
            MskSetCodeblock(Value(mask), manualOnlyBlock(alias, c));
    auto first = laid.controls[kind.first];
    if (first)
        MskSetFirstget(Value(mask), Value(first));
    // Shown only now, with layout, binding and blocks in place; the focus is set after that, on
    // the first field if it is an edit field.
    d->show();
    MskDisp(Value(mask));
    if (auto get = std::dynamic_pointer_cast<XbpGet>(first)) {
        get->setInputFocus();
        xbp::setAppFocus(get);
    }
}

}  // namespace

// Whatever browse number is passed, the dialog works on the list with the mask "532".
void WOpdZahlM(const Value&) { openItemDialog(termsDialog()); }

void WOpdSperre(const Value&) { openItemDialog(blockDialog()); }

void WopdSMahnK(const Value& browse)
{
    const Value nr(double(browseNumber(browse)));
    const std::string alias = MskAliasget(nr, Value(slot::Wopdeb)).toStr();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    // The lock is the last condition, so the early return never leaves one behind. It is taken
    // before the flag is read, so that reading and toggling act on the same state.
    if (!wa || wa->eof() || !NeRLock(Value(alias)))
        return;
    // "J" gives false and writes "N" without a message; "N" or an empty field gives true, writes
    // "J" and leads to message 1602.
    const bool set = xb::trimBlanks(listwin::fieldOf(alias, "SKONTORG").toStr()) != "J";
    listwin::putField(alias, "SKONTORG", Value(set ? "J" : "N"));
    NeCommitOrLog(Value(alias), "Skontokennzeichen nicht gespeichert");
    NeUnlock(Value(alias));
    if (auto b = XbpZemBrowse::of(Tbget(nr)))
        b->refreshCurrent();
    // Said once the record is free again: the question box does not hold the lock.
    if (set)
        Mess(Value(kFlagSet));
}

void WopDebText()
{
    // The list itself is the parent: the dialog is its mask name + "_TEXT" and edits the item the list
    // stands on.
    if (!ZemMasken::find(Value(kListMask)))
        return;
    MemoTextArgs a;
    a.mask = Value(kListMask);
    a.field = Value("Text");
    a.header = Value("Text");
    EntTxTNew(a);
}

std::string WuKunS(const Value& customer, const Value&, const Value& browse)
{
    const Value nr(browse.isNumeric() ? browse.asNum() : 2000.0);
    const std::string alias = MskAliasget(nr, Value(slot::Adressen)).toStr();
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    const std::string number = customer.isNil() ? std::string() : xb::trimBlanks(customer.toStr());
    if (!wa || number.empty())
        return {};
    // The whole number: "1" is not the customer 10000.
    const int pos = wa->fieldPos("KUNR");
    // Padded to the field's length, as the index holds the full field: in a field of 10, "1"
    // becomes "1" and nine blanks, which "10000" does not match. Without a KUNR field the bare
    // number is sought.
    const std::string key = pos ? xb::padR(number, wa->field(pos).len) : number;
    if (!w32::documents::seekUnderTag(*wa, "ADRKUNR", Value(key)) || wa->eof())
        return {};
    return xb::trimBlanks(listwin::fieldOf(alias, "DATAREFNR").toStr());
}

void registerItemDialogs()
{
    // The names are those macro code calls. The wrappers of functions without a result answer NIL;
    // WuKunS hands its text back.
    xb::registerFunction("WOpdZahlM", [](Args a) {
        WOpdZahlM(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WOpdSperre", [](Args a) {
        WOpdSperre(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WopdSMahnK", [](Args a) {
        WopdSMahnK(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WopDebText", [](Args) {
        WopDebText();
        return Value();
    });
    xb::registerFunction("WuKunS", [](Args a) { return Value(WuKunS(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace w32::openitems
