// The read views beside the article list, reached from its menu "Auswertungen" and driven by keys: the
// customer-article archive with its column functions, the customer prices, the reservation, delivery-note
// and purchase-order lines with their headers, and the goods receipts of an article and of a supplier.
// Each follows its parent, opens once, refuses edits and closes its tables with its window.
#include "W32/articles/customerviews.h"
#include "W32/articles/followview.h"
#include "W32/articles/receipts.h"
#include "W32/articles/reservations.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "platform/dbe/order.h"
#include "platform/xbp/column.h"
#include "platform/xbp/menu.h"

#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;
using Row = std::vector<std::pair<const char*, Value>>;
using Texts = std::vector<std::string>;
using w32::articles::textOf;

constexpr const char* kArchive = "560_ARTIKEL_H";

class ArticleViews : public w32test::ArticleSession {
protected:
    static std::shared_ptr<XbpZemBrowse> listOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    static bool fromList(const std::vector<std::string>& path)
    {
        std::vector<std::string> full{"Auswertungen"};
        full.insert(full.end(), path.begin(), path.end());
        return chooseMenuPath(list(), full);
    }
    static Texts column(XbpZemBrowse& b, const std::string& heading) { return columnTexts(b, heading); }
    // The rows shown: those with a text in the first column.
    static int rowsOf(XbpZemBrowse& b)
    {
        int n = 0;
        for (int r = 1; r <= b.filledRows(); ++r)
            n += !xb::trimBlanks(b.getColumn(1)->dataArea()->getCell(r).toStr()).empty();
        return n;
    }
    static uint32_t recordsOf(const std::string& alias)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        return wa ? wa->lastRec() : 0;
    }
    static std::string aliasOf(const char* mask)
    {
        auto w = window(mask);
        return w ? w->cargo[2].toStr() : std::string();
    }
    static std::string text(const Value& v) { return v.isDate() ? v.asDate().toDtos() : v.toStr(); }
    // What every view shows of itself: its title, its parent, its rights (those of key, without any that
    // would write), its tables in their slots.
    void expectView(const char* mask, const char* title, int browseNr, const std::string& rightsKey,
                    std::initializer_list<SlotTable> tables, const std::shared_ptr<zem::XbpZemDialog>& parent)
    {
        SCOPED_TRACE(mask);
        auto w = window(mask);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(w->getTitle(), title);
        EXPECT_EQ(w->owner(), parent) << "a child of its parent";
        auto b = listOf(mask);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->m(zem::TB::TBProNr).toNum(), browseNr);
        std::string rights = zem::GetKeyRights(rightsKey);
        std::erase_if(rights, [](char c) { return std::string_view("KLMN").find(c) != std::string_view::npos; });
        EXPECT_EQ(b->m(zem::TB::TBRights).toStr(), rights);
        expectTablesInSlots(browseNr, tables);
    }
    // Delete and Enter in the view's rows change nothing and open nothing (no deletion, no record mask).
    void expectReadOnly(const char* mask)
    {
        SCOPED_TRACE(mask);
        auto b = listOf(mask);
        ASSERT_TRUE(b);
        const std::string alias = aliasOf(mask);
        const uint32_t records = recordsOf(alias);
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        ASSERT_TRUE(wa);
        const uint32_t at = wa->recNo();
        const size_t windows = xbp::topLevelParts().size();
        const uint32_t articles = recordsOf("Wartikel");
        press(b, Qt::Key_Delete);
        press(b, Qt::Key_Return);
        // Nor do the list's keys reach the list the view belongs to (Alt+N made a new article there).
        press(b, Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(recordsOf("Wartikel"), articles);
        EXPECT_EQ(recordsOf(alias), records);
        EXPECT_FALSE(wa->deleted());
        EXPECT_EQ(wa->recNo(), at);
        EXPECT_EQ(xbp::topLevelParts().size(), windows);
        EXPECT_TRUE(window(mask)) << "still open";
        EXPECT_TRUE(b->m(zem::TB::TBRights).toStr().find_first_of("KLMN") == std::string::npos);
    }
    // Esc in the view closes it and the tables it opened.
    void closeByEsc(const char* mask, int browseNr, int areasBefore)
    {
        SCOPED_TRACE(mask);
        press(listOf(mask), Qt::Key_Escape);
        EXPECT_FALSE(window(mask));
        EXPECT_EQ(openAreas(), areasBefore);
        EXPECT_TRUE(zem::MskAliasget(Value(browseNr)).isNil());
    }
};

xb::Date day(int y, int m, int d) { return xb::Date::fromYmd(y, m, d); }

// --- Customer-article archive -----------------------------------------------------------------------------

class Archive : public ArticleViews {
protected:
    void SetUp() override
    {
        ArticleViews::SetUp();
        if (HasFatalFailure())
            return;
        seed("WhRech", {{{"RECHNUNG", Value("000130")}, {"DATUM", Value(day(2026, 4, 1))}, {"KUNR", Value("10000")}}});
        // For 1002: an invoice line, a credit-note line of a document gone from the archive, and a line
        // outside the history; one line of 1003.
        seed("WhRePos", {{{"DATAREFNRA", Value(kGruesse)}, {"KUNR", Value("10000")}, {"MENGE", Value(3)},
                          {"RVERWEIS", Value("00013020260401")}, {"AHISTORIE", Value("J")}},
                         {{"DATAREFNRA", Value(kGruesse)}, {"KUNR", Value("10001")}, {"MENGE", Value(3)},
                          {"GUTSCHRIFT", Value(true)}, {"RVERWEIS", Value("00099920260401")}, {"AHISTORIE", Value("J")}},
                         {{"DATAREFNRA", Value(kGruesse)}, {"KUNR", Value("10002")}, {"MENGE", Value(7)},
                          {"RVERWEIS", Value("00013020260401")}},
                         {{"DATAREFNRA", Value(kLausitz)}, {"KUNR", Value("10000")}, {"MENGE", Value(11)},
                          {"RVERWEIS", Value("00013020260401")}, {"AHISTORIE", Value("J")}}});
    }
};

// Nothing without the list. From its menu: the history lines of the current article, a credit note
// negative in the quantity column and from WHArchivmenge, the document found and not found by
// WKunSyncRe; the archive follows the list, a second call fronts it, edits are refused, Esc closes it and
// its tables.
TEST_F(Archive, TheArchiveShowsTheHistoryLinesOfTheArticle)
{
    const int before = openAreas();
    w32::articles::WArtH();
    settle();
    EXPECT_FALSE(window(kArchive)) << "no article list, nothing";
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(shown.empty());

    open();
    moveTo("1002");
    const int withList = openAreas();
    ASSERT_TRUE(fromList({"Artikelhistorie"}));
    expectView(kArchive, "Kundenartikel Archiv", 577, "5200116",
               {{slot::WhRePos, "WhRePos"}, {slot::Adressen, "Adressen"}, {slot::WhRech, "WhRech"}}, list());
    auto b = listOf(kArchive);
    ASSERT_TRUE(b);
    EXPECT_EQ(column(*b, "Kd.-Nr."), (Texts{"10000", "10001"})) << "the line outside the history is not listed";
    EXPECT_EQ(column(*b, "Menge"), (Texts{"3,00", "-3,00"})) << "the credit note negative";
    EXPECT_EQ(column(*b, "Rechnung"), (Texts{"000130 01.04.2026", "** nicht gefunden **"}));
    EXPECT_EQ(column(*b, "Kunde"), (Texts{"Buchhandlung Müller & Söhne", "Schäfer'sche Buchhandlung"}));

    // The column functions on the current line, then on the next one.
    b->TBGOTop();
    EXPECT_EQ(w32::articles::WHArchivmenge(Value(577)).toNum(), 3);
    EXPECT_EQ(w32::articles::WKunSyncRe(Value(577)).toStr(), "000130 01.04.2026   ") << "20 characters";
    dbe::WorkArea* documents = dbe::areaByAlias(zem::MskAliasget(Value(577), Value(slot::WhRech)).toStr());
    ASSERT_TRUE(documents);
    EXPECT_EQ(xb::trimBlanks(documents->fieldGet(documents->fieldPos("RECHNUNG")).toStr()), "000130")
        << "the documents stay on the line's document";
    press(b, Qt::Key_Down);
    EXPECT_EQ(w32::articles::WHArchivmenge(Value(577)).toNum(), -3);
    EXPECT_EQ(w32::articles::WKunSyncRe(Value(577)).toStr(), "** nicht gefunden **");
    EXPECT_TRUE(documents->eof());
    EXPECT_EQ(w32::articles::WHArchivmenge(Value(4242)).toNum(), 0) << "a browse without lines";
    EXPECT_EQ(w32::articles::WKunSyncRe(Value(4242)).toStr(), std::string(20, ' '));

    moveTo("1003");
    EXPECT_EQ(column(*b, "Menge"), Texts{"11,00"}) << "the archive follows the list";
    moveTo("1005");
    EXPECT_EQ(rowsOf(*b), 0);
    moveTo("1002");
    EXPECT_EQ(column(*b, "Kd.-Nr."), (Texts{"10000", "10001"}));

    const size_t windows = xbp::topLevelParts().size();
    const int areas = openAreas();
    w32::articles::WArtH();
    settle();
    EXPECT_EQ(xbp::topLevelParts().size(), windows) << "one archive";
    EXPECT_EQ(openAreas(), areas);
    expectReadOnly(kArchive);
    grab(kArchive, "articles_archive.png", 760, 260);
    closeByEsc(kArchive, 577, withList);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// An archive under another parent (the special sales, whose rows carry their article) is refused with
// 2685 while the list's archive is open, and opens once that is closed, scoped to the row's article.
TEST_F(Archive, OneArchiveAtATime)
{
    seed("WaAuSv", {{{"DATAREFNRA", Value(kGruesse)}, {"DATUM", Value(day(2026, 5, 4))}, {"MENGE", Value(40)}}});
    open();
    moveTo("1002");
    ASSERT_TRUE(fromList({"Sonderverkäufe"}));
    ASSERT_TRUE(window("560_AUSV"));
    ASSERT_TRUE(fromList({"Artikelhistorie"}));
    ASSERT_TRUE(window(kArchive));
    const int areas = openAreas();
    w32::articles::WArtH(Value("560_AUSV"));
    settle();
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kOtherArchiveOpen});
    EXPECT_FALSE(window("560_AUSV_ARTIKEL_H"));
    EXPECT_EQ(openAreas(), areas);
    EXPECT_TRUE(window(kArchive)) << "the open one stays";

    press(listOf(kArchive), Qt::Key_Escape);
    shown.clear();
    w32::articles::WArtH(Value("560_AUSV"));
    settle();
    auto w = window("560_AUSV_ARTIKEL_H");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->owner(), window("560_AUSV"));
    EXPECT_EQ(column(*listOf("560_AUSV_ARTIKEL_H"), "Kd.-Nr."), (Texts{"10000", "10001"}));
    EXPECT_TRUE(shown.empty());
}

// --- Customer prices ------------------------------------------------------------------------------------

// The customer prices of the current article from "Kunden" → "Kundenpreise": the rows of the article with
// the customers' names, following the list; no new row or copy; the names' own address area closes too.
TEST_F(ArticleViews, TheCustomerPricesFollowTheArticle)
{
    seed("WartPrku", {{{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRK", Value(kMueller)}, {"KUNR", Value("10000")},
                       {"ARTNR", Value("1002")}, {"VK", Value(9.5)}, {"KUNARTNR", Value("M-1002")}},
                      {{"DATAREFNRA", Value(kLausitz)}, {"DATAREFNRK", Value(kMueller)}, {"KUNR", Value("10000")},
                       {"ARTNR", Value("1003")}, {"VK", Value(30.0)}},
                      {{"DATAREFNRA", Value(kGruesse)}, {"DATAREFNRK", Value(kSchaefer)}, {"KUNR", Value("10001")},
                       {"ARTNR", Value("1002")}, {"VK", Value(10.0)}, {"KUNARTNR", Value("S-88")}}});
    open();
    moveTo("1002");
    const int withList = openAreas();
    ASSERT_TRUE(fromList({"Kunden", "Kundenpreise"}));
    expectView("564", "Artikel-Kunden Preise", 564, "520011202",
               {{slot::WartPrku, "WartPrku"}, {slot::Adressen, "Adressen"}}, list());
    auto b = listOf("564");
    ASSERT_TRUE(b);
    EXPECT_EQ(column(*b, "Kd.-Nr."), (Texts{"10000", "10001"}));
    EXPECT_EQ(column(*b, "Kunde"), (Texts{"Buchhandlung Müller & Söhne", "Schäfer'sche Buchhandlung"}));
    EXPECT_EQ(b->m(zem::TB::TBRights).toStr().find('N'), std::string::npos) << "no new row, no copy";
    moveTo("1003");
    EXPECT_EQ(column(*b, "VK netto"), Texts{"30,00"});
    moveTo("1005");
    EXPECT_EQ(rowsOf(*b), 0) << "an article without customer prices";
    moveTo("1002");
    const size_t windows = xbp::topLevelParts().size();
    const int areas = openAreas();
    w32::articles::WArtKunPr();
    settle();
    EXPECT_EQ(xbp::topLevelParts().size(), windows) << "one window";
    EXPECT_EQ(openAreas(), areas);
    EXPECT_EQ(column(*b, "Kd.-Nr."), (Texts{"10000", "10001"}));
    expectReadOnly("564");
    grab("564", "articles_customer_prices.png", 760, 260);
    closeByEsc("564", 564, withList);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// --- Reservations, delivery notes, purchase orders -------------------------------------------------------

class DocumentLines : public ArticleViews {
protected:
    void SetUp() override
    {
        ArticleViews::SetUp();
        if (HasFatalFailure())
            return;
        seed("WAuftrag", {{{"NUMMER", Value("000013")}, {"DATUM", Value(day(2026, 2, 3))}, {"KUNR", Value("10001")},
                           {"DATAREFNRK", Value(kSchaefer)}}});
        // Delivery note 000077 is archived; 000078 has no header anywhere.
        seed("WLsh", {{{"NUMMER", Value("000077")}, {"DATUM", Value(day(2026, 1, 20))}, {"KUNR", Value("10000")},
                       {"DATAREFNRK", Value(kMueller)}}});
        seed("WBestell", {{{"BESTNR", Value("000055")}, {"DATUM", Value(day(2026, 3, 9))}, {"LNR", Value("70001")},
                           {"DATAREFNRL", Value(kHoffmann)}}});
        seed("WPosten", {{{"NUMMER", Value("B000013")}, {"DATAREFNRA", Value(kGruesse)}, {"MENGE", Value(4)}},
                         {{"NUMMER", Value("L000077")}, {"DATAREFNRA", Value(kGruesse)}, {"MENGE", Value(2)}},
                         {{"NUMMER", Value("L000078")}, {"DATAREFNRA", Value(kGruesse)}, {"MENGE", Value(1)}},
                         {{"NUMMER", Value("E000055")}, {"DATAREFNRA", Value(kGruesse)}, {"MENGE", Value(500)}},
                         {{"NUMMER", Value("E000099")}, {"DATAREFNRA", Value(kGruesse)}, {"MENGE", Value(100)}},
                         {{"NUMMER", Value("B000014")}, {"DATAREFNRA", Value(kLausitz)}, {"MENGE", Value(6)}}});
    }
};

// The three windows from the menu, side by side: the reservations (2595R), the delivery-note lines of the
// same function under another browse number (2595L) and the purchase orders (2595); each the lines of its
// kind, the header's customer or supplier, date and number beside them, an archived delivery note marked
// "A / ", a missing header blank; all follow the list.
TEST_F(DocumentLines, ThreeWindowsShowTheLinesOfTheirKind)
{
    open();
    moveTo("1002");
    const int withList = openAreas();
    ASSERT_TRUE(fromList({"Reservierungen"}));
    ASSERT_TRUE(fromList({"Lieferscheine"}));
    ASSERT_TRUE(fromList({"Bestellungen"}));
    const std::initializer_list<SlotTable> reservationTables{
        {slot::WPosten, "WPosten"},   {slot::WArtikel, "Wartikel", "G"}, {slot::WAuftrag, "WAuftrag"},
        {slot::Wrech, "Wrech"},       {slot::WLSCH, "WLsch"},            {slot::WLSH, "WLsh"},
        {slot::Adressen, "Adressen"}};
    expectView("2595R", "Reservierungen", 2595, "", reservationTables, list());
    expectView("2595L", "Lieferscheine", 2597, "", reservationTables, list());
    expectView("2595", "Bestellungen", 2596, "",
               {{slot::WPosten, "WPosten"}, {slot::WArtikel, "Wartikel", "G"}, {slot::WBestell, "WBestell"},
                {slot::Adressen, "Adressen"}},
               list());
    EXPECT_NE(window("2595R"), window("2595L"));
    EXPECT_NE(window("2595L"), window("2595"));
    EXPECT_TRUE(listOf("2595R")->m(zem::TB::MArkArrTb).isArray()) << "rows can be marked";

    auto reservations = listOf("2595R");
    EXPECT_EQ(column(*reservations, "Beleg"), Texts{"B000013"});
    EXPECT_EQ(column(*reservations, "Kunde"), Texts{"Schäfer'sche Buchhandlung"});
    EXPECT_EQ(column(*reservations, "Kd.-Nr."), Texts{"10001"});
    EXPECT_EQ(column(*reservations, "Datum"), Texts{"03.02.2026"});

    auto deliveries = listOf("2595L");
    EXPECT_EQ(column(*deliveries, "Beleg"), (Texts{"L000077", "L000078"}));
    EXPECT_EQ(column(*deliveries, "Kunde"), Texts{"A / Buchhandlung Müller & Söhne"}) << "archived; none for 000078";
    deliveries->TBGOTop();
    struct Case {
        const char* value;
        const char* source;
        std::string first, second;  // the archived delivery note's, the headerless line's
    } cases[] = {
        {"N", "L", "A / " + std::string("Buchhandlung Müller & Söhne").append(50 - 27, ' '), std::string(50, ' ')},
        {"D", "L", "20260120", "        "},
        {"K", "L", "10000", "     "},
        {"X", "L", "", ""},
        {"N", "Q", "", ""},  // no header table for that source
        {"N", "B", std::string(50, ' '), std::string(50, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(w32::articles::WArtWaufGetData(Value(2597), Value(c.value), Value(c.source))), c.first)
            << c.value << c.source;
    press(deliveries, Qt::Key_Down);
    for (const Case& c : cases)
        EXPECT_EQ(text(w32::articles::WArtWaufGetData(Value(2597), Value(c.value), Value(c.source))), c.second)
            << c.value << c.source;

    auto orders = listOf("2595");
    EXPECT_EQ(column(*orders, "Beleg"), (Texts{"E000055", "E000099"}));
    EXPECT_EQ(column(*orders, "Lief.-Nr."), Texts{"70001"});
    orders->TBGOTop();
    EXPECT_EQ(xb::trimBlanks(w32::articles::WArtWBestGetData(Value(2596)).toStr()), "Druckerei Hoffmann GmbH");
    EXPECT_EQ(text(w32::articles::WArtWBestGetData(Value(2596), Value("D"))), "20260309");
    press(orders, Qt::Key_Down);
    EXPECT_EQ(text(w32::articles::WArtWBestGetData(Value(2596))), std::string(50, ' ')) << "the header is missing";
    EXPECT_EQ(text(w32::articles::WArtWBestGetData(Value(2596), Value("D"))), "        ");
    EXPECT_EQ(text(w32::articles::WArtWBestGetData(Value(2596), Value("L"))), "     ");
    EXPECT_EQ(text(w32::articles::WArtWBestGetData(Value(4242))), "") << "a browse without purchase orders";

    moveTo("1003");
    EXPECT_EQ(column(*reservations, "Beleg"), Texts{"B000014"});
    EXPECT_EQ(rowsOf(*deliveries), 0);
    EXPECT_EQ(rowsOf(*orders), 0);
    moveTo("1002");
    EXPECT_EQ(column(*orders, "Beleg"), (Texts{"E000055", "E000099"}));

    const size_t windows = xbp::topLevelParts().size();
    w32::articles::WArtWauf();
    w32::articles::WArtWBest();
    settle();
    EXPECT_EQ(xbp::topLevelParts().size(), windows);
    for (const char* mask : {"2595R", "2595L", "2595"})
        expectReadOnly(mask);
    grab("2595R", "articles_reservations.png", 760, 260);
    grab("2595L", "articles_delivery_lines.png", 760, 260);
    grab("2595", "articles_purchase_orders.png", 760, 260);
    const int areas = openAreas();
    press(listOf("2595L"), Qt::Key_Escape);
    EXPECT_FALSE(window("2595L"));
    EXPECT_TRUE(window("2595R")) << "the other windows stay";
    EXPECT_LT(openAreas(), areas);
    press(listOf("2595R"), Qt::Key_Escape);
    closeByEsc("2595", 2596, withList);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A table a view reads beside its lines that cannot be opened: no window, nothing left open.
TEST_F(DocumentLines, AMissingHeaderTableBuildsNothing)
{
    open();
    const int withList = openAreas();
    std::filesystem::rename(zem::GenFname("WBestell"), zem::GenFname("WBestell") + ".away");
    w32::articles::WArtWBest();
    settle();
    EXPECT_FALSE(window("2595"));
    EXPECT_EQ(openAreas(), withList);
    EXPECT_TRUE(zem::MskAliasget(Value(2596)).isNil());
    EXPECT_FALSE(shown.empty()) << "the open says why";
}

// --- Goods receipts -------------------------------------------------------------------------------------

class Receipts : public ArticleViews {
protected:
    void SetUp() override
    {
        ArticleViews::SetUp();
        if (HasFatalFailure())
            return;
        seed("Wein", {{{"DATAREFNRA", Value(kGruesse)}, {"LNR", Value("70001")}, {"DATAREFNRL", Value(kHoffmann)},
                       {"DATUM", Value(day(2026, 1, 5))}, {"MENGE", Value(10)}, {"EK", Value(5.0)}, {"FRACHT", Value(3.0)}},
                      {{"DATAREFNRA", Value(kGruesse)}, {"LNR", Value("")}, {"DATUM", Value(day(2026, 2, 5))},
                       {"MENGE", Value(0)}, {"EK", Value(4.0)}, {"FRACHT", Value(2.0)}, {"RECHNUNG", Value("Nachlieferung")}},
                      {{"DATAREFNRA", Value(kLausitz)}, {"LNR", Value("70001")}, {"DATAREFNRL", Value(kHoffmann)},
                       {"DATUM", Value(day(2026, 3, 5))}, {"MENGE", Value(20)}, {"EK", Value(7.0)}}});
    }
};

// The protocol of the article from "Wareneingang": the receipts of the current article, the supplier's
// name beside them, the price with freight (10 copies at 5.00 with 3.00 freight: 5.30; none: the price);
// it follows the list, opens once, refuses edits and closes its tables.
TEST_F(Receipts, TheProtocolOfTheArticle)
{
    open();
    moveTo("1002");
    const int withList = openAreas();
    ASSERT_TRUE(fromList({"Wareneingang"}));
    expectView("550", "Protokoll Wareneingang", 550, "5200153", {{slot::WEin, "Wein"}, {slot::Adressen, "Adressen"}},
               list());
    auto b = listOf("550");
    ASSERT_TRUE(b);
    EXPECT_EQ(column(*b, "Lieferant"), (Texts{"Druckerei Hoffmann GmbH", "** nicht gefunden **"}));
    EXPECT_EQ(column(*b, "EK mit Fracht"), (Texts{"5,30", "4,00"}));
    b->TBGOTop();
    EXPECT_DOUBLE_EQ(w32::articles::WArtEkGesamt(Value(550)).toNum(), 5.3);
    press(b, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(w32::articles::WArtEkGesamt(Value(550)).toNum(), 4.0) << "no copies: the price alone";
    EXPECT_EQ(w32::articles::WArtEkGesamt(Value(4242)).toNum(), 0);
    moveTo("1003");
    EXPECT_EQ(column(*b, "EK mit Fracht"), Texts{"7,00"});
    moveTo("1002");
    const size_t windows = xbp::topLevelParts().size();
    w32::articles::WartWe(Value("5200153"));
    settle();
    EXPECT_EQ(xbp::topLevelParts().size(), windows);
    expectReadOnly("550");
    grab("550", "articles_receipts.png", 760, 260);
    closeByEsc("550", 550, withList);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Under a parent whose rows carry their article (the special sales), the protocol shows the receipts of
// the row's article.
TEST_F(Receipts, TheProtocolUnderAnotherParent)
{
    seed("WaAuSv", {{{"DATAREFNRA", Value(kLausitz)}, {"DATUM", Value(day(2026, 5, 4))}, {"MENGE", Value(40)}}});
    open();
    moveTo("1003");
    ASSERT_TRUE(fromList({"Sonderverkäufe"}));
    w32::articles::WartWe(Value(), Value("560_AUSV"));
    settle();
    auto w = window("550");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->owner(), window("560_AUSV"));
    EXPECT_EQ(column(*listOf("550"), "EK mit Fracht"), Texts{"7,00"});
    EXPECT_EQ(listOf("550")->m(zem::TB::TBRights).toStr(), "") << "no rights key, no rights";
}

// The supplier's archive from the address list's "Aktionen" → "Lieferant" → "Wareneingang": the receipts
// of the address's supplier number with the articles' numbers; an address without number shows the
// receipts without one; it follows the address list.
TEST_F(Receipts, TheArchiveOfTheSupplier)
{
    w32::articles::WartWeLnr();
    settle();
    EXPECT_FALSE(window("544")) << "no address list, nothing";
    xb::callFunction("Adressen", xb::Args());
    settle();
    auto addresses = window("2000");
    ASSERT_TRUE(addresses);
    auto list = XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
    const std::string adr = aliasOf("2000");
    for (int i = 0; i < 20 && !xb::trimBlanks(textOf(adr, "LNR")).empty(); ++i)
        press(list, Qt::Key_Down);
    ASSERT_EQ(xb::trimBlanks(textOf(adr, "LNR")), "") << "an address without supplier number";
    const int withList = openAreas();  // the list's search proposals have their area by now
    ASSERT_TRUE(chooseMenuPath(addresses, {"Aktionen", "Lieferant", "Wareneingang"}));
    expectView("544", "Archiv Lieferant", 544, "702010908", {{slot::WEin, "Wein"}, {slot::WArtikel, "Wartikel", "G"}},
               addresses);
    auto b = listOf("544");
    EXPECT_EQ(column(*b, "Rechnung"), Texts{"Nachlieferung"}) << "the receipt without supplier";
    EXPECT_EQ(column(*b, "Artikel-Nr."), Texts{"1002"});
    for (int i = 0; i < 20 && xb::trimBlanks(textOf(adr, "LNR")) != "70001"; ++i)
        press(list, Qt::Key_Down);
    for (int i = 0; i < 20 && xb::trimBlanks(textOf(adr, "LNR")) != "70001"; ++i)
        press(list, Qt::Key_Up);
    ASSERT_EQ(xb::trimBlanks(textOf(adr, "LNR")), "70001");
    EXPECT_EQ(column(*b, "Artikel-Nr."), (Texts{"1002", "1001", "1001", "1003"})) << "the demo receipts and two, by date";
    expectReadOnly("544");
    grab("544", "articles_supplier_receipts.png", 760, 260);
    closeByEsc("544", 544, withList);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
