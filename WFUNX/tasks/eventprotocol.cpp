/*
 * Shows the event log, table RunError, as a list window with a record mask and a filter by kind of
 * entry, and lets an administrator empty the table. Opening the list hooks the filter dialog and
 * the record mask into it. Each click on a box of that dialog rebuilds the whole filter: the ticks
 * become a condition text, a range of the filter order and a test block for the browse. The boxes
 * are shared file-wide through weak references, so the filter code reads their state without
 * keeping a closed dialog alive. Callers outside reach all this through functions registered by
 * name, which the last function must have set up first.
 */
#include "WFUNX/tasks/eventprotocol.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <algorithm>
#include <array>

namespace zem {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;
using namespace zem::listwin;
using namespace zem::pagerow;

namespace {

constexpr const char* kTitle = "Ereignisprotokoll";
constexpr const char* kRecordMask = "003EPM";
constexpr const char* kTable = "RunError";
constexpr const char* kFilterTag = "RunFil";
constexpr const char* kPlainTag = "Runerror";
constexpr int kWasteBinBitmap = 10;

// The filter dialog's boxes, one per kind, replaced by each opening of the dialog.
std::array<std::weak_ptr<XbpchkBox>, 4> g_kindBoxes;

// A value that is not a string, NIL included, counts as empty text, so callers need only one test
// for a missing alias or mask name.
std::string textOf(const Value& v) { return v.isString() ? v.asStr() : std::string(); }

// The result has one entry for each box slot, in the order of eventKinds(). A box that no longer
// exists, or was never made, reads as not ticked.
std::vector<bool> tickedKinds()
{
    std::vector<bool> ticked;
    for (const auto& weak : g_kindBoxes) {
        auto box = weak.lock();
        ticked.push_back(box && box->getData().toBool());
    }
    return ticked;
}

// Selects the order of the list's area by its tag and bounds it to the codes from lo to hi (NIL: no bound).
void orderAndBounds(const std::string& alias, const char* tag, const Value& lo, const Value& hi)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return;
    // The caller's work area is remembered here and selected again at the end. The switch of order
    // runs guarded, so that an error in it does not skip the way back.
    const int previous = dbe::Select();
    xb::runGuarded([&] {
        dbe::DbSelectArea(alias);
        Nesetorder(Value(tag));
        return true;
    });
    // The bounds are values of the order's key, so the order is switched before they are set. They
    // are always both written: NIL for both removes what an earlier filter left.
    if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa)) {
        orders->setScope(dbe::ScopeEnd::Top, lo);
        orders->setScope(dbe::ScopeEnd::Bottom, hi);
    }
    xb::runGuarded([&] { return dbe::DbSelectArea(previous) >= 0; });
}

// Needed after each change of filter or bounds, since the current record may lie outside the new
// range. The area is moved first and the browse redrawn after it. A browse that is not created yet
// is only positioned, so the list can be prepared while its window is still being opened.
void toFirstRow(XbpZemBrowse& b)
{
    if (dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(b.alias())))
        wa->goTop();
    if (b.isCreated())
        b.refreshAll();
}

// The record mask's rows from the top: the call stack, then the entry's fields.
PageDef entryRows()
{
    PageRow stack = memo("Bezeichnung : ", "CALLSTACK");
    stack.first = true;
    // The field keeps its full length but shows 50 characters: BESCHREIB, for example, holds 200
    // and is displayed through a window of 50.
    auto wide = [](const char* label, const char* name, int len) {
        PageRow r = field(label, name, len);
        r.shown = 50;
        return r;
    };
    PageDef p;
    p.labelX = 5;
    p.labelWidth = 110;
    p.fieldX = 120;
    p.rows = {stack,
              wide("Datei : ", "DATEI", 100),
              wide("Info : ", "INFO", 80),
              wide("Fehler Code Level 4 : ", "BESCHREIB", 200),
              field("Fehler Code Level 3 : ", "SUBCODE", 5),
              field("Fehler Code Level 2 : ", "FEHLERCODE", 10),
              field("Fehler Code Level 1 : ", "MS_DOS", 10),
              field("System : ", "SUBSYSTEM", 20),
              empty(),
              wide("Beschreibung : ", "DURCHF", 100),
              empty(),
              field("Uhrzeit : ", "FEHLERTIME", 8),
              field("Datum : ", "FEHLERDAT", 10),
              field("Art : ", "ART", 2),
              empty(),
              field("Benutzer/Maschine : ", "USER", 41)};
    return p;
}

}  // namespace

// The position in this list is the link to the filter dialog: entry i belongs to box i, so both
// orders must change together. Each code is two characters long, padded with a blank, and the list
// is not sorted.
const std::vector<std::string>& eventKinds()
{
    static const std::vector<std::string> kinds = {"D ", "  ", "MP", "P "};
    return kinds;
}

// Joins the ticked kinds into the source text of a filter block. Ticks on the first and third give
// "{|| Art='D ' .or. Art='MP'}"; no tick gives an empty text, which the caller takes as "no
// filter". Kinds beyond the end of a shorter vector count as not ticked.
std::string eventKindFilterText(const std::vector<bool>& ticked)
{
    std::string conditions;
    for (size_t i = 0; i < eventKinds().size() && i < ticked.size(); ++i)
        if (ticked[i])
            conditions += (conditions.empty() ? "" : " .or. ") + std::string("Art='") + eventKinds()[i] + "'";
    return conditions.empty() ? std::string() : "{|| " + conditions + "}";
}

// Builds the mask for a single entry from the rows of entryRows() and then replaces the data link
// of the call stack field.
void ZemSysEPM(const Value& listDialog, const Value& listBrowse, const Value& mask, const Value& aliasArg,
               const Value& rights)
{
    OXA_PROC("ZEMSYSEPM");
    const std::string alias = aliasOr(aliasArg);
    auto d = buildRecordMask(listDialog, listBrowse, mask, alias, rights, entryRows());
    if (!d)
        return;
    // The call stack is shown, never written: what is typed into it goes nowhere.
    if (auto stack = std::dynamic_pointer_cast<XbpGetMemo>(controlOf(*d->drawingArea(), alias + "->CALLSTACK"))) {
        stack->editable = false;
        stack->refresh();
        // The block ignores its argument and returns the field's content, so a call with a new
        // value stores nothing. It has to be in place before setData() fills the control through
        // it.
        stack->dataLink = Value(xb::makeBlock(
            [alias](Args) { return fieldOf(alias, "CALLSTACK"); }, "{|x| (cAlias)->CALLSTACK}"));
        stack->setData();
    }
}

void ZemSysEp()
{
    OXA_PROC("ZEMSYSEP");
    const ListDef def{.function = "ZEMSYSEP",
                      .table = kTable,
                      .dir = "C",
                      .file = "Runerror",
                      .title = kTitle,
                      .mask = kEventProtocolList,
                      .browse = kEventProtocolBrowse,
                      // Open the mask and search: nothing in the viewer changes an entry.
                      .withheld = "KLN",
                      .menu = "050",
                      .dictKind = "C",
                      .statusRow = true,
                      .recordMask = kRecordMask};
    ListCall call;
    // Runs on the list window while openList() works: it attaches the filter dialog and the record
    // mask and sets the list to its first row.
    call.between = [](ListWindow& w) {
        auto b = XbpZemBrowse::of(w.browse);
        if (!b)
            return;
        b->m(TB::TbFileSub) = Value("C");
        // The dialog itself stores the block made below. A strong reference in the block would
        // make the dialog own itself and never be freed.
        std::weak_ptr<XbpZemDialog> weak = w.dialog;
        w.dialog->m(ZM::ZemFilterFunc) = Value(xb::makeBlock(
            [weak](Args) {
                if (auto d = weak.lock())
                    ZemSysEpFilter(Value(d), Value(kEventProtocolList));
                return Value();
            },
            "{|| ZemSysEpFilter(oDlg, '003EP')}"));
        ZemSysEPM(Value(w.dialog), w.browse, Value(kRecordMask), Value(w.alias), w.rights);
        toFirstRow(*b);
    };
    openList(def, call);
}

void ZemSysEpFilter(const Value& listDialog, const Value& listMaskArg)
{
    OXA_PROC("ZEMSYSEPFILTER");
    // The dialog is registered under the list's mask name plus "FIL": "003EP" gives "003EPFIL".
    // When one of that name is already open, the call ends here and no second set of boxes
    // replaces the first.
    const std::string name = xb::trimBlanks(textOf(listMaskArg)) + "FIL";
    if (showOpen(name.c_str()))
        return;
    auto list = XbpZemDialog::of(listDialog);
    if (!list || !list->isCreated())
        return;
    // The list's alias is taken from the third element of its cargo. With a shorter cargo, or no
    // text in it, the alias stays empty and no dialog is opened.
    const std::string alias = list->cargo.isArray() && list->cargo.arrayLen() >= 3 ? textOf(list->cargo[2]) : "";
    const Value browse = MskGetTb(listMaskArg);
    if (alias.empty() || !XbpZemBrowse::of(browse))
        return;

    GuiOpen o;
    o.titel = Value("Filter Ereignisprotokoll ");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(name);
    o.pobj = listDialog;
    auto d = GuiStdOPen(o);
    if (!d)
        return;
    d->cargo = list->cargo;
    auto grp = maskGroup(*d, Value(name), std::string(), 120);
    // The rows stand in the order of eventKinds(): data server "D ", system errors blank, program
    // messages "MP", programs "P ". Moving a row here without moving its code there would make a
    // box filter another kind.
    const PageDef rows{.rows = {checkBox("Datenserver : ", ""), checkBox("Systemfehler : ", ""),
                                checkBox("Programmmeldungen : ", ""), checkBox("Programmme : ", "")},
                       .bottomOffset = false,
                       .labelWidth = 110,
                       .fieldX = 120};
    const std::vector<Value> boxes = layPageRows(*grp, std::string(), rows);
    fitWindow(*d, *grp);
    const Value dialogValue(d);
    for (size_t i = 0; i < g_kindBoxes.size(); ++i) {
        // A missing or unsuitable control leaves its slot empty, which also drops the box of an
        // earlier dialog. Its kind then counts as not ticked.
        auto box = i < boxes.size() ? std::dynamic_pointer_cast<XbpchkBox>(xbp::partFromValue(boxes[i])) : nullptr;
        g_kindBoxes[i] = box;
        if (box)
            box->setSlot("selected", [browse, alias, listDialog](const Value&, const Value&, xbp::XbpPart&) {
                ZemSysSwitchFilter(browse, Value(alias), listDialog);
                return Value();
            });
    }
    const int x = int(ZemDef().fs(fs::ButtonOffset).toNum());
    // The button sits 25 units below the top edge of the drawing area, measured after fitWindow()
    // has set the window's size.
    const int y = d->drawingArea() ? d->drawingArea()->currentSize().h - 25 : 0;
    if (auto bin = ZemMaskButton(*d, kWasteBinBitmap, "Filter löschen", xbe::GROUP_WITHIN, x, y,
                                 Value(xb::makeBlock(
                                     [browse](Args) {
                                         ZemSysEpFilterDelete(browse);
                                         return Value();
                                     },
                                     "{|| ZemSysEpFilterDelete(oBrowse)}"))))
        bin->setFontCompoundName(kMaskButtonFont);
    controllerOver(d);
    ZemMskNew(*d, Value(), Value(), Value("K"));
    // The close slot is stored in the dialog, so it holds only a weak reference to it. The name is
    // captured separately, so the mask is taken out of the registry even if the dialog is already
    // gone.
    std::weak_ptr<XbpZemDialog> weak = d;
    d->setSlot("close", Value(xb::makeBlock(
                            [weak, name](Args) {
                                if (auto w = weak.lock())
                                    w->hide();
                                Mskdel(Value(name));
                                return Value();
                            },
                            "{|| oDlg:hide(), Mskdel(cName)}")));
    d->show();
    MskDisp(Value(name));
    if (!boxes.empty())
        focusOnceVisible(*d, xbp::partFromValue(boxes.front()));
}

// Rebuilds the filter from the present state of all boxes, whichever one was clicked. The checks
// stand before the wait display starts, so that no early return leaves it on.
void ZemSysSwitchFilter(const Value& listBrowse, const Value& aliasArg, const Value& listDialog)
{
    OXA_PROC("ZEMSYSSWITCHFILTER");
    auto b = XbpZemBrowse::of(listBrowse);
    const std::string alias = xb::trimBlanks(textOf(aliasArg));
    if (!b || !dbe::areaByAlias(alias))
        return;
    ZemDef().ZemStartWait(listDialog);
    b->TbClearRushMore();
    const std::vector<bool> ticked = tickedKinds();
    const std::string text = eventKindFilterText(ticked);
    // No tick means no restriction, not an empty list: the plain order comes back without bounds
    // and all kinds are shown.
    if (text.empty()) {
        orderAndBounds(alias, kPlainTag, Value(), Value());
    } else {
        std::vector<std::string> codes;
        for (size_t i = 0; i < ticked.size(); ++i)
            if (ticked[i])
                codes.push_back(eventKinds()[i]);
        // The filter order starts with the kind: the lowest and highest ticked kinds bound it, so that the
        // list never reads the entries of kinds below or above them.
        const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
        orderAndBounds(alias, kFilterTag, Value(*lo), Value(*hi));
        // The bounds alone are not enough, as unticked kinds can lie between them. With blank and
        // "MP" ticked the range runs from "  " to "MP" and also contains "D "; this block drops
        // those entries.
        b->TbSetRealRushMore(Value(xb::makeBlock(
                                 [alias, codes](Args) {
                                     std::string kind = textOf(fieldOf(alias, "ART"));
                                     // Brings the field to the two characters of the codes, so
                                     // that "D" matches "D " and an empty field matches the blank
                                     // kind.
                                     kind.resize(2, ' ');
                                     return Value(std::find(codes.begin(), codes.end(), kind) != codes.end());
                                 },
                                 text)),
                             Value(text));
    }
    toFirstRow(*b);
    ZemDef().ZemEndWait(listDialog);
}

// Removes the filter and unticks the boxes. It also works with the dialog closed, since boxes that
// no longer exist are skipped.
void ZemSysEpFilterDelete(const Value& listBrowse)
{
    OXA_PROC("ZEMSYSEPFILTERDELETE");
    auto b = XbpZemBrowse::of(listBrowse);
    if (!b)
        return;
    b->TbClearRushMore();
    // The order stays; the bounds of the kinds go with the filter.
    if (dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(b->alias())))
        if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa)) {
            orders->setScope(dbe::ScopeEnd::Top, Value());
            orders->setScope(dbe::ScopeEnd::Bottom, Value());
        }
    toFirstRow(*b);
    for (const auto& weak : g_kindBoxes)
        if (auto box = weak.lock())
            box->setData(Value(false));
}

void ZemZapEprot()
{
    OXA_PROC("ZEMZAPEPROT");
    // The protocol holds the failed logins too: only an administrator may clear it.
    if (!ZemDef().getBool(ZD::IsAdmin)) {
        Mess(Value(epmsg::NotAdmin));
        return;
    }
    if (!Mess_Jn(Value(epmsg::ClearQuestion)))
        return;
    // An open list holds the table, and a zap needs it exclusively, so the list is closed before
    // the table is opened under its own alias.
    if (auto list = XbpZemDialog::of(MskGet(Value(kEventProtocolList))))
        list->callSlot("close");
    if (!NeUse(Value(kTable), Value("EPZAP"), Value("C"), Value(), Value(), Value(true))) {
        Mess(Value(epmsg::InUse));
        return;
    }
    // The zap runs guarded, so that the table is closed again even when it fails.
    const bool cleared = xb::runGuarded([] { return dbe::__dbZap(); });
    NeUse(Value(), Value("EPZAP"));
    // The entry about the clearing is written only after success and only after the table is
    // released. Written before the zap, it would be deleted with the rest.
    if (cleared)
        ZemWriteEp(-1, "Ereignisprotokoll gelöscht", art::Process);
    ZemSysEp();
}

// Makes the functions callable by name from blocks and menus. The wrappers unpack the arguments by
// position and return NIL.
void registerEventProtocolFunctions()
{
    xb::registerFunction("ZemSysEp", [](Args) {
        ZemSysEp();
        return Value();
    });
    xb::registerFunction("ZemSysEPM", [](Args a) {
        ZemSysEPM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("ZemSysEpFilter", [](Args a) {
        ZemSysEpFilter(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("ZemSysSwitchFilter", [](Args a) {
        ZemSysSwitchFilter(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("ZemSysEpFilterDelete", [](Args a) {
        ZemSysEpFilterDelete(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZemZapEprot", [](Args) {
        ZemZapEprot();
        return Value();
    });
    // The list menu's entries: the filter dialog of the open list, and the filter's removal.
    xb::registerFunction("ZemSysEpFilterOpen", [](Args) {
        ZemSysEpFilter(MskGet(Value(kEventProtocolList)), Value(kEventProtocolList));
        return Value();
    });
    xb::registerFunction("ZemSysEpFilterOff", [](Args) {
        ZemSysEpFilterDelete(MskGetTb(Value(kEventProtocolList)));
        return Value();
    });
}

}  // namespace zem
