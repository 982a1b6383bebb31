// The stock list: the stock and previous-year dates of an entered date, the fourteen entries of an article
// as the output run defines them (sales of the month, the year, the previous year and the current year,
// free copies, production costs of every kind, delivery-note quantities, the date), and the dialog
// "Bestandsliste für" driven by keys (Enter, Esc, the OK button, an empty date) while the article list
// waits.
#include "W32/articles/articleservices.h"
#include "W32/articles/stocklist.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/transfersfixture.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/report/job.h"
#include "platform/report/page.h"
#include "platform/report/project.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/xbp/controls.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;
namespace rp = xb::report;
namespace xbp = xb::xbp;
namespace slot = zem::slot;

// Entered date → stock date and previous-year date.
TEST(StockListDates, TheMonthsEndAndTwelveMonthsBefore)
{
    const struct {
        Date entered, stock, previous;
    } cases[] = {
        {Date::fromYmd(2024, 3, 15), Date::fromYmd(2024, 3, 31), Date::fromYmd(2023, 3, 31)},
        {Date::fromYmd(2024, 4, 30), Date::fromYmd(2024, 4, 30), Date::fromYmd(2023, 4, 30)},
        {Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 31), Date::fromYmd(2023, 1, 31)},
        {Date::fromYmd(2024, 12, 31), Date::fromYmd(2024, 12, 31), Date::fromYmd(2023, 12, 31)},
        {Date::fromYmd(2024, 2, 10), Date::fromYmd(2024, 2, 29), Date::fromYmd(2023, 2, 28)},  // leap year
        {Date::fromYmd(2025, 2, 10), Date::fromYmd(2025, 2, 28), Date::fromYmd(2024, 2, 28)},  // common year
        {Date::fromYmd(2023, 11, 5), Date::fromYmd(2023, 11, 30), Date::fromYmd(2022, 11, 30)},  // a year back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(xb::dtoc(c.entered));
        const auto [stock, previous] = w32::articles::stockListDates(c.entered);
        EXPECT_EQ(xb::dtoc(stock), xb::dtoc(c.stock));
        EXPECT_EQ(xb::dtoc(previous), xb::dtoc(c.previous));
    }
}

// The shipped form's column "Bestand" prints the stock of all four warehouses together, as its heading says.
TEST(StockListForm, TheStockColumnPrintsTheFourWarehouses)
{
    ASSERT_TRUE(xb::xbp::ensureGuiApplication());  // the layout measures with the application's fonts
    rp::Project form;
    std::string why;
    ASSERT_TRUE(rp::loadProject(std::string(OXA_SOURCE_DIR) + "/install/vorlagen/BESTAND.LST", form, why)) << why;
    const struct {
        const char* what;
        double stocks[4];
        const char* shown;
    } cases[] = {
        {"stock in all four warehouses", {1250, 310, 0, 12}, "1.572"},
        {"only warehouse 3", {0, 0, 40, 0}, "40"},
        {"a warehouse below zero", {100, -30, 0, 5}, "75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int job = rp::jobOpen();
        for (const char* name : {"Bezeichnung", "Bestandsliste_per", "Pr_Mandant", "User", "Druckzeit"})
            rp::defineVariable(job, name, "", rp::kTypeText);
        rp::defineField(job, "ARTNR", "1001", rp::kTypeText);
        rp::defineField(job, "ARTBEZ1", "Die Stadt am Fluss", rp::kTypeText);
        const char* fields[] = {"BESTAND", "BESTAND2", "BESTAND3", "BESTAND4"};
        for (int i = 0; i < 4; ++i)
            rp::defineField(job, fields[i], xb::xbStr(c.stocks[i], -1, 0), rp::kTypeNumber);
        for (const auto& column : form.table.columns)
            for (size_t at = column.text.find("{BESTAND_"); at != std::string::npos; at = std::string::npos) {
                const size_t end = column.text.find_first_of(":}", at);
                rp::defineField(job, column.text.substr(at + 1, end - at - 1), "0", rp::kTypeNumber);
            }
        for (const char* name : {"HERSTELLUNSGKOSTEN", "LIEFERSCHEIN_MENGEN"})
            rp::defineField(job, name, "0", rp::kTypeNumber);
        const std::vector<rp::Page> pages = rp::samplePages(job, form, why);
        rp::jobClose(job);
        ASSERT_FALSE(pages.empty()) << why;
        // The row's cell in the column headed "Bestand": the first text below the heading within it.
        double left = form.marginLeft, width = 0;
        for (const auto& column : form.table.columns) {
            if (column.heading == "Bestand") {
                width = column.width;
                break;
            }
            left += column.width;
        }
        ASSERT_GT(width, 0) << "the column";
        std::vector<std::string> inColumn;
        for (const rp::PageItem& item : pages[0].items)
            if (item.kind == rp::PageItem::Text && item.x + item.width / 2 > left && item.x + item.width / 2 < left + width)
                inColumn.push_back(item.text);
        ASSERT_EQ(inColumn.size(), 2u) << ::testing::PrintToString(inColumn);
        EXPECT_EQ(inColumn[0], "Bestand");
        const std::string cell = inColumn[1];
        EXPECT_EQ(xb::trimBlanks(cell), c.shown);
    }
}

using Row = std::vector<std::pair<const char*, Value>>;
Row sales(const char* article, const char* kind, int month, int year, double amount, double quantity)
{
    char m[3] = "  ";
    if (month)
        std::snprintf(m, sizeof m, "%2d", month);
    return {{"DATAREFNRD", Value(article)}, {"ZUSATZ", Value(kind)},    {"MONAT", Value(m)},
            {"JAHR", Value(std::to_string(year))}, {"UMSATZ", Value(amount)}, {"MENGE", Value(quantity)}};
}

class StockList : public w32test::ArticleSession {
protected:
    void SetUp() override
    {
        ArticleSession::SetUp();
        if (HasFatalFailure())
            return;
        // The cases read the rows they write: the demo archive's statistics are taken away first.
        w32test::emptyTable("WkUmsatz", nullptr);
        const int thisYear = Date::today().year();
        // 1001 in March 2024 and the years around it; 1002 a row of each kind that 1001 must not count.
        seed("WKumsatz", {sales(kStadt, "", 3, 2024, 1000, 50), sales(kStadt, "", 4, 2024, 111, 11),
                          sales(kStadt, "JAHR", 0, 2024, 9000, 450), sales(kStadt, "", 3, 2023, 800, 40),
                          sales(kStadt, "JAHR", 0, 2023, 7000, 350), sales(kStadt, "AFJAHR", 0, 2024, 0, 12),
                          sales(kStadt, "AF", 3, 2024, 0, 2), sales(kStadt, "JAHR", 0, thisYear, 1500, 77),
                          sales(kGruesse, "", 3, 2024, 99, 9), sales(kGruesse, "JAHR", 0, 2024, 99, 9)});
        // Costs of both kinds and any subsidy flag count; another article's do not.
        seed("PKosten", {{{"DATAREFNRA", Value(kStadt)}, {"ART", Value("S")}, {"GESAMT", Value(1200.10)}},
                         {{"DATAREFNRA", Value(kStadt)}, {"ART", Value("S")}, {"GESAMT", Value(500.05)},
                          {"ZUSCHUSS", Value("J")}},
                         {{"DATAREFNRA", Value(kStadt)}, {"ART", Value("P")}, {"GESAMT", Value(300.0)}},
                         {{"DATAREFNRA", Value(kGruesse)}, {"ART", Value("S")}, {"GESAMT", Value(450.0)}}});
        // Delivery-note lines count; an invoice line and another article's delivery note do not.
        seed("WPosten", {{{"DATAREFNRA", Value(kStadt)}, {"NUMMER", Value("L000101")}, {"MENGE", Value(5)}},
                         {{"DATAREFNRA", Value(kStadt)}, {"NUMMER", Value("R000101")}, {"MENGE", Value(100)}},
                         {{"DATAREFNRA", Value(kStadt)}, {"NUMMER", Value("L000102")}, {"MENGE", Value(7)}},
                         {{"DATAREFNRA", Value(kGruesse)}, {"NUMMER", Value("L000101")}, {"MENGE", Value(9)}}});
    }
    static Value slotAlias(int slotNo) { return zem::MskAliasget(Value(560.0), Value(double(slotNo))); }
};

// The fourteen entries in their order for 1001 as of 15 March 2024 and for 1005, which has nothing;
// evaluated on a job as the output run evaluates its definition blocks.
TEST_F(StockList, TheFourteenEntriesOfAnArticle)
{
    open();
    const Date entered = Date::fromYmd(2024, 3, 15);
    const Value blocks = w32::articles::stockListBlocks(entered, slotAlias(slot::WkUmsatz).toStr());
    ASSERT_EQ(blocks.arrayLen(), 14u);
    zem::ll13ModuleInit();
    const int job = int(zem::llCall(zem::llRowOf("LlJobOpen"), {}).toNum());
    ASSERT_GT(job, 0);
    auto def = zem::ZemOutputDef::create();
    def->set(zem::OD::Job, Value(double(job)));
    def->set(zem::OD::Alias, slotAlias(slot::WArtikel));
    const struct {
        const char* artnr;
        std::vector<double> values;  // the thirteen numbers in order, the date left out
    } cases[] = {
        {"1001", {1000, 50, 450, 9000, 77, 800, 40, 350, 7000, 12, 2, 2000.15, 12}},
        {"1005", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const std::vector<std::pair<int, std::string>> order{
        {1, "BESTAND_MONATSUMSATZ"},     {1, "BESTAND_MONATSMENGE"},      {1, "BESTAND_JAHRESMENGE"},
        {1, "BESTAND_JAHRESUMSATZ"},     {1, "BESTAND_AKTUELL_JAHRESMENGE"}, {1, "BESTAND_VJ_MONATSUMSATZ"},
        {1, "BESTAND_VJ_MONATSMENGE"},   {1, "BESTAND_VJ_JAHRESMENGE"},   {1, "BESTAND_VJ_JAHRESUMSATZ"},
        {1, "BESTAND_FREI_JAHRESMENGE"}, {1, "BESTAND_FREI_MONATSMENGE"}, {1, "HERSTELLUNSGKOSTEN"},
        {0, "Bestandsliste_per"},        {1, "LIEFERSCHEIN_MENGEN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artnr);
        toArticle(c.artnr);
        for (const Value& b : blocks.asArray().items)
            xb::evalBlockWith(b, Value(def));
        std::vector<std::pair<uint64_t, rp::DefinedName>> defined;
        for (const rp::DefinedName& d : rp::definedNames(job))
            defined.push_back({d.order, d});
        std::sort(defined.begin(), defined.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<int, std::string>> names;
        std::vector<double> values;
        for (const auto& [o, d] : defined) {
            names.emplace_back(d.kind, d.name);
            if (d.name == "Bestandsliste_per") {
                EXPECT_EQ(d.type, rp::kTypeDate);
                EXPECT_EQ(d.defined, std::to_string(entered.jd)) << "the date entered, not the month's end";
                continue;
            }
            EXPECT_EQ(d.type, rp::kTypeNumber) << d.name;
            values.push_back(xb::xbVal(xb::trimBlanks(d.contents)).toNum());
        }
        EXPECT_EQ(names, order);
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 0.005) << order[i < 12 ? i : i + 1].second;
    }
    rp::jobClose(job);
    zem::ll13ModuleExit();
}

// The two sums read nothing without an article area or the list's work areas.
TEST_F(StockList, TheSumsWithoutTheirWorkAreas)
{
    EXPECT_EQ(w32::articles::WArtGetHk(Value("NOSUCH")), 0);
    EXPECT_EQ(w32::articles::WArtGetLsMenge(Value()), 0);
    open();
    toArticle("1001");
    EXPECT_NEAR(w32::articles::WArtGetHk(slotAlias(slot::WArtikel)), 2000.15, 0.005);
    EXPECT_EQ(w32::articles::WArtGetLsMenge(slotAlias(slot::WArtikel)), 12);
    EXPECT_EQ(w32::articles::WArtGetHk(slotAlias(slot::WArtikel), Value(2501.0)), 0) << "no such list open";
}

// The dialog, answered by keys: Enter confirms with the date typed, Esc and closing cancel, the OK button
// confirms, an empty date keeps the dialog open (2692); the article list waits meanwhile and a second call
// only fronts the dialog; without the article list nothing opens (2688).
TEST_F(StockList, TheDateDialog)
{
    EXPECT_FALSE(w32::articles::WlArtQuvel());
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kPrintNeedsWindow});
    shown.clear();
    open();
    toArticle("1001");
    struct Seen {
        std::string title, date;
        bool listEnabled = true, fronted = false;
    } seen;
    bool grabbed = false;
    std::function<void(const std::shared_ptr<zem::XbpZemDialog>&, const std::shared_ptr<zem::XbpGet>&)> answerWith;
    w32::articles::setStockListDialogHook([&](const Value& v) {
        auto d = zem::XbpZemDialog::of(v);
        ASSERT_TRUE(d);
        seen.title = d->getTitle();
        auto date = zem::XbpGet::of(zem::MskGetFirstget(Value("560_PRBEST")));
        ASSERT_TRUE(date);
        seen.date = xb::trimBlanks(date->editBuffer());
        seen.listEnabled = list()->isEnabled();
        seen.fronted = !w32::articles::WlArtQuvel();
        xbp::setAppFocus(date);
        settle();
        if (!grabbed) {
            grabbed = true;
            const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/articles_stock_list_dialog.png"));
            EXPECT_TRUE(d->widget()->grab().save(path));
        }
        answerWith(d, date);
    });
    // The text typed into the field; the last keys stay in the queue for the dialog's own loop.
    auto keys = [](const std::shared_ptr<zem::XbpGet>& f, const std::string& text, std::vector<Qt::Key> more) {
        QWindow* w = keytest::keyWindow(f->widget());
        if (!text.empty()) {
            QTest::keyClick(w, Qt::Key_Home);
            for (char c : text)
                QTest::keyClick(w, c);
            settle();
        }
        for (Qt::Key k : more)
            QTest::keyClick(w, k);
    };
    const struct {
        const char* what;
        std::function<void(const std::shared_ptr<zem::XbpZemDialog>&, const std::shared_ptr<zem::XbpGet>&)> answer;
        bool confirmed;
        std::vector<int> messages;
    } cases[] = {
        {"Esc", [&](auto&, auto& f) { keys(f, "", {Qt::Key_Escape}); }, false, {}},
        {"closed", [](auto& d, auto&) { xbp::postAppEvent(xb::xbe::P_Close, Value(), Value(), d); }, false, {}},
        {"Enter with a date", [&](auto&, auto& f) { keys(f, "15032024", {Qt::Key_Return}); }, true, {}},
        {"the OK button", [](auto& d, auto&) {
             for (const auto& c : d->drawingArea()->childList())
                 if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c))
                     xbp::postAppEvent(xb::xbe::P_Activate, Value(), Value(), b);
         }, true, {}},
        {"an empty date, then Esc",
         [&](auto&, auto& f) {
             QWindow* w = keytest::keyWindow(f->widget());
             QTest::keyClick(w, Qt::Key_Home);
             QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
             settle();
             QTest::keyClick(w, Qt::Key_Return);
             QTest::keyClick(w, Qt::Key_Escape);
         },
         false, {w32::articles::kStockListNoDate}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        seen = {};
        answerWith = c.answer;
        const bool result = w32::articles::WlArtQuvel();
        settle();
        EXPECT_EQ(seen.title, "Bestandsliste für");
        EXPECT_EQ(seen.date, xb::dtoc(Date::today()));
        EXPECT_FALSE(seen.listEnabled) << "the article list waits";
        EXPECT_TRUE(seen.fronted);
        EXPECT_FALSE(window("560_PRBEST")) << "the dialog is gone";
        EXPECT_TRUE(list()->isEnabled());
        // Confirmed: the list runs once WlArtikel is there; until then the event log says so.
        const bool printed = xb::isFunctionRegistered("WlArtikel");
        EXPECT_EQ(result, c.confirmed && printed);
        std::vector<int> expected = c.messages;
        if (c.confirmed && printed) {
            EXPECT_TRUE(window("200")) << "the forms of 560_BST";
            if (auto forms = zem::XbpZemBrowse::find(Value(200)))
                press(forms, Qt::Key_Escape);
        }
        EXPECT_EQ(shown, expected);
    }
    w32::articles::setStockListDialogHook(nullptr);
    if (!xb::isFunctionRegistered("WlArtikel")) {
        std::vector<std::string> logged;
        for (const auto& r : transfertest::rowsOf("RunError", "C"))
            if (const std::string line = xb::trimBlanks(r.at("DURCHF").toStr()); line.find("WlArtikel") != std::string::npos)
                logged.push_back(line.substr(0, line.find(" nicht")));
        EXPECT_EQ(logged, (std::vector<std::string>{"Bestandsliste per 15.03.2024",
                                                    "Bestandsliste per " + xb::dtoc(Date::today())}))
            << "one line per confirmed run, with its date";
    }
}

}  // namespace
