// The article list prints from the article list's "Bearbeiten" and the print pull-down, as a clerk starts
// them: the plain list with and without marks, with the list's filter, as a task print with and without
// its task list, with the language texts of the form's language; the prices of a price group typed or
// taken from its entries in the print dialog; the info sheet with its yearly chart rows
// and totals; the members of the article sets; the stock list of one supplier asked for in its dialog (by
// keys and clicks); the article pictures; a caller's form-group suffix with its per-record blocks; a table
// held by another workstation. Each printed row is read from the report job as the layer prints it. After
// every run the article list keeps its order, record and marks and no work area stays open.
#include "W32/lists/articlelists.h"
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/listprintfixture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/tasks/systasks.h"
#include "platform/value/block.h"
#include "WFUNX/testsupport/heldelsewhere.h"

#include <QImage>

#include <filesystem>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace rp = xb::report;
namespace lists = w32::lists;
using lists::S_lnr;

class ArticleListPrint : public w32test::ListPrintSession {
protected:
    void SetUp() override
    {
        ListPrintSession::SetUp();
        if (HasFatalFailure())
            return;
        // Every printed row, whoever prints it (the engine's own record print or a list's routine).
        lists::setListRowHook(nullptr);
        const int printFields = zem::llRowOf("LlPrintFields");
        previousObserver = zem::setLlCallObserver([this, printFields](int row, xb::Args a, const Value& answer) {
            if (row != printFields || answer.toNum() != 0)
                return;
            const int job = int(xb::arg(a, 0).toNum());
            Row printed;
            for (const rp::DefinedName& d : rp::definedNames(job))
                (d.kind == 1 ? printed : variables)[xb::upperUtf8(d.name)] = d.contents;
            if (rows.empty())
                pictureOf.clear();
            rows.push_back(printed);
            pictureOf.push_back(variables.count("ARTIKELBILD") ? variables["ARTIKELBILD"] : std::string("(none)"));
            chartRows.push_back(rp::chartRowCount(job));
        });
    }
    void TearDown() override
    {
        zem::setLlCallObserver(previousObserver);
        lists::setSupplierDialogHook(nullptr);
        ListPrintSession::TearDown();
    }

    std::shared_ptr<zem::XbpZemDialog> articleList()
    {
        if (!window("560")) {
            xb::callFunction("WArtikel", xb::Args());
            settle();
        }
        return window("560");
    }
    std::shared_ptr<XbpZemBrowse> articleBrowse() { return XbpZemBrowse::of(zem::MskGetTb(Value("560"))); }
    void printFromList(const char* entry)
    {
        rows.clear();
        chartRows.clear();
        ASSERT_TRUE(chooseMenu(articleList(), "Bearbeiten", entry)) << entry;
        printFirstForm();
    }
    // The article list stands where it stood: record, order and marks.
    struct Place {
        uint32_t record = 0;
        std::string order;
        size_t marks = 0;
        bool operator==(const Place&) const = default;
    };
    Place place()
    {
        auto b = articleBrowse();
        dbe::WorkArea* wa = b ? dbe::areaByAlias(b->alias()) : nullptr;
        if (!wa)
            return {};
        dbe::OrderLayer* l = dbe::OrderLayer::of(*wa);
        const Value marks = b->m(TB::MArkArrTb);
        return {wa->recNo(), l ? l->orderName(l->focus()) : std::string(),
                marks.isArray() ? marks.arrayLen() : size_t(0)};
    }
    void toArticle(const char* number)
    {
        auto b = articleBrowse();
        ASSERT_TRUE(b);
        dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()) == number)
                break;
        ASSERT_FALSE(wa->eof()) << number;
        b->refreshAll();
        settle();
    }

    // The marks of the list, by record number, as its marks hold them.
    static void markArticles(XbpZemBrowse& b, std::initializer_list<const char*> numbers)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(b.alias());
        ASSERT_TRUE(wa);
        const uint32_t keep = wa->recNo();
        std::vector<Value> marks;
        for (const char* n : numbers) {
            for (wa->goTop(); !wa->eof(); wa->skip(1))
                if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()) == n)
                    break;
            ASSERT_FALSE(wa->eof()) << n;
            marks.push_back(Value(double(wa->recNo())));
        }
        wa->goTo(keep);
        b.m(TB::MArkArrTb) = Value::array(std::move(marks));
    }

    std::vector<int> chartRows;
    std::vector<std::string> pictureOf;  // the picture variable as each row printed
    zem::LlCallObserver previousObserver;
};

// The plain list: every article with the list closed (print pull-down) and open without marks; only the
// marked ones when the list has marks, which stay; the list's order and record stay.
TEST_F(ArticleListPrint, ThePlainListPrintsTheMarksOrEveryArticle)
{
    printFromMenu("Artikelliste");
    EXPECT_EQ(columnSet("ARTNR").size(), 8u) << "every demo article";
    EXPECT_EQ(dialogs.back(), "Ausgabe speichern unter");
    EXPECT_NE(pdfText().find("Die Stadt am Fluss"), std::string::npos);

    auto list = articleList();
    ASSERT_TRUE(list);
    const int withList = openAreas();
    auto b = articleBrowse();
    markArticles(*b, {"1002", "1008"});
    toArticle("1005");
    const Place before = place();
    ASSERT_EQ(before.marks, 2u);
    printFromList("Artikelliste");
    EXPECT_EQ(columnSet("ARTNR"), (std::set<std::string>{"1002", "1008"}));
    EXPECT_EQ(place(), before) << "record, order and marks of the list as before";
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].count("PREISLISTE_VK"), 0u) << "no price-group fields in the plain list";

    b->TbArrdelete();
    printFromList("Artikelliste");
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_EQ(openAreas(), withList) << "every table of the runs closed";
}

// The price list: the price of the group chosen in the print dialog, 0 where the article has none; the
// group reaches the report as "Preiliste". Left empty, the group keeps its sample and every price is 0.
TEST_F(ArticleListPrint, ThePriceListPrintsThePricesOfTheChosenGroup)
{
    seed("WARTPRGR", {{{"DATAREFNRA", Value("0000000201")}, {"GRUPPE", Value("A")}, {"VK", Value(9.5)}},
                      {{"DATAREFNRA", Value("0000000201")}, {"GRUPPE", Value("B")}, {"VK", Value(8.0)}},
                      {{"DATAREFNRA", Value("0000000205")}, {"GRUPPE", Value("A")}, {"VK", Value(21.4)}}});
    articleList();
    const struct {
        const char* group;
        std::map<std::string, std::string> prices;  // article number -> price; the rest 0
        const char* variable;
    } cases[] = {
        {"A", {{"1001", "9.50"}, {"1008", "21.40"}}, "A"},
        {"B", {{"1001", "8.00"}}, "B"},
        {"", {}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("group '") + c.group + "'");
        criteria = {{"Preisgruppe", Value(c.group)}};
        printFromList("Preisliste");
        ASSERT_EQ(rows.size(), 8u);
        for (const Row& r : rows) {
            const auto it = c.prices.find(r.at("ARTNR"));
            EXPECT_EQ(std::stod(r.at("PREISLISTE_VK")), it == c.prices.end() ? 0.0 : std::stod(it->second)) << r.at("ARTNR");
        }
        EXPECT_EQ(variables["PREILISTE"], c.variable);
        const auto first = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.at("ARTNR") == "1001"; });
        ASSERT_NE(first, rows.end());
        EXPECT_EQ(first->at("ARTIKEL_BEZ_ZEILE_1"), "Die Stadt am Fluss. Roman, gebunden mit Schutzumschlag");
    }
}

// The print dialog offers the client's price groups and article groups as entries; an entry taken as it
// stands (code and name) prints that group's prices. Typed by hand, a group in small letters finds its prices.
TEST_F(ArticleListPrint, APriceGroupTakenFromTheDialogsEntriesPrintsItsPrices)
{
    seed("WARTPRGR", {{{"DATAREFNRA", Value("0000000201")}, {"GRUPPE", Value("1")}, {"VK", Value(12.8)}},
                      {{"DATAREFNRA", Value("0000000205")}, {"GRUPPE", Value("1")}, {"VK", Value(24.0)}},
                      {{"DATAREFNRA", Value("0000000201")}, {"GRUPPE", Value("A")}, {"VK", Value(9.5)}}});
    zem::fillAppLists();  // as the login fills them from the group codes
    std::map<std::string, std::vector<std::string>> entries;  // criterion -> its entries
    zem::setPrintDialogHook([&](const zem::PrintDialogView& v) {
        for (const auto& r : v.criteria)
            if (auto combo = std::dynamic_pointer_cast<zem::XbpGetCombobox>(r.control)) {
                auto& list = entries[r.label];
                list.clear();
                for (int i = 1; i <= combo->numItems(); ++i)
                    list.push_back(xb::trimBlanks(combo->getItem(i)));
            }
        onPrintDialog(v);
    });
    articleList();
    criteria = {{"Preisgruppe", Value("1     - Ladenpreis")}};
    printFromList("Preisliste");
    EXPECT_EQ(entries["Preisgruppe:"], std::vector<std::string>{"1     - Ladenpreis"});
    EXPECT_EQ(entries["Artikelgruppe:"], (std::vector<std::string>{"BEL   - Belletristik", "SACH  - Sachbuch"}));
    ASSERT_EQ(rows.size(), 8u);
    std::map<std::string, double> prices;
    for (const Row& r : rows)
        prices[r.at("ARTNR")] = std::stod(r.at("PREISLISTE_VK"));
    EXPECT_EQ(prices["1001"], 12.8) << "the entry's group";
    EXPECT_EQ(prices["1008"], 24.0);
    EXPECT_EQ(prices["1002"], 0.0);

    criteria = {{"Preisgruppe", Value("a")}};
    printFromList("Preisliste");
    ASSERT_EQ(rows.size(), 8u);
    for (const Row& r : rows)
        EXPECT_EQ(std::stod(r.at("PREISLISTE_VK")), r.at("ARTNR") == "1001" ? 9.5 : 0.0) << r.at("ARTNR");
}

// The language texts: with the client's language table, each article's text in the form's language (empty
// where the article has none, or the form names no language); without the table no such field.
TEST_F(ArticleListPrint, TheLanguageTextsFollowTheFormsLanguageWhileTheTableIsThere)
{
    seed("WTXTSP", {{{"ZUGRIFF", Value("0000000201")}, {"SPRACHE", Value("ENG")}, {"TEXT", Value("The Town by the River")}},
                    {{"ZUGRIFF", Value("0000000201")}, {"SPRACHE", Value("FRA")}, {"TEXT", Value("La ville au bord du fleuve")}},
                    {{"ZUGRIFF", Value("0000000205")}, {"SPRACHE", Value("ENG")}, {"TEXT", Value("The Year of the Cranes")}}});
    auto formLanguage = [this](const char* language) {
        ASSERT_TRUE(zem::NeUse(Value("Plformat"), Value("FORMS"), Value("S")));
        dbe::WorkArea* wa = dbe::areaByAlias("FORMS");
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("PROFIL")).toStr()).starts_with("560"))
                storeField(wa, "SPRACHE", Value(language));
        zem::NeUse(Value(), Value("FORMS"));
    };
    const std::string table = zem::GenFname("wtxtsp");
    const struct {
        const char* language;
        bool table;
        std::map<std::string, std::string> texts;  // article -> text; "(none)": no field
    } cases[] = {
        {"ENG", true, {{"1001", "The Town by the River"}, {"1008", "The Year of the Cranes"}, {"1002", ""}}},
        {"fra", true, {{"1001", "La ville au bord du fleuve"}, {"1008", ""}, {"1002", ""}}},
        {"", true, {{"1001", ""}, {"1008", ""}, {"1002", ""}}},
        {"ENG", false, {{"1001", "(none)"}, {"1008", "(none)"}, {"1002", "(none)"}}},
    };
    articleList();
    const int withList = openAreas();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.language + "'" + (c.table ? "" : " without the table"));
        formLanguage(c.language);
        if (!c.table)
            std::filesystem::rename(table, table + ".weg");
        printFromList("Artikelliste");
        if (!c.table)
            std::filesystem::rename(table + ".weg", table);
        ASSERT_EQ(rows.size(), 8u);
        std::map<std::string, std::string> texts;
        const auto printed = column("SPRACHE_ARTIKEL_BEZEICHNUNG");
        for (size_t i = 0; i < rows.size(); ++i)
            if (c.texts.count(rows[i].at("ARTNR")))
                texts[rows[i].at("ARTNR")] = xb::trimBlanks(printed[i]);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(openAreas(), withList) << "the language table closed with the run";
    }
}

// The info sheet: the article the list stands on, or each marked one, with ten yearly chart rows and the
// totals of its "GESAMT" row; an article without figures gets zeros.
TEST_F(ArticleListPrint, TheInfoSheetPrintsTheCurrentOrMarkedArticlesWithTheirYears)
{
    const std::string thisYear = std::to_string(xb::Date::today().year());
    const std::string sixYearsAgo = std::to_string(xb::Date::today().year() - 6);
    const std::string tooOld = std::to_string(xb::Date::today().year() - 12);
    auto statistics = [](const char* ref, const char* kind, const std::string& year, double amount, double quantity) {
        return std::vector<std::pair<const char*, Value>>{{"DATAREFNRD", Value(ref)}, {"ZUSATZ", Value(kind)},
                                                          {"JAHR", Value(year)},       {"UMSATZ", Value(amount)},
                                                          {"MENGE", Value(quantity)}};
    };
    w32test::emptyTable("WKUMSATZ", nullptr);  // the demo rows out of the figures
    seed("WKUMSATZ", {statistics("0000000201", "JAHR", thisYear, 1200, 60),
                      statistics("0000000201", "JAHR", sixYearsAgo, 300, 15),
                      statistics("0000000201", "GESAMT", "", 4500, 225),
                      statistics("0000000205", "JAHR", tooOld, 700, 30),
                      statistics("0000000205", "GESAMT", "", 700, 30)});
    articleList();
    toArticle("1001");
    const Place before = place();
    printFromList("Info-Blatt");
    ASSERT_EQ(rows.size(), 1u) << "no marks: the current article only";
    EXPECT_EQ(rows[0]["ARTNR"], "1001");
    EXPECT_EQ(std::stod("0" + rows[0]["GESAMT_UMSATZ_BETRAG"]), 4500);
    EXPECT_EQ(std::stod("0" + rows[0]["GESAMT_UMSATZ_MENGE"]), 225);
    EXPECT_EQ(variables["GESAMT_UMSATZ_BETRAG"], rows[0]["GESAMT_UMSATZ_BETRAG"]) << "the variable as the field";
    EXPECT_EQ(chartRows[0], 10) << "ten years, declared for charts and for table columns of a list";
    EXPECT_EQ(place(), before);

    auto b = articleBrowse();
    markArticles(*b, {"1001", "1003", "1008"});
    printFromList("Info-Blatt");
    ASSERT_EQ(rows.size(), 3u);
    for (Row& r : rows) {
        SCOPED_TRACE(r["ARTNR"]);
        const double expected = r.at("ARTNR") == "1001" ? 4500 : r.at("ARTNR") == "1008" ? 700 : 0;
        EXPECT_EQ(std::stod("0" + r["GESAMT_UMSATZ_BETRAG"]), expected) << "an article older than ten years keeps its total";
    }
    EXPECT_EQ(chartRows.back() - chartRows.front(), 20) << "each article its own ten rows";

    markArticles(*b, {"1008"});
    printFromList("Info-Blatt");
    ASSERT_EQ(rows.size(), 1u) << "one mark: that article, not the current one";
    EXPECT_EQ(rows[0]["ARTNR"], "1008");
    EXPECT_EQ(std::stod("0" + rows[0]["GESAMT_UMSATZ_BETRAG"]), 700) << "only statistics older than ten years";
    EXPECT_EQ(place().marks, 1u);
}

// The info sheet through a label project: its ten chart rows are declared for the charts only, where a
// list project also gets them as table rows; the sheet prints all the same.
TEST_F(ArticleListPrint, TheInfoSheetThroughALabelProjectDeclaresItsChartRowsForChartsOnly)
{
    std::map<int, int> declared;  // flag -> rows declared
    const int declareRow = zem::llRowOf("LlPrintDeclareChartRow");
    zem::LlCallObserver rowsSeen = zem::setLlCallObserver(nullptr);
    zem::setLlCallObserver([&, rowsSeen](int row, xb::Args a, const Value& answer) {
        if (row == declareRow)
            ++declared[int(xb::arg(a, 1).toNum())];
        if (rowsSeen)
            rowsSeen(row, a, answer);
    });
    const struct {
        const char* kind;
        const char* project;
        std::map<int, int> declared;
    } cases[] = {{"L", "ARTINFO", {{1, 10}, {2, 10}}}, {"E", "ETIKETT", {{1, 10}}}};
    articleList();
    toArticle("1001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        ASSERT_TRUE(zem::NeUse(Value("Plformat"), Value("FORMS"), Value("S")));
        dbe::WorkArea* wa = dbe::areaByAlias("FORMS");
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("PROFIL")).toStr()) == "560_I") {
                storeField(wa, "ART", Value(c.kind));
                storeField(wa, "PRODATEI", Value(c.project));
            }
        zem::NeUse(Value(), Value("FORMS"));
        declared.clear();
        printFromList("Info-Blatt");
        EXPECT_EQ(declared, c.declared);
        EXPECT_FALSE(pdfText().empty()) << "the sheet printed";
    }
}

// The set list: one row per member of a set with the set's fields and a counter; a member no article holds
// prints no row but is counted; an article without members prints nothing. The list stands where it stood.
TEST_F(ArticleListPrint, TheSetListPrintsOneRowPerMember)
{
    auto member = [](const char* set, const char* article, double position, double quantity) {
        return std::vector<std::pair<const char*, Value>>{{"DATAREFNRR", Value(set)},
                                                          {"DATAREFNRA", Value(article)},
                                                          {"POSITION", Value(position)},
                                                          {"MENGE", Value(quantity)}};
    };
    seed("WARTSETS", {member("0000000206", "0000000201", 1, 1), member("0000000206", "0000009999", 2, 1),
                      member("0000000206", "0000000203", 3, 2)});
    articleList();
    toArticle("1012");
    const Place before = place();
    printFromList("Set-Liste");
    ASSERT_EQ(rows.size(), 2u) << "two members found, in the set's order";
    EXPECT_EQ(column("SET_ARTIKEL"), (std::vector<std::string>{"1001", "1003"}));
    EXPECT_EQ(column("SET_ARTIKEL_COUNTER"), (std::vector<std::string>{"1", "3"})) << "the missing member counted";
    EXPECT_EQ(column("SET_ARTIKEL_MENGE"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column("ARTNR"), (std::vector<std::string>{"1012", "1012"})) << "the set's own fields on each row";
    EXPECT_EQ(rows[1].at("SET_ARTIKEL_BEZ_ZEILE_1"), "Geschichte der Lausitz. Von den Anfängen bis heute, mit 120 Abbildungen");
    EXPECT_EQ(place(), before);
}

// The stock list of a supplier: the number typed into "Bestandsliste für", Enter or the OK button; only
// the supplier's articles, its name as variables and the number as "Bestand_Lieferant"; the form choice
// closes itself. A number no supplier has, fewer digits or none: message 2695, nothing printed. Esc or the
// close box: nothing. The entry called again while its dialog is open starts no second one.
TEST_F(ArticleListPrint, TheSupplierStockListAsksForTheSupplier)
{
    seed("WARTLIEF", {{{"DATAREFNRA", Value("0000000202")}, {"DATAREFNRL", Value("0000000105")}},
                      {{"DATAREFNRA", Value("0000000207")}, {"DATAREFNRL", Value("0000000105")}},
                      {{"DATAREFNRA", Value("0000000203")}, {"DATAREFNRL", Value("0000000106")}}});
    auto list = articleList();
    ASSERT_TRUE(list);
    enum class End { Enter, Ok, Esc, CloseBox, CalledAgain };
    const struct {
        const char* typed;
        End end;
        std::set<std::string> printed;
        std::vector<int> messages;
    } cases[] = {
        {"70001", End::Enter, {"1002", "1014"}, {}},
        {"70002", End::Ok, {"1003"}, {}},
        {"70009", End::Enter, {}, {2695}},
        {"7000", End::Enter, {}, {2695}},
        {"", End::Enter, {}, {2695}},
        {"70001", End::Esc, {}, {}},
        {"70001", End::CloseBox, {}, {}},
        {"70002", End::CalledAgain, {"1003"}, {}},
    };
    const int before = openAreas();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "' end " + std::to_string(int(c.end)));
        rows.clear();
        variables.clear();
        shown.clear();
        std::string title;
        bool listWaits = false, secondStarted = true;
        size_t dialogsOpen = 0;
        lists::setSupplierDialogHook([&](const Value& dialog) {
            auto d = zem::XbpZemDialog::of(dialog);
            ASSERT_TRUE(d);
            // A failed check below still ends the dialog.
            w32test::DialogAnswer ends{d};
            settle();
            title = d->getTitle();
            listWaits = !list->widget()->isEnabled();
            auto f = field(*d->drawingArea(), "");
            ASSERT_TRUE(f) << "the number field";
            type(f, c.typed);
            if (c.end == End::Enter && std::string(c.typed) == "70001") {
                EXPECT_TRUE(d->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/articlelists_supplier.png"))));
            }
            // The loop of the dialog reads the key: no settling after it, which would take it first.
            if (c.end == End::Enter || c.end == End::CalledAgain) {
                if (c.end == End::CalledAgain) {
                    secondStarted = lists::WlArtLnr();
                    settle();
                    dialogsOpen = d->isCreated() && window("560_PRNINVKIP") ? 1 : 0;
                }
                xb::xbp::setAppFocus(f);
                QTest::keyClick(keytest::keyWindow(f->widget()), Qt::Key_Return);
            } else if (c.end == End::Esc) {
                xb::xbp::setAppFocus(f);
                QTest::keyClick(keytest::keyWindow(f->widget()), Qt::Key_Escape);
            } else if (c.end == End::Ok) {
                xb::xbp::PartRef ok;
                for (const auto& child : d->drawingArea()->childList())
                    if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(child); b && b->caption.isNumeric())
                        ok = b;
                click(ok);
            } else {
                d->callSlot("close", Value(), Value());
            }
            ends.answered = true;
        });
        ASSERT_TRUE(chooseMenu(list, "Bearbeiten", "Bestand je Lieferant"));
        bool choiceClosedItself = false;
        if (!c.printed.empty()) {
            // Enter on the first form prints it; the form choice then closes without an Esc.
            ASSERT_TRUE(window("200")) << "the forms of 560_LNR are offered";
            press(xb::xbp::partFromValue(zem::MskGetTb(Value("200"))), Qt::Key_Return);
            settle();
            choiceClosedItself = !window("200");
            if (!choiceClosedItself)
                press(xb::xbp::partFromValue(zem::MskGetTb(Value("200"))), Qt::Key_Escape);
        }
        lists::setSupplierDialogHook(nullptr);
        EXPECT_EQ(title, "Bestandsliste für");
        EXPECT_TRUE(listWaits) << "the article list waits for the dialog";
        EXPECT_FALSE(window("560_PRNINVKIP")) << "the dialog is gone";
        EXPECT_TRUE(list->widget()->isEnabled()) << "the article list is released";
        EXPECT_EQ(columnSet("ARTNR"), c.printed);
        EXPECT_EQ(shown, c.messages);
        if (c.end == End::CalledAgain) {
            EXPECT_FALSE(secondStarted) << "the second call only shows the open dialog";
            EXPECT_EQ(dialogsOpen, 1u);
        }
        if (!c.printed.empty()) {
            EXPECT_EQ(variables["BESTAND_LIEFERANT"], c.typed);
            EXPECT_FALSE(variables["LIEFERANTEN_NAME"].empty()) << "the supplier's name";
            EXPECT_EQ(S_lnr(), c.typed);
            EXPECT_TRUE(choiceClosedItself) << "the form choice closes itself after the print";
        } else {
            EXPECT_EQ(S_lnr(), "") << "no print, no supplier kept";
        }
        EXPECT_EQ(openAreas(), before) << "no table of the run left open";
    }
}

// A task print started while no task list is open is the ordinary list. A filter of the list limits the
// rows printed in the list's order, and stays on the list.
TEST_F(ArticleListPrint, WithoutItsTaskListATaskPrintIsTheListAndTheListsFilterChoosesTheRows)
{
    auto list = articleList();
    ASSERT_TRUE(list);
    rows.clear();
    Value taskFlag[] = {Value(true)};
    xb::callFunction("WlArtikel", xb::Args(taskFlag));
    settle();
    printFirstForm();
    EXPECT_EQ(rows.size(), 8u) << "an ordinary list";
    EXPECT_FALSE(labels.count("Aufgabe : ")) << "no task to print";

    auto b = articleBrowse();
    toArticle("1005");
    b->TbSetRealRushMore(Value(xb::makeBlock(
                             [](xb::Args) {
                                 return Value(xb::trimBlanks(dbe::FieldGet("ARTNR").toStr()) <= std::string("1003"));
                             },
                             "AllTrim(ARTNR) <= '1003'")),
                         Value("AllTrim(ARTNR) <= '1003'"));
    settle();
    const Place before = place();
    printFromList("Artikelliste");
    EXPECT_EQ(columnSet("ARTNR"), (std::set<std::string>{"1001", "1002", "1003"})) << "the filtered rows";
    EXPECT_TRUE(labels.count("Filter : ")) << "the print dialog offers the filter";
    EXPECT_TRUE(b->m(TB::Tbrushmore).isBlock()) << "the list keeps its filter";
    EXPECT_EQ(place(), before);
}

// A task print with the article task list open: "Ergebnis" -> "Artikelliste" prints the articles its
// current task found, with the task's name and the dialog's task box; the article list keeps its place.
TEST_F(ArticleListPrint, WithItsTaskListOpenATaskPrintPrintsWhatTheTaskFound)
{
    zem::ZemRegisterTasks();  // as the start-up registers the task modules
    auto list = articleList();
    ASSERT_TRUE(list);
    auto b = articleBrowse();
    dbe::WorkArea* articles = dbe::areaByAlias(b->alias());
    auto recordOf = [&](const char* number) {
        const uint32_t keep = articles->recNo();
        uint32_t found = 0;
        for (articles->goTop(); !articles->eof() && !found; articles->skip(1))
            if (xb::trimBlanks(articles->fieldGet(articles->fieldPos("ARTNR")).toStr()) == number)
                found = articles->recNo();
        articles->goTo(keep);
        return double(found);
    };
    press(b, Qt::Key_A, Qt::AltModifier);
    auto tasks = window("560TASK");
    ASSERT_TRUE(tasks);
    auto tb = XbpZemBrowse::of(zem::MskGetTb(Value("560TASK")));
    ASSERT_TRUE(tb);
    dbe::WorkArea* wa = dbe::areaByAlias(tb->alias());
    ASSERT_TRUE(wa && !wa->eof());
    const std::string taskName = xb::trimBlanks(wa->fieldGet(wa->fieldPos("BEZEICH")).toStr());
    storeField(wa, "ERGEBNIS", Value(zem::AtoMemo(Value::array({Value(recordOf("1008")), Value(recordOf("1002"))}))));
    toArticle("1005");
    const Place before = place();
    const int areas = openAreas();
    ASSERT_TRUE(chooseMenu(tasks, "Ergebnis", "Artikelliste"));
    printFirstForm();
    EXPECT_EQ(columnSet("ARTNR"), (std::set<std::string>{"1002", "1008"}));
    EXPECT_EQ(xb::trimBlanks(variables["AUFGABENBEZEICHNUNG"]), taskName);
    EXPECT_TRUE(labels.count("Aufgabe : ")) << "the print dialog offers the task";
    EXPECT_EQ(place(), before);
    EXPECT_EQ(openAreas(), areas) << "every table of the run closed";
}

// The picture of each article: the path below the data folder's "grafik" when the article names one
// (the print goes on where the file is missing), none for an empty name or one that would leave the folder.
TEST_F(ArticleListPrint, EachArticleHandsItsPictureToTheReport)
{
    const std::filesystem::path folder = zem::GenFname("umschlag.jpg", Value("D\\grafik"), Value(" "));
    std::filesystem::create_directories(folder.parent_path());
    {
        QImage cover(20, 30, QImage::Format_RGB32);
        cover.fill(Qt::darkBlue);
        ASSERT_TRUE(cover.save(QString::fromStdString(folder.string()), "JPG"));
    }
    zem::NeUse(Value("Wartikel"), Value("PICS"), Value("G"));
    dbe::WorkArea* wa = dbe::areaByAlias("PICS");
    ASSERT_TRUE(wa);
    const std::map<std::string, std::string> names = {{"1001", "umschlag"}, {"1002", "fehlt"}, {"1003", "../../umschlag"}};
    for (wa->goTop(); !wa->eof(); wa->skip(1)) {
        const auto it = names.find(xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()));
        if (it != names.end())
            storeField(wa, "GFNAME", Value(it->second));
    }
    zem::NeUse(Value(), Value("PICS"));

    printFromMenu("Artikelliste");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_FALSE(pdfText().empty()) << "the list printed";
    // The observer reads the variables as each row prints: the picture of that row.
    std::map<std::string, std::string> pictures;
    for (size_t i = 0; i < rows.size(); ++i)
        pictures[rows[i].at("ARTNR")] = pictureOf[i];
    EXPECT_EQ(std::filesystem::path(pictures["1001"]), folder);
    EXPECT_EQ(pictures["1002"], zem::GenFname("fehlt.jpg", Value("D\\grafik"), Value(" "))) << "no file: the report leaves its place empty";
    EXPECT_EQ(pictures["1003"], "") << "a name that climbs out of the folder";
    EXPECT_EQ(pictures["1005"], "") << "no name";
}

// An article table of an older installation, without the picture's name: the list prints every article
// and hands no picture to the report.
TEST_F(ArticleListPrint, AnArticleTableWithoutPictureNamesPrintsWithoutPictures)
{
    // The table rebuilt without GFNAME: its rows and its tags as they were.
    const std::filesystem::path path = zem::GenFname("WArtikel", Value("G"));
    dbe::Structure fields;
    std::vector<std::vector<Value>> records;
    std::vector<dbe::OrderCreateSpec> tags;
    {
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path.string(), "OLD", false, false));
        dbe::WorkArea* old = dbe::current();
        for (const dbe::FieldDesc& f : old->structure())
            if (f.name != "GFNAME")
                fields.push_back({f.name, f.type, f.len, f.dec});
        if (dbe::OrderLayer* l = dbe::OrderLayer::of(*old))
            for (int n = 1; n <= l->orderCount(); ++n) {
                dbe::OrderCreateSpec tag;
                tag.tag = l->orderName(n);
                tag.keyText = l->keyText(n);
                tag.forText = l->forText(n);
                tags.push_back(tag);
            }
        for (old->goTop(); !old->eof(); old->skip(1)) {
            std::vector<Value> row;
            for (const dbe::FieldDesc& f : fields)
                row.push_back(old->fieldGet(old->fieldPos(f.name)));
            records.push_back(row);
        }
        dbe::DbCloseArea();
    }
    ASSERT_EQ(records.size(), 8u);
    for (const char* ext : {".CDX", ".FPT"})
        std::filesystem::remove(std::filesystem::path(path).replace_extension(ext));
    std::filesystem::remove(path);
    ASSERT_TRUE(dbe::DbCreate(path.string(), fields));
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path.string(), "NEWTABLE", false, false));
    dbe::WorkArea* table = dbe::current();
    for (const auto& row : records) {
        ASSERT_TRUE(table->append());
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_TRUE(table->fieldPut(int(i) + 1, row[i]));
        }
        EXPECT_TRUE(table->commit());
        table->unlock();
    }
    for (const auto& tag : tags)
        ASSERT_TRUE(dbe::OrderLayer::ensure(*table).create(*table, tag)) << tag.tag;
    dbe::DbCloseArea();

    printFromMenu("Artikelliste");
    EXPECT_EQ(columnSet("ARTNR").size(), 8u) << "every article";
    EXPECT_EQ(std::set<std::string>(pictureOf.begin(), pictureOf.end()), std::set<std::string>{"(none)"});
    EXPECT_NE(pdfText().find("Die Stadt am Fluss"), std::string::npos);
    articleList();
    ASSERT_TRUE(articleBrowse()) << "the list opens over the table";
    printFromList("Artikelliste");
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_EQ(std::set<std::string>(pictureOf.begin(), pictureOf.end()), std::set<std::string>{"(none)"});
}

// A caller's suffix and per-record blocks (the stock list as of a date prints through "560_BST"): the
// forms of that group, each block on every record, the end block with the form choice.
TEST_F(ArticleListPrint, ACallersBlocksRunOnEveryRecord)
{
    seed("PLFORMAT",
         {{{"PROFIL", Value("560_BST")}, {"ART", Value("L")}, {"PRODATEI", Value("ARTLISTE")},
           {"BEZEICH", Value("Lagerbestand zum Stichtag")}, {"KOPIEN", Value(1.0)}}},
         "S");
    articleList();
    toArticle("1005");
    const Place before = place();
    Value endedWith;
    const Value block(xb::makeBlock(
        [](xb::Args a) {
            auto def = zem::ZemOutputDef::of(xb::arg(a, 0));
            dbe::WorkArea* wa = def ? dbe::areaByAlias(def->get(zem::OD::Alias).toStr()) : nullptr;
            if (wa)
                zem::DefLLField(int(def->get(zem::OD::Job).toNum()), "Bestand_Stichtag",
                                Value("zu " + xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr())));
            return Value();
        },
        "{|o| DefLLField(o:Job, 'Bestand_Stichtag', ...)}"));
    const Value end(xb::makeBlock(
        [&endedWith](xb::Args a) {
            endedWith = xb::arg(a, 0);
            return Value();
        },
        "{|o| ...}"));
    rows.clear();
    lists::WlArtikel(Value(), Value(), Value(), Value(false), Value::array({block}), Value("_BST"), end);
    settle();
    printFirstForm();
    ASSERT_EQ(rows.size(), 8u);
    for (const Row& r : rows)
        EXPECT_EQ(r.count("BESTAND_STICHTAG") ? r.at("BESTAND_STICHTAG") : "(none)", "zu " + r.at("ARTNR"));
    EXPECT_TRUE(endedWith.isObject()) << "the end block gets the form choice";
    EXPECT_EQ(place(), before);
}

// A table the run needs that another workstation holds (the statistics with the list closed, the price
// or set table from the list): message 1550 names it, nothing prints, nothing of the run stays open and
// the list stands where it stood.
TEST_F(ArticleListPrint, ATableHeldElsewhereEndsTheRunWithAMessage)
{
    const struct {
        const char* entry;
        const char* table;
        bool fromList;
    } cases[] = {
        {"Artikelliste", "WKUMSATZ", false},
        {"Preisliste", "WARTPRGR", true},
        {"Set-Liste", "WARTSETS", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        if (c.fromList)
            articleList();
        const Place before = place();
        const int areas = openAreas();
        shown.clear();
        rows.clear();
        {
            oxa::test::HeldElsewhere held(zem::GenFname(c.table));
            ASSERT_TRUE(held.held());
            if (c.fromList)
                printFromList(c.entry);
            else
                printFromMenu(c.entry);
        }
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(shown, (std::vector<int>{1550}));
        EXPECT_EQ(openAreas(), areas);
        EXPECT_EQ(place(), before);
    }
}

}  // namespace
