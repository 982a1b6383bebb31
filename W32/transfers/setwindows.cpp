/*
 * Links the list windows over payment sets, their orders and the order details, and runs the
 * actions started from them. ListDefs go to openList, and each child names its parent by mask and
 * set number; the details are narrowed further to one customer by scopeToOrder. Column functions
 * and file actions get a browse number, find their work areas through aliasIn and act on the row
 * these stand on. Edits in the detail mask pass through changeDetail before they are saved, so the
 * totals above stay in step. Copy and reset meet in the header's ZSDTACOPY: the copy stamps it,
 * and the reset decides by it whether the bank file is kept.
 */
#include "W32/transfers/setwindows.h"

#include "W32/openitems/rules.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/settables.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/stddialogs.h"

#include <filesystem>
#include <system_error>

namespace w32::transfers {

using namespace zem;
using namespace zem::listwin;
using openitems::opDate;
using openitems::opNum;
using openitems::opText;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace fs = std::filesystem;

namespace {

constexpr int kSetBrowse = 750, kOrderBrowse = 751, kDetailBrowse = 752;
// The mask names also chain the windows: kSetMask is the mask of setList and the parentMask of
// orderList, kOrderMask the mask of orderList and the parentMask of detailList. scopeToOrder finds
// the orders window by kOrderMask too.
constexpr const char* kSetMask = "750";
constexpr const char* kOrderMask = "750DT";
constexpr const char* kDetailMask = "750DTD";
constexpr const char* kDetailRecordMask = "750DTDM";
constexpr const char* kCopyTitle = "Speichern der DTAUS Datei";
constexpr const char* kCopyName = "dtaus";

std::string g_copyFolder;  // the folder the copy dialog chose last (GUI thread)

// The detail mask's rows: amount, document, purpose.
const PageDef& detailRows()
{
    using namespace pagerow;
    // ZvExpMEinsehen looks these controls up again by field name to attach its save block. A
    // further row here also needs its name in the loop there, or its edits would be saved without
    // going through changeDetail. The amount's picture leaves a zero blank and has room for
    // 99,999,999.99.
    static const PageDef rows{.rows = {field("Betrag :", "ZABETRAG", 12, "@Z 99,999,999.99"), field("Beleg :", "BELNR", 0),
                                       field("Zweck :", "ZAZWECK", 0)},
                              .labelWidth = 90,
                              .fieldX = 100};
    return rows;
}

ListDef setList()
{
    // The slots are how the functions below reach the tables from a browse number: ZvExpNewrecord
    // finds the own accounts through slot MaBank of this browse, and the copy and the reset find
    // the header through slot ZvExpCtl.
    return ListDef{
        .function = "ZVEXP",
        .table = "ZvExpCtl",
        .slot = slot::ZvExpCtl,
        .order = "ZECZSNR",
        .tables = {{.table = "MaBank", .dir = "C", .slot = slot::MaBank, .order = "MABANK"},
                   {.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = "Zahlungsverkehr",
        .mask = kSetMask,
        .browse = kSetBrowse,
        .rightsKey = "50012",
        // A header with its orders is not deleted: the orders and details would stay behind.
        .withheld = "L",
        .menu = "75001,76001",
        .task = true,
        .statusRow = true,
    };
}

// Orders and details come only from the collection: the lists make none and delete none.
ListDef orderList()
{
    // The extra tables serve the columns: forDetails sums and counts over ZvDetAuf, ZvExpKunde
    // looks names up in Adressen. ZvDetAuf has to be in order ZEDZSNR, because forDetails skips
    // through it and stops at the first foreign key.
    return ListDef{
        .function = "ZVEXPEINSEHEN",
        .table = "ZvExpAuf",
        .slot = slot::ZvExpAuf,
        .order = "ZEAZSNR",
        .tables = {{.table = "ZvDetAuf", .slot = slot::ZvDetAuf, .order = "ZEDZSNR"},
                   {.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = "Zahlungsset Aufträge",
        .mask = kOrderMask,
        .browse = kOrderBrowse,
        .rightsKey = "7500105",
        .withheld = "NL",
        .menu = "75002",
        .task = true,
        .parentMask = kSetMask,
        .parentField = "ZSNR",
        .ownField = "ZSNR",
    };
}

ListDef detailList()
{
    // ZSNR alone links this list to its parent, but the orders of one set share that number.
    // ZvExpPosDisp therefore adds the customer through scopeToOrder.
    return ListDef{
        .function = "ZVEXPPOSDISP",
        .table = "ZvDetAuf",
        .slot = slot::ZvDetAuf,
        .order = "ZEDZSNR",
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = "Zahlungsset Auftrags-Details",
        .mask = kDetailMask,
        .browse = kDetailBrowse,
        .rightsKey = "7500201",
        .withheld = "NL",
        .task = true,
        .recordMask = kDetailRecordMask,
        .parentMask = kOrderMask,
        .parentField = "ZSNR",
        .ownField = "ZSNR",
    };
}

// The details are those of the order: set number and customer, the first two fields of their key.
void scopeToOrder(ListWindow& w)
{
    // Without the orders window or a browse the list keeps only the link by set number that
    // detailList gives it.
    auto parent = XbpZemDialog::of(MskGet(Value(kOrderMask)));
    auto b = XbpZemBrowse::of(w.browse);
    if (!parent || !b)
        return;
    // The alias of the orders window comes from its cargo. The blocks below outlive this call, so
    // they hold copies of both alias names and of the key function, not references.
    const std::string orders = parent->cargo[2].toStr(), alias = w.alias;
    auto key = [](const std::string& a) {
        // Both parts are joined untrimmed, so the blanks that fill up a field count. Set 12 with
        // customer 3 and set 1 with customer 23 would both read 123 if they were trimmed.
        return fieldOf(a, "ZSNR").toStr() + fieldOf(a, "DATAREFNRK").toStr();
    };
    // Both blocks read the orders row each time they run, so the comparison follows whichever
    // order is current then and not the one that was current when the window opened.
    b->TbSetFilter(Value(xb::makeBlock([alias, orders, key](Args) { return Value(key(alias) == key(orders)); },
                                       "{|| (cAlias)->(ZsNr + DataRefNrK) == (cOwner)->(ZsNr + DataRefNrK)}")),
                   Value(xb::makeBlock([orders, key](Args) { return Value(key(orders)); },
                                       "{|| (cOwner)->(ZsNr + DataRefNrK)}")),
                   Value(w.dialog));
}

// Runs fn over the details of the current order of the orders browse; false without an order.
template <typename Fn>
bool forDetails(const Value& browse, Fn fn)
{
    // The orders area is only read and never moved here, which lets the column functions call this
    // for the row the browse stands on.
    dbe::WorkArea* orders = dbe::areaByAlias(aliasIn(browse, slot::ZvExpAuf));
    dbe::WorkArea* details = dbe::areaByAlias(aliasIn(browse, slot::ZvDetAuf));
    if (!orders || !details || orders->eof())
        return false;
    // Built from the fields as stored, without trimming, to fit the leading part of the ZEDZSNR
    // key and to compare equal with the key built from each detail below.
    const std::string key = orders->fieldGet(orders->fieldPos("ZSNR")).toStr() +
                            orders->fieldGet(orders->fieldPos("DATAREFNRK")).toStr();
    // Remembered because the walk moves the details area, which is registered for the browse and
    // not opened for this call.
    const uint32_t recno = details->recNo();
    // The seek lands on the first detail of the key. seekIn puts the area's controlling order back
    // afterwards, so the skips run in that order and not in the tag sought; it has to be ZEDZSNR
    // for the details of one order to lie together.
    if (seekIn(*details, "ZEDZSNR", key))
        for (; !details->eof(); details->skip(1)) {
            const std::string own = details->fieldGet(details->fieldPos("ZSNR")).toStr() +
                                    details->fieldGet(details->fieldPos("DATAREFNRK")).toStr();
            // The first detail of another order ends the walk. With keys A, A, B and key A sought,
            // fn runs twice.
            if (own != key)
                break;
            // fn must leave the area on its record, since the next skip starts from there.
            fn(*details);
        }
    details->goTo(recno);
    // Also true when the order has no details: fn has then not run, and the caller's sum or count
    // keeps its starting 0.
    return true;
}

// The header of the browse's current set; nullptr at the end of the list.
dbe::WorkArea* currentHeader(const Value& browse, std::string& alias)
{
    // The alias is handed out even when the result is nullptr; callers use it only after checking
    // the pointer.
    alias = aliasIn(browse, slot::ZvExpCtl);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    return wa && !wa->eof() ? wa : nullptr;
}

void refreshRow(const Value& browse)
{
    // Does nothing when no browse is found, so an action can finish without its window.
    if (auto b = XbpZemBrowse::find(browse))
        b->refreshCurrent();
}

std::string germanDate(xb::Date d)
{
    int y = 0, m = 0, day = 0;
    d.toYmd(y, m, day);
    char text[16];
    // Day and month are padded to two digits and the year to four: day 5 of month 3 begins with
    // 05.03. The ten characters and the closing zero fit the buffer.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, m, y);
    return text;
}

// A name beside the file that no file has yet: the file's name, "_" and today's date (and a count).
std::string datedName(const std::string& path)
{
    const std::string base = path + "_" + xb::Date::today().toDtos();
    std::string name = base;
    // The first name carries no count, so counting starts at 2: a second reset of the same set on
    // one day gives a name ending in _2, a third one in _3.
    for (int n = 2; fs::exists(name); ++n)
        name = base + "_" + std::to_string(n);
    return name;
}

}  // namespace

void ZvExp(const Value& rightsKey)
{
    OXA_PROC("ZVEXP");
    ListCall call;
    call.rightsKey = Value(given(rightsKey, "50012"));
    // The replacement happens per window, on the controls of the browse just made. Both buttons
    // share one block, so they answer alike.
    call.between = [](ListWindow& w) {
        // A set made here would be empty, and new direct debits go into the open set of the account the
        // postings find, which one made here need not be: "Neu" and "Kopieren" say so and make none.
        const Value why(xb::makeBlock(
            [](Args) {
                Mess(Value(kMsgNoSetByHand));
                return Value();
            },
            "{|| Mess(2764)}"));
        setNewAction(w, why);
        // The bar may have no such button, and then there is nothing to redirect.
        if (auto copy = xb::xbp::partFromValue(barControl(w.browse, "Kopieren")))
            copy->setSlot("activate", why);
    };
    openList(setList(), call);
}

void ZvExpNewrecord(const Value& browse)
{
    OXA_PROC("ZVEXPNEWRECORD");
    std::string alias;
    dbe::WorkArea* ctl = currentHeader(browse, alias);
    // Without a current header there is no record to fill in, so nothing is written or committed.
    if (!ctl)
        return;
    // The client's first own account, whatever kind it serves.
    if (dbe::WorkArea* banks = dbe::areaByAlias(aliasIn(browse, slot::MaBank))) {
        const std::string client = xb::trimBlanks(ZemDef().getStr(ZD::MAndNr));
        const uint32_t recno = banks->recNo();
        // The seek accepts a key that merely starts with the client number: client 1 could land on
        // an account of client 10. Comparing the whole trimmed number rules that out, and ZSKONTO
        // is then left as it was.
        if (seekIn(*banks, "MABANK", client) && opText(banks, "MANDNR") == client)
            putField(alias, "ZSKONTO", Value(opText(banks, "KONTO")));
        // MaBank belongs to the window, so its record is put back whether or not an account was
        // found.
        banks->goTo(recno);
    }
    putField(alias, "ZSDATUM", Value(xb::Date::today()));
    putField(alias, "DTA", Value("J"));
    putField(alias, "ZSTYP", Value("L"));
    // DATAREFNR must already be in the record at this point. The set number taken from it links
    // orders and details to the header and is what ZvExpDTAFName gets for the bank file.
    putField(alias, "ZSNR", fieldOf(alias, "DATAREFNR"));
    // A copy of a set starts as empty as a new one: its orders stay with the set copied.
    putField(alias, "ZSBETRAG", Value(0.0));
    putField(alias, "ZAANZAHL", Value(0.0));
    // ZSVERARB and ZSDTACOPY describe the bank file of the set copied. Left in place, they would
    // pass the new header off as processed and its file as handed out.
    for (const char* date : {"ZSVERARB", "ZSDTACOPY"})
        putField(alias, date, Value(xb::Date()));
    for (const char* sum : {"CHECKKONTO", "CHECKBLZ"})
        putField(alias, sum, Value(""));
    NeCommitOrLog(Value(alias), "Zahlungsset nicht gespeichert");
}

void ZvExpEinsehen(const Value&)
{
    // The argument is not used: the parent is found through the parentMask in orderList.
    OXA_PROC("ZVEXPEINSEHEN");
    openList(orderList());
}

void ZvExpPosDisp(const Value&)
{
    OXA_PROC("ZVEXPPOSDISP");
    ListCall call;
    // The filter is set for the list first, then the record mask is built with the window's own
    // alias and rights.
    call.between = [](ListWindow& w) {
        scopeToOrder(w);
        ZvExpMEinsehen(Value(w.dialog), w.browse, Value(kDetailRecordMask), Value(w.alias), w.rights);
    };
    openList(detailList(), call);
}

void ZvExpMEinsehen(const Value& window, const Value& browse, const Value& mask, const Value& aliasArg,
                    const Value& rights)
{
    OXA_PROC("ZVEXPMEINSEHEN");
    const std::string alias = aliasOr(aliasArg);
    auto d = buildRecordMask(window, browse, mask, alias, rights, detailRows());
    // No mask or no drawing area means there are no controls to attach the save block to.
    if (!d || !d->drawingArea())
        return;
    // Inside the save, under the detail's lock: the totals move with the amount, under the set's lock.
    for (const char* name : {"ZABETRAG", "BELNR", "ZAZWECK"}) {
        // Controls are named by alias and field, as in ALIAS->ZABETRAG. A control that is not
        // found is skipped and gets no save block.
        auto get = XbpGet::of(controlOf(*d->drawingArea(), alias + "->" + name));
        if (!get)
            continue;
        const bool amount = std::string_view(name) == "ZABETRAG";
        // The block keeps the alias and not a work area pointer, and looks the area up at each
        // save, since it may have been closed by then.
        get->m(GM::PreSaveBlock) = Value(xb::makeBlock(
            [alias, amount](Args a) {
                dbe::WorkArea* wa = dbe::areaByAlias(alias);
                auto field = XbpGet::of(arg(a, 0));
                // False refuses the save: without the area or the control the totals could not be
                // adjusted along with the field.
                if (!wa || !field)
                    return Value(false);
                // The field still holds the old amount here, because the block runs before the
                // write; afterwards the difference would be 0. An amount changed from 100.00 to
                // 80.00 gives -20.00. Document and purpose pass 0, which moves no total but still
                // asks changeDetail whether the set may be changed.
                const double delta = amount ? openitems::cents(field->m(GM::value).toNum() - opNum(wa, "ZABETRAG")) : 0.0;
                return Value(changeDetail(opText(wa, "ZSNR"), opText(wa, "DATAREFNRK"), delta));
            },
            amount ? "{|oGet| ZvSetChangeDetail((cAlias)->ZsNr, (cAlias)->DataRefNrK, oGet:value - (cAlias)->ZaBetrag)}"
                   : "{|oGet| ZvSetChangeDetail((cAlias)->ZsNr, (cAlias)->DataRefNrK, 0)}"));
    }
}

double ZvExpGetbetrag(const Value& browse)
{
    double sum = 0;
    forDetails(browse, [&sum](dbe::WorkArea& d) { sum += opNum(&d, "ZABETRAG"); });
    // Rounded once, after adding, so the binary remainders of the single amounts do not show: 0.10
    // and 0.20 add up to slightly more than 0.30 as doubles.
    return openitems::cents(sum);
}

double ZvExpGetAnzahl(const Value& browse)
{
    double count = 0;
    // Counts the records of the key whatever their amount, so a detail of 0.00 counts too.
    forDetails(browse, [&count](dbe::WorkArea&) { ++count; });
    return count;
}

std::string ZvExpGebucht(const Value& browse)
{
    dbe::WorkArea* orders = dbe::areaByAlias(aliasIn(browse, slot::ZvExpAuf));
    // The type is checked before asBool, so a missing area, the end of the list or a field that
    // holds no logical value all read as not written.
    const bool written = orders && !orders->eof() && orders->fieldGet(orders->fieldPos("ZAVERARB")).isLogical() &&
                         orders->fieldGet(orders->fieldPos("ZAVERARB")).asBool();
    // Seven blanks are as wide as the word gebucht, so the column keeps its width from row to row.
    return written ? "gebucht" : std::string(7, ' ');
}

std::string ZvExpKunde(const Value& browse, const Value& alias)
{
    // A text names the area whose row is meant, which lets the details window show the customer of
    // its own row. Anything else falls back to the orders area of the browse.
    const std::string own = alias.isString() ? xb::trimBlanks(alias.asStr()) : aliasIn(browse, slot::ZvExpAuf);
    // lookUpCustomer puts the address area's order and record back, so painting this column does
    // not move that area for others.
    return lookUpCustomer(aliasIn(browse, slot::Adressen), xb::trimBlanks(fieldOf(own, "DATAREFNRK").toStr())).name;
}

void ZvExpDtaCopy(const Value& browse)
{
    OXA_PROC("ZVEXPDTACOPY");
    std::string alias;
    dbe::WorkArea* ctl = currentHeader(browse, alias);
    if (!ctl)
        return;
    // The file name follows from the set number alone, so the reset finds the same file.
    const std::string source = ZvExpDTAFName(Value(opText(ctl, "ZSNR")));
    std::error_code ec;
    // The error code form reports an unreachable path as no file instead of throwing. The check
    // comes before the dialog, so nobody picks a target for a set that has no file.
    if (!fs::is_regular_file(source, ec)) {
        Mess(Value(kMsgNoBankFile));
        return;
    }
    auto dialog = std::make_shared<xb::xbp::XbpFileDialog>();
    dialog->title = kCopyTitle;
    dialog->restoreDir = true;
    if (auto b = XbpZemBrowse::find(browse); b && b->m(TB::DialogObj).isObject())
        dialog->owner = b->m(TB::DialogObj).asObject();
    const Value chosen = dialog->saveAs(g_copyFolder.empty() ? kCopyName : (fs::path(g_copyFolder) / kCopyName).string());
    // A cancelled dialog leaves the target empty; copied then stays false and the call ends in the
    // branch for a failed copy.
    const std::string target = chosen.isString() ? xb::trimBlanks(chosen.asStr()) : std::string();
    bool copied = false;
    if (!target.empty()) {
        // Remembered before the copy is tried, so a failed attempt still opens the next dialog in
        // the same folder.
        g_copyFolder = fs::path(target).parent_path().string();
        // Counts as copied only when both sizes agree and are above 0, so a short copy or an empty
        // bank file is reported as not copied and gets no stamp.
        copied = fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec &&
                 fs::file_size(target, ec) == fs::file_size(source, ec) && !ec && fs::file_size(source, ec) > 0;
        // Equivalent paths: the file is where it is to go.
        if (ec && fs::equivalent(source, target, ec))
            copied = true;
    }
    if (!copied) {
        Mess(Value(kMsgNotCopied));
        MskDbHistorie(alias, "A", "Fehler DTA Kopie");
        return;
    }
    // Stamped under the header's lock; a lock refused leaves the stamp out, the copy is made.
    if (NeRLock(Value(alias))) {
        // This date makes ZvExpRueck ask its second question and keep the file instead of deleting
        // it.
        putField(alias, "ZSDTACOPY", Value(xb::Date::today()));
        NeCommitOrLog(Value(alias), "Zahlungsset nicht gespeichert");
        NeUnlock(Value(alias));
    }
    refreshRow(browse);
    Mess(Value(kMsgCopied));
}

void ZvExpRueck(const Value& browse)
{
    OXA_PROC("ZVEXPRUECK");
    std::string alias;
    dbe::WorkArea* ctl = currentHeader(browse, alias);
    if (!ctl || !Mess_Jn(Value(kMsgResetQuestion), false, Value(), true))
        return;
    // Read without a lock, only to decide whether to ask the second question. The date is put into
    // that question for the clerk.
    const xb::Date copiedOn = opDate(ctl, "ZSDTACOPY");
    // A file the bank may have got already: a new run could debit the same customers again.
    if (!copiedOn.empty() && !Mess_Jn(Value(kMsgResetCopied), false, Value(germanDate(copiedOn)), true))
        return;
    // A refused lock ends the reset before anything has changed: dates and file stay as they were.
    if (!NeRLock(Value(alias)))
        return;
    const std::string file = ZvExpDTAFName(Value(opText(ctl, "ZSNR")));
    // Read again under the lock, and before the dates are emptied below: another station may have
    // stamped the copy while the questions were open. The file is then kept, even though the
    // second question was not asked.
    const bool wasCopied = !opDate(ctl, "ZSDTACOPY").empty();
    putField(alias, "ZSVERARB", Value(xb::Date()));
    putField(alias, "ZSDTACOPY", Value(xb::Date()));
    NeCommitOrLog(Value(alias), "Zahlungsset nicht gespeichert");
    NeUnlock(Value(alias));
    std::error_code ec;
    if (fs::exists(file, ec)) {
        // A file that was copied out is renamed, so it remains as a record of what the bank may
        // hold, and the name of the set is free for the next run. One that was never copied out is
        // simply removed.
        if (wasCopied)
            fs::rename(file, datedName(file), ec);
        else
            fs::remove(file, ec);
    }
    MskDbHistorie(alias, "A", "Rücksetzen DTA");
    refreshRow(browse);
}

void setCopyFolder(const std::string& folder) { g_copyFolder = folder; }

void registerSetWindows()
{
    // Registered by name so that texts such as menus and browse columns can call them. Window
    // calls and actions return an empty Value, while the four column functions at the end return
    // what the cell shows.
    xb::registerFunction("ZvExp", [](Args a) {
        ZvExp(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvExpNewrecord", [](Args a) {
        ZvExpNewrecord(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvExpEinsehen", [](Args a) {
        ZvExpEinsehen(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvExpPosDisp", [](Args a) {
        ZvExpPosDisp(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvExpMEinsehen", [](Args a) {
        ZvExpMEinsehen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("ZvExpDtaCopy", [](Args a) {
        ZvExpDtaCopy(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvExpRueck", [](Args a) {
        ZvExpRueck(arg(a, 0));
        return Value();
    });
    xb::registerFunction("ZvExpGetbetrag", [](Args a) { return Value(ZvExpGetbetrag(arg(a, 0))); });
    xb::registerFunction("ZvExpGetAnzahl", [](Args a) { return Value(ZvExpGetAnzahl(arg(a, 0))); });
    xb::registerFunction("ZvExpGebucht", [](Args a) { return Value(ZvExpGebucht(arg(a, 0))); });
    xb::registerFunction("ZvExpKunde", [](Args a) { return Value(ZvExpKunde(arg(a, 0), arg(a, 1))); });
}

}  // namespace w32::transfers
