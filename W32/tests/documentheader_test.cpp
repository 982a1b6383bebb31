// The customer on a document header, over the installation's addresses, conditions and extra addresses,
// and header tables of the fixture's own filed under their lists' slots: the customer
// number typed into a header mask's field and left with Tab (refused, accepted unchanged, or written
// into the header with the customer's conditions and extra addresses), the header held by another
// process, the condition transfer of browse 2525 and the credit-limit notice.
#include "W32/addresses/references.h"
#include "W32/documents/customercheck.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/headerpanel.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <map>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::documents;
using zem::NeAppend;
using zem::NeCommit;
using zem::NeUnlock;
using zem::NeUse;

// A header table as the document lists will have it: the fields the customer check reads and writes.
const dbe::Structure kHeaderFields{
    {"DATAREFNR", 'C', 10, 0},  {"RECHNUNG", 'C', 6, 0},   {"NUMMER", 'C', 6, 0},      {"KUNR", 'C', 5, 0},
    {"DATAREFNRK", 'C', 10, 0}, {"DATAREFNR1", 'C', 10, 0}, {"DATAREFNR2", 'C', 10, 0}, {"DLAGER", 'N', 1, 0},
    {"AERLKTO", 'C', 1, 0},     {"VKONDITION", 'C', 5, 0}, {"LKONDITION", 'C', 5, 0},  {"ZKONDITION", 'C', 5, 0},
    {"VALTAGE", 'N', 3, 0},     {"SKTO1PCT", 'N', 7, 2},   {"SKTO1TAGE", 'N', 3, 0},   {"SKTO2PCT", 'N', 7, 2},
    {"SKTO2TAGE", 'N', 3, 0},   {"SKTO1FMON", 'N', 2, 0},  {"ZLGTAGE", 'N', 3, 0},     {"RABPCT", 'N', 7, 2},
    {"MITMWST", 'C', 1, 0},     {"OPLIMIT", 'N', 11, 2},   {"R_TEXTE", 'M', 10, 0},    {"B_TEXTE", 'M', 10, 0},
    {"A_TEXTE", 'M', 10, 0},    {"SUMME", 'N', 12, 2},     {"VERBREF", 'C', 10, 0},
};

constexpr int kInvoices = 551, kCredits = 554, kDeliveries = 520;

class DocumentHeaderTest : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(NeUse(Value("MValues")));
        values = dbe::Alias();
        zem::ZemDef().set(zem::ZD::ValAlias, Value(values));
        ASSERT_TRUE(NeUse(Value("Adressen")));
        adr = dbe::Alias();
        ASSERT_TRUE(NeUse(Value("AKondVor"), Value(), Value("D")));
        cond = dbe::Alias();
        ASSERT_TRUE(NeUse(Value("Wopdeb")));
        items = dbe::Alias();
        focus(items, "WOPDEBDK");
        // The installation's extra addresses, in the owner-key order.
        ASSERT_TRUE(NeUse(Value("AzAdr")));
        extra = dbe::Alias();
        focus(extra, "AZREF");
        headers['R'] = fixtureTable("WRECH", kHeaderFields, {});
        headers['G'] = fixtureTable("WGUT", kHeaderFields, {});
        headers['L'] = fixtureTable("WLSCH", kHeaderFields, {});
        for (int nr : {kInvoices, kCredits, kDeliveries}) {
            file(nr, adr, slot::Adressen);
            file(nr, extra, slot::AzAdr);
            file(nr, cond, slot::AKondVor);
            file(nr, items, slot::Wopdeb);
        }
        file(kInvoices, headers['R'], slot::Wrech);
        file(kCredits, headers['G'], slot::Wgut);
        file(kDeliveries, headers['L'], slot::WLSCH);
        // Payment conditions "10" and "40" beside the installed "1" and "2", and one written in capitals.
        addRow(cond, {{"KENNUNG", Value("KZ")}, {"KONDITION", Value("10")}, {"ZLGTAGE", Value(10)}});
        addRow(cond, {{"KENNUNG", Value("KZ")}, {"KONDITION", Value("40")}, {"ZLGTAGE", Value(40)}});
        addRow(cond, {{"KENNUNG", Value("KZ")}, {"KONDITION", Value("ZX")}, {"ZLGTAGE", Value(7)}});
        addCustomers();
        focus(adr, "ADRDREF");
        shown.clear();
    }

    // A table of the test's own in the client's folder with its tags ({name, key}), opened.
    static std::string fixtureTable(const char* name, const dbe::Structure& fields,
                                    std::initializer_list<std::pair<const char*, const char*>> tags)
    {
        const std::string path = zem::GenFname(name);
        // The installation's own table of that name goes with its index.
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".cdx"));
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".CDX"));
        EXPECT_TRUE(dbe::DbCreate(path, fields)) << path;
        if (tags.size()) {
            EXPECT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "NEWTABLE", false, false));
            for (const auto& [tag, key] : tags) {
                dbe::OrderCreateSpec order;
                order.tag = tag;
                order.keyText = key;
                EXPECT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), order)) << tag;
            }
            dbe::DbCloseArea();
        }
        EXPECT_TRUE(NeUse(Value(name)));
        const std::string alias = dbe::Alias();
        if (tags.size())
            focus(alias, tags.begin()->first);
        return alias;
    }
    static dbe::WorkArea& area(const std::string& alias) { return *dbe::areaByAlias(alias); }
    static void focus(const std::string& alias, const char* tag)
    {
        dbe::OrderLayer* o = dbe::OrderLayer::of(area(alias));
        ASSERT_TRUE(o);
        ASSERT_TRUE(o->setFocus(area(alias), o->orderByName(tag))) << tag;
    }
    static void file(int browse, const std::string& alias, int slot)
    {
        zem::MskAliasAdd(Value(browse), Value(alias), Value(slot));
    }
    using Fields = std::initializer_list<std::pair<const char*, Value>>;
    // A new record with the fields given, current; its identity (when the table has one).
    static std::string addRow(const std::string& alias, Fields fields)
    {
        EXPECT_TRUE(NeAppend(Value(alias)));
        put(alias, fields);
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
        return text(alias, "DATAREFNR");
    }
    static void put(const std::string& alias, Fields fields)
    {
        dbe::WorkArea& wa = area(alias);
        for (const auto& [name, v] : fields)
            EXPECT_TRUE(wa.fieldPut(wa.fieldPos(name), v)) << name;
    }
    static std::string text(const std::string& alias, const char* field)
    {
        dbe::WorkArea& wa = area(alias);
        return xb::trimBlanks(wa.fieldGet(wa.fieldPos(field)).toStr());
    }

    // Customers of every case, by number; each extra address by number + "L" / "R".
    void addCustomers()
    {
        auto customer = [&](const char* number, Fields fields) {
            const std::string ref = addRow(adr, {{"KUNR", Value(number)}, {"FLAGKUNDE", Value("J")}});
            ASSERT_TRUE(zem::NeRLock(Value(adr)));
            put(adr, fields);
            EXPECT_TRUE(NeCommit(Value(adr)));
            NeUnlock(Value(adr));
            ref_[number] = ref;
        };
        auto extraAddress = [&](const char* number, char which, Fields fields) {
            const std::string key = xb::padR(ref_[number], 10) + which;
            ref_[number + std::string(1, which)] = addRow(extra, {{"DATAREFNRK", Value(key)}});
            ASSERT_TRUE(zem::NeRLock(Value(extra)));
            put(extra, fields);
            EXPECT_TRUE(NeCommit(Value(extra)));
            NeUnlock(Value(extra));
        };
        customer("20017", {{"NAME", Value("Buchhaus Nord")}, {"ORT", Value("Kiel")}, {"PLZ", Value("24103")},
                           {"VORNAME", Value("Jens")}, {"ZUSATZ", Value("Inh. J. Petersen")},
                           {"ZUSATZII", Value("Eingang Hof")}, {"STRASSE", Value("Holstenstraße 8")},
                           {"LCODE", Value("D")}, {"BEMERK", Value("Nur vormittags liefern")},
                           {"VKONDITION", Value("2")}, {"LKONDITION", Value("3")}, {"ZKONDITION", Value("9")},
                           {"VALTAGE", Value(5)}, {"SKTO1PCT", Value(3)}, {"SKTO1TAGE", Value(10)},
                           {"SKTO2PCT", Value(1.5)}, {"SKTO2TAGE", Value(20)}, {"SKTO1FMON", Value(15)},
                           {"ZLGTAGE", Value(45)}, {"RABPCT", Value(12.5)}, {"MITMWST", Value("N")},
                           {"OPLIMIT", Value(1000)}, {"AERLKTO", Value("3")},
                           {"TEXTKOND", Value("Lieferung frei Haus")}});
        extraAddress("20017", 'L', {{"NAME", Value("Lager Nord")}, {"ORT", Value("Flensburg")}});
        extraAddress("20017", 'R', {{"NAME", Value("Buchhaus Zentrale")}, {"ORT", Value("Hamburg")}});
        customer("2001", {{"NAME", Value("Kleinkunde")}, {"ORT", Value("Kiel")}, {"AERLKTO", Value(" ")},
                          {"MITMWST", Value("J")}});
        customer("20020", {{"STRASSE", Value("Nebenweg 1")}, {"MITMWST", Value(" ")}, {"AERLKTO", Value("2")},
                           {"BEMERK", Value("Rechnung an die Zentrale")}});
        extraAddress("20020", 'R', {{"NAME", Value("Rechnungsstelle Süd")}, {"ORT", Value("Ulm")}, {"PLZ", Value("89073")},
                                    {"STRASSE", Value("Münsterplatz 1")}, {"LCODE", Value("D")}});
        customer("20030", {{"NAME", Value("Gesperrt GmbH")}, {"GESPERRTF", Value("J")}});
        customer("20040", {{"NAME", Value("Klein geschrieben")}, {"ZKONDITION", Value("zx")}, {"VALTAGE", Value(5)},
                           {"SKTO1PCT", Value(3)}, {"SKTO1TAGE", Value(10)}, {"SKTO2PCT", Value(1)},
                           {"SKTO2TAGE", Value(20)}, {"SKTO1FMON", Value(15)}, {"ZLGTAGE", Value(45)}});
        customer("20050", {{"NAME", Value("Code Eins")}, {"ZKONDITION", Value("1")}, {"VALTAGE", Value(5)},
                           {"ZLGTAGE", Value(45)}});
        customer("20060", {{"NAME", Value("Code Vier")}, {"ORT", Value("Lübeck")}, {"ZKONDITION", Value("4")},
                           {"VALTAGE", Value(5)}, {"ZLGTAGE", Value(45)}});
        extraAddress("20060", 'R', {{"NAME", Value("Nur Rechnung")}, {"ORT", Value("Lübeck")}});
        customer("15000", {{"NAME", Value("Alte Nummer")}, {"ORT", Value("Bonn")}});
        customer("20070", {{"NAME", Value("Zweite")}, {"VORNAME", Value("Zeile")}, {"ZUSATZII", Value("Hinterhaus")},
                           {"STRASSE", Value("Gasse 2")}, {"PLZ", Value("53111")}, {"ORT", Value("Bonn")}});
    }
    // A customer's identity ("20017") or that of his extra address ("20017L").
    std::string id(const std::string& s) const
    {
        const auto it = ref_.find(s);
        EXPECT_NE(it, ref_.end()) << s;
        return it == ref_.end() ? s : it->second;
    }
    // "@" and a customer number (and "L" / "R") stands for the identity; other texts as they are.
    std::string resolve(const std::string& s) const { return s.starts_with("@") ? id(s.substr(1)) : s; }

    // A new header of the kind with the customer given ("" none) and old conditions and addresses, current.
    std::string newHeader(char kind, const std::string& customer)
    {
        const std::string alias = headers.at(kind);
        addRow(alias, {{"KUNR", Value(customer)}, {"DATAREFNRK", Value(customer.empty() ? "" : id(customer))},
                       {"DATAREFNR1", Value("ALT1")}, {"DATAREFNR2", Value("ALT2")}, {"DLAGER", Value(3)},
                       {"AERLKTO", Value("5")}, {"VKONDITION", Value("ALT")}, {"VALTAGE", Value(99)},
                       {"MITMWST", Value("X")}, {"RECHNUNG", Value("000042")}, {"SUMME", Value(200)}});
        return alias;
    }
    static int browseOf(char kind)
    {
        switch (kind) {
        case 'G': return kCredits;
        case 'L': return kDeliveries;
        default: return kInvoices;
        }
    }

    // The window of a test (kCallerMask) of that size, titled so.
    void openWindow(const char* title, int width, int height)
    {
        zem::GuiOpen o;
        o.titel = Value(title);
        o.task = Value(false);
        o.disp = Value(true);
        o.profil = Value(kCallerMask);
        o.statASize = Value::array({Value(width), Value(height)});
        caller = zem::GuiStdOPen(o);
        settle();
    }
    // The rows of a header mask over the window: customer number and total, bound to the header; the
    // customer field.
    std::shared_ptr<zem::XbpGet> headerRows(const std::string& alias)
    {
        auto grp = zem::listwin::maskGroup(*caller, Value(kCallerMask), alias, 120);
        grp->Grptxt({.titel = Value("Kunde :")});
        auto customer = grp->GrpField({.field = Value("KUNR"), .len = Value(5)});
        grp->NewRow();
        grp->Grptxt({.titel = Value("Summe :")});
        grp->GrpField({.field = Value("SUMME")});
        return customer;
    }
    // The header mask of the fixture: the customer number (checked by WRKunChk) and the total, bound to
    // the header; the display block counts its runs.
    std::shared_ptr<zem::XbpGet> headerMask(char kind, const std::string& alias, int browse)
    {
        openWindow("Belegkopf", 500, 200);
        auto customer = headerRows(alias);
        finishCaller();
        displayed = 0;
        const Value display(xb::makeBlock([this](xb::Args) { return Value(++displayed); }, "{|| nDisp++}"));
        const std::string previous = text(alias, "KUNR");
        const Value dialog(caller);
        const std::weak_ptr<zem::XbpGet> weak = customer;
        const std::string letter(1, kind);
        customer->m(zem::GM::postBlock) = Value(xb::makeBlock(
            [=](xb::Args) {
                return Value(WRKunChk(Value(weak.lock()), Value(letter), Value(browse), dialog, display, Value(previous)));
            },
            "{|oGet| WRKunChk(oGet, cKind, nBrowse, oDlg, bDisp, cKunr)}"));
        return customer;
    }
    void closeMask()
    {
        caller->destroy();
        caller.reset();
        settle();
    }

    // A window of the fixture with a group box for the panel (its size), shown.
    std::shared_ptr<zem::XbpZemStatic> panelWindow(int width, int height)
    {
        openWindow("Adresse", width + 40, height + 60);
        return zem::GrpStdOPen({.owner = Value(caller->drawingArea()), .x = Value(10), .y = Value(10),
                                .lx = Value(width), .ly = Value(height), .titel = Value("Adresse")});
    }
    static std::vector<std::string> captions(const Value& parts)
    {
        std::vector<std::string> out;
        for (size_t i = 0; parts.isArray() && i < parts.arrayLen(); ++i) {
            auto t = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(xb::xbp::partFromValue(parts[i]));
            out.push_back(t ? t->caption.toStr() : "<none>");
        }
        return out;
    }
    // An open item of the customer dated days ago, due at once.
    void addItem(const std::string& customer, double gross, int daysAgo, double paid = 0)
    {
        addRow(items, {{"DATAREFNRK", Value(id(customer))}, {"SUMMEB", Value(gross)}, {"BEZAHLT", Value(paid)},
                       {"DATUM", Value(xb::Date(xb::Date::today().jd - daysAgo))},
                       {"RECHNUNG", Value("000001")}});
    }

    std::string values, adr, cond, items, extra;
    std::map<char, std::string> headers;
    std::map<std::string, std::string> ref_;
    int displayed = 0;
};

// --- Customer check ------------------------------------------------------------------------------------

TEST_F(DocumentHeaderTest, TheCustomerTypedIntoTheHeaderIsRefusedKeptOrWrittenWithHisConditions)
{
    constexpr int kTextBox = 2;  // a box with a text of its own
    using F = std::map<std::string, std::string>;
    // The header before: "ALT1" / "ALT2" extra addresses, warehouse 3, revenue code "5", shipping "ALT",
    // 99 value days, MitMwSt "X".
    const F untouched{{"DATAREFNR1", "ALT1"}, {"DATAREFNR2", "ALT2"}, {"DLAGER", "3"},   {"AERLKTO", "5"},
                      {"VKONDITION", "ALT"},  {"VALTAGE", "99"},      {"MITMWST", "X"}};
    struct Case {
        const char* what;
        char kind;
        const char* before;  // the header's customer
        const char* typed;
        bool accepted;
        std::vector<int> boxes;
        const char* shows;  // the field afterwards (a refused number stays there to be corrected)
        F header;           // header fields afterwards (customer numbers stand for identities)
    };
    const std::vector<Case> cases{
        {"empty", 'R', "", "", false, {}, "", {{"KUNR", ""}}},
        {"unknown", 'R', "20017", "99999", false, {kCustomerUnknown}, "99999", {{"KUNR", "20017"}}},
        {"a prefix of a customer number only", 'R', "", "2002", false, {kCustomerUnknown}, "2002", {{"KUNR", ""}}},
        {"blocked, new", 'R', "", "20030", false, {kCustomerBlocked}, "20030", {{"KUNR", ""}}},
        {"blocked, unchanged", 'L', "20030", "20030", false, {kCustomerBlocked}, "20030", untouched},
        {"below 20000 on an invoice", 'R', "", "15000", false, {kTextBox}, "15000", {{"KUNR", ""}}},
        {"below 20000 on a credit note", 'G', "", "15000", true, {}, "15000",
         {{"KUNR", "15000"}, {"DATAREFNRK", "@15000"}, {"DLAGER", "1"}, {"DATAREFNR1", ""}, {"DATAREFNR2", ""}}},
        {"unchanged", 'R', "20017", "20017", true, {}, "20017", untouched},
        {"2001 over 20017", 'G', "20017", "2001", true, {}, "2001",
         {{"KUNR", "2001"}, {"DATAREFNRK", "@2001"}, {"AERLKTO", "0"}, {"MITMWST", "J"}, {"DATAREFNR1", ""}}},
        {"new customer: everything", 'R', "", "20017", true, {}, "20017",
         {{"KUNR", "20017"},      {"DATAREFNRK", "@20017"}, {"DLAGER", "1"},       {"AERLKTO", "3"},
          {"VKONDITION", "2"},    {"LKONDITION", "3"},     {"ZKONDITION", "9"},   {"VALTAGE", "5"},
          {"SKTO1PCT", "3"},      {"SKTO1TAGE", "10"},     {"SKTO2PCT", "1.5"},   {"SKTO2TAGE", "20"},
          {"SKTO1FMON", "15"},    {"ZLGTAGE", "45"},       {"RABPCT", "12.5"},    {"MITMWST", "N"},
          {"OPLIMIT", "1000"},    {"R_TEXTE", "Lieferung frei Haus"},             {"DATAREFNR1", "@20017L"},
          {"DATAREFNR2", "@20017R"}}},
        {"nameless: the addresses stay; MitMwSt empty", 'R', "20017", "20020", true, {}, "20020",
         {{"DATAREFNRK", "@20020"}, {"DATAREFNR1", "ALT1"}, {"DATAREFNR2", "ALT2"}, {"MITMWST", "J"}, {"AERLKTO", "2"}}},
        {"only an invoice address, delivery note", 'L', "", "20060", true, {}, "20060",
         {{"DATAREFNR1", ""}, {"DATAREFNR2", "@20060R"}, {"R_TEXTE", ""}}},
        {"payment code in lower case", 'R', "", "20040", true, {}, "20040",
         {{"VALTAGE", "0"}, {"SKTO1PCT", "0"}, {"SKTO1TAGE", "0"}, {"SKTO2PCT", "0"}, {"SKTO2TAGE", "0"},
          {"ZLGTAGE", "0"}, {"SKTO1FMON", "15"}}},
        {"code 1 finds 1", 'R', "", "20050", true, {}, "20050", {{"VALTAGE", "0"}, {"ZLGTAGE", "0"}}},
        {"code 4 does not find 40", 'R', "", "20060", true, {}, "20060", {{"VALTAGE", "5"}, {"ZLGTAGE", "45"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string alias = newHeader(c.kind, c.before);
        const uint32_t rec = area(alias).recNo();
        auto f = headerMask(c.kind, alias, browseOf(c.kind));
        shown.clear();
        EXPECT_EQ(typeInto(f, c.typed), c.accepted);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(xb::trimBlanks(f->editBuffer()), c.shows);
        const bool written = c.accepted && std::string_view(c.before) != xb::trimBlanks(c.typed);
        EXPECT_EQ(displayed, written ? 1 : 0);
        area(alias).goTo(rec);
        for (const auto& [field, value] : c.header) {
            dbe::WorkArea& wa = area(alias);
            const Value got = wa.fieldGet(wa.fieldPos(field));
            if (got.isNumeric())
                EXPECT_DOUBLE_EQ(got.asNum(), std::stod(value)) << field;
            else
                EXPECT_EQ(xb::trimBlanks(got.toStr()), resolve(value)) << field;
        }
        EXPECT_TRUE(area(alias).lockedRecords().empty());
        closeMask();
    }
}

// A kind without a header table here (an order to a supplier) takes the number untested.
TEST_F(DocumentHeaderTest, AKindWithoutAHeaderTableTakesAnyNumber)
{
    const std::string alias = newHeader('R', "");
    auto f = headerMask('E', alias, kInvoices);
    EXPECT_TRUE(typeInto(f, "99999"));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(text(alias, "KUNR"), "");
    EXPECT_EQ(displayed, 0);
    closeMask();
}

// Another workstation holds the header, or it is being posted: the entry is refused and the field shows
// the header's customer again, so that number and conditions always agree.
TEST_F(DocumentHeaderTest, AHeaderHeldElsewhereOrBeingPostedKeepsItsCustomerAndTheField)
{
    for (const bool posting : {false, true}) {
        SCOPED_TRACE(posting ? "being posted" : "held elsewhere");
        const std::string alias = newHeader('R', "20050");
        const uint32_t rec = area(alias).recNo();
        if (posting) {
            ASSERT_TRUE(zem::NeRLock(Value(alias)));
            put(alias, {{"VERBREF", Value("0000000777")}});
            EXPECT_TRUE(NeCommit(Value(alias)));
            NeUnlock(Value(alias));
        }
        auto f = headerMask('R', alias, kInvoices);
        shown.clear();
        bool accepted = false;
        if (posting) {
            accepted = typeInto(f, "20017");
        } else {
            const std::string path = area(alias).path();
            oxa::test::HeldElsewhere held(path, rec);
            EXPECT_TRUE(held.held());
            accepted = typeInto(f, "20017");
        }
        EXPECT_FALSE(accepted);
        EXPECT_EQ(shown, (std::vector<int>{posting ? kBeingPosted : zem::msg::RecordLockFailed}));
        EXPECT_EQ(xb::trimBlanks(f->editBuffer()), "20050");
        area(alias).goTo(rec);
        EXPECT_EQ(text(alias, "KUNR"), "20050");
        EXPECT_EQ(text(alias, "DATAREFNRK"), id("20050"));
        EXPECT_EQ(text(alias, "VKONDITION"), "ALT");
        EXPECT_EQ(displayed, 0);
        closeMask();
    }
}

// Browse 2525 takes the shipping condition only; a customer work area at its end writes nothing.
TEST_F(DocumentHeaderTest, TheTransferOfBrowse2525CopiesTheShippingConditionOnly)
{
    const std::string alias = newHeader('R', "");
    ASSERT_FALSE(xb::trimBlanks(w32::addresses::WuGetKunrRefNr(Value("20017"), Value(adr)).toStr()).empty());
    ASSERT_TRUE(zem::NeRLock(Value(alias)));
    EXPECT_TRUE(WuKondUe(Value(alias), Value(adr), Value(kShippingOnlyBrowse), Value("R")));
    NeUnlock(Value(alias));
    EXPECT_EQ(text(alias, "VKONDITION"), "2");
    EXPECT_EQ(area(alias).fieldGet(area(alias).fieldPos("VALTAGE")).toNum(), 99);
    EXPECT_EQ(text(alias, "MITMWST"), "X");
    EXPECT_EQ(text(alias, "R_TEXTE"), "");

    area(adr).goTo(area(adr).lastRec() + 1);
    ASSERT_TRUE(zem::NeRLock(Value(alias)));
    EXPECT_FALSE(WuKondUe(Value(alias), Value(adr)));
    NeUnlock(Value(alias));
    EXPECT_EQ(text(alias, "VKONDITION"), "2");
}

// --- Credit limit --------------------------------------------------------------------------------------

TEST_F(DocumentHeaderTest, TheCreditLimitNoticeComesWhenOpenItemsAndTheAmountReachTheLimit)
{
    // 800 open for 20017: two items, one partly paid.
    addRow(items, {{"DATAREFNRK", Value(id("20017"))}, {"SUMMEB", Value(500)}, {"RECHNUNG", Value("000001")}});
    addRow(items, {{"DATAREFNRK", Value(id("20017"))}, {"SUMMEB", Value(400)}, {"BEZAHLT", Value(100)},
                   {"RECHNUNG", Value("000002")}});
    // Somebody else's item does not count.
    addRow(items, {{"DATAREFNRK", Value(id("20050"))}, {"SUMMEB", Value(5000)}, {"RECHNUNG", Value("000003")}});
    struct Case {
        const char* what;
        double limit;
        double extra;
        Value blocking;
        bool result;
        bool notice;
    };
    const std::vector<Case> cases{
        {"no limit", 0, 100000, Value(), true, false},
        {"below", 1000, 199.99, Value(), true, false},
        {"equal", 1000, 200, Value(), false, true},
        {"above", 1000, 500, Value(true), false, true},
        {"above, not blocking", 1000, 500, Value(false), true, true},
        {"the open items alone", 800, 0, Value(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string alias = newHeader('R', "20017");
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        put(alias, {{"OPLIMIT", Value(c.limit)}});
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
        shown.clear();
        EXPECT_EQ(WRechLimit(Value(kInvoices), c.blocking, Value(c.extra)), c.result);
        EXPECT_EQ(shown, c.notice ? std::vector<int>{kCreditLimitReached} : std::vector<int>{});
    }
    // A header without a customer has nothing open, however many items others have.
    const std::string alias = newHeader('R', "");
    ASSERT_TRUE(zem::NeRLock(Value(alias)));
    put(alias, {{"OPLIMIT", Value(100)}, {"DATAREFNRK", Value("")}});
    EXPECT_TRUE(NeCommit(Value(alias)));
    NeUnlock(Value(alias));
    shown.clear();
    EXPECT_TRUE(WRechLimit(Value(kInvoices)));
    EXPECT_TRUE(shown.empty());
}

// The details button of the invoice list: the notice for the invoice's total, never blocking, then the
// line editor of the invoice.
TEST_F(DocumentHeaderTest, TheDetailsButtonShowsTheNoticeAndOpensTheLineEditor)
{
    addRow(items, {{"DATAREFNRK", Value(id("20017"))}, {"SUMMEB", Value(800)}, {"RECHNUNG", Value("000001")}});
    const std::string alias = newHeader('R', "20017");
    ASSERT_TRUE(zem::NeRLock(Value(alias)));
    put(alias, {{"OPLIMIT", Value(1000)}});
    EXPECT_TRUE(NeCommit(Value(alias)));
    NeUnlock(Value(alias));
    static std::vector<std::string> opened;
    opened.clear();
    const xb::NativeFn before = xb::findFunction("Wposten");
    xb::registerFunction("Wposten", [](xb::Args a) {
        opened.push_back(std::to_string(int(xb::arg(a, 0).toNum())) + "/" + xb::arg(a, 1).toStr());
        return Value();
    });
    shown.clear();
    EXPECT_TRUE(xb::callFunction("WRechP", {}).isNil());
    EXPECT_EQ(shown, std::vector<int>{kCreditLimitReached});
    EXPECT_EQ(opened, std::vector<std::string>{"551/R000042"});
    // Back as it was (none is registered while the line editor is missing).
    xb::registerFunction("Wposten", before);
}

// --- Address panel ---------------------------------------------------------------------------------------

TEST_F(DocumentHeaderTest, TheAddressPanelShowsTheCustomerAndHisExtraAddressesFromTheBottomUp)
{
    struct Case {
        const char* what;
        const char* customer;
        const char* delivery;  // the header's DataRefNr1 (customer numbers + "L"/"R" stand for identities)
        const char* invoice;
        std::vector<std::string> lines;  // elements 1 to 10
    };
    const std::vector<Case> cases{
        {"every element", "20017", "@20017L", "@20017R",
         {"LA: Lager Nord Flensburg", "RA: Buchhaus Zentrale Hamburg", "Nur vormittags liefern", "D 24103 Kiel",
          "Holstenstraße 8", "Eingang Hof", "Inh. J. Petersen", "Buchhaus Nord", "Jens", ""}},
        {"nameless customer: his invoice address", "20020", "", "@20020R",
         {"", "RA: Rechnungsstelle Süd Ulm", "Rechnung an die Zentrale", "D 89073 Ulm", "Münsterplatz 1",
          "Rechnungsstelle Süd", "", "", "", ""}},
        {"a vanished delivery address", "20017", "WEG", "@20017R",
         {"", "RA: Buchhaus Zentrale Hamburg", "Nur vormittags liefern", "D 24103 Kiel", "Holstenstraße 8",
          "Eingang Hof", "Inh. J. Petersen", "Buchhaus Nord", "Jens", ""}},
        {"only the second addition", "20070", "", "",
         {"", "", "", " 53111 Bonn", "Gasse 2", "Hinterhaus", "Zweite", "Zeile", "", ""}},
        {"unknown customer", "", "@20017L", "@20017R", {"", "", "", "", "", "", "", "", "", ""}},
    };
    auto grp = panelWindow(360, 400);
    // The extra addresses stand in their owner order on a record of their own.
    focus(extra, "AZREF");
    area(extra).goTo(2);
    Value panel;
    std::vector<xb::xbp::PartRef> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string alias = newHeader('R', c.customer);
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        put(alias, {{"DATAREFNR1", Value(resolve(c.delivery))}, {"DATAREFNR2", Value(resolve(c.invoice))}});
        EXPECT_TRUE(NeCommit(Value(alias)));
        NeUnlock(Value(alias));
        Value ref, number;
        panel = WRechadrDisp(Value(alias), Value(kInvoices), Value(grp), panel, ref, number);
        EXPECT_EQ(captions(panel), c.lines);
        EXPECT_EQ(xb::trimBlanks(ref.toStr()), *c.customer ? id(c.customer) : "");
        EXPECT_EQ(xb::trimBlanks(number.toStr()), c.customer);
        EXPECT_EQ(area(extra).recNo(), 2u);
        dbe::OrderLayer* o = dbe::OrderLayer::of(area(extra));
        EXPECT_EQ(o->orderName(o->focus()), "AZREF");
        // Made at the first call, relabelled afterwards.
        std::vector<xb::xbp::PartRef> now;
        for (size_t i = 0; i < panel.arrayLen(); ++i)
            now.push_back(xb::xbp::partFromValue(panel[i]));
        if (first.empty())
            first = now;
        EXPECT_EQ(now, first);
    }
    // Called by name, the panel's function hands back identity and number through its arguments.
    const std::string alias = newHeader('R', "20070");
    Value args[] = {Value(alias), Value(kInvoices), Value(grp), panel, Value(), Value()};
    const Value named = xb::callFunction("WRechadrDisp", xb::Args(args));
    EXPECT_EQ(captions(named)[6], "Zweite");
    EXPECT_EQ(args[4].toStr(), id("20070"));
    EXPECT_EQ(xb::trimBlanks(args[5].toStr()), "20070");
    // From the bottom up: each line above the one before.
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_GT(first[i]->currentPos().y, first[i - 1]->currentPos().y) << i;
    closeMask();
}

// A header mask equipped with the customer check and the panel: the panel shows the header's customer
// when the mask opens and the new customer once one is typed.
TEST_F(DocumentHeaderTest, AHeaderMaskShowsThePanelAndRedrawsItForATypedCustomer)
{
    const std::string alias = newHeader('R', "20050");
    openWindow("Rechnung", 760, 460);
    auto customer = headerRows(alias);
    auto panel = zem::GrpStdOPen({.owner = Value(caller->drawingArea()), .x = Value(380), .y = Value(10),
                                  .lx = Value(340), .ly = Value(380), .titel = Value("Kunde")});
    finishCaller();
    equipHeaderCustomer(*caller, customer, panel, 'R', kInvoices);
    settle();
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& c : panel->childList())
            if (auto t = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(c))
                out.push_back(t->caption.toStr());
        return out;
    };
    ASSERT_EQ(texts().size(), size_t(kPanelLines));
    EXPECT_EQ(texts()[5], "Code Eins");
    EXPECT_TRUE(typeInto(customer, "20017"));
    EXPECT_EQ(text(alias, "KUNR"), "20017");
    EXPECT_EQ(texts().size(), size_t(kPanelLines));
    EXPECT_EQ(texts()[7], "Buchhaus Nord");
    EXPECT_EQ(texts()[0], "LA: Lager Nord Flensburg");
    // The previous number is now 20017: typed again it is unchanged, a blocked one is still refused.
    shown.clear();
    EXPECT_TRUE(typeInto(customer, "20017"));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(typeInto(customer, "20030"));
    EXPECT_EQ(shown, std::vector<int>{kCustomerBlocked});
    EXPECT_EQ(text(alias, "KUNR"), "20017");
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/documents_header_panel.png"));
    EXPECT_TRUE(caller->widget()->grab().save(path));
    closeMask();
}

// --- Footer --------------------------------------------------------------------------------------------

TEST_F(DocumentHeaderTest, TheFooterShowsSalesAndOpenItemsAndReadsThemOnlyForAnotherCustomer)
{
    // Dunning after 10, 20, 30 and 40 days overdue.
    area(values).goTop();
    ASSERT_TRUE(zem::NeRLock(Value(values)));
    put(values, {{"MAHNTAGE1", Value(10)}, {"MAHNTAGE2", Value(20)}, {"MAHNTAGE3", Value(30)}, {"MAHNTAGE4", Value(40)}});
    EXPECT_TRUE(NeCommit(Value(values)));
    NeUnlock(Value(values));
    for (int i = 0; i < 3; ++i)
        addItem("20017", 100, 15);
    addItem("20017", 250.5, 35, 50);
    for (int i = 0; i < 100; ++i)
        addItem("20060", 1, 15);
    const std::string alias = newHeader('R', "20050");
    const uint32_t quiet = area(alias).recNo();
    const uint32_t first = (newHeader('R', "20017"), area(alias).recNo());
    const uint32_t second = (newHeader('R', "20017"), area(alias).recNo());
    const uint32_t many = (newHeader('R', "20060"), area(alias).recNo());

    openWindow("Rechnungen", 900, 300);
    const Value window(caller);
    // The address table stands on the header's customer, as the panel of a header mask leaves it.
    auto footer = [&](uint32_t rec) {
        area(alias).goTo(rec);
        w32::refs::seekUnder(area(adr), "ADRDREF", text(alias, "DATAREFNRK"));
        return WRechFooter(window, Value(alias), Value(kInvoices), Value(kCallerMask));
    };
    auto shownNow = [&] { return captions(xb::readMember(caller->m(zem::ZM::ZemWindowFooterobj), "OpDispArr")); };
    auto trimmedNow = [&] {
        std::vector<std::string> out;
        for (const std::string& s : shownNow())
            out.push_back(xb::trimBlanks(s));
        return out;
    };

    const Value made = footer(quiet);
    ASSERT_TRUE(xb::xbp::partFromValue(made));
    EXPECT_EQ(xb::xbp::partFromValue(caller->m(zem::ZM::ZemWindowFooter)), xb::xbp::partFromValue(made));
    // No sales and nothing open: blank counts, blank amounts with " EUR".
    const std::vector<std::string> none = shownNow();
    ASSERT_EQ(none.size(), 8u);
    for (int amountElement : {1, 3, 6}) {
        EXPECT_TRUE(none[size_t(amountElement)].ends_with(" EUR")) << amountElement;
        EXPECT_EQ(xb::trimBlanks(none[size_t(amountElement)]), "EUR") << amountElement;
    }
    EXPECT_EQ(trimmedNow(), (std::vector<std::string>{"", "EUR", "", "EUR", "", "0/ 0/ 0/ 0/", "EUR", ""}));
    EXPECT_EQ(none[5], " 0/ 0/ 0/ 0/");
    // The same record again: nothing to do.
    EXPECT_TRUE(footer(quiet).isNil());

    footer(first);
    EXPECT_EQ(shownNow()[5], " 3/ 0/ 1/ 0/");
    EXPECT_EQ(trimmedNow()[6], "500,50 EUR");
    EXPECT_EQ(trimmedNow()[7], "4");
    EXPECT_EQ(trimmedNow()[4], "Nur vormittags liefern") << "the remark of the address the table stands on";
    // Another header of the same customer only moves the record: a new item is not read yet.
    addItem("20017", 1000, 0);
    EXPECT_FALSE(footer(second).isNil());
    EXPECT_EQ(trimmedNow()[7], "4");
    EXPECT_TRUE(footer(second).isNil());
    // Another customer reads his figures; more than 99 items at one level are shown whole.
    footer(many);
    EXPECT_EQ(shownNow()[5], "100/ 0/ 0/ 0/");
    EXPECT_EQ(trimmedNow()[6], "100,00 EUR");
    EXPECT_EQ(trimmedNow()[7], "100");
    footer(first);
    EXPECT_EQ(trimmedNow()[7], "5");
    closeMask();
}

// A document list with the footer under its rows: the footer follows the cursor to another customer.
TEST_F(DocumentHeaderTest, ADocumentListShowsTheFooterOfTheCurrentHeadersCustomer)
{
    for (int i = 0; i < 2; ++i)
        addItem("20017", 100, 15);
    addItem("20060", 7, 0);
    newHeader('R', "20017");
    newHeader('R', "20060");
    const zem::listwin::ListDef def{.table = "WRECH", .slot = slot::Wrech, .title = "Rechnungen", .mask = "W32RECH",
                                    .browse = kInvoices};
    const auto list = zem::listwin::openList(def, zem::listwin::ListCall{.between = [](zem::listwin::ListWindow& w) {
                                                 addDocumentFooter(w, "W32RECH", kInvoices);
                                             }});
    ASSERT_TRUE(list);
    settle();
    auto b = zem::XbpZemBrowse::of(list.browse);
    ASSERT_TRUE(b);
    // A resize builds the footer anew for the new width.
    list.dialog->setSize({900, 420});
    settle();
    press(b, Qt::Key_Home);
    auto footer = xb::xbp::partFromValue(list.dialog->m(zem::ZM::ZemWindowFooter));
    ASSERT_TRUE(footer);
    EXPECT_LE(footer->currentPos().y + footer->currentSize().h, b->currentPos().y) << "the footer lies under the rows";
    auto openCount = [&] {
        return xb::trimBlanks(captions(xb::readMember(list.dialog->m(zem::ZM::ZemWindowFooterobj), "OpDispArr"))[7]);
    };
    EXPECT_EQ(openCount(), "2");
    press(b, Qt::Key_Down);
    EXPECT_EQ(text(list.alias, "KUNR"), "20060");
    EXPECT_EQ(openCount(), "1");
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/documents_list_footer.png"));
    EXPECT_TRUE(list.dialog->widget()->grab().save(path));
    zem::ZemClose(*list.dialog);
    settle();
}

}  // namespace
}  // namespace w32test
