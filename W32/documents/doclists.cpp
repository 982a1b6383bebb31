/*
 * Opens the windows for unposted invoices and credit notes and deletes documents from them. Both
 * lists run through the same code, steered by one DocList constant each: openDocList opens the
 * window and, in the callback it hands to openList, builds the header mask, sets the block for new
 * records and hooks up deletion. The mask is first described as rows; the row positions then pick
 * out the controls that get their links and checks. Controls and header record exchange values
 * through blocks that know the record by its alias. The functions are also registered by name,
 * since masks and blocks refer to them that way.
 */
#include "W32/documents/doclists.h"

#include "W32/addresses/references.h"
#include "W32/documents/chosendoc.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/headerpanel.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/lineedits.h"
#include "W32/documents/numbering.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <cstdlib>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::arg;
using xb::Args;
using zem::PageDef;
using zem::PageRow;

namespace {

// These numbers must agree with the browse numbers in the table of kinds: deletion and the naming
// of records get their kind through kindOfBrowse, which knows a list by nothing else.
constexpr int kInvoices = 551;
constexpr int kCredits = 554;
constexpr int kDeliveryNotes = 520;
// The mouse pointer of the customer field: the system's hand.
constexpr int kHandPointer = 5;
constexpr int kSystemPointer = 3;

// Anything that is not text, NIL included, becomes "". For the line alias that means "no lines to
// look at", and the warehouse then gets no enabling block.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// What the two lists differ in.
struct DocList {
    // Picks the branches where the two lists part: table order, mask rows, the fields of a new
    // record and the lookup function. It must be a letter of the kinds table, because hasLines
    // turns it back into a kind.
    char letter;
    const char* function;
    const char* table;
    int slot;
    const char* title;
    // The mask of the list window itself, also used for the footer. recordMask below names the
    // header mask beside it, and the new-record block and the focus call go by that second name.
    const char* mask;
    const char* recordMask;
    int browse;
    const char* rightsKey;
    const char* menu;
    // The header mask's own rows: the remark, and the rows from the warehouse to the number.
    const char* remarkField;
    const char* dateLabel;
    const char* numberLabel;
    const char* numberField;
};

// Both constants live as long as the program. The callback in openDocList holds its list by
// reference, and the definitions made from it copy plain pointers, so a DocList built on the stack
// would not do in their place.
constexpr DocList kInvoiceList{'R', "WRECHNUNG", "Wrech", slot::Wrech, "Rechnungen", "551", "551M", kInvoices,
                               "5000504", "52401,52451", "RECHTEXT", "Rechnungsdatum : ", "Rechnungs-Nr. : ", "RECHNUNG"};
constexpr DocList kCreditList{'G', "WGUT", "Wgut", slot::Wgut, "Gutschriften", "554", "554M", kCredits,
                              "50006", "52501,52551", "GUTTEXT", "Gutschriftsdatum : ", "Gutschrifts-Nr. : ", "GUTSCHRIFT"};

// Knows just the two lists opened here. Delivery notes (520) give null, which is why WDocDelete
// admits that number separately.
const DocList* listOf(int browse)
{
    return browse == kInvoices ? &kInvoiceList : browse == kCredits ? &kCreditList : nullptr;
}

// The tables each list opens with its headers, in their order, each under its slot.
std::vector<ListTable> tablesOf(const DocList& l)
{
    // This entry and the one for WPosten must stay: openDocList asks for the aliases under exactly
    // these two slots to build the header mask.
    const ListTable addresses{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"};
    const ListTable items{.table = "WopDeb", .slot = slot::Wopdeb, .order = "WOPDEBDK"};
    const ListTable posted{.table = "Whrepos", .slot = slot::WhRePos, .order = "WHRPKNAN"};
    const ListTable conditions{.table = "AKondVor", .dir = "D", .slot = slot::AKondVor};
    const ListTable extra{.table = "AZAdr", .slot = slot::AzAdr, .order = "AZREF"};
    const ListTable sales{.table = "WKumsatz", .slot = slot::WkUmsatz};
    const ListTable lines{.table = "WPosten", .slot = slot::WPosten, .order = "WPNRPOS"};
    const ListTable articles{.table = "WArtikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"};
    const ListTable texts{.table = "WTxtSp", .slot = slot::WTxtSp};
    // The lists open the same nine tables and differ in the place of AZAdr: after AKondVor for
    // invoices, before Whrepos for credit notes.
    if (l.letter == 'R')
        return {addresses, items, posted, conditions, extra, sales, lines, articles, texts};
    return {addresses, items, extra, posted, conditions, sales, lines, articles, texts};
}

ListDef listDef(const DocList& l)
{
    return ListDef{.function = l.function,
                   .table = l.table,
                   .slot = l.slot,
                   .tables = tablesOf(l),
                   .title = l.title,
                   .mask = l.mask,
                   .browse = l.browse,
                   .rightsKey = l.rightsKey,
                   .menu = l.menu,
                   .task = true,
                   .statusRow = true,
                   .recordMask = l.recordMask};
}

// The items of a list of the application context: element (1-based) of ZemAppArray, or ZemDummy1.
std::vector<std::string> itemsOf(const Value& list)
{
    // A value that is no array gives an empty list. Elements that are not text are left out, so a
    // position in the result need not be the position in the array.
    std::vector<std::string> items;
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            if (v.isString())
                items.push_back(v.asStr());
    return items;
}
std::vector<std::string> warehouses() { return itemsOf(zem::ZemDef().get(zem::ZD::ZemDummy1)); }
std::vector<std::string> revenueAccounts()
{
    // The length is tested before index 1 is read: a context without a second list gives the combo
    // box no entries instead of a bad access.
    const Value lists = zem::ZemDef().get(zem::ZD::ZemAppArray);
    return itemsOf(lists.isArray() && lists.arrayLen() >= 2 ? lists[1] : Value());
}

// The rows of a header mask from the top, and where the controls the mask equips stand among them.
struct HeaderRows {
    // The positions below index the vector layPageRows returns, so they depend on one control
    // entry for each row, empty rows included.
    PageDef page;
    size_t warehouse = 0, customer = 0, number = 0;
};

HeaderRows headerRows(const DocList& l)
{
    HeaderRows h;
    // Each position is read from r.size() just before its row is pushed. Rows can therefore be
    // inserted or moved without counting again, as long as the assignment stays directly in front
    // of its own push.
    std::vector<PageRow>& r = h.page.rows;
    // In the order a clerk fills the header: number, customer, dates, then the order, the warehouse and
    // the shipment, the remark last.
    h.number = r.size();
    r.push_back(field(l.numberLabel, l.numberField, 0));
    h.customer = r.size();
    // The third argument is one of the two names registered for headerCustomerLookup. The row is
    // bound to KUNR here, but finishHeaderMask replaces that link with one that goes through the
    // address reference.
    PageRow customer = lookup("Kunden-Nr. : ", "KUNR", l.letter == 'R' ? "WRechKunHlp" : "WGutKunHlp");
    customer.pict = "99999";
    // Marks the customer as the first field although the number row stands above it, since the
    // number cannot be entered.
    customer.first = true;
    r.push_back(customer);
    r.push_back(date(l.dateLabel, "DATUM"));
    // An invoice has a delivery date; a credit note names the invoice it refers to and that
    // invoice's date instead, set off by empty rows.
    if (l.letter == 'R') {
        r.push_back(date("Lieferdatum : ", "LIEFDATUM"));
    } else {
        r.push_back(empty());
        r.push_back(field("zur Rechnung : ", "ZUR_RECH", 10));
        r.push_back(date("vom : ", "VOM_DATUM"));
        r.push_back(empty());
    }
    r.push_back(field("Ihre Bestellung : ", "IBESTELL", 50));
    r.push_back(field("vom : ", "IBESTLDAT", 10));
    r.push_back(empty());
    // This comes to row 7 for invoices and row 10 for credit notes, whose branch above pushes four
    // rows instead of one.
    h.warehouse = r.size();
    // The entries are texts such as "3 - …" while DLAGER holds a number; headerWarehouseLink
    // translates between the two.
    r.push_back(combo("Lager : ", "DLAGER", 15, warehouses()));
    if (l.letter == 'R')
        r.push_back(checkBox("Sonderverkauf :", "SONDERVK"));
    r.push_back(combo("Erlöskonto : ", "AERLKTO", 15, revenueAccounts()));
    r.push_back(empty());
    r.push_back(field("Pakete :", "PAKETE", 3, "999"));
    r.push_back(field("Gewicht (gr.) :", "GEWICHT", 12, "@Z 99,999,999.99"));
    r.push_back(field("Versandkosten :", "VERSANDDM", 12, "@Z 99,999,999.99"));
    r.push_back(empty());
    r.push_back(field("Projekt Nr. : ", "PROJEKTNR", 0));
    r.push_back(field("Bemerkung : ", l.remarkField, 50));
    h.page.labelX = 5;
    h.page.labelWidth = 110;
    h.page.fieldX = 120;
    return h;
}

void buildHeaderMask(const DocList& l, const Value& owner, const Value& browse, const Value& maskArg,
                     const Value& aliasArg, const Value& rights, const Value& addressAlias, const Value& lineAliasArg)
{
    const std::string alias = aliasOr(aliasArg);
    // openDocList passes the record mask itself. A call by name may leave it out, and the list's
    // own mask name then stands in.
    const Value mask = maskArg.isString() ? maskArg : Value(l.recordMask);
    const HeaderRows rows = headerRows(l);
    auto d = openRecordMask(owner, mask, alias);
    if (!d)
        return;
    auto grp = maskGroup(*d, mask, std::string(), rows.page.labelWidth);
    // The rows' share of the width. With the 40 the address panel gets in finishHeaderMask it adds
    // up to 100, so changing one means changing the other.
    grp->Proz_X = Value(60);
    // The positions are read with at(), so a vector shorter than the rows throws here rather than
    // handing a wrong control to the steps that follow.
    const std::vector<Value> controls = layPageRows(*grp, alias, rows.page);
    finishHeaderMask(d, *grp,
                     {.customer = controls.at(rows.customer), .number = controls.at(rows.number),
                      .warehouse = controls.at(rows.warehouse)},
                     l.letter, l.browse, mask, alias, trimmed(addressAlias), trimmed(lineAliasArg), rights, browse,
                     owner);
}

// The new-record block: the next number and today's dates, warehouse 1, the credit note's flags, the
// focus in the customer field. A number refused leaves no row: the block answers false and the list
// takes the row back.
Value newRecordBlock(const DocList& l, const std::string& alias)
{
    // The block is kept by the mask and runs long after this function has returned, so it captures
    // copies and no reference to the list or the alias.
    const char letter = l.letter;
    const int browse = l.browse;
    const std::string mask = l.recordMask;
    return Value(xb::makeBlock(
        [letter, browse, mask, alias](Args) {
            // Must come before the putField calls: they write to the record the alias stands on,
            // and after a refusal that is not a new one.
            if (!WuBelegAppend(Value(std::string(1, letter)), Value(browse)))
                return Value(false);
            putField(alias, "DLAGER", Value(1));
            // LAGER takes a letter here and is a different field from DLAGER, which holds the
            // warehouse number set above.
            if (letter == 'G') {
                putField(alias, "PORTO", Value("J"));
                putField(alias, "STORNO", Value("N"));
                putField(alias, "LAGER", Value("J"));
                putField(alias, "GUTFLAG", Value(true));
            }
            // Comes last because it displays the mask again before moving the focus, and the
            // controls should then read the values just stored.
            WaufSetFristGet(Value(mask));
            return Value(true);
        },
        letter == 'R' ? "{|| WuBelegAppend() .and. ((cAlias)->DLager := 1, WaufSetFristGet('551M'), .T.)}"
                      : "{|| WuBelegAppend('G', 554) .and. ((cAlias)->DLager := 1, (cAlias)->Porto := 'J', "
                        "(cAlias)->Storno := 'N', (cAlias)->Lager := 'J', (cAlias)->Gutflag := .T., "
                        "WaufSetFristGet('554M'), .T.)}"));
}

void openDocList(const DocList& l, const Value& rightsKey)
{
    const ListWindow w = openList(listDef(l), ListCall{.rightsKey = rightsKey.isNil() ? Value(l.rightsKey) : rightsKey,
                                                       .between = [&l](ListWindow& list) {
                                                           // The two aliases are fetched inside the callback
                                                           // because they are found in the registry under this
                                                           // list's browse number, where the opened tables are
                                                           // entered.
                                                           const std::string addresses = zem::MskAliasget(
                                                               Value(l.browse), Value(slot::Adressen)).toStr();
                                                           const std::string lines = zem::MskAliasget(
                                                               Value(l.browse), Value(slot::WPosten)).toStr();
                                                           buildHeaderMask(l, Value(list.dialog), list.browse,
                                                                           Value(l.recordMask), Value(list.alias),
                                                                           list.rights, Value(addresses), Value(lines));
                                                           zem::MskNewFunc(Value(l.recordMask),
                                                                           newRecordBlock(l, list.alias));
                                                           addDocumentFooter(list, l.mask, l.browse);
                                                           if (auto b = zem::XbpZemBrowse::of(list.browse)) {
                                                               const int nr = l.browse;
                                                               // The block carries just the browse number.
                                                               // WDocDelete finds the header table afresh through
                                                               // the registry each time, so no alias or area is
                                                               // held from the time of opening.
                                                               b->TbDelModusfunc(Value(xb::makeBlock(
                                                                   [nr](Args) { return Value(WDocDelete(Value(nr))); },
                                                                   "{|| WDocDelete(" + std::to_string(nr) + ")}")));
                                                               // A new document has drawn its number.
                                                               b->takeBackNew = [letter = l.letter](dbe::WorkArea& wa) {
                                                                   return WuBelegTakeBack(letter, wa);
                                                               };
                                                               if (const DocKind* kind = kindOfBrowse(nr))
                                                                   nameListRecords(list.browse, *kind);
                                                           }
                                                       }});
    // Without a window of its own this call opens no line editor either, and the focus is left as
    // openList set it.
    if (!w)
        return;
    Wposten(Value(l.browse));
    // The list stays in front of its line editor.
    w.dialog->toFront();
    // Set after the line editor has been opened, so that opening it cannot keep the focus away
    // from the list.
    xbp::setAppFocus(xbp::partFromValue(w.browse));
}


}  // namespace

// The customer field shows the number of the address DATAREFNRK names and stores the reference of the
// number typed with it.
Value headerCustomerLink(const std::string& alias, const std::string& addresses)
{
    return Value(xb::makeBlock(
        [alias, addresses](Args a) {
            // One block serves both directions: called without a value it reads the field for
            // display, called with one it stores. Both link blocks here follow this convention.
            const Value typed = arg(a, 0);
            // Reading goes by the reference and not by KUNR, so the field shows the number the
            // address has now, even where KUNR still holds the one once typed.
            if (typed.isNil())
                return addresses::WuGetKunrNr(fieldOf(alias, "DATAREFNRK"), Value(addresses));
            const std::string number = trimmed(typed);
            // The two fields belong together and are written in one go: the reference, which the
            // reading side uses, and the trimmed number. The control gets back the value as it was
            // typed.
            putField(alias, "DATAREFNRK", addresses::WuGetKunrRefNr(Value(number), Value(addresses)));
            putField(alias, "KUNR", Value(number));
            return typed;
        },
        "{|L_b| iif(L_b == NIL, WuGetKunrNr((cAlias)->DataRefNrK, cAdrAlias), ((cAlias)->DataRefNrK := "
        "WuGetKunrRefNr(AllTrim(L_b), cAdrAlias), (cAlias)->Kunr := L_b))}"));
}

// The warehouse combo box shows the number and stores the number of the entry chosen ("3 - …" is 3).
Value headerWarehouseLink(const std::string& alias)
{
    return Value(xb::makeBlock(
        [alias](Args a) {
            const Value chosen = arg(a, 0);
            if (chosen.isNil())
                return Value(xb::xbStr(fieldOf(alias, "DLAGER"), 1, 0));
            const std::string text = chosen.toStr();
            // Without a dash, find gives npos and substr takes the whole text, so "3" and "3 - …"
            // both store 3. Text that does not begin with a number stores 0.
            const size_t dash = text.find('-');
            putField(alias, "DLAGER", Value(std::strtod(xb::trimBlanks(text.substr(0, dash)).c_str(), nullptr)));
            return chosen;
        },
        "{|L_b| iif(L_b == NIL, Str((cAlias)->DLager, 1), (cAlias)->DLager := Val(L_b))}"));
}

namespace {

// Whether the document the header stands on has a line; the line area's place is kept.
bool hasLines(const std::string& lineAlias, char letter, const std::string& header)
{
    dbe::WorkArea* lines = lineAlias.empty() ? nullptr : dbe::areaByAlias(lineAlias);
    const DocKind* kind = kindOf(letter);
    if (!lines || !kind || header.empty())
        return false;
    // The key comes from the header record current at this moment, for instance "R000042", so the
    // header alias must already stand on the document in question.
    const std::string key = documentKey(*kind, header);
    const uint32_t rec = lines->recNo();
    // Kept apart from the record number because the end of the table is no record to return to:
    // going to lastRec() + 1 puts the area behind its last record again.
    const bool eof = lines->eof();
    const int pos = lines->fieldPos("NUMMER");
    // The seek uses whatever order is active in the line area. The field is compared once more
    // afterwards, so a hit counts only when its NUMMER equals the key in full.
    const bool found = pos && lines->seek(Value(key)) && !lines->eof() && lines->fieldGet(pos).toStr() == key;
    lines->goTo(eof ? lines->lastRec() + 1 : rec);
    return found;
}

}  // namespace

void equipWarehouseByLines(const Value& mask, const std::shared_ptr<zem::XbpGetCombobox>& warehouse,
                           const std::string& alias, const std::string& lineAlias, char letter)
{
    // The mask holds on to the block, and a shared pointer in it would keep the combo box alive
    // with it. Once the box is gone, lock() gives null and the block does nothing.
    const std::weak_ptr<zem::XbpGetCombobox> weak = warehouse;
    const Value block(xb::makeBlock(
        [weak, lineAlias, letter, alias](Args) {
            if (auto w = weak.lock())
                hasLines(lineAlias, letter, alias) ? w->disable() : w->enable();
            return Value();
        },
        "{|| IIf((cPAlias)->(Eof()), oLager:enable(), oLager:disable())}"));
    // The same block is kept for later displays and run once right away. Otherwise the box would
    // stay enabled on a document that already has lines until the mask is next displayed.
    zem::MskSetCodeblock(mask, block);
    xb::evalBlock(block);
}

// The order matters: the controls get their links first, then the panel group is created,
// finishRecordMask ties the mask to the browse, the widths are dealt out over both groups, and the
// customer is equipped last, when the panel it fills exists. A control that is not of the expected
// type comes out as null, and its steps are skipped.
void finishHeaderMask(const std::shared_ptr<zem::XbpZemDialog>& d, zem::XbpZemStatic& grp, const HeaderControls& c,
                      char letter, int browseNr, const Value& mask, const std::string& alias,
                      const std::string& addresses, const std::string& lineAlias, const Value& rights,
                      const Value& browse, const Value& owner)
{
    auto customer = zem::XbpGet::of(c.customer);
    if (customer) {
        customer->dataLink = headerCustomerLink(alias, addresses);
        customer->setPointer(kHandPointer, kSystemPointer);
    }
    // The number is drawn, never typed.
    if (auto number = zem::XbpGet::of(c.number))
        number->m(zem::GM::preBlock) = Value(xb::makeBlock([](Args) { return Value(false); }, "{|| .F.}"));
    auto warehouse = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xbp::partFromValue(c.warehouse));
    if (warehouse)
        warehouse->dataLink = headerWarehouseLink(alias);

    // The customer's address panel beside the rows.
    const xbp::PartRef area = d->drawingArea();
    // The panel starts with the position and size of the whole drawing area; its real place comes
    // from its share in the resize below.
    auto panel = zem::GrpStdOPen({.owner = Value(area),
                                  .x = Value(area->currentPos().x),
                                  .y = Value(area->currentPos().y),
                                  .lx = Value(area->currentSize().w),
                                  .ly = Value(area->currentSize().h),
                                  .maske = mask});
    panel->Proz_X = Value(40);
    panel->Ausrichtung = Value("M");
    finishRecordMask(d, grp, customer ? Value(customer) : Value(), mask, rights, alias, browse, owner);
    // The rows take their share of the width, the panel the rest to their right.
    zem::ZemDialogStatResize(*d);
    if (customer) {
        // Over the invoice archive the panel reads the archive's row and its address tables.
        auto b = zem::XbpZemBrowse::of(browse);
        const int nr = b ? int(b->m(zem::TB::TBProNr).toNum()) : 0;
        // 0 means there is no browse object, and the mask's own list is assumed. With browseNr
        // 551, a browse numbered 551 takes the second branch; another number takes the first,
        // which passes on that number and the alias to read from.
        if (nr && nr != browseNr)
            equipHeaderCustomer(*d, customer, panel, letter, nr, alias);
        else
            equipHeaderCustomer(*d, customer, panel, letter, browseNr);
    }
    if (warehouse && !lineAlias.empty())
        equipWarehouseByLines(mask, warehouse, alias, lineAlias, letter);
}

// F1 in a header's customer field: the address list in pick mode, handing back the customer number.
Value headerCustomerLookup(Args a)
{
    // The first four arguments are passed on as they came. The fifth is fixed, whatever the caller
    // sends, and names the field whose value is to come back.
    Value args[] = {arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), Value("Kunr")};
    return xb::callFunction("Adressen", Args(args));
}

void Wrechnung(const Value& rightsKey)
{
    OXA_PROC("WRECHNUNG");
    openDocList(kInvoiceList, rightsKey);
}

void WGut(const Value& rightsKey)
{
    OXA_PROC("WGUT");
    openDocList(kCreditList, rightsKey);
}

// The entry for windows other than the one opened here, such as the invoice archive: openDocList
// goes to buildHeaderMask directly. The addresses come through the given alias, so their table
// must be open already.
void WrechM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights,
            const Value& addressAlias, const Value& lineAlias)
{
    OXA_PROC("WRECHM");
    buildHeaderMask(kInvoiceList, owner, browse, mask, alias, rights, addressAlias, lineAlias);
}

void WGutM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights,
           const Value& addressAlias, const Value& lineAlias)
{
    OXA_PROC("WGUTM");
    buildHeaderMask(kCreditList, owner, browse, mask, alias, rights, addressAlias, lineAlias);
}

void WaufSetFristGet(const Value& mask)
{
    OXA_PROC("WAUFSETFRISTGET");
    auto first = xbp::partFromValue(zem::MskGetFirstget(mask));
    if (!first)
        return;
    // Displayed first, so that the field receiving the focus already shows the current record.
    zem::MskDisp(mask);
    xbp::setAppFocus(first);
    first->setInputFocus();
}

void WgutP()
{
    OXA_PROC("WGUTP");
    Wposten(Value(kCredits));
}

bool WDocDelete(const Value& browseNr)
{
    OXA_PROC("WDOCDELETE");
    // An argument that is missing or blank becomes 0, which belongs to no kind. The header alias
    // then stays empty, head is null and the function answers false without a message.
    const int nr = intArg(browseNr, 0);
    const DocKind* kind = kindOfBrowse(nr);
    const std::string header = kind ? headerAlias(*kind, nr) : std::string();
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    // A head that is not null implies a kind that is not null, because an alias is looked up for a
    // known kind only; the uses of kind further down rest on this. Lists with a kind but no delete
    // here, such as 522 or 540, stop at this test.
    if ((!listOf(nr) && nr != kDeliveryNotes) || !head || !onChosenDocument(nr, *head))
        return false;
    // Tested before the question, so that nobody is asked to confirm a delete that would be
    // refused.
    if (isBeingPosted(header)) {
        zem::Mess(Value(kBeingPosted));
        return false;
    }
    // Remembered because the work area may be moved while the question is open. Going back to it
    // makes the delete apply to the document named in the question.
    const uint32_t rec = head->recNo();
    if (!zem::Mess_Jn(Value(zem::msg::DeleteQuestion), false, Value(documentNaming(*kind, *head)), true))
        return false;
    // Posted or deleted elsewhere while the question was open: nothing else is deleted.
    head->goTo(rec);
    if (!onChosenDocument(nr, *head))
        return false;
    // Lines go before the header: the other way round, a line that could not be deleted would be
    // left with a key that no header answers to.
    if (!deleteDocumentLines(nr))
        return false;
    // The last argument is the table's name, not its alias. For the three numbers that get this
    // far it is Wrech, Wgut or WLSCH, so the empty names in the table of kinds do not occur.
    return zem::NeDelete(Value(header), Value(false), Value(), Value(), Value(kind->headerTable));
}

// Must have run before a mask row or a block uses one of these names. Functions without a result
// answer NIL, because a call by name expects a value.
void registerDocumentLists()
{
    xb::registerFunction("Wrechnung", [](Args a) {
        Wrechnung(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WGut", [](Args a) {
        WGut(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WrechM", [](Args a) {
        WrechM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
    // The context menu and table name WGut passes mean nothing here.
    xb::registerFunction("WGutM", [](Args a) {
        // Positions 4 and 5 are skipped: rights, address alias and line alias arrive at 6, 7 and
        // 8, where WrechM has them at 4, 5 and 6.
        WGutM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 6), arg(a, 7), arg(a, 8));
        return Value();
    });
    xb::registerFunction("WaufSetFristGet", [](Args a) {
        WaufSetFristGet(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WgutP", [](Args) {
        WgutP();
        return Value();
    });
    xb::registerFunction("WDocDelete", [](Args a) { return Value(WDocDelete(arg(a, 0))); });
    xb::registerFunction("WRechKunHlp", &headerCustomerLookup);
    xb::registerFunction("WGutKunHlp", &headerCustomerLookup);
}

}  // namespace w32::documents
