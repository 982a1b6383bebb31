// The authors of an article beside the article list and, beside the author list, the author's royalty
// statements, royalty scale and advances, on a new installation with its demo articles and authors and
// rows seeded per test: each window from its menu entry, the chain following its parents and closing with
// them, the author field, the values of a new statement, the cells of the scale and the advances.
#include "W32/articles/authors.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/maskrows.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;
using Texts = std::vector<std::string>;

class Authors : public w32test::ArticleSession {
protected:
    void SetUp() override
    {
        ArticleSession::SetUp();
        if (HasFatalFailure())
            return;
        seed("WaAutor", {{{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kBrueckner)}, {"ANR", Value("50001")},
                          {"PROZP", Value(10)}, {"BEMERKUNG", Value("Hauptautor")}},
                         {{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRV", Value(kBoehm)}, {"ANR", Value("50003")},
                          {"BEMERKUNG", Value("Herausgeber")}},
                         {{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kSchroeder)}, {"ANR", Value("50002")},
                          {"PROZP", Value(5)}, {"BEMERKUNG", Value("Übersetzerin")}}});
        seed("Wartab", {{{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kBrueckner)}, {"ABRECHNUNG", Value("2023")}},
                        {{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kSchroeder)}, {"ABRECHNUNG", Value("2022")}},
                        {{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRV", Value(kBoehm)}, {"ABRECHNUNG", Value("2021")}}});
        seed("Wartap", {{{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kBrueckner)}, {"MENGE", Value(1000)}, {"PROZENT", Value(8)}},
                        {{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kSchroeder)}, {"MENGE", Value(5000)}, {"PROZENT", Value(12)}}});
        seed("Wartav", {{{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kBrueckner)}, {"BEMERKUNG", Value("Vertrag")}},
                        {{"DATAREFNRA", Value(kStadt)}, {"DATAREFNRV", Value(kSchroeder)}, {"BEMERKUNG", Value("Manuskript")}}});
    }
    static std::shared_ptr<XbpZemBrowse> listOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    static std::string aliasOf(const char* mask)
    {
        auto w = window(mask);
        return w ? w->cargo[2].toStr() : std::string();
    }
    static std::string fieldOf(const std::string& alias, const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        if (!wa || wa->eof())
            return "(none)";
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return xb::trimBlanks(v.isDate() ? v.asDate().toDtos() : v.isNumeric() ? xb::xbStr(v) : v.toStr());
    }
    // The article list on the article, then its "Autoren".
    static void openAuthors(const char* artnr = "1001")
    {
        open();
        moveTo(artnr);
        ASSERT_TRUE(chooseMenu(list(), "Auswertungen", "Autoren"));
        ASSERT_TRUE(window("2615"));
    }
    static bool fromAuthors(const std::string& entry) { return chooseMenu(window("2615"), "Autor", entry); }
    // The author list moved by keys onto the row of that author.
    static void toAuthor(const char* ref)
    {
        const std::string alias = aliasOf("2615");
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up})
            for (int i = 0; i < 5 && fieldOf(alias, "DATAREFNRV") != ref; ++i)
                press(listOf("2615"), k);
        ASSERT_EQ(fieldOf(alias, "DATAREFNRV"), ref);
    }
    // A column's texts on the rows shown, by the column's field.
    static Texts column(const char* mask, const std::string& name)
    {
        auto b = listOf(mask);
        for (int c = 1; b && c <= b->colCount(); ++c)
            if (auto zc = std::dynamic_pointer_cast<zem::XbpZemColumn>(b->getColumn(c));
                zc && xb::upperAscii(xb::trimBlanks(zc->orgItem.toStr())) == name)
                return shownIn(*b, c);
        return {"(no column " + name + ")"};
    }
    // A number typed over a number field as a clerk clears it: Home, Ctrl+Y (to its end), the digits, Tab.
    static void retype(const std::shared_ptr<zem::XbpGet>& f, const std::string& text)
    {
        ASSERT_TRUE(f);
        press(f, Qt::Key_Home);
        press(f, Qt::Key_Y, Qt::ControlModifier);
        type(f, text);
        press(f, Qt::Key_Tab);
    }
    static bool enabled(const xbp::PartRef& p) { return p && p->widget() && p->widget()->isEnabled(); }
    // The picture of a window in the gallery; a list 720 wide, a record mask as it is.
    static void picture(const char* mask, const char* file)
    {
        auto w = window(mask);
        ASSERT_TRUE(w);
        if (!std::string(mask).ends_with("M"))
            w->setSize({720, 260});
        settle();
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(w->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
};

// Each window of the chain from its menu entry: the authors from the article list's "Auswertungen", the
// others from the author list's "Autor"; title, owner, tables in their slots, browse, rights, the record
// mask's rows from the top and its first field, the cells; a second call fronts the open window.
TEST_F(Authors, EachWindowFromItsMenuEntry)
{
    const struct {
        const char* title;
        const char* mask;
        int browse;
        const char* owner;
        const char* rightsKey;
        std::vector<SlotTable> tables;
        Texts rows;          // of the record mask (mask + "M"); none without one
        const char* first;   // the record mask's first field
        std::set<std::string> cells;
    } cases[] = {
        {"Autoren", "2615", 2615, "560", "5200170", {{slot::WaAutor, "WaAutor"}, {slot::Adressen, "Adressen"}},
         {"Autor :|ANR:5:", "Prozent Honorar normal :|PROZP:10:@Z 9,999.99%",
          "Prozent Sonderpreis :|PROZS:10:@Z 9,999.99%", "Anteil :|ANTEIL:10:@Z 9,999.99%", "Teilung mit :|TEILUNG:40:",
          "", "Vorschuss :|VORSCHUSS:10:@Z 99,999,999.99", "am :|AM:10:99.99.9999",
          "bereits abgrechnet :|BABRECH:10:@Z 99,999,999.99", "Jahresanfangsbestand :|JABESTAND:10:99,9999", "",
          "Festhonorar :|FESTDM:10:@Z 99,999,999.99", "Belegexemplare :|BELEGEX:10:99,9999",
          "Bemerkung :|BEMERKUNG:50:"},
         "ANR", {}},
        {"Autor Abrechnungen", "2616", 2616, "2615", "30001", {{slot::Wartab, "Wartab"}},
         {"Abrechnungsjahr :|ABRECHNUNG:5:9999", "vom :|DATUM:10:99.99.9999", "",
          "Jahresanfangsbestand :|ABESTAND:10:999,999", "Inventurdifferrenz :|IBESTDIV:10:999,999",
          "Zugang aus Nach-/Neudruck :|ZUGANG:10:999,999", "", "abzgl. Freiexemplare :|FREIE:10:999,999",
          "abzgl. honorarfreie :|HONORARF:10:999,999", "abzgl. Sonderverkäufe :|SONDERF:10:999,999",
          "abzgl. nicht verkaufte :|VERKAUFTN:10:999,999", "", "verkaufte Exemplare :|VERKAUFTE:10:999,999", "",
          "abzgl. Vorschüsse :|VORSCHUSS:10:@Z 99,999,999.99", "abzgl. Verrechnungen :|VERRECHNET:10:@Z 99,999,999.99",
          "Abrechnungsbetrag :|ABETRAG:10:@Z 99,999,999.99"},
         "ABRECHNUNG", {}},
        {"Autor Prozente", "2617", 2617, "2615", "30002", {{slot::WartapOrWartav, "Wartap"}}, {}, nullptr,
         {"MENGE", "PROZENT"}},
        {"Autor Vorschuss", "2618", 2618, "2615", "30003", {{slot::WartapOrWartav, "Wartav"}}, {}, nullptr,
         {"BETRAG", "DATUM", "BEMERKUNG"}},
    };
    const int before = openAreas();
    for (const char* f : {"WArtAutor", "WArtAb", "WArtAp", "WArtAv"}) {
        xb::callFunction(f, xb::Args());
        settle();
    }
    for (const char* mask : {"2615", "2616", "2617", "2618"})
        EXPECT_FALSE(window(mask)) << mask << ": nothing without its parent";
    EXPECT_EQ(openAreas(), before);

    openAuthors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (std::string(c.mask) != "2615") {
            ASSERT_TRUE(fromAuthors(std::string(c.title)));
        }
        auto w = window(c.mask);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(w->getTitle(), c.title);
        EXPECT_EQ(w->owner(), window(c.owner));
        for (const SlotTable& t : c.tables)
            expectTablesInSlots(c.browse, {t});
        auto b = listOf(c.mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m(TB::TBProNr).toNum(), c.browse);
        EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights(c.rightsKey));
        EXPECT_EQ(edited(*b), c.cells);
        const std::string recordMask = std::string(c.mask) + "M";
        if (c.rows.empty()) {
            EXPECT_FALSE(window(recordMask.c_str()));
        } else {
            EXPECT_EQ(b->m(TB::TbMAske).toStr(), recordMask);
            auto m = window(recordMask.c_str());
            ASSERT_TRUE(m);
            EXPECT_EQ(m->getTitle(), std::string("Maske ") + c.title);
            EXPECT_EQ(w32test::rowTexts(*m->drawingArea(), aliasOf(c.mask)), c.rows);
            auto first = zem::XbpGet::of(zem::MskGetFirstget(Value(recordMask)));
            ASSERT_TRUE(first);
            EXPECT_TRUE(first->m(zem::GM::OrgField).toStr().ends_with(std::string("->") + c.first));
        }
        const int areas = openAreas();
        const size_t windows = xbp::topLevelParts().size();
        if (std::string(c.mask) == "2615") {
            w32::articles::WArtAutor();
        } else {
            ASSERT_TRUE(fromAuthors(std::string(c.title)));
        }
        settle();
        EXPECT_EQ(window(c.mask), w) << "a second call fronts the one window";
        EXPECT_EQ(openAreas(), areas);
        EXPECT_EQ(xbp::topLevelParts().size(), windows);
    }
    for (const char* f : {"WArtAutor", "WArtAutorM", "WArtAb", "WArtAbM", "WArtAp", "WArtAv"})
        EXPECT_TRUE(xb::isFunctionRegistered(f)) << f;
    picture("2615", "articles_authors.png");
    picture("2616", "articles_author_statements.png");
    picture("2617", "articles_author_scale.png");
    picture("2618", "articles_author_advances.png");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The chain follows the article list: another article shows its authors and, through the author list's
// current row, that author's statements, scale and advances; another author row re-scopes all three.
// Esc on the article list closes the whole chain with its tables.
TEST_F(Authors, TheChainFollowsItsParentsAndClosesWithThem)
{
    const int before = openAreas();
    openAuthors();
    for (const char* entry : {"Autor Abrechnungen", "Autor Prozente", "Autor Vorschuss"})
        ASSERT_TRUE(fromAuthors(entry)) << entry;
    EXPECT_EQ(column("2615", "BEMERKUNG"), (Texts{"Hauptautor", "Übersetzerin"}));
    EXPECT_EQ(column("2615", "ANR"), (Texts{"50001", "50002"}));
    EXPECT_EQ(column("2615", "WUVNRNAME(2615, WAAUTOR->DATAREFNRV)"), (Texts{"Brückner", "Schröder"}));
    toAuthor(kBrueckner);
    EXPECT_EQ(column("2616", "ABRECHNUNG"), Texts{"2023"});
    EXPECT_EQ(column("2617", "PROZENT"), Texts{"8,00"});
    EXPECT_EQ(column("2618", "BEMERKUNG"), Texts{"Vertrag"});

    toAuthor(kSchroeder);
    EXPECT_EQ(column("2616", "ABRECHNUNG"), Texts{"2022"});
    EXPECT_EQ(column("2617", "PROZENT"), Texts{"12,00"});
    EXPECT_EQ(column("2618", "BEMERKUNG"), Texts{"Manuskript"});

    moveTo("1002");
    EXPECT_EQ(column("2615", "BEMERKUNG"), Texts{"Herausgeber"});
    EXPECT_EQ(column("2616", "ABRECHNUNG"), Texts{"2021"}) << "through the author list's new current row";
    EXPECT_EQ(column("2617", "PROZENT"), Texts{});
    EXPECT_EQ(column("2618", "BEMERKUNG"), Texts{});
    moveTo("1003");
    EXPECT_EQ(column("2615", "BEMERKUNG"), Texts{}) << "an article without authors";
    EXPECT_EQ(column("2616", "ABRECHNUNG"), Texts{});
    moveTo("1001");
    EXPECT_EQ(column("2615", "BEMERKUNG"), (Texts{"Hauptautor", "Übersetzerin"}));

    // Another workstation changes the current author row: the same article again redraws it.
    storeField(dbe::areaByAlias(aliasOf("2615")), "BEMERKUNG", Value("Autor"));
    zem::MskDisp(Value("560"));
    settle();
    EXPECT_EQ(column("2615", "BEMERKUNG").at(0), "Autor");

    press(browse(), Qt::Key_Escape);
    for (const char* mask : {"560", "2615", "2615M", "2616", "2616M", "2617", "2618"})
        EXPECT_FALSE(window(mask)) << mask << " closed with the article list";
    EXPECT_EQ(openAreas(), before) << "and every table of the chain";
    for (int browseNr : {2615, 2616, 2617, 2618})
        EXPECT_TRUE(zem::MskAliasget(Value(browseNr)).isNil()) << browseNr;
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The author field shows the author number of the row's author and takes a typed number whole: an
// author's number stores that author, a number no author has or only the beginning of one is refused
// (message 2686) and the row keeps its author, an emptied field clears author and number. A new row
// belongs to the article and starts without author.
TEST_F(Authors, TheAuthorFieldTakesAWholeAuthorNumber)
{
    openAuthors();
    toAuthor(kBrueckner);
    const std::string alias = aliasOf("2615");
    // The stored number is what was typed; the field shows the author's own.
    storeField(dbe::areaByAlias(alias), "ANR", Value("alt"));
    press(listOf("2615"), Qt::Key_Return);
    auto m = window("2615M");
    ASSERT_TRUE(m && m->isVisible());
    auto author = field(*m, "->ANR");
    ASSERT_TRUE(author);
    EXPECT_EQ(xbp::appFocus(), author) << "the focus in the author field";
    EXPECT_EQ(xb::trimBlanks(author->editBuffer()), "50001");
    EXPECT_EQ(author->widget()->cursor().shape(), Qt::SizeAllCursor) << "the pointer of a lookup field";

    const struct {
        const char* typed;
        bool taken;
        const char* ref;  // the row's author after saving
        const char* anr;
    } cases[] = {
        {"50002", true, kSchroeder, "50002"},
        {"59999", false, kSchroeder, "50002"},
        {"5000", false, kSchroeder, "50002"},  // the beginning of 50001 and 50002
        {"50001", true, kBrueckner, "50001"},
        {"", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        shown.clear();
        EXPECT_EQ(typeInto(author, c.typed), c.taken);
        if (!c.taken) {
            EXPECT_EQ(shown, std::vector<int>{w32::articles::kUnknownAuthor});
            // The refused number is typed over with the row's own.
            EXPECT_TRUE(typeInto(author, c.anr));
        } else {
            EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        }
        press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(fieldOf(alias, "DATAREFNRV"), c.ref);
        EXPECT_EQ(fieldOf(alias, "ANR"), c.anr);
        EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kStadt);
    }
    // A cleared field takes a number again.
    EXPECT_TRUE(typeInto(author, "50002"));
    retype(field(*m, "->PROZP"), "12,5");
    press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRV"), kSchroeder);
    EXPECT_EQ(fieldOf(alias, "PROZP"), "12.50");
    picture("2615M", "articles_author_mask.png");
    press(xbp::appFocus(), Qt::Key_Escape);

    // A new author row belongs to the article shown; the rest starts empty.
    moveTo("1003");
    press(listOf("2615"), Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(window("2615M")->isVisible());
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), "0000000203");
    EXPECT_EQ(fieldOf(alias, "DATAREFNRV"), "");
    EXPECT_EQ(fieldOf(alias, "PROZP"), "0.00");
    EXPECT_EQ(xbp::appFocus(), author);
    EXPECT_TRUE(typeInto(author, "50003"));
    press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRV"), kBoehm);
    EXPECT_EQ(column("2615", "ANR"), Texts{"50003"});
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A new statement's values by the day it is made: the previous year as four characters, the day, the
// article's sold and free copies of that year from its yearly statistics rows (0 without one) and its
// opening stock of the previous year.
TEST_F(Authors, ANewStatementTakesThePreviousYear)
{
    seed("WKumsatz", {{{"DATAREFNRD", Value(kStadt)}, {"ZUSATZ", Value("JAHR")}, {"JAHR", Value("2023")}, {"MENGE", Value(840)}},
                      {{"DATAREFNRD", Value(kStadt)}, {"ZUSATZ", Value("AFJAHR")}, {"JAHR", Value("2023")}, {"MENGE", Value(35)}},
                      {{"DATAREFNRD", Value(kStadt)}, {"ZUSATZ", Value("JAHR")}, {"JAHR", Value("2024")}, {"MENGE", Value(120)}},
                      {{"DATAREFNRD", Value(kStadt)}, {"ZUSATZ", Value("JAHR")}, {"JAHR", Value("2022")}, {"MENGE", Value(999)}},
                      {{"DATAREFNRD", Value(kStadt)}, {"ZUSATZ", Value("JAHR")}, {"MONAT", Value(" 3")}, {"JAHR", Value("2023")},
                       {"MENGE", Value(77)}}});
    openAuthors();
    storeField(area(), "ABESTANDVJ", Value(900));
    moveTo("1002");
    storeField(area(), "ABESTANDVJ", Value(44));
    ASSERT_TRUE(fromAuthors("Autor Abrechnungen"));
    const std::string alias = aliasOf("2616");
    const std::string articles = zem::MskAliasget(Value(560), Value(slot::WArtikel)).toStr();
    const std::string sales = zem::MskAliasget(Value(560), Value(slot::WkUmsatz)).toStr();
    ASSERT_FALSE(articles.empty());
    ASSERT_FALSE(sales.empty());
    const struct {
        const char* article;
        int y, m, d;
        const char* year;
        const char* sold;
        const char* free;
        const char* opening;
    } cases[] = {
        {"1001", 2024, 1, 2, "2023", "840", "35", "900"},
        {"1001", 2024, 2, 29, "2023", "840", "35", "900"},  // a leap day
        {"1001", 2024, 7, 15, "2023", "840", "35", "900"},
        {"1001", 2024, 12, 31, "2023", "840", "35", "900"},
        {"1001", 2025, 1, 1, "2024", "120", "0", "900"},  // the turn of the year; no free copies in 2024
        {"1001", 2026, 3, 1, "2025", "0", "0", "900"},
        {"1002", 2024, 5, 5, "2023", "0", "0", "44"},  // an article without statistics rows
    };
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa);
    for (const auto& c : cases) {
        const xb::Date day = xb::Date::fromYmd(c.y, c.m, c.d);
        SCOPED_TRACE(c.article + std::string(" on ") + day.toDtos());
        moveTo(c.article);
        ASSERT_TRUE(wa->append());
        w32::articles::newStatement(alias, aliasOf("2615"), articles, sales, day);
        EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), fieldOf(aliasOf("2615"), "DATAREFNRA"));
        EXPECT_EQ(fieldOf(alias, "DATAREFNRV"), fieldOf(aliasOf("2615"), "DATAREFNRV"));
        EXPECT_EQ(fieldOf(alias, "ABRECHNUNG"), c.year);
        EXPECT_EQ(fieldOf(alias, "DATUM"), day.toDtos());
        EXPECT_EQ(fieldOf(alias, "VERKAUFTE"), c.sold);
        EXPECT_EQ(fieldOf(alias, "FREIE"), c.free);
        EXPECT_EQ(fieldOf(alias, "ABESTAND"), c.opening);
        EXPECT_EQ(fieldOf(alias, "SONDERF"), "0");
        EXPECT_TRUE(wa->commit());
        wa->unlock();
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Alt+N in the statements: today's statement of the author row in the record mask, the focus on the year;
// the special sales take no input, Tab passes them by; typed values are saved with Ctrl+S.
TEST_F(Authors, ANewStatementByKeys)
{
    openAuthors();
    toAuthor(kSchroeder);
    ASSERT_TRUE(fromAuthors("Autor Abrechnungen"));
    auto b = listOf("2616");
    const std::string alias = aliasOf("2616");
    press(b, Qt::Key_N, Qt::AltModifier);
    auto m = window("2616M");
    ASSERT_TRUE(m && m->isVisible());
    const xb::Date today = xb::Date::today();
    EXPECT_EQ(fieldOf(alias, "DATAREFNRA"), kStadt);
    EXPECT_EQ(fieldOf(alias, "DATAREFNRV"), kSchroeder);
    EXPECT_EQ(fieldOf(alias, "ABRECHNUNG"), std::to_string(today.year() - 1));
    EXPECT_EQ(fieldOf(alias, "DATUM"), today.toDtos());
    EXPECT_EQ(xbp::appFocus(), field(*m, "->ABRECHNUNG"));
    EXPECT_FALSE(enabled(field(*m, "->SONDERF")));
    retype(field(*m, "->HONORARF"), "12");
    auto focused = zem::XbpGet::of(Value(xbp::appFocus()));
    EXPECT_EQ(focused ? focused->m(zem::GM::OrgField).toStr() : "(no field)", alias + "->VERKAUFTN")
        << "Tab passes the special sales by";
    retype(field(*m, "->VERKAUFTN"), "3");
    retype(field(*m, "->VERKAUFTE"), "700");
    press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fieldOf(alias, "HONORARF"), "12");
    EXPECT_EQ(fieldOf(alias, "VERKAUFTN"), "3");
    EXPECT_EQ(fieldOf(alias, "VERKAUFTE"), "700");
    EXPECT_EQ(fieldOf(alias, "SONDERF"), "0");
    EXPECT_EQ(column("2616", "ABRECHNUNG"), (Texts{"2022", std::to_string(today.year() - 1)}));
    picture("2616M", "articles_author_statement_mask.png");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The scale and the advances open at once, each under its own browse number in the same slot; Alt+N makes
// a row of the author row (an advance dated today) whose cells are typed; only the listed columns are cells.
TEST_F(Authors, ScaleAndAdvancesAreTypedInTheirCells)
{
    openAuthors();
    toAuthor(kBrueckner);
    ASSERT_TRUE(fromAuthors("Autor Prozente"));
    ASSERT_TRUE(fromAuthors("Autor Vorschuss"));
    const std::string scale = aliasOf("2617"), advances = aliasOf("2618");
    EXPECT_NE(scale, advances);
    EXPECT_EQ(zem::MskAliasget(Value(2617), Value(slot::WartapOrWartav)).toStr(), scale);
    EXPECT_EQ(zem::MskAliasget(Value(2618), Value(slot::WartapOrWartav)).toStr(), advances);

    const struct {
        const char* mask;
        std::vector<std::pair<std::string, std::string>> typed;
        std::vector<std::pair<const char*, std::string>> stored;
    } cases[] = {
        {"2617", {{"MENGE", "3000"}, {"PROZENT", "9,5"}}, {{"MENGE", "3000"}, {"PROZENT", "9.50"}, {"DATAREFNRA", kStadt},
                                                         {"DATAREFNRV", kBrueckner}}},
        {"2618", {{"BETRAG", "750"}, {"BEMERKUNG", "zweite Rate"}},
         {{"BETRAG", "750.00"}, {"BEMERKUNG", "zweite Rate"}, {"DATUM", xb::Date::today().toDtos()},
          {"DATAREFNRA", kStadt}, {"DATAREFNRV", kBrueckner}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        auto b = listOf(c.mask);
        ASSERT_TRUE(b);
        const std::string alias = aliasOf(c.mask);
        press(b, Qt::Key_N, Qt::AltModifier);
        if (std::string(c.mask) == "2617") {
            EXPECT_EQ(fieldOf(alias, "MENGE"), "0") << "a new scale row carries only its author row";
        }
        for (const auto& [name, text] : c.typed) {
            SCOPED_TRACE(name);
            auto gc = cell(*b, name);
            ASSERT_TRUE(gc);
            if (gc->isOpen())
                press(gc->editor(), Qt::Key_Escape);
            gc->read();
            settle();
            ASSERT_TRUE(gc->isOpen());
            QWindow* w = keytest::keyWindow(gc->editor()->widget());
            for (char ch : text) {
                QTest::keyClick(w, ch);
                settle();
            }
            QTest::keyClick(w, Qt::Key_Return);
            settle();
        }
        for (const auto& [name, value] : c.stored)
            EXPECT_EQ(fieldOf(alias, name), value) << name;
    }
    auto sorted = [](Texts t) {
        std::sort(t.begin(), t.end());
        return t;
    };
    EXPECT_EQ(sorted(column("2617", "MENGE")), (Texts{"1000", "3000"}));
    EXPECT_EQ(sorted(column("2618", "BEMERKUNG")), (Texts{"Vertrag", "zweite Rate"}));
    toAuthor(kSchroeder);
    EXPECT_EQ(column("2617", "MENGE"), Texts{"5000"});
    EXPECT_EQ(column("2618", "BEMERKUNG"), Texts{"Manuskript"});
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
