/*
 * Builds two windows under one mask name and browse number: the list of open notes and their
 * archive, so at most one of them is up at a time. Each is described by a ListDef and handed to
 * openList with a callback that builds the header mask through WLSM; once the window exists, the
 * line editor is started, the window fronted and the focus put in its browse. Later calls find the
 * tables again through the alias slots of that browse number, not through a kept pointer. The
 * entry points are also registered by name for callers that pass untyped arguments.
 */
#include "W32/documents/deliverynotes.h"

#include "W32/documents/chosendoc.h"
#include "W32/documents/customercheck.h"
#include "W32/documents/doclists.h"
#include "W32/documents/headerpanel.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/numbering.h"
#include "W32/documents/printdriver.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

namespace w32::documents {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace slot = zem::slot;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::arg;
using xb::Args;
using zem::PageDef;
using zem::PageRow;

namespace {

// The number selects the alias slots and tells the shared document functions which kind of list is
// calling. It is also spelled out in the source texts of the blocks below, which have to change
// along with it.
constexpr int kNotes = 520;
constexpr const char* kListMask = "520";
constexpr const char* kHeaderMask = "520M";
constexpr const char* kRightsKey = "5000502";

// Anything that is not text becomes "", so the code below tests for one empty case whether the
// value was NIL or blank.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }
std::string slotAlias(int slotNr) { return trimmed(zem::MskAliasget(Value(kNotes), Value(slotNr))); }
dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// The alias of the open window named mask (its cargo's third element); "" when it is not open.
std::string windowAlias(const std::string& mask)
{
    auto d = zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    // The size is tested before the third element is read; a window with a shorter cargo counts as
    // not open.
    if (!d || !d->cargo.isArray() || d->cargo.arrayLen() < 3)
        return {};
    return trimmed(d->cargo[2]);
}

// The tables the list opens with its headers, in their order, each under its slot.
std::vector<ListTable> noteTables()
{
    // Later code asks for these tables by slot: WLS fetches the aliases of Adressen and WPosten
    // that way to hand them to the header mask.
    return {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"},
            {.table = "WopDeb", .slot = slot::Wopdeb, .order = "WOPDEBDK"},
            {.table = "AZAdr", .slot = slot::AzAdr, .order = "AZREF"},
            {.table = "WArtGrpR", .slot = slot::WArtGrpR},
            {.table = "WartPrku", .slot = slot::WartPrku, .order = "WAPRKUNR"},
            {.table = "Whrepos", .slot = slot::WhRePos, .order = "WHRPKNAN"},
            {.table = "AKondVor", .dir = "D", .slot = slot::AKondVor},
            {.table = "WKumsatz", .slot = slot::WkUmsatz},
            {.table = "WPosten", .slot = slot::WPosten, .order = "WPNRPOS"},
            {.table = "WArtikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"},
            {.table = "WTxtSp", .slot = slot::WTxtSp}};
}

// The list; opened for the window parentMask, the notes of its current address in customer order.
ListDef noteList(const std::string& parentMask)
{
    ListDef def{.function = "WLS",
                .table = "WLSCH",
                .slot = slot::WLSCH,
                .tables = noteTables(),
                .title = "Lieferscheine",
                .mask = kListMask,
                .browse = kNotes,
                .rightsKey = kRightsKey,
                .menu = "52301,52351",
                .task = true,
                .statusRow = true,
                .recordMask = kHeaderMask};
    // Without a parent window the order and the three link fields keep their defaults, and the
    // list is not narrowed.
    if (!parentMask.empty()) {
        def.order = "WLSREFK";
        // The text is handed over as a character pointer into the caller's string; WLS keeps that
        // string as a local until openList has returned.
        def.parentMask = parentMask.c_str();
        def.parentField = "DATAREFNR";
        def.ownField = "DATAREFNRK";
    }
    return def;
}

// Reads the names from the application context on each call. A value that is no array gives an
// empty choice, and an entry that is no text takes no place: {"A", NIL, "B"} becomes the two items
// A and B.
std::vector<std::string> warehouses()
{
    std::vector<std::string> items;
    const Value list = zem::ZemDef().get(zem::ZD::ZemDummy1);
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            if (v.isString())
                items.push_back(v.asStr());
    return items;
}

// The header mask's rows from the top, and where the controls it equips stand among them.
struct HeaderRows {
    // The indexes address the controls that layPageRows returns, so they hold only while that
    // vector has one entry for each row, blank rows included.
    PageDef page;
    size_t number = 0, customer = 0, warehouse = 0, remark = 0;
};

HeaderRows headerRows()
{
    HeaderRows h;
    std::vector<PageRow>& r = h.page.rows;
    // Each index is the row count just before its row is added, so rows can be inserted without
    // renumbering. As laid out here, number is 0, customer 1, warehouse 6 and remark 9, the blank
    // rows at 5 and 8 being counted.
    h.number = r.size();
    r.push_back(field("Lieferschein :", "NUMMER", 0));
    h.customer = r.size();
    // Taken as a named copy because it needs a picture and a flag that the lookup call does not
    // set; it has to be complete before it is pushed, since the vector stores its own copy.
    PageRow customer = lookup("Kunden-Nr. : ", "KUNR", "WLsKunHlp");
    customer.pict = "99999";
    customer.first = true;
    r.push_back(customer);
    r.push_back(date("Datum :", "DATUM"));
    r.push_back(field("Ihre Bestellung :", "IBESTELL", 50));
    r.push_back(date("vom :", "IBESTLDAT"));
    r.push_back(empty());
    h.warehouse = r.size();
    r.push_back(combo("Lager :", "DLAGER", 15, warehouses()));
    r.push_back(date("vom :", "AUFTRAGDAT"));
    r.push_back(empty());
    h.remark = r.size();
    r.push_back(field("Bemerkung :", "LIEFTEXT", 50));
    // Labels run from 5 to 135 and fields start at 140, which leaves a gap of 5. buildHeaderMask
    // passes the label width plus 10, also 140, to the group, so a change to one of these numbers
    // touches the others.
    h.page.labelX = 5;
    h.page.labelWidth = 130;
    h.page.fieldX = 140;
    return h;
}

// The new-record block: the next number of L_LSCHEIN, today, the note blocked until posted, warehouse 1,
// the focus in the customer field. In a list opened for an address the note is that customer's. A number
// refused leaves no row: the block answers false and the list takes the row back.
Value newNoteBlock(const std::string& alias, const std::string& parentAlias)
{
    // Both aliases are captured by value because the block runs long after this function has
    // returned.
    return Value(xb::makeBlock(
        [alias, parentAlias](Args) {
            // The append comes first: the writes below go to the current record, which must
            // already be the new note. When it is refused, nothing has been written yet.
            if (!WuBelegAppend(Value("L"), Value(kNotes)))
                return Value(false);
            putField(alias, "SPERRE", Value("J"));
            putField(alias, "DLAGER", Value(1));
            // An empty parentAlias means the list is not tied to an address window, and the
            // customer is left for the clerk to enter.
            if (!parentAlias.empty())
                takeCustomer('L', kNotes, trimmed(fieldOf(parentAlias, "KUNR")));
            WaufSetFristGet(Value(kHeaderMask));
            return Value(true);
        },
        "{|| WuBelegAppend('L', 520) .and. ((cAlias)->Sperre := 'J', WaufSetFristGet('520M'), .T.)}"));
}

// Leaving the remark goes on to the lines of the note.
void remarkOpensLines(zem::XbpGet& remark)
{
    // The slot fires whenever the field loses the focus, whichever way the user leaves it, and not
    // just on a step forward.
    remark.setSlot("killInputFocus", [](const Value&, const Value&, xbp::XbpPart&) {
        Wposten(Value(kNotes));
        return Value();
    });
}

// Lays the rows first and equips them afterwards, because finishHeaderMask needs the finished
// controls. Without a dialog it returns before anything is laid out. Both the list and the archive
// come through here, so a change to the mask shows in both.
void buildHeaderMask(const Value& owner, const Value& browse, const Value& maskArg, const Value& aliasArg,
                     const Value& rights, const Value& addressAlias, const Value& lineAliasArg)
{
    const std::string alias = aliasOr(aliasArg);
    // A mask name that is not text falls back to the standard header mask; the alias has a
    // fallback of its own in aliasOr.
    const Value mask = maskArg.isString() ? maskArg : Value(kHeaderMask);
    const HeaderRows rows = headerRows();
    auto d = openRecordMask(owner, mask, alias);
    if (!d)
        return;
    auto grp = maskGroup(*d, mask, std::string(), rows.page.labelWidth + 10);
    grp->Proz_X = Value(60);
    const std::vector<Value> controls = layPageRows(*grp, alias, rows.page);
    // The vector's at() throws when the layout returned too few controls. A control that is no
    // XbpGet is passed over, and leaving it then opens nothing.
    if (auto remark = zem::XbpGet::of(controls.at(rows.remark)))
        remarkOpensLines(*remark);
    finishHeaderMask(d, *grp,
                     {.customer = controls.at(rows.customer), .number = controls.at(rows.number),
                      .warehouse = controls.at(rows.warehouse)},
                     'L', kNotes, mask, alias, trimmed(addressAlias), trimmed(lineAliasArg), rights, browse, owner);
}

// The print block of the form choice: the chosen form prints over the list.
Value printBlock()
{
    // The five arguments of the form choice go through in their order; only the browse number and
    // the closing false are fixed here. Nothing is captured, so the block depends on no window or
    // alias of the caller.
    return Value(xb::makeBlock(
        [](Args a) {
            WpRechControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(double(kNotes)), Value(false));
            return Value();
        },
        "{|p, d, f, t, o| WpRechControll(p, d, f, t, o, 520, .F.)}"));
}

}  // namespace

// Opens the list, ties it to an address window if one is named, and starts the line editor. The
// callback does the work that needs the list's dialog, browse and alias, which exist only once
// openList has got that far.
void WLS(const Value& rightsKey, const Value& filterMask)
{
    OXA_PROC("WLS");
    // This comes before the filter is looked at: a list already open keeps the notes it shows,
    // even when the call names another address window.
    if (showOpen(kListMask))
        return;
    // A window named that is not open lists every note.
    const std::string filter = trimmed(filterMask);
    // The alias is resolved first and the mask name kept only if that worked, so parentAlias and
    // parentMask are either both set or both empty. The list's filter and the customer of a new
    // note therefore follow the same window.
    const std::string parentAlias = filter.empty() ? std::string() : windowAlias(filter);
    const std::string parentMask = parentAlias.empty() ? std::string() : filter;
    const ListDef def = noteList(parentMask);
    const ListWindow w = openList(
        def, ListCall{.rightsKey = rightsKey.isNil() ? Value(kRightsKey) : rightsKey,
                      .between = [parentAlias](ListWindow& list) {
                          WLSM(Value(list.dialog), list.browse, Value(kHeaderMask), Value(list.alias), Value(),
                               Value("WLSCH"), list.rights, Value(slotAlias(slot::Adressen)),
                               Value(slotAlias(slot::WPosten)));
                          // The block gets the alias of this very list, so a new note is written
                          // to the headers the window shows.
                          zem::MskNewFunc(Value(kHeaderMask), newNoteBlock(list.alias, parentAlias));
                          if (auto b = zem::XbpZemBrowse::of(list.browse)) {
                              // Deletion is routed through the document function, which is told
                              // the kind of list by its number.
                              b->TbDelModusfunc(Value(xb::makeBlock([](Args) { return Value(WDocDelete(Value(kNotes))); },
                                                                    "{|| WDocDelete(520)}")));
                              // A new note has drawn its number.
                              b->takeBackNew = [](xb::dbe::WorkArea& wa) { return WuBelegTakeBack('L', wa); };
                              if (const DocKind* kind = kindOf('L'))
                                  nameListRecords(list.browse, *kind);
                          }
                      }});
    // No window means no current note, so the line editor is not started either.
    if (!w)
        return;
    Wposten(Value(kNotes));
    // The list stays in front of its line editor.
    w.dialog->toFront();
    // The focus is set last, after the line editor has opened and the list has been fronted, so
    // that the keyboard ends up in the list.
    xbp::setAppFocus(xbp::partFromValue(w.browse));
}

void WkunLSHAlle()
{
    OXA_PROC("WKUNLSHALLE");
    // The list and the archive share mask and browse number: whichever is open comes to the front.
    if (showOpen(kListMask)) {
        // Unlike WLS, this also repositions the browse it finds open, be it the list or the
        // archive.
        if (auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(kListMask))))
            b->TBShowAtStart();
        return;
    }
    // The archive table sits in the slot that the open notes use otherwise. Code that asks for the
    // headers by slot, such as WLSCHP, thus gets the table of whichever window is open.
    const ListDef def{.function = "WKUNLSHALLE",
                      .table = "WLSH",
                      .slot = slot::WLSCH,
                      .tables = {{.table = "WPosten", .slot = slot::WPosten, .order = "WPNRPOS"},
                                 {.table = "AZAdr", .slot = slot::AzAdr, .order = "AZREF"},
                                 {.table = "WArtikel", .dir = "G", .slot = slot::WArtikel},
                                 {.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
                      .title = "LS-Archiv",
                      .mask = kListMask,
                      .browse = kNotes,
                      // Posted notes are history: nothing is changed, added or deleted here.
                      .withheld = zem::kAllRights,
                      .menu = "446",
                      .task = true,
                      // The deletion history's restore would write into the archive.
                      .history = false,
                      .recordMask = kHeaderMask};
    // The callback builds only the mask: no new-record block, delete block or take-back is
    // attached. The rights are an empty text and the line alias is left out, so it arrives as NIL.
    const ListWindow w = openList(def, ListCall{.between = [](ListWindow& list) {
                                                    WLSM(Value(list.dialog), list.browse, Value(kHeaderMask),
                                                         Value(list.alias), Value(), Value("WLSH"), Value(""),
                                                         Value(slotAlias(slot::Adressen)));
                                                }});
    if (!w)
        return;
    // The fourth argument is what sets this call apart from the one WLS makes for open notes.
    Wposten(Value(kNotes), Value(), Value(), Value(true));
    w.dialog->toFront();
    xbp::setAppFocus(xbp::partFromValue(w.browse));
}

// The fifth and sixth parameters are accepted to keep the argument positions but have no effect:
// "WLSCH" and "WLSH" from the two callers change nothing.
void WLSM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value&,
          const Value&, const Value& rights, const Value& addressAlias, const Value& lineAlias)
{
    OXA_PROC("WLSM");
    buildHeaderMask(owner, browse, mask, alias, rights, addressAlias, lineAlias);
}

void WLSCHP()
{
    OXA_PROC("WLSCHP");
    dbe::WorkArea* head = areaOf(slotAlias(slot::WLSCH));
    if (!head)
        return;
    // A position of 0 means the table has no such field. In that case, and at the end of the file,
    // the limit is checked with a total of 0, and the line editor opens all the same.
    const int pos = head->fieldPos("SUMME");
    WRechLimit(Value(kNotes), Value(false), pos && !head->eof() ? head->fieldGet(pos) : Value(0));
    Wposten(Value(kNotes));
}

void WpLsch(const Value& suffix)
{
    OXA_PROC("WPLSCH");
    // A suffix " F " gives the profile "520F"; NIL or a blank one gives plain "520".
    const std::string profile = std::string(kListMask) + (suffix.isString() ? trimmed(suffix) : std::string());
    zem::PrChooseFormular(Value(profile), printBlock(), Value(kListMask));
}

void WpLs(const Value& suffix)
{
    OXA_PROC("WPLS");
    WpLsch(suffix);
}

// Makes the functions callable by name, with arguments taken by position. Functions without a
// result answer NIL; WpLsFracht passes its answer on.
void registerDeliveryNotes()
{
    xb::registerFunction("WLS", [](Args a) {
        WLS(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WLSM", [](Args a) {
        WLSM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7), arg(a, 8));
        return Value();
    });
    xb::registerFunction("WkunLSHAlle", [](Args) {
        WkunLSHAlle();
        return Value();
    });
    xb::registerFunction("WLSCHP", [](Args) {
        WLSCHP();
        return Value();
    });
    // The progress blocks a caller passes after the suffix go nowhere: the print shows its own.
    xb::registerFunction("WpLsch", [](Args a) {
        WpLsch(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WpLs", [](Args a) {
        WpLs(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WpLsFracht", [](Args) { return Value(WpLsFracht()); });
    xb::registerFunction("WLsKunHlp", &headerCustomerLookup);
}

}  // namespace w32::documents
