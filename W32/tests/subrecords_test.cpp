// The lists of an address's sub-records beside the address list, on a new installation with its demo
// addresses and rows seeded per test: opened from the list's menu "Aktionen", each window's title, mask,
// browse, rights and record mask; following the address list; new rows by keys; the record masks.
#include "W32/addresses/subrecords.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/registry.h"

#include <QFileInfo>

#include <set>
#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Texts = std::vector<std::string>;

class SubLists : public w32test::AddressSublists {
protected:
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("2000"); }
    static std::shared_ptr<XbpZemBrowse> browse() { return browseOf("2000"); }
    static std::shared_ptr<XbpZemBrowse> listOf(const std::string& mask) { return browseOf(mask); }
    static std::string fieldOf(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa || wa->eof())
            return "(none)";
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return xb::trimBlanks(v.isDate() ? v.asDate().toDtos() : v.toStr());
    }
    // A field of the address list's current address.
    static std::string current(const char* name) { return fieldOf(aliasOf("2000"), name); }
    static void store(const std::string& alias, const char* name, const Value& v)
    {
        storeField(dbe::areaByAlias(alias), name, v);
    }
    // The address list moved by keys onto the address with that identity: down, else up (from any row).
    static void moveTo(const char* ref)
    {
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up})
            for (int i = 0; i < 20 && current("DATAREFNR") != ref; ++i)
                press(browse(), k);
        ASSERT_EQ(current("DATAREFNR"), ref);
    }
    static bool fromActions(const std::string& entry) { return chooseMenu(list(), "Aktionen", entry); }
    static bool enabled(const xbp::PartRef& p) { return p && p->widget() && p->widget()->isEnabled(); }
    // The rows of a table (deleted ones left out).
    static int rowsIn(const char* table)
    {
        if (!zem::NeUse(Value(table), Value("COUNT")))
            return -1;
        dbe::WorkArea* wa = dbe::areaByAlias("COUNT");
        int n = 0;
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            n += wa->goTo(r) && !wa->deleted();
        zem::NeUse(Value(), Value("COUNT"));
        return n;
    }
};

// Each sub-list from the address list's "Aktionen": its window (a child of the list), mask, browse, rights,
// record mask with its rows from the top and its first field; without the address list none opens.
TEST_F(SubLists, EachSubListFromTheActionsMenu)
{
    const struct {
        const char* entry;
        const char* function;
        const char* title;
        const char* mask;
        int browse;
        const char* rightsKey;  // nullptr: no rights
        Texts rows;             // of the record mask; none without one
        const char* first;      // the record mask's first field
        std::set<std::string> cells;  // the columns edited in their cells
    } cases[] = {
        {"Ansprechpartner", "AdrApartner", "Ansprechpartner", "2000_PADR", 2604, "7020105",
         {"Anrede :|ANREDE:30:", "Vorname :|VORNAME:30:", "Nachname :|NAME:40:", "Abteilung   :|ABTEILUNG:50:", "",
          "Telefax :|TELEFAX:25:", "Funktelefon :|TELEFON_A:25:", "Telefon 2 :|TELEFON_2:25:", "Telefon :|TELEFON:25:",
          "", "E-Mail :|EMAIL:50:", "WWW :|WWW:50:", "", "Bemerkung :|BEMERK:50:"},
         "ANREDE", {}},
        {"Mahnarchiv", "AdrMAhnH", "Mahnarchiv", "2000_ADR_MAHNH", 2607, "7020121",
         {"Datum :|DATUM:10:", ":|BEMERKUNG:50:", "", "", "Bemerkung :|{TEXT:50x4}", "", "", ":"},
         "TEXT", {}},
        {"E-Mail-Archiv", "AdrMailArchiv", "Mail Archiv Kunden", "2000_MAILARCHIV", 2599, nullptr, {}, nullptr, {}},
        {"Domain-Zuordnung", "AdrAssignDomain", "Domain-Zuordnung", "2000_DOMAIN", 2598, "7020110", {}, nullptr,
         {"DOMAINADR"}},
        {"Aktionsarchiv", "AdrAktionH", "Aktionsarchiv", "2000_ADR_AKTIONH", 2010, nullptr, {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int before = openAreas();
        xb::callFunction(c.function, xb::Args());
        settle();
        EXPECT_FALSE(window(c.mask)) << "no address list, nothing";
        EXPECT_EQ(openAreas(), before);

        openAddresses();
        moveTo(kMueller);
        const int withList = openAreas();
        ASSERT_TRUE(fromActions(c.entry));
        auto w = window(c.mask);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(w->getTitle(), c.title);
        EXPECT_EQ(w->owner(), list());
        EXPECT_EQ(openAreas(), withList + 1) << "the sub-list's own table";
        auto b = listOf(c.mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m(TB::TBProNr).toNum(), c.browse);
        EXPECT_EQ(b->m(TB::TBRights).toStr(), c.rightsKey ? zem::GetKeyRights(c.rightsKey) : std::string());
        EXPECT_EQ(b->m(TB::TBRights).toStr().empty(), !c.rightsKey);
        EXPECT_EQ(edited(*b), c.cells);
        EXPECT_EQ(b->cursorMode == xb::xbe::BRW_CURSOR_CELL, !c.cells.empty()) << "a cell cursor for the cells";
        const std::string recordMask = std::string(c.mask) + "M";
        EXPECT_TRUE(xb::isFunctionRegistered(c.function));
        if (c.rows.empty()) {
            EXPECT_EQ(b->m(TB::TbMAske).toStr(), "");
            EXPECT_FALSE(window(recordMask.c_str()));
        } else {
            EXPECT_EQ(b->m(TB::TbMAske).toStr(), recordMask);
            auto m = window(recordMask.c_str());
            ASSERT_TRUE(m);
            EXPECT_EQ(m->getTitle(), std::string("Maske ") + c.title);
            EXPECT_EQ(w32test::rowTexts(*m->drawingArea(), aliasOf(c.mask)), c.rows);
            const Value firstGet = zem::MskGetFirstget(Value(recordMask));
            auto first = zem::XbpGet::of(firstGet);
            auto memo = std::dynamic_pointer_cast<zem::XbpGetMemo>(xbp::partFromValue(firstGet));
            ASSERT_TRUE(first || memo);
            EXPECT_TRUE((first ? first->m(zem::GM::OrgField) : memo->OrgField).toStr().ends_with(std::string("->") + c.first));
        }

        press(browse(), Qt::Key_Escape);
        EXPECT_FALSE(list());
        EXPECT_FALSE(window(c.mask)) << "closed with the address list";
        EXPECT_FALSE(window(recordMask.c_str()));
        EXPECT_EQ(openAreas(), before) << "and its table with it";
        EXPECT_TRUE(zem::MskAliasget(Value(c.browse)).isNil());
    }
    for (const char* name : {"AdrPAdrM", "AdrMMahnh"})
        EXPECT_TRUE(xb::isFunctionRegistered(name)) << name;
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The contact persons follow the address list as it moves by key; the same address again redraws the
// current row; a second call fronts the open window and opens no table.
TEST_F(SubLists, ContactPersonsFollowTheAddressList)
{
    seed("APAdr", {{{"DATAREFNRK", Value(kMueller)}, {"NAME", Value("Adler")}, {"VORNAME", Value("Anna")}},
                   {{"DATAREFNRK", Value(kSchaefer)}, {"NAME", Value("Berger")}},
                   {{"DATAREFNRK", Value(kMueller)}, {"NAME", Value("Zeller")}}});
    openAddresses();
    moveTo(kMueller);
    ASSERT_TRUE(fromActions("Ansprechpartner"));
    auto b = listOf("2000_PADR");
    ASSERT_TRUE(b);
    EXPECT_EQ(shownIn(*b, 1), (Texts{"Adler", "Zeller"}));
    moveTo(kSchaefer);
    EXPECT_EQ(shownIn(*b, 1), Texts{"Berger"});
    press(browse(), Qt::Key_Down);
    EXPECT_EQ(shownIn(*b, 1), Texts{}) << "an address without contacts";
    moveTo(kMueller);
    EXPECT_EQ(shownIn(*b, 1), (Texts{"Adler", "Zeller"}));

    // Another workstation renames the contact: the list's redisplay of the same address shows it.
    store(aliasOf("2000_PADR"), "NAME", Value("Adler-Brandt"));
    zem::MskDisp(Value("2000"));
    settle();
    EXPECT_EQ(shownIn(*b, 1), (Texts{"Adler-Brandt", "Zeller"}));

    const size_t windows = xbp::topLevelParts().size();
    const int areas = openAreas();
    w32::addresses::AdrApartner();
    settle();
    EXPECT_EQ(listOf("2000_PADR"), b);
    EXPECT_EQ(xbp::topLevelParts().size(), windows);
    EXPECT_EQ(openAreas(), areas);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Alt+N in the contact persons: the record mask shows a new person who starts as a copy of the address's
// same-named fields (telephone, salutation, names, e-mail), with its own identity and audit fields;
// typed by keys, Ctrl+S saves, Esc closes the mask and then the list.
TEST_F(SubLists, ANewContactPersonStartsAsACopyOfTheAddress)
{
    openAddresses();
    moveTo(kMueller);
    const std::string addresses = aliasOf("2000");
    store(addresses, "TELEFON", Value("0711 223344"));
    store(addresses, "EMAIL", Value("info@mueller-soehne.de"));
    ASSERT_TRUE(fromActions("Ansprechpartner"));
    auto b = listOf("2000_PADR");
    ASSERT_TRUE(b);
    const std::string alias = aliasOf("2000_PADR");
    press(b, Qt::Key_N, Qt::AltModifier);
    auto m = window("2000_PADRM");
    ASSERT_TRUE(m && m->isVisible());
    EXPECT_EQ(fieldOf(alias, "DATAREFNRK"), kMueller);
    EXPECT_EQ(fieldOf(alias, "TELEFON"), "0711 223344");
    EXPECT_EQ(fieldOf(alias, "EMAIL"), "info@mueller-soehne.de");
    EXPECT_EQ(fieldOf(alias, "NAME"), current("NAME"));
    EXPECT_EQ(fieldOf(alias, "ANREDE"), "Firma");
    EXPECT_NE(fieldOf(alias, "DATAREFNR"), kMueller);
    EXPECT_FALSE(fieldOf(alias, "DATAREFNR").empty());
    EXPECT_EQ(fieldOf(alias, "NEWDATUM"), xb::Date::today().toDtos()) << "its own audit fields";

    auto name = field(*m, "->NAME");
    ASSERT_TRUE(name);
    w32test::typeInto(name, "Krause");
    EXPECT_EQ(xbp::appFocus(), field(*m, "->ABTEILUNG")) << "Tab runs down";
    w32test::typeInto(field(*m, "->ABTEILUNG"), "Einkauf");
    w32test::typeInto(field(*m, "->TELEFON_A"), "0171 5556677");
    press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fieldOf(alias, "NAME"), "Krause");
    EXPECT_EQ(fieldOf(alias, "ABTEILUNG"), "Einkauf");
    EXPECT_EQ(fieldOf(alias, "TELEFON_A"), "0171 5556677");
    EXPECT_EQ(fieldOf(alias, "TELEFON"), "0711 223344");
    EXPECT_EQ(shownIn(*b, 1), Texts{"Krause"});
    grab("2000_PADRM", "addresses_contact_mask.png");
    grab("2000_PADR", "addresses_contacts.png");

    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(window("2000_PADRM") && window("2000_PADRM")->isVisible()) << "Esc closes the mask";
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window("2000_PADR")) << "Esc closes the list";
    ASSERT_TRUE(list());
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The dunning archive: the entries of the current address; its record mask shows date and remark but
// takes input only in the text, which has the focus and keeps Tab for the focus; a new entry belongs to
// the address. Without a rights key the archive has no rights.
TEST_F(SubLists, TheDunningArchiveTakesOnlyTheText)
{
    const xb::Date may = xb::Date::fromYmd(2026, 5, 4);
    seed("AkMahnPr", {{{"DATAREFNRK", Value(kMueller)}, {"DATUM", Value(may)}, {"BEMERKUNG", Value("1. Mahnung")},
                       {"TEXT", Value("Rechnung 4711 offen")}},
                      {{"DATAREFNRK", Value(kSchaefer)}, {"DATUM", Value(may)}, {"BEMERKUNG", Value("2. Mahnung")}}});
    openAddresses();
    moveTo(kMueller);
    ASSERT_TRUE(fromActions("Mahnarchiv"));
    auto b = listOf("2000_ADR_MAHNH");
    ASSERT_TRUE(b);
    EXPECT_EQ(shownIn(*b, 2), Texts{"1. Mahnung"});
    const std::string alias = aliasOf("2000_ADR_MAHNH");
    press(b, Qt::Key_Return);
    auto m = window("2000_ADR_MAHNHM");
    ASSERT_TRUE(m && m->isVisible());
    auto memo = std::dynamic_pointer_cast<zem::XbpGetMemo>(xbp::appFocus());
    ASSERT_TRUE(memo) << "the text has the focus, not " << (xbp::appFocus() ? xbp::appFocus()->className() : "nothing");
    EXPECT_FALSE(enabled(field(*m, "->DATUM")));
    EXPECT_FALSE(enabled(field(*m, "->BEMERKUNG")));
    press(memo, Qt::Key_Tab);
    EXPECT_EQ(xbp::appFocus(), memo) << "Tab passes date and remark by";
    // A click on the date gives it no focus, and what is typed then does not reach it.
    click(field(*m, "->DATUM"));
    EXPECT_NE(xbp::appFocus(), field(*m, "->DATUM"));
    QTest::keyClick(keytest::keyWindow(m->widget()), '1');
    settle();
    EXPECT_EQ(fieldOf(alias, "DATUM"), "20260504");
    click(memo);
    EXPECT_EQ(xbp::appFocus(), memo);
    press(memo, Qt::Key_End, Qt::ControlModifier);
    type(memo, ", bezahlt");
    press(memo, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fieldOf(alias, "TEXT"), "Rechnung 4711 offen, bezahlt");
    EXPECT_EQ(fieldOf(alias, "BEMERKUNG"), "1. Mahnung");
    EXPECT_EQ(fieldOf(alias, "DATUM"), "20260504");
    grab("2000_ADR_MAHNHM", "addresses_dunning_mask.png");
    grab("2000_ADR_MAHNH", "addresses_dunning.png");
    press(memo, Qt::Key_Escape);

    // A new entry belongs to the address shown.
    moveTo(kSchaefer);
    press(b, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRK"), kSchaefer) << "no entry without its address";
    press(xbp::appFocus(), Qt::Key_Escape);
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window("2000_ADR_MAHNH"));

    // Called without a rights key: no rights.
    w32::addresses::AdrMAhnH();
    settle();
    auto bare = listOf("2000_ADR_MAHNH");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->m(TB::TBRights).toStr(), "");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// All four open at once follow the address list: another address switches each to its rows.
TEST_F(SubLists, AnotherAddressSwitchesEveryOpenSubList)
{
    seed("APAdr", {{{"DATAREFNRK", Value(kMueller)}, {"NAME", Value("Adler")}},
                   {{"DATAREFNRK", Value(kSchaefer)}, {"NAME", Value("Berger")}}});
    seed("AkMahnPr", {{{"DATAREFNRK", Value(kSchaefer)}, {"BEMERKUNG", Value("1. Mahnung")}}});
    seed("MailAdr", {{{"DATAREFNRK", Value(kMueller)}, {"DATUM", Value(xb::Date::fromYmd(2026, 3, 2))},
                      {"BETREFF", Value("Bestellung Herbstprogramm")}},
                     {{"DATAREFNRK", Value(kSchaefer)}, {"DATUM", Value(xb::Date::fromYmd(2026, 3, 5))},
                      {"BETREFF", Value("Remission")}}});
    seed("AdrDomn", {{{"DATAREFNRK", Value(kMueller)}, {"DOMAINADR", Value("mueller-soehne.de")}},
                     {{"DATAREFNRK", Value(kSchaefer)}, {"DOMAINADR", Value("schaefer-buch.de")}}});
    openAddresses();
    moveTo(kMueller);
    for (const char* entry : {"Ansprechpartner", "Mahnarchiv", "E-Mail-Archiv", "Domain-Zuordnung"})
        ASSERT_TRUE(fromActions(entry)) << entry;
    const struct {
        const char* mask;
        int column;
        Texts mueller, schaefer;
    } lists[] = {
        {"2000_PADR", 1, {"Adler"}, {"Berger"}},
        {"2000_ADR_MAHNH", 2, {}, {"1. Mahnung"}},
        {"2000_MAILARCHIV", 3, {"Bestellung Herbstprogramm"}, {"Remission"}},
        {"2000_DOMAIN", 1, {"mueller-soehne.de"}, {"schaefer-buch.de"}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.mask);
        auto b = listOf(l.mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(shownIn(*b, l.column), l.mueller);
    }
    moveTo(kSchaefer);
    for (const auto& l : lists) {
        SCOPED_TRACE(l.mask);
        EXPECT_EQ(shownIn(*listOf(l.mask), l.column), l.schaefer);
    }
    const int before = openAreas();
    press(browse(), Qt::Key_Escape);
    EXPECT_FALSE(list());
    for (const auto& l : lists)
        EXPECT_FALSE(window(l.mask)) << l.mask;
    EXPECT_EQ(openAreas(), before - 4 - 7) << "the four tables with the list's seven";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The mail archive is a view: called with a rights key it still has none, and Alt+N makes no row.
TEST_F(SubLists, TheMailArchiveStaysReadOnly)
{
    seed("MailAdr", {{{"DATAREFNRK", Value(kMueller)}, {"BETREFF", Value("Bestellung")}}});
    openAddresses();
    moveTo(kMueller);
    w32::addresses::AdrMailArchiv(Value("2000"), Value("7020110"));
    settle();
    auto b = listOf("2000_MAILARCHIV");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBRights).toStr(), "");
    press(b, Qt::Key_N, Qt::AltModifier);
    press(b, Qt::Key_Return);
    press(b, Qt::Key_Delete);
    EXPECT_EQ(rowsIn("MailAdr"), 1);
    EXPECT_EQ(shownIn(*b, 3), Texts{"Bestellung"});
    grab("2000_MAILARCHIV", "addresses_mail_archive.png");
}

// The action archive follows the address list and is a view: Alt+N, Enter and Delete change nothing.
TEST_F(SubLists, TheActionArchiveFollowsAndStaysReadOnly)
{
    seed("AdrAkth", {{{"DATAREFNRK", Value(kMueller)}, {"AKTION", Value("Weihnachtsmailing")}, {"DATUM", Value(xb::Date::fromYmd(2025, 12, 1))}},
                     {{"DATAREFNRK", Value(kMueller)}, {"AKTION", Value("Messe Leipzig")}, {"DATUM", Value(xb::Date::fromYmd(2026, 3, 20))}},
                     {{"DATAREFNRK", Value(kSchaefer)}, {"AKTION", Value("Frühjahrsmailing")}, {"DATUM", Value(xb::Date::fromYmd(2026, 4, 2))}}});
    openAddresses();
    moveTo(kMueller);
    ASSERT_TRUE(fromActions("Aktionsarchiv"));
    auto b = listOf("2000_ADR_AKTIONH");
    ASSERT_TRUE(b);
    EXPECT_EQ(shownRows("2000_ADR_AKTIONH", "AKTION"), (Texts{"Weihnachtsmailing", "Messe Leipzig"}));
    press(b, Qt::Key_N, Qt::AltModifier);
    press(b, Qt::Key_Return);
    press(b, Qt::Key_Delete);
    EXPECT_EQ(rowsIn("AdrAkth"), 3);
    EXPECT_FALSE(window("2000_ADR_AKTIONHM"));
    grab("2000_ADR_AKTIONH", "addresses_action_archive.png");
    moveTo(kSchaefer);
    EXPECT_EQ(shownRows("2000_ADR_AKTIONH", "AKTION"), Texts{"Frühjahrsmailing"});
    moveTo("0000000103");
    EXPECT_TRUE(shownRows("2000_ADR_AKTIONH", "AKTION").empty());
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Alt+N in the domains: the new row belongs to the address, its cell is open at once; the domain typed and
// Enter store it.
TEST_F(SubLists, ANewDomainRowOpensItsCell)
{
    openAddresses();
    moveTo(kSchaefer);
    ASSERT_TRUE(fromActions("Domain-Zuordnung"));
    auto b = listOf("2000_DOMAIN");
    ASSERT_TRUE(b);
    EXPECT_EQ(shownIn(*b, 1), Texts{});
    const std::string alias = aliasOf("2000_DOMAIN");
    press(b, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRK"), kSchaefer);
    auto c = cell(*b, "DOMAINADR");
    ASSERT_TRUE(c && c->isOpen()) << "the cell is open for typing";
    QWindow* w = keytest::keyWindow(c->editor()->widget());
    for (char ch : std::string("schaefer-buch.de"))
        QTest::keyClick(w, ch);
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    EXPECT_EQ(fieldOf(alias, "DOMAINADR"), "schaefer-buch.de");
    EXPECT_EQ(shownIn(*b, 1), Texts{"schaefer-buch.de"});
    moveTo(kMueller);
    EXPECT_EQ(shownIn(*b, 1), Texts{});
    moveTo(kSchaefer);
    EXPECT_EQ(shownIn(*b, 1), Texts{"schaefer-buch.de"});
    grab("2000_DOMAIN", "addresses_domains.png");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
