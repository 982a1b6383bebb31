/*
 * Prints document lists: orders, delivery notes and purchase orders with their lines, and a
 * separate list of order lines sorted by article. An entry point offers the form choice, and the
 * block it passes along carries the chosen form into a set-up routine. That routine finds or opens
 * the tables, builds the output definition with sample fields and starts the run, which calls back
 * into a row routine. The row routines define the print fields from the current records and print
 * row by row until an answer other than 0 comes back. All of them work by moving shared work
 * areas, so the set-up for an open list puts the header record, line order, bounds and line record
 * back afterwards.
 */
#include "W32/lists/doclists.h"

#include "W32/documents/addressarrays.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/linescope.h"
#include "W32/lists/listframe.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <algorithm>

namespace w32::lists {

using xb::arg;
using xb::Args;
using zem::OD;
namespace dbe = xb::dbe;
namespace slot = zem::slot;
namespace docs = w32::documents;

namespace {

// The list belongs to a window that is not open.
constexpr int kListWindowMissing = 2688;
// Browse numbers. The same number finds the open list, its alias slots and its line editor.
constexpr int kOrders = 524, kNotes = 520, kPurchaseOrders = 540;

// What the three document lists differ in.
struct DocList {
    int browse;
    // Selects the table set through docs::kindOf and is passed on as a one-letter string for the
    // address lookup.
    char kind;
    const char* profile;
    const char* parentMask;
    bool needsWindow;  // the list has a screen of its own; without it the print is refused
};
constexpr DocList kOrderList{kOrders, 'B', "524_LST", "524", false};
// The one list that needs its window. WlAufFunc refuses kind 'L' without an open list as well, so
// this flag and that test have to agree.
constexpr DocList kNoteList{kNotes, 'L', "520_LST", "520", true};
constexpr DocList kPurchaseList{kPurchaseOrders, 'E', "5003", "540", false};

// The trimmed alias registered in a browse's slot, or an empty string when the slot yields no
// string. Callers test the work area they look up with it before using it.
std::string slotAlias(int browse, int slotNr)
{
    const Value a = zem::MskAliasget(Value(double(browse)), Value(double(slotNr)));
    return a.isString() ? xb::trimBlanks(a.asStr()) : std::string();
}

void field(int job, const char* name, const Value& v) { zem::DefLLField(job, name, v); }

// The line's own fields of a row: article, text and its first line, quantity, unit, price, discount, total.
void defineLine(int job, dbe::WorkArea* lines)
{
    // Read once because it feeds two fields: the full text and, trimmed, its first line. Both row
    // routines come through here, so a field added here appears in both kinds of list.
    const std::string text = textOf(lines, "TEXT");
    field(job, "Artikel", Value(textOf(lines, "ARTNR")));
    field(job, "Artikel_Bez_Zeile_1", Value(xb::trimBlanks(memoLine(text, 1))));
    field(job, "Artikel_Bezeichnung", Value(text));
    field(job, "Artikel_Menge", fieldOf(lines, "MENGE"));
    field(job, "Artikel_Einheit", Value(textOf(lines, "EINHEIT")));
    field(job, "Artikel_VK", fieldOf(lines, "VK"));
    field(job, "Artikel_Rabatt", fieldOf(lines, "RABATT"));
    field(job, "Artikel_Gesamt", fieldOf(lines, "GESAMT"));
}

// The line area's order, bounds and record while a run moves it; put back by the destructor.
class LinePlace {
public:
    // Accepts a null area, in which case nothing is saved or restored. An area without an order
    // layer keeps just its record number.
    explicit LinePlace(dbe::WorkArea* lines) : lines_(lines)
    {
        orders_ = lines ? dbe::OrderLayer::of(*lines) : nullptr;
        if (!lines_)
            return;
        record_ = lines_->recNo();
        if (!orders_)
            return;
        focus_ = orders_->focus();
        top_ = orders_->scope(dbe::ScopeEnd::Top);
        bottom_ = orders_->scope(dbe::ScopeEnd::Bottom);
    }
    // The order comes back before the bounds, because the bounds were read while that order was
    // active. The record comes last, so that neither of the earlier steps can leave the area
    // standing elsewhere.
    ~LinePlace()
    {
        if (!lines_)
            return;
        if (orders_) {
            if (orders_->focus() != focus_)
                orders_->setFocus(*lines_, focus_);
            orders_->setScope(dbe::ScopeEnd::Top, top_);
            orders_->setScope(dbe::ScopeEnd::Bottom, bottom_);
        }
        lines_->goTo(record_);
    }
    // A copy would restore the same area a second time, possibly after other code has moved it on.
    LinePlace(const LinePlace&) = delete;
    LinePlace& operator=(const LinePlace&) = delete;

private:
    dbe::WorkArea* lines_;
    dbe::OrderLayer* orders_ = nullptr;
    uint32_t record_ = 0;
    int focus_ = 0;
    Value top_, bottom_;
};

// The line area bounded to one document's key in the line order, on its first line.
void boundLines(dbe::WorkArea& lines, const std::string& key)
{
    if (dbe::OrderLayer* orders = dbe::OrderLayer::of(lines)) {
        const int n = orders->orderByName(docs::kLineOrder);
        if (n > 0 && n != orders->focus())
            orders->setFocus(lines, n);
        // The same key as top and bottom leaves just the lines of that one document in view. The
        // order has to be active before this, since the bounds are meant for the line order.
        orders->setScope(dbe::ScopeEnd::Top, Value(key));
        orders->setScope(dbe::ScopeEnd::Bottom, Value(key));
    }
    // Has to follow the bounds, so that it lands on the first line inside them. For a document
    // without lines the area is then at its end and the row loop does not start.
    lines.goTop();
}

// Tests for the window before the form choice, so nobody picks a form for a list that would then
// be refused. With the note list closed, for example, Wlls shows message 2688 and offers no form.
void openList(const DocList& list)
{
    if (list.needsWindow && !zem::XbpZemBrowse::of(zem::Tbget(Value(double(list.browse))))) {
        zem::Mess(Value(double(kListWindowMissing)));
        return;
    }
    // The block captures plain copies of these two values, so it does not depend on the reference
    // passed in here.
    const int browse = list.browse;
    const char kind = list.kind;
    zem::PrChooseFormular(Value(list.profile), Value(xb::makeBlock(
                                                   [browse, kind](Args a) {
                                                       WlAufFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3),
                                                                 arg(a, 4), browse, kind);
                                                       return Value();
                                                   },
                                                   "{|p, d, f, t, o| WlAufFunc(p, d, f, t, o, nBrowse, cArt)}")),
                          Value(list.parentMask));
}

}  // namespace

void WlAuf()
{
    OXA_PROC("WLAUF");
    openList(kOrderList);
}

void Wlls()
{
    OXA_PROC("WLLS");
    openList(kNoteList);
}

void Wlbest()
{
    OXA_PROC("WLBEST");
    openList(kPurchaseList);
}

// Runs the list with the chosen form, either on the open list's own areas or on tables opened for
// this run. An unknown kind, or a designer argument that designerFlag rejects, ends it without
// printing.
void WlAufFunc(const Value& profile, const Value& designerArg, const Value& projectFile, const Value& title,
               const Value&, int browse, char kind)
{
    OXA_PROC("WLAUFFUNC");
    const docs::DocKind* docKind = docs::kindOf(kind);
    bool designer = false;
    if (!docKind || !designerFlag(designerArg, designer))
        return;
    auto list = zem::XbpZemBrowse::of(zem::Tbget(Value(double(browse))));
    // Without its list the tables are opened here, registered as a list registers them, and closed after.
    ListTables own(list ? 0 : browse);
    std::string header, file;
    if (list) {
        header = xb::trimBlanks(list->alias());
        file = list->m(zem::TB::TBSearchFile).toStr();
    } else if (kind == 'L') {
        // Tested again here because this routine is also registered by name and can be called
        // without passing through openList.
        zem::Mess(Value(double(kListWindowMissing)));
        return;
    } else {
        // The tables go into the slots of this browse, so the slot lookups below and in
        // WlAufInternFunc find the lines just as they do with an open list. The first table that
        // fails to open ends the run.
        if (!own.open(docKind->headerTable, docKind->headerSlot) || !own.open("WPosten", slot::WPosten, docs::kLineOrder) ||
            !own.open("Adressen", slot::Adressen, "AdrDref") || !own.open("AZAdr", slot::AzAdr, "AzRef"))
            return;
        header = own.alias(docKind->headerSlot);
        file = docKind->headerTable;
    }
    dbe::WorkArea* headers = dbe::areaByAlias(header);
    dbe::WorkArea* lines = dbe::areaByAlias(slotAlias(browse, slot::WPosten));
    if (!headers || !lines)
        return;
    // The run moves the header area from document to document, so its record is noted first.
    const uint32_t headerRecord = headers->recNo();
    {
        // The enclosing block ends before the line editor is set up again below. If this object
        // lived until the end of the function, its destructor would overwrite the bounds the
        // editor had just received.
        const LinePlace place(lines);
        auto def = listDefinition(designer, title, header, projectFile, Value(file), profile);
        // The run gets its own copy of the marked records, separate from the open list's array.
        // Without a list there are no marks to pass on.
        if (list)
            def->set(OD::MArkArr, copyOfList(list->m(zem::TB::MArkArrTb)));
        // The names match the fields WlAufInternFunc and defineLine define for a real row, so a
        // field added there belongs here too. The article values come from the line the area
        // stands on at this moment.
        const std::vector<Sample> samples{{"Anrede", Value("")},
                                          {"Vorname", Value("Vorname")},
                                          {"Name", Value("Name")},
                                          {"Zusatz", Value("Zusatz")},
                                          {"ZusatzII", Value("ZusatzII")},
                                          {"Strasse", Value("Strasse")},
                                          {"plz", Value("Plz")},
                                          {"Ort", Value("ort")},
                                          {"Land", Value("Land")},
                                          {"Artikel_Position", Value(1.0)},
                                          {"Artikel", Value(textOf(lines, "ARTNR"))},
                                          {"Artikel_Bezeichnung", Value(textOf(lines, "TEXT"))},
                                          {"Artikel_Bez_Zeile_1", Value("")},
                                          {"Artikel_Menge", Value(numberOf(lines, "MENGE"))},
                                          {"Artikel_Einheit", Value(textOf(lines, "EINHEIT"))},
                                          {"Artikel_VK", Value(numberOf(lines, "VK"))},
                                          {"Artikel_Rabatt", Value(numberOf(lines, "RABATT"))},
                                          {"Artikel_Gesamt", Value(numberOf(lines, "GESAMT"))}};
        runList(def, [header, browse, kind](const ZemOutputDefRef& d) { return WlAufInternFunc(d, header, browse, kind); },
                samples);
    }
    // The list on its document again, its line editor on that document's lines.
    headers->goTo(headerRecord);
    // Tables opened for this run have no screen to bring up to date.
    if (!list)
        return;
    if (const docs::LineEditorKind* editor = docs::lineEditorOf(browse))
        docs::WposCheckAcess(zem::MskGet(Value(editor->mask)), zem::Tbget(Value(double(editor->lineBrowse))),
                             Value(double(browse)), Value(lines->alias()), Value(true));
    list->refreshAll();
}

// Prints the lines of one document, one row each. Returns 0 when the line area is absent or
// nothing was printed, otherwise the answer of the last row, which is other than 0 if that row
// stopped the loop.
int WlAufInternFunc(const ZemOutputDefRef& def, const std::string& headerAlias, int browse, char kind)
{
    OXA_PROC("WLAUFINTERNFUNC");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    const Value address = docs::WRechSKun(Value(headerAlias), Value(std::string(1, kind)), Value(double(browse)));
    {
        // Makes the header table the current area while its fields are defined, and lets go of it
        // at the end of the block. If the alias has no area, the header fields are left out.
        zem::InAlias in(headerAlias);
        if (in.area())
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
    }
    // Defined after the header's fields: a header field of the same name shows the address.
    const char* names[] = {"Anrede", "Vorname", "Name", "Zusatz", "ZusatzII", "Strasse", "plz", "Ort", "Land"};
    // The names follow the order of the address array. Missing elements become empty text: an
    // array of 7 fills Anrede to plz and leaves Ort and Land blank, and a result that is no array
    // leaves all nine blank.
    for (size_t i = 0; i < std::size(names); ++i)
        field(j, names[i], address.isArray() && address.arrayLen() > i ? address[i] : Value(""));

    dbe::WorkArea* lines = dbe::areaByAlias(slotAlias(browse, slot::WPosten));
    if (!lines)
        return 0;
    boundLines(*lines, docs::WposAcess(Value(double(browse))));
    // Position counts printed rows, not records, and starts again at 1 with the next call.
    int position = 0, answer = 0;
    for (; !lines->eof(); lines->skip(1)) {
        // Lines flagged PTEXT are neither printed nor counted. An article line, a flagged line and
        // another article line print as positions 1 and 2.
        if (fieldOf(lines, "PTEXT").toBool())
            continue;
        field(j, "Artikel_Position", Value(double(++position)));
        defineLine(j, lines);
        answer = printListRow(job);
        // An answer other than 0 ends this document and goes back to the caller unchanged.
        if (answer != 0)
            break;
    }
    return answer;
}

// ---- the reservations list -----------------------------------------------------------------------------

void WLreservierung()
{
    OXA_PROC("WLRESERVIERUNG");
    zem::PrChooseFormular(Value("524_LST_RE"), Value(xb::makeBlock(
                                                   [](Args a) {
                                                       WLreservierungControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
                                                       return Value();
                                                   },
                                                   "{|p, d, f, t| WLreservierungControll(p, d, f, t)}")));
}

// Sets up the list of order lines by article. It opens its own three tables whether or not a list
// is on screen, and ends without printing if one of them fails to open.
void WLreservierungControll(const Value& profile, const Value& designerArg, const Value& projectFile,
                            const Value& title)
{
    OXA_PROC("WLRESERVIERUNGCONTROLL");
    bool designer = false;
    if (!designerFlag(designerArg, designer))
        return;
    ListTables tables(0);
    if (!tables.open("WAuftrag", 0, "WauNr"))
        return;
    // Has to be read straight after its open, because the next open replaces the last alias.
    const std::string orders = tables.lastAlias();
    if (!tables.open("Adressen", 0, "AdrDref"))
        return;
    const std::string addresses = tables.lastAlias();
    if (!tables.open("WPosten", 0, docs::kLineOrder))
        return;
    const std::string lines = tables.lastAlias();
    // The lines are the leading table here. WlrESERVIERUNG2Controll takes their alias from the
    // definition, while the other two aliases are passed to it as arguments.
    auto def = listDefinition(designer, title, lines, projectFile, Value("WPosten"), profile);
    // One call of the per-record routine prints the whole list.
    def->set(OD::Einzel, Value(true));
    def->set(OD::Aufgabe, Value(false));
    dbe::WorkArea* line = dbe::areaByAlias(lines);
    const std::vector<Sample> samples{{"Artikel", Value(textOf(line, "ARTNR"))},
                                      {"Artikel_Bez_Zeile_1", Value("zeile 1")},
                                      {"Artikel_Bezeichnung", Value(textOf(line, "TEXT"))},
                                      {"Artikel_Kunde", Value("Artikel Kunde")},
                                      {"Artikel_KW", Value("KW")},
                                      {"Artikel_Datum", Value(xb::Date::today())},
                                      {"Artikel_Menge", Value(15.0)},
                                      {"Artikel_VK", Value(numberOf(line, "VK"))},
                                      {"Artikel_Rabatt", Value(5.0)},
                                      {"Artikel_Gesamt", Value(1225.0)}};
    runList(
        def, [addresses, orders](const ZemOutputDefRef& d) { return WlrESERVIERUNG2Controll(d, addresses, orders); },
        samples);
}

// Works in two passes: it first collects the order lines that qualify, then sorts them by article
// and prints. Returns 0 when nothing was printed, kPrAborted when the definition reports a
// cancelled print, otherwise the last row's answer.
int WlrESERVIERUNG2Controll(const ZemOutputDefRef& def, const std::string& addressAlias, const std::string& orderAlias)
{
    OXA_PROC("WLRESERVIERUNG2CONTROLL");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    dbe::WorkArea* lines = dbe::areaByAlias(xb::trimBlanks(def->get(OD::Alias).toStr()));
    dbe::WorkArea* addresses = dbe::areaByAlias(addressAlias);
    dbe::WorkArea* orders = dbe::areaByAlias(orderAlias);
    if (!lines || !addresses || !orders)
        return 0;
    // An empty address table ends the list before any line is read.
    addresses->goTop();
    if (addresses->eof())
        return 0;

    // Holds record numbers instead of field contents, so the print pass can return to both records
    // and read the fields there.
    struct Entry {
        std::string article;
        uint32_t line, order;
    };
    std::vector<Entry> entries;
    // Positions are looked up once, ahead of the loop over the lines; 0 means the field does not
    // exist. NUMMER and ARTNR are required, whereas without PTEXT no line is treated as flagged.
    const int number = lines->fieldPos("NUMMER"), ptext = lines->fieldPos("PTEXT"), artnr = lines->fieldPos("ARTNR");
    if (!number || !artnr)
        return 0;
    // Relies on the line order chosen when the table was opened. There the numbers beginning with
    // B lie together, so the walk can start at the first one and stop at the first number of
    // another kind.
    if (lines->seek(Value("B")) && lines->found())
        for (; !lines->eof(); lines->skip(1)) {
            const std::string key = lines->fieldGet(number).toStr();
            if (key.empty() || key[0] != 'B')
                break;
            // The kind letter is cut off to find the order: a line numbered B1234 seeks 1234.
            // Flagged lines are dropped, and so are lines whose order does not exist, so each
            // entry has a valid order record.
            if ((ptext && lines->fieldGet(ptext).toBool()) || !orders->seek(Value(key.substr(1))) || !orders->found())
                continue;
            entries.push_back({lines->fieldGet(artnr).toStr(), lines->recNo(), orders->recNo()});
        }
    // Stable, so lines of the same article stay in the sequence in which the line order delivered
    // them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.article < b.article; });

    int answer = 0;
    for (const Entry& e : entries) {
        // Collecting left both areas on other records, so each entry sets its line and its order
        // again before any field is read.
        lines->goTo(e.line);
        orders->goTo(e.order);
        // A customer not found leaves the address table at its end: blank number and name.
        addresses->seek(Value(textOf(orders, "DATAREFNRK")));
        {
            zem::InAlias in(lines->alias());
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
        }
        // Comes after the table's own fields, as the address does in the document lists, so the
        // names set here are defined last.
        defineLine(j, lines);
        field(j, "Artikel_Kunde", Value(xb::trimBlanks(textOf(addresses, "KUNR")) + " " +
                                        xb::trimBlanks(textOf(addresses, "NAME"))));
        field(j, "Artikel_KW", Value(textOf(orders, "LIEFKW")));
        const Value date = fieldOf(orders, "DATUM");
        // Anything that is not a date becomes an empty date, which keeps the field's type the same
        // from row to row.
        field(j, "Artikel_Datum", date.isDate() ? date : Value(xb::Date()));
        answer = printListRow(job);
        if (answer != 0)
            break;
        // A cancelled print can still leave the row's answer at 0, so the definition is asked
        // separately.
        if (def->aborted())
            return zem::kPrAborted;
    }
    return answer;
}

// Makes the routines callable by name with loosely typed arguments. The wrappers turn those into
// the C++ types and supply defaults.
void registerDocumentLists()
{
    xb::registerFunction("WlAuf", [](Args) { return WlAuf(), Value(); });
    xb::registerFunction("Wlls", [](Args) { return Wlls(), Value(); });
    xb::registerFunction("Wlbest", [](Args) { return Wlbest(), Value(); });
    xb::registerFunction("WlAufFunc", [](Args a) {
        // The kind is the seventh argument, trimmed and put in upper case, and its first letter
        // counts: " l " gives 'L'. A missing, non-text or blank argument gives 'B'.
        const std::string kind = arg(a, 6).isString() ? xb::upperAscii(xb::trimBlanks(arg(a, 6).asStr())) : "B";
        WlAufFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), int(arg(a, 5).toNum()),
                  kind.empty() ? 'B' : kind[0]);
        return Value();
    });
    xb::registerFunction("WlAufInternFunc", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        // Without a valid output definition there is no job to print to, so the answer is 0, the
        // same as for a document without rows.
        if (!def)
            return Value(0.0);
        // Here the kind is the fifth argument and the browse number the fourth; the third is not
        // read.
        const std::string kind = arg(a, 4).isString() ? xb::upperAscii(xb::trimBlanks(arg(a, 4).asStr())) : "B";
        return Value(double(WlAufInternFunc(def, xb::trimBlanks(arg(a, 1).toStr()), int(arg(a, 3).toNum()),
                                            kind.empty() ? 'B' : kind[0])));
    });
    xb::registerFunction("WLreservierung", [](Args) { return WLreservierung(), Value(); });
    xb::registerFunction("WLreservierungControll", [](Args a) {
        WLreservierungControll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlrESERVIERUNG2Controll", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        if (!def)
            return Value();
        return Value(double(WlrESERVIERUNG2Controll(def, xb::trimBlanks(arg(a, 1).toStr()), xb::trimBlanks(arg(a, 2).toStr()))));
    });
}

}  // namespace w32::lists
