#include "W32/addresses/subrecords.h"

#include "W32/addresses/sublists.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/registry/masks.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"

#include <string>

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using namespace zem::pagerow;
using xb::Args;

namespace {

constexpr const char* kDefaultParent = "2000";

PageRow shownAs(PageRow r, int shown)
{
    r.shown = shown;
    return r;
}

// The contact person's mask from the top; the fields as wide as the table's, e-mail and web address shown
// 50 characters wide (the rest scrolls), their labels start the mail client and the web browser.
const PageDef& contactRows()
{
    static const PageDef rows{.rows = {
                                  field("Anrede :", "ANREDE", 0),
                                  field("Vorname :", "VORNAME", 0),
                                  field("Nachname :", "NAME", 0),
                                  field("Abteilung   :", "ABTEILUNG", 0),
                                  empty(),
                                  field("Telefax :", "TELEFAX", 0),
                                  field("Funktelefon :", "TELEFON_A", 0),
                                  field("Telefon 2 :", "TELEFON_2", 0),
                                  field("Telefon :", "TELEFON", 0),
                                  empty(),
                                  shownAs(linked("E-Mail : ", "EMAIL", 0, LabelLink::Email), 50),
                                  shownAs(linked("WWW : ", "WWW", 0, LabelLink::Web), 50),
                                  empty(),
                                  field("Bemerkung : ", "BEMERK", 50),
                              }};
    return rows;
}

// The dunning entry's mask: date and remark shown, only the text (4 rows of 50 characters) entered.
const PageDef& dunningRows()
{
    static const PageDef rows = [] {
        PageRow date = field("Datum :", "DATUM", 10);
        date.disabled = true;
        PageRow remark = field(":", "BEMERKUNG", 0);
        remark.disabled = true;
        PageRow text = memo("Bemerkung : ", "TEXT", 50, 4);
        text.lowLabel = ": ";
        text.first = true;
        return PageDef{.rows = {date, remark, empty(), empty(), text}};
    }();
    return rows;
}

// A sub-list of the address as its function describes it.
struct SubList {
    const char* function;
    const char* table;
    const char* suffix;  // the list's mask: the parent's + this
    int browse;
    const char* title;
    const char* rightsKey;  // when the caller names none; "": no rights
    bool keyFixed = false;  // rightsKey whatever the caller names
    const char* order = nullptr;
    const PageDef* rows = nullptr;
    bool copyParentRow = false;
    const char* cell = nullptr;  // the one field edited in its cell
};

const SubList kContacts{.function = "ADRAPARTNER", .table = "APAdr", .suffix = "_PADR", .browse = 2604,
                        .title = "Ansprechpartner", .rightsKey = "7020105", .rows = &contactRows(),
                        .copyParentRow = true};
const SubList kDunning{.function = "ADRMAHNH", .table = "AkMahnPr", .suffix = "_ADR_MAHNH", .browse = 2607,
                       .title = "Mahnarchiv", .rightsKey = "", .rows = &dunningRows()};
// Read only: no rights, whatever key the caller passes. Browse 2599: the article's delivery notes hold 2597,
// and two lists under one number would share their standard columns and their place in the registries.
const SubList kMails{.function = "ADRMAILARCHIV", .table = "MailAdr", .suffix = "_MAILARCHIV", .browse = 2599,
                     .title = "Mail Archiv Kunden", .rightsKey = "", .keyFixed = true, .order = "MailDat"};
const SubList kActionArchive{.function = "ADRAKTIONH", .table = "AdrAkth", .suffix = "_ADR_AKTIONH", .browse = 2010,
                             .title = "Aktionsarchiv", .rightsKey = "", .keyFixed = true, .order = "AKTHREF"};
const SubList kDomains{.function = "ADRASSIGNDOMAIN", .table = "AdrDomn", .suffix = "_DOMAIN", .browse = 2598,
                       .title = "Domain-Zuordnung", .rightsKey = "7020110", .order = "AdrDRef", .cell = "DOMAINADR"};

// Opens the sub-list over the parent's current address, or fronts the open one and shows its browse again.
// A new row belongs to the address (its DATAREFNR in DATAREFNRK), the dunning archive's too.
void openSubList(const SubList& s, const Value& parentMask, const Value& rightsKey)
{
    OXA_PROC(s.function);
    const std::string parent = sublist::given(parentMask, kDefaultParent);
    const std::string mask = parent + s.suffix;
    if (sublist::frontOpen(mask))
        return;
    ListDef def{
        .function = s.function,
        .table = s.table,
        .order = s.order,
        .title = s.title,
        .mask = mask.c_str(),
        .browse = s.browse,
        .rightsKey = s.rightsKey,
        .keyFixed = s.keyFixed,
        .editing = s.cell ? Editing::ListedCells : Editing::Mask,
        .cells = {s.cell},
        .history = false,
        .rows = s.rows,
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRK",
        .copyParentRow = s.copyParentRow,
    };
    openList(def, ListCall{.rightsKey = rightsKey});
}

void buildMask(const PageDef& rows, const Value& owner, const Value& browse, const Value& mask, const Value& alias,
               const Value& rights)
{
    buildRecordMask(owner, browse, mask, aliasOr(alias), rights, rows);
}

}  // namespace

void AdrApartner(const Value& parentMask, const Value& rightsKey) { openSubList(kContacts, parentMask, rightsKey); }

void AdrPAdrM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    buildMask(contactRows(), owner, browse, mask, alias, rights);
}

void AdrMAhnH(const Value& parentMask, const Value& rightsKey) { openSubList(kDunning, parentMask, rightsKey); }

void AdrMMahnh(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights)
{
    buildMask(dunningRows(), owner, browse, mask, alias, rights);
}

void AdrMailArchiv(const Value& parentMask, const Value& rightsKey) { openSubList(kMails, parentMask, rightsKey); }

void AdrAssignDomain(const Value& parentMask, const Value& rightsKey) { openSubList(kDomains, parentMask, rightsKey); }

void AdrAktionH(const Value& parentMask) { openSubList(kActionArchive, parentMask, Value()); }

void registerAddressSubLists()
{
    using xb::arg;
    xb::registerFunction("AdrApartner", [](Args a) {
        AdrApartner(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("AdrPAdrM", [](Args a) {
        AdrPAdrM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("AdrMAhnH", [](Args a) {
        AdrMAhnH(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("AdrMMahnh", [](Args a) {
        AdrMMahnh(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("AdrMailArchiv", [](Args a) {
        AdrMailArchiv(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("AdrAktionH", [](Args a) {
        AdrAktionH(arg(a, 0));
        return Value();
    });
    xb::registerFunction("AdrAssignDomain", [](Args a) {
        AdrAssignDomain(arg(a, 0), arg(a, 1));
        return Value();
    });
}

}  // namespace w32::addresses
