/*
 * Shows archived invoices in list windows, one for a customer under a parent mask and one for all
 * documents, and their lines in a child window. Both lists are built from one shared definition
 * and opened by openList, whose callbacks add the header mask and the signed totals. The line
 * window borrows the work areas of its archive through the browse number and follows the archive's
 * current row by a key of invoice number and date. A window that is already open is fronted and
 * shown afresh instead of opened twice.
 */
#include "W32/documents/archive.h"

#include "W32/documents/chosendoc.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclists.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/tasks/selections.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace w32::documents {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace zem::listwin;
using xb::arg;
using xb::Args;

namespace {

constexpr const char* kAddressList = "2000";
// The rights keys of the two archives, used when the caller passes none or a blank one.
constexpr const char* kCustomerRights = "70201081602";
constexpr const char* kAllRights = "5000514";
constexpr const char* kAllMask = "2545";
constexpr int kNotFound = 2010;

// Gives the fallback for a value that is no string as well as for a blank one, so callers can pass
// an omitted argument straight through.
std::string given(const Value& v, const char* otherwise)
{
    const std::string s = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    return s.empty() ? otherwise : s;
}

// Removes each letter found in kArchiveWithheld from the rights. The list windows hand the same
// letters to openList; the line window is built by hand and has to strip them itself.
std::string withoutWithheld(std::string rights)
{
    std::erase_if(rights, [](char c) { return std::string_view(kArchiveWithheld).find(c) != std::string_view::npos; });
    return rights;
}

// The tables of an archive window in their order; the serial numbers only where the client has them, the
// addresses of the archive of all documents before them.
std::vector<ListTable> archiveTables(bool ofAll)
{
    std::vector<ListTable> t{{.table = "WhRePos", .slot = slot::WhRePos, .order = "WHRPVERW"},
                             {.table = "AZAdr", .slot = slot::AzAdr, .order = "AZREF"},
                             {.table = "WArtikel", .dir = "G", .slot = slot::WArtikel}};
    const ListTable addresses{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"};
    if (ofAll)
        t.push_back(addresses);
    // The table is listed only when its file exists, so a client without it can still open the
    // archive.
    if (xb::fileExists(zem::GenFname("WserieNr")))
        t.push_back({.table = "WserieNr", .slot = slot::WserieNr, .order = "WSNPTN"});
    if (!ofAll)
        t.push_back(addresses);
    return t;
}

// Both total columns show a credit note's totals with the sign turned, whatever is stored.
void addSignedTotals(ListWindow& w)
{
    std::vector<Value> cols;
    for (const char* field : {"Summe", "Summeb"}) {
        auto special = zem::newZemTbSpecialCol();
        special->setMember("Feld", Value(field));
        // The column gets its value from an expression text with the alias written into it, so it
        // must be built for each window's own alias.
        special->setMember("activate", Value(signedTotal(w.alias, field)));
        cols.emplace_back(xb::ObjectRef(special));
    }
    w.dialog->m(zem::ZM::ZemSpecialCol) = Value::array(std::move(cols));
}

// The header mask of the invoice list over the archive's row, with the archive's own address table.
void buildHeaderMaskOver(ListWindow& w, int browseNr, const std::string& recordMask)
{
    const Value addresses = zem::MskAliasget(Value(browseNr), Value(slot::Adressen));
    WrechM(Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), w.rights, addresses);
    // An archive row is an invoice or a credit note by its kind.
    nameListRecords(w.browse, [](dbe::WorkArea& row) {
        // With TYP "G" and RECHNUNG "4711" the record is named "Gutschrift 4711" in quotes. Any
        // other kind, or a missing TYP field, gives "Rechnung".
        const bool credit = xb::trimBlanks(docfield::getOr(row, "TYP", Value("")).toStr()) == "G";
        return "\"" + std::string(credit ? "Gutschrift " : "Rechnung ") +
               xb::trimBlanks(docfield::getOr(row, "RECHNUNG", Value("")).toStr()) + "\"";
    });
}

// The definition keeps bare pointers into mask and recordMask, so both strings must outlive it.
// The callers hold them in local variables until openList has returned; passing a temporary would
// leave the pointers dangling.
ListDef archiveDef(bool ofAll, const std::string& mask, const std::string& recordMask, const char* menu)
{
    return ListDef{.function = ofAll ? "WKUNREHALLE" : "WKUNREH",
                   .table = "WhRech",
                   .file = "Whrech",
                   .slot = slot::WhRech,
                   .order = "WHRECHDK",
                   .tables = archiveTables(ofAll),
                   .title = "Rechnungsarchiv",
                   .mask = mask.c_str(),
                   .browse = ofAll ? kArchiveOfAll : kArchiveOfCustomer,
                   .withheld = kArchiveWithheld,
                   .menu = menu,
                   .task = ofAll,
                   .windowMenu = ofAll,
                   .searchFile = ofAll ? nullptr : "DUMMY",
                   // The deletion history's restore would write into the archive.
                   .history = false,
                   .recordMask = recordMask.c_str()};
}

// Fronts an open window and shows its rows again; false when none is open under the name.
bool frontOpen(const std::string& mask)
{
    // The opening functions call this first and return on true, which keeps each mask name to one
    // window.
    if (!showOpen(mask.c_str()))
        return false;
    // The rows are shown again because the record behind the window, such as the parent's
    // customer, may have changed since it was last in front.
    if (auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask))))
        b->TBShowAtStart();
    return true;
}

// What an archive's line window stands on.
struct LineWindowOf {
    const char* parentMask;
    const char* menu;
};

// Null for any browse number other than the two archives. The entries are static, so the pointer
// stays valid after the return. The customer entry's mask name must stay equal to the one WkunReH
// forms from its default parent.
const LineWindowOf* lineWindowOf(int browseNr)
{
    static const LineWindowOf ofAll{kAllMask, "433"};
    static const LineWindowOf ofCustomer{"2000_RECH_H", "434"};
    return browseNr == kArchiveOfAll ? &ofAll : browseNr == kArchiveOfCustomer ? &ofCustomer : nullptr;
}

// The key of the archive row's lines: its number and its date as eight digits.
std::string lineKey(const std::string& header)
{
    // Number "R12345" of 5 March 2024 gives "R1234520240305". The number is not trimmed, because
    // the result is compared for equality with RVERWEIS in the lines.
    const Value date = fieldOf(header, "DATUM");
    return fieldOf(header, "RECHNUNG").toStr() + date.toDate().toDtos();
}

}  // namespace

// Returns expression text, not a number. For alias "A" and field "Summe" it is "if(A->Typ='G',
// -1*A->Summe, A->Summe)", so a credit note stored with 119 shows -119 and an invoice 119.
std::string signedTotal(const std::string& alias, const char* field)
{
    const std::string f = alias + "->" + field;
    return "if(" + alias + "->Typ='G', -1*" + f + ", " + f + ")";
}

void WkunReH(const Value& parentMaskArg, const Value& rightsKey)
{
    OXA_PROC("WKUNREH");
    const std::string parent = given(parentMaskArg, kAddressList);
    // The mask name is derived from the parent, so each parent mask can have an archive window of
    // its own.
    const std::string mask = parent + "_RECH_H";
    if (frontOpen(mask))
        return;
    // The list is tied to a record of the parent, so without an open parent dialog nothing is
    // opened.
    if (!zem::XbpZemDialog::of(zem::MskGet(Value(parent))))
        return;
    const std::string recordMask = mask + "M";
    ListDef def = archiveDef(false, mask, recordMask, "431,441");
    // These three tie the list to its parent: the rows belong to the parent's DATAREFNR through
    // their own DATAREFNRK. The first is again a pointer into a local string that has to live
    // until openList returns.
    def.parentMask = parent.c_str();
    def.parentField = "DATAREFNR";
    def.ownField = "DATAREFNRK";
    // The callback captures the mask name by value, so it does not depend on this function's
    // variables.
    openList(def, ListCall{.rightsKey = Value(given(rightsKey, kCustomerRights)),
                           .between = [recordMask](ListWindow& w) {
                               buildHeaderMaskOver(w, kArchiveOfCustomer, recordMask);
                           },
                           .beforeBrowse = &addSignedTotals});
}

// The record number takes effect only in a window that this call opens; one already open is just
// brought to the front.
void WkunReHAlle(const Value& recNoArg, const Value& rightsKey)
{
    OXA_PROC("WKUNREHALLE");
    const std::string mask = kAllMask;
    if (frontOpen(mask))
        return;
    const std::string recordMask = mask + "M";
    // Anything that is not numeric becomes 0, which below means that no particular record is
    // wanted.
    const double recNo = recNoArg.isNumeric() ? recNoArg.asNum() : 0;
    openList(archiveDef(true, mask, recordMask, "430,440"),
             ListCall{.rightsKey = Value(given(rightsKey, kAllRights)),
                      .between =
                          [recordMask, recNo](ListWindow& w) {
                              buildHeaderMaskOver(w, kArchiveOfAll, recordMask);
                              dbe::WorkArea* wa = dbe::areaByAlias(w.alias);
                              if (!wa || recNo <= 0)
                                  return;
                              wa->goTo(uint32_t(recNo));
                              // A record number past the end of the table leaves the area at end
                              // of file; after the message the list starts at its first row
                              // instead.
                              if (wa->eof()) {
                                  zem::Mess(Value(kNotFound));
                                  wa->goTop();
                              }
                          },
                      .beforeBrowse = &addSignedTotals});
}

// Works in a fixed order: find the archive by its browse number, take over its aliases, build the
// dialog, attach the browse, then set order, filter and refresh block before the first display.
void WpostenH(const Value& browseNrArg)
{
    OXA_PROC("WPOSTENH");
    // A missing number becomes 0, which belongs to no archive, so the call ends without a window.
    const int nr = intArg(browseNrArg, 0);
    const LineWindowOf* of = lineWindowOf(nr);
    if (!of)
        return;
    const std::string mask = std::string(of->parentMask) + "_P";
    if (frontOpen(mask))
        return;
    auto parent = zem::XbpZemDialog::of(zem::MskGet(Value(of->parentMask)));
    // Both aliases come from the slots of this archive's browse, so with both archives open each
    // line window reads the tables of its own.
    const std::string header = zem::MskAliasget(Value(nr), Value(slot::WhRech)).toStr();
    const std::string lines = zem::MskAliasget(Value(nr), Value(slot::WhRePos)).toStr();
    // All the conditions are tested before a dialog is created, so an early return leaves nothing
    // half open.
    if (!parent || header.empty() || lines.empty() || !dbe::areaByAlias(lines))
        return;
    // The rights are those of the current key, less the letters the archive withholds.
    const Value rights(withoutWithheld(zem::GetKeyRights("")));

    zem::GuiOpen o;
    o.titel = Value(std::string("Posten ") + "Rechnungen");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = Value(parent);
    o.menu = Value(of->menu);
    o.fenster = Value(false);
    o.ualias = Value(lines);
    auto d = zem::GuiStdOPen(o);
    const double recno = recNoOf(lines);
    d->cargo = Value::array({Value(recno), Value(recno), Value(lines)});
    // The line work area belongs to the archive and stays open with it.
    d->setSlot("close", zem::ZemWindowBlock(*d, "{|| oDlg:ZemClose({}, 2546)}", [](zem::XbpZemDialog& w, Args) {
                   zem::ZemClose(w, Value::array(), Value(kArchiveLines));
                   return Value();
               }));
    zem::ZemMskNew(*d, Value(), Value(), Value(), Value(), Value(), Value(parent));
    zem::TbNewArgs t;
    t.tbProNr = Value(kArchiveLines);
    t.alias = Value(lines);
    t.file = Value("Whrepos");
    t.maske = Value(mask);
    t.rights = rights;
    t.track = t.deleHistory = Value(false);
    auto b = zem::XbpZemBrowse::of(zem::ZemTbNew(*d, t));
    if (!b)
        return;
    // The seek below finds lines by their reference to the invoice, which needs this order in the
    // line area. The caller's selected area is put back right after.
    const int selected = dbe::Select();
    dbe::DbSelectArea(lines);
    dbe::OrdSetFocus(Value("WHRPVERW"));
    dbe::DbSelectArea(selected);
    // The key is worked out anew at each evaluation and not stored, so when the archive moves to
    // another row the same block seeks that invoice's lines. The filter that follows compares with
    // the same key, so seek and filter must change together.
    const Value seek(xb::makeBlock([header](Args) { return Value(lineKey(header)); },
                                   "{|| (cHeader)->(Rechnung + DToS(Datum))}"));
    b->TbSetFilter(Value(xb::makeBlock(
                       [header, lines](Args) { return Value(fieldOf(lines, "RVERWEIS").toStr() == lineKey(header)); },
                       "{|| (cAlias)->Rverweis == (cHeader)->(Rechnung + DToS(Datum))}")),
                   seek, Value(d));
    // The parent mask keeps the block below, and a strong pointer in it would hold the browse
    // alive after its window has closed. Once the browse is gone, lock fails and the block does
    // nothing.
    std::weak_ptr<zem::XbpZemBrowse> weak = b;
    // Stored on the archive's mask under the name of the line window, so the archive can have the
    // lines checked against its current row.
    zem::MskSetCodeblock(Value(of->parentMask), Value(xb::makeBlock(
                                                    [weak](Args) {
                                                        if (auto br = weak.lock())
                                                            br->TbCheckAcess();
                                                        return Value();
                                                    },
                                                    "{|| oBrowse:TbCheckAcess()}")),
                         Value(mask));
    // Comes last, since the rows shown depend on the order and filter set above.
    b->TBShowAtStart();
}

// A second name for the same window, with the browse number passed on unchanged.
void WRechHP(const Value& browseNr)
{
    OXA_PROC("WRECHHP");
    WpostenH(browseNr);
}

// Makes the four openings callable by name; each wrapper returns an empty value, since the windows
// give no result.
void registerInvoiceArchive()
{
    xb::registerFunction("WkunReH", [](Args a) {
        WkunReH(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WkunReHAlle", [](Args a) {
        WkunReHAlle(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WpostenH", [](Args a) {
        WpostenH(arg(a, 0));
        return Value();
    });
    xb::registerFunction("WRechHP", [](Args a) {
        WRechHP(arg(a, 0));
        return Value();
    });
}

}  // namespace w32::documents
