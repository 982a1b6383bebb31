// The lists of one customer printed from the address list's "Ansicht" as a clerk prints them (menu entry,
// Enter on the form, the print dialog answered, PDF): its agreed article prices with the group prices and
// the texts in its language, also in whole-list mode; its sales archive from documents posted through the
// invoice and credit-note lists, line by line and per article, in the date range of the print dialog.
// Each printed row is read from the report job as it prints; every run writes one history entry and
// leaves no table open. Without the address list nothing prints.
#include "W32/lists/customerlists.h"
#include "W32/tests/listprintfixture.h"
#include "W32/tests/postedfixture.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/testsupport/heldelsewhere.h"

#include <QFileInfo>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace lists = w32::lists;
using Texts = std::vector<std::string>;

constexpr const char* kTown = "0000000201";     // 1001 Die Stadt am Fluss
constexpr const char* kGreetings = "0000000202";  // 1002
constexpr const char* kAtlas = "0000000203";      // 1003
constexpr const char* kCranes = "0000000205";     // 1008
constexpr const char* kRiver = "0000000207";      // 1014
constexpr const char* kNoArticle = "0000009999";

xb::Date day(int m, int d) { return xb::Date::fromYmd(2026, m, d); }

class CustomerLists : public ListPrinting<PostedDocs> {
protected:
    void SetUp() override
    {
        ListPrinting<PostedDocs>::SetUp();
        if (HasFatalFailure())
            return;
        lists::S_UmsatzDatumVon() = xb::Date();
        lists::S_UmsatzDatumBis() = xb::Date();
        // The criteria as the definition lists them (the dialog builds them from the bottom up) and top down
        // on the screen, with the text each was offered with.
        zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            std::vector<std::pair<int, std::string>> onScreen;
            offered.clear();
            criteriaListed.clear();
            for (const auto& r : v.criteria) {
                criteriaListed.push_back(r.label);
                offered[r.label] = xb::trimBlanks(xb::sendMethod(Value(r.control), "editBuffer").toStr());
                onScreen.emplace_back(r.control->widget()->mapTo(v.window->widget(), QPoint()).y(), r.label);
            }
            std::sort(onScreen.begin(), onScreen.end());
            criteriaShown.clear();
            for (const auto& [y, label] : onScreen)
                criteriaShown.push_back(label);
            onPrintDialog(v);
        });
        xb::macroEval("Adressen()");
        settle();
        ASSERT_TRUE(window("2000"));
    }

    std::string addressAlias() { return window("2000")->cargo[2].toStr(); }
    // The address list moved by keys onto the address.
    void addressListOn(const char* ref)
    {
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
        ASSERT_TRUE(b);
        dbe::WorkArea& wa = area(addressAlias());
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 40 && trim(wa.fieldGet(wa.fieldPos("DATAREFNR"))) != ref; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(trim(wa.fieldGet(wa.fieldPos("DATAREFNR"))), ref);
    }
    void printFromAddressList(const char* entry)
    {
        rows.clear();
        ASSERT_TRUE(chooseMenu(window("2000"), "Ansicht", entry)) << entry;
        printFirstForm();
    }
    static size_t historyOf(const char* ref)
    {
        size_t n = 0;
        for (const transfertest::Row& r : rowsWhere("Dbchange", "DATAREFNR", ref))
            n += trim(r.at("AKTION")) == "D";
        return n;
    }

    std::map<std::string, std::string> offered;  // criterion label -> the text it was offered with
    Texts criteriaListed, criteriaShown;
};

// ---- the price list ------------------------------------------------------------------------------------

class CustomerPriceList : public CustomerLists {
protected:
    static void seedPrices();
};

void CustomerPriceList::seedPrices()
{
    auto line = [](const char* customer, const char* article, double vk, const char* group, double percent,
                   const char* own) {
        return std::vector<std::pair<const char*, Value>>{{"DATAREFNRK", Value(customer)}, {"DATAREFNRA", Value(article)},
                                                          {"VK", Value(vk)},               {"GRUPPE", Value(group)},
                                                          {"PROZENT", Value(percent)},     {"KUNARTNR", Value(own)}};
    };
    // Out of article order, as the clerk entered them.
    seed("WARTPRKU", {line(kKempe, kCranes, 12.0, "2", 5, "K-1008"), line(kKempe, kTown, 0, "2", 0, "K-1001"),
                               line(kKempe, kNoArticle, 3.0, "", 0, "K-9999"), line(kKempe, kGreetings, 0, "", 0, ""),
                               line(kKempe, kAtlas, 0, "A", 0, ""), line(kKempe, kRiver, 0, "3", 10, ""),
                               line(kLorenz, kNoArticle, 4.0, "", 0, "")});
    auto group = [](const char* article, const char* g, double vk) {
        return std::vector<std::pair<const char*, Value>>{{"DATAREFNRA", Value(article)}, {"GRUPPE", Value(g)}, {"VK", Value(vk)}};
    };
    seed("WARTPRGR", {group(kTown, "2", 17.10), group(kCranes, "2", 21.0), group(kAtlas, "A", 9.99)});
    auto text = [](const char* article, const char* language, const char* t) {
        return std::vector<std::pair<const char*, Value>>{{"ZUGRIFF", Value(article)}, {"SPRACHE", Value(language)}, {"TEXT", Value(t)}};
    };
    seed("WTXTSP", {text(kTown, "FRA", "La ville au bord du fleuve"), text(kTown, "ENG", "The Town by the River"),
                             text(kCranes, "ENG", "The Year of the Cranes\r\nA Novel"),
                             text(kGreetings, "ENG", "Greetings\r\nfrom\r\nGoerlitz\r\nStories")});
}

// The customer's lines in article order with positions from 1; a line whose article is missing is left out;
// the group's price only for price 0 and a numeric group that has one; the texts in the customer's language
// (none while it is blank), three lines of them; the third designation line empty. A customer whose lines
// all name missing articles, or without lines, prints nothing. One history entry per print, no table left.
TEST_F(CustomerPriceList, ThePriceListPrintsTheCustomersLinesInArticleOrder)
{
    seedPrices();
    const struct {
        const char* customer;
        const char* language;
        Texts articles;
        Texts languageLine1, languageLine2, languageLine3;
    } cases[] = {
        {kKempe, "", {"1001", "1002", "1003", "1008", "1014"}, {"", "", "", "", ""}, {"", "", "", "", ""}, {"", "", "", "", ""}},
        {kKempe,
         "ENG",
         {"1001", "1002", "1003", "1008", "1014"},
         {"The Town by the River", "Greetings", "", "The Year of the Cranes", ""},
         {"", "from", "", "A Novel", ""},
         {"", "Goerlitz", "", "", ""}},
        {kLorenz, "ENG", {}, {}, {}, {}},
        {kNoAccount, "", {}, {}, {}, {}},
    };
    const int areas = openAreas();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.customer) + " '" + c.language + "'");
        addressListOn(c.customer);
        storeField(&area(addressAlias()), "SPRACHE", Value(c.language));
        const size_t history = historyOf(c.customer);
        if (*c.language)
            printShot = "customerlists_prices_dialog.png";
        printFromAddressList("Preisliste Kunde");
        EXPECT_EQ(trimmedColumn("ARTIKEL"), c.articles);
        EXPECT_EQ(historyOf(c.customer), history + 1) << "one history entry per print";
        EXPECT_EQ(openAreas(), areas) << "every table of the run closed";
        if (c.articles.empty())
            continue;
        EXPECT_EQ(numbers("ARTIKEL_POS"), (std::vector<double>{1, 2, 3, 4, 5}));
        EXPECT_EQ(numbers("ARTIKEL_KUNDEN_VK"), (std::vector<double>{0, 0, 0, 12, 0}));
        EXPECT_EQ(numbers("ARTIKEL_KUNDEN_VK_GRUPPE"), (std::vector<double>{17.10, 0, 0, 0, 0}))
            << "group 2 of 1001; an empty, a letter and a missing group and a price of its own give 0";
        EXPECT_EQ(numbers("ARTIKEL_RABATT"), (std::vector<double>{0, 0, 0, 5, 10}));
        EXPECT_EQ(trimmedColumn("ARTIKEL_KUNDE"), (Texts{"K-1001", "", "", "K-1008", ""}));
        EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_1"), (Texts{"Die Stadt am Fluss", "Schöne Grüße aus Görlitz",
                                                               "Geschichte der Lausitz", "Das Jahr der Kraniche", "Lausitzer Landschaften 2027"}));
        EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_3"), (Texts{"", "", "", "", ""})) << "not the designer's sample";
        EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_1_SP"), c.languageLine1);
        EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_2_SP"), c.languageLine2);
        EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_3_SP"), c.languageLine3);
        EXPECT_EQ(rows[1].at("ARTIKEL_BEZEICHNUNG_SP").find("Stories") != std::string::npos, *c.language != 0)
            << "the whole text, all four lines";
        EXPECT_EQ(xb::trimBlanks(variables["NAME"]), "Buchhandlung Kempe") << "the address as variables";
        EXPECT_NE(pdfText().find("K-1008"), std::string::npos);
    }
}

// Whole-list mode (the address list prints run it per address): each row carries its address; an address
// without lines prints one empty row whose price fields are empty, not those of the address before.
TEST_F(CustomerPriceList, InWholeListModeAnAddressWithoutLinesPrintsOneEmptyRow)
{
    seedPrices();
    dbe::WorkArea& addresses = area(addressAlias());
    std::vector<Value> marks;
    for (const char* ref : {kKempe, kLorenz, kNoAccount}) {
        addressListOn(ref);
        marks.emplace_back(double(addresses.recNo()));
    }
    const int areas = openAreas();
    {
        lists::ListTables tables(0);
        ASSERT_TRUE(tables.open("Wartprku", 0, "WaprKunr") && tables.open("Wartprgr", 0) &&
                    tables.open("Wartikel", 0, "WaDref", "G"));
        const std::string prices = tables.alias(0), groups = "", articles = tables.lastAlias();
        auto def = lists::listDefinition(false, Value("Preisliste Kunden"), addressAlias(), Value("KUNDENPREISE"),
                                         Value("Adressen"), Value("2000KUNP"));
        def->set(zem::OD::MArkArr, Value::array(marks));
        def->set(zem::OD::MArkOnly, Value(true));
        rows.clear();
        lists::runList(def, [&](const zem::ZemOutputDefRef& d) {
            Value args[] = {Value(xb::ObjectRef(d)), Value(prices), Value(articles), Value(groups), Value(true)};
            return int(xb::callFunction("WkunArtPrPreise2Controll", xb::Args(args)).toNum());
        }, {});
    }
    EXPECT_EQ(openAreas(), areas);
    ASSERT_EQ(rows.size(), 6u) << "Kempe's five rows, nothing for Lorenz (missing articles only), one empty row";
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(xb::trimBlanks(rows[i].at("NAME")), "Buchhandlung Kempe");
    const Row& empty = rows[5];
    EXPECT_EQ(xb::trimBlanks(empty.at("NAME")), "Ohne Konto");
    EXPECT_EQ(std::stod(empty.at("ARTIKEL_POS")), 0);
    for (const char* name : {"ARTIKEL", "ARTIKEL_KUNDE", "ARTIKEL_BEZ_ZEILE_1", "ARTIKEL_BEZ_ZEILE_3",
                             "ARTIKEL_BEZ_ZEILE_1_SP", "ARTIKEL_KUNDEN_PREIS_GRUPPE"})
        EXPECT_EQ(xb::trimBlanks(empty.at(name)), "") << name;
    for (const char* name : {"ARTIKEL_VK", "ARTIKEL_KUNDEN_VK", "ARTIKEL_KUNDEN_VK_GRUPPE", "ARTIKEL_RABATT"})
        EXPECT_EQ(std::stod(empty.at(name)), 0) << name;
}

// ---- the sales archive ---------------------------------------------------------------------------------

class CustomerArchive : public CustomerLists {
protected:
    void SetUp() override
    {
        CustomerLists::SetUp();
        if (HasFatalFailure())
            return;
        const Fields kempe{{"PROJEKTNR", Value("P-4711")}, {"IBESTELL", Value("Bestellung 17")},
                           {"IBESTLDAT", Value(day(3, 2))}};
        auto on = [&](int m, int d) {
            Fields f = kempe;
            f.push_back({"DATUM", Value(day(m, d))});
            return f;
        };
        const Fields hist{{"AHISTORIE", Value(true)}, {"RABATT", Value(10.0)}};
        postOne(kInvoices, "000101", kKempe, on(3, 20), {{"1001", 5, 50, 2, hist}, {"1002", 1, 11.90, 2, hist}});
        postOne(kCredits, "000201", kKempe, on(3, 20), {{"1001", 2, 20, 2, hist}});
        postOne(kInvoices, "000102", kKempe, on(3, 1), {{"1002", 3, 35.70, 2, hist}});
        postOne(kInvoices, "000103", kKempe, on(3, 31), {{"1002", 1, 11.90, 2, hist}});
        postOne(kInvoices, "000104", kKempe, on(4, 1), {{"1001", 7, 70, 2, hist}});
        postOne(kInvoices, "000105", kKempe, on(2, 28), {{"1002", 9, 107.10, 2, hist}});
        // Lorenz: the credit note first.
        postOne(kCredits, "000202", kLorenz, {{"DATUM", Value(day(3, 20))}}, {{"1001", 2, 20, 2, hist}});
        postOne(kInvoices, "000106", kLorenz, {{"DATUM", Value(day(3, 20))}}, {{"1001", 5, 50, 2, hist}});
        // A posted line whose document is no longer in the archive.
        seed("WHREPOS", {{{"AHISTORIE", Value("J")}, {"DATAREFNRK", Value(kKempe)}, {"DATAREFNRA", Value(kRiver)},
                          {"ARTNR", Value("1014")}, {"RVERWEIS", Value("00099920260325")}, {"MENGE", Value(4.0)},
                          {"GESAMT", Value(40.0)}, {"TEXT", Value("ohne Beleg")}}});
        shown.clear();
    }
    void postOne(int list, const std::string& number, const char* customer, const Fields& more,
                 const std::vector<Line>& lines)
    {
        document(list, number, customer, more, lines);
        post(list, number);
        ASSERT_FALSE(standOn(list, number)) << number << " is posted";
    }
    void range(xb::Date from, xb::Date to) { criteria = {{"Umsatz von", Value(from)}, {"bis", Value(to)}}; }
    // The entry printed for the customer over the range typed into the dialog: one history entry more, no
    // table left open.
    void printArchive(const char* customer, xb::Date from, xb::Date to, const char* entry)
    {
        addressListOn(customer);
        range(from, to);
        const size_t history = historyOf(customer);
        const int areas = openAreas();
        printFromAddressList(entry);
        EXPECT_EQ(historyOf(customer), history + 1);
        EXPECT_EQ(openAreas(), areas);
    }
};

// Line by line: sorted by article and date, each with its document (an invoice and a credit note of one
// date in the order posted), the credit note's quantity as on it and its amount negated; a line whose
// document is missing prints with empty document fields, not those of the row before. Lines on either bound
// are in; emptied bounds take every date; an address without archive lines prints nothing.
TEST_F(CustomerArchive, TheItemisedListPrintsEachLineWithItsDocument)
{
    const struct {
        const char* customer;
        xb::Date from, to;
        Texts articles, documents;
    } cases[] = {
        {kKempe, day(3, 1), day(3, 31), {"1001", "1001", "1002", "1002", "1002", "1014"},
         {"000101", "000201", "000102", "000101", "000103", ""}},
        {kKempe, xb::Date(), xb::Date(), {"1001", "1001", "1001", "1002", "1002", "1002", "1002", "1014"},
         {"000101", "000201", "000104", "000105", "000102", "000101", "000103", ""}},
        {kNoAccount, xb::Date(), xb::Date(), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.customer) + " " + xb::dtoc(c.from) + " - " + xb::dtoc(c.to));
        printArchive(c.customer, c.from, c.to, "Umsatzarchiv");
        EXPECT_EQ(trimmedColumn("ARTIKEL"), c.articles);
        EXPECT_EQ(trimmedColumn("RG_RECHNUNG"), c.documents);
        if (!c.articles.empty()) {
            EXPECT_EQ(variables["UMSATZ_VON"], c.from.empty() ? "" : xb::dtoc(c.from)) << "the range printed";
        }
    }
    // The first case in detail.
    printShot = "customerlists_archive_dialog.png";
    printArchive(kKempe, day(3, 1), day(3, 31), "Umsatzarchiv");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(numbers("ARTIKEL_MENGE"), (std::vector<double>{5, 2, 3, 1, 1, 4}));
    EXPECT_EQ(numbers("ARTIKEL_GESAMT"), (std::vector<double>{50, -20, 35.70, 11.90, 11.90, 40}));
    EXPECT_NE(rows[0].at("ARTIKEL_GUTSCHRIFT"), rows[1].at("ARTIKEL_GUTSCHRIFT")) << "the credit note's line is marked";
    EXPECT_EQ(rows[0].at("ARTIKEL_GUTSCHRIFT"), rows[2].at("ARTIKEL_GUTSCHRIFT"));
    EXPECT_EQ(trimmedColumn("ARTIKEL_BEZEICHNUNG"), (Texts{"Titel 1001", "Titel 1001", "Titel 1002", "Titel 1002", "Titel 1002", "ohne Beleg"}));
    EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_1"), trimmedColumn("ARTIKEL_BEZEICHNUNG"));
    EXPECT_EQ(numbers("ARTIKEL_RABATT"), (std::vector<double>{10, 10, 10, 10, 10, 0}));
    EXPECT_EQ(trimmedColumn("RG_PROJEKTNR"), (Texts{"P-4711", "P-4711", "P-4711", "P-4711", "P-4711", ""}));
    EXPECT_EQ(trimmedColumn("RG_BESTELLUNG"), (Texts{"Bestellung 17", "Bestellung 17", "Bestellung 17", "Bestellung 17", "Bestellung 17", ""}));
    EXPECT_EQ(rows[4].at("RG_DATUM"), "31.03.2026");
    EXPECT_EQ(rows[0].at("RG_BESTELLUNG_VOM"), "02.03.2026");
    EXPECT_NE(rows[5].at("RG_DATUM"), rows[4].at("RG_DATUM")) << "no date of the row before";
    EXPECT_EQ(variables["UMSATZ_VON"], "01.03.2026");
    EXPECT_EQ(variables["UMSATZ_BIS"], "31.03.2026");
    EXPECT_NE(pdfText().find("000201"), std::string::npos);
}

// Per article: quantities and amounts summed over the range, a credit note's quantity subtracted and its
// amount netted whichever comes first; the designation from the article, all three lines defined.
TEST_F(CustomerArchive, TheCumulatedListSumsEachArticle)
{
    const struct {
        const char* customer;
        xb::Date from, to;
        Texts articles;
        std::vector<double> quantities, amounts;
    } cases[] = {
        {kKempe, day(3, 1), day(3, 31), {"1001", "1002", "1014"}, {3, 5, 4}, {30, 59.50, 40}},
        {kKempe, xb::Date(), xb::Date(), {"1001", "1002", "1014"}, {10, 14, 4}, {100, 166.60, 40}},
        {kLorenz, day(3, 1), day(3, 31), {"1001"}, {3}, {30}},
        {kNoAccount, xb::Date(), xb::Date(), {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.customer) + " " + xb::dtoc(c.from) + " - " + xb::dtoc(c.to));
        printArchive(c.customer, c.from, c.to, "Umsatzarchiv kumuliert");
        EXPECT_EQ(trimmedColumn("ARTIKEL"), c.articles);
        EXPECT_EQ(numbers("ARTIKEL_MENGE"), c.quantities);
        EXPECT_EQ(numbers("ARTIKEL_GESAMT"), c.amounts);
        for (const Row& r : rows) {
            EXPECT_EQ(r.count("RG_RECHNUNG"), 0u) << "no document fields";
            EXPECT_EQ(xb::trimBlanks(r.at("ARTIKEL_BEZ_ZEILE_3")), "") << "not the sample";
        }
        if (!c.articles.empty()) {
            EXPECT_EQ(xb::trimBlanks(rows[0].at("ARTIKEL_BEZ_ZEILE_1")), "Die Stadt am Fluss. Roman, gebunden mit Schutzumschlag");
        }
    }
    EXPECT_NE(pdfText().find("Umsatzarchiv kumuliert"), std::string::npos);
}

// An archive table without the field "ProjektNr" (as older installations keep it): the document still
// found, its project number empty.
TEST_F(CustomerArchive, AnArchiveWithoutProjectNumbersPrintsThemEmpty)
{
    const std::string path = (temp.path() / "ohneproj.dbf").string();
    ASSERT_TRUE(dbe::DbCreate(path, Value::array({Value::array({Value("RECHNUNG"), Value("C"), Value(6.0), Value(0.0)}),
                                                   Value::array({Value("DATUM"), Value("D"), Value(8.0), Value(0.0)}),
                                                   Value::array({Value("IBESTELL"), Value("C"), Value(50.0), Value(0.0)})})));
    const int selected = dbe::Select();
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "OHNEPROJ", false, false));
    dbe::WorkArea* documents = dbe::areaByAlias("OHNEPROJ");
    ASSERT_TRUE(documents && documents->append());
    EXPECT_TRUE(documents->fieldPut(documents->fieldPos("RECHNUNG"), Value("000101")));
    EXPECT_TRUE(documents->fieldPut(documents->fieldPos("DATUM"), Value(day(3, 20))));
    EXPECT_TRUE(documents->fieldPut(documents->fieldPos("IBESTELL"), Value("ohne Projekt")));
    EXPECT_TRUE(documents->commit());
    dbe::OrderCreateSpec key;
    key.tag = "WHRREDAT";
    key.keyText = "RECHNUNG+DTOS(DATUM)";
    ASSERT_TRUE(dbe::OrderLayer::ensure(*documents).create(*documents, key));
    dbe::DbSelectArea(selected);

    addressListOn(kKempe);
    {
        lists::ListTables tables(0);
        ASSERT_TRUE(tables.open("Whrepos", 0, "WhrpKnAn") && tables.open("Wartikel", 0, "WaDref", "G"));
        const std::string lines = tables.alias(0), articles = tables.lastAlias();
        auto def = lists::listDefinition(false, Value("Umsatzarchiv"), addressAlias(), Value("UMSATZARCHIV"),
                                         Value("Adressen"), Value("576"));
        def->set(zem::OD::Einzel, Value(true));
        rows.clear();
        lists::runList(def, [&](const zem::ZemOutputDefRef& d) {
            return lists::WkunArtPrArchiv2Controll(d, lines, articles, false, day(3, 20), day(3, 20), "OHNEPROJ");
        }, {}, [](int job) {
            // As the archive print declares them before the run: the heading reads the range.
            zem::DefLLVar(job, "Umsatz_von", Value(xb::dtoc(day(3, 20))));
            zem::DefLLVar(job, "Umsatz_bis", Value(xb::dtoc(day(3, 20))));
        });
    }
    dbe::DbSelectArea(dbe::Select("OHNEPROJ"));
    dbe::DbCloseArea();
    dbe::DbSelectArea(selected);
    EXPECT_EQ(trimmedColumn("RG_RECHNUNG"), (Texts{"000101", "", "000101"})) << "the credit note is not in this table";
    EXPECT_EQ(trimmedColumn("RG_BESTELLUNG"), (Texts{"ohne Projekt", "", "ohne Projekt"}));
    EXPECT_EQ(trimmedColumn("RG_PROJEKTNR"), (Texts{"", "", ""}));
    EXPECT_EQ(variables["UMSATZ_VON"], "20.03.2026") << "the rows' range, defined by the routine that prints them";
    EXPECT_EQ(variables["UMSATZ_BIS"], "20.03.2026");
}

// The dialog shows "Umsatz von " above "bis ", on the first run with the current month; confirmed as offered it covers that month. Later runs offer what the first
// set. The same list with the preview ticked.
TEST_F(CustomerArchive, TheDialogOffersTheMonthOfTheFirstRun)
{
    const xb::Date today = xb::Date::today();
    const xb::Date first = xb::Date::fromYmd(today.year(), today.month(), 1);
    const xb::Date last = xb::Date::fromYmd(today.year(), today.month(), xb::daysInMonth(today.year(), today.month()));
    addressListOn(kKempe);
    printFromAddressList("Umsatzarchiv");
    EXPECT_EQ(criteriaListed, (Texts{"Umsatz von :", "bis :"})) << "listed in this order";
    EXPECT_EQ(criteriaShown, (Texts{"Umsatz von :", "bis :"})) << "so that they read top down";
    EXPECT_EQ(offered["bis :"], xb::dtoc(last));
    EXPECT_EQ(offered["Umsatz von :"], xb::dtoc(first));
    EXPECT_EQ(lists::S_UmsatzDatumVon(), first);
    EXPECT_EQ(lists::S_UmsatzDatumBis(), last);
    EXPECT_TRUE(rows.empty()) << "nothing posted this month";

    // Defaults of March: confirmed as offered, March is printed.
    lists::S_UmsatzDatumVon() = day(3, 1);
    lists::S_UmsatzDatumBis() = day(3, 31);
    printFromAddressList("Umsatzarchiv kumuliert");
    EXPECT_EQ(offered["Umsatz von :"], "01.03.2026");
    EXPECT_EQ(numbers("ARTIKEL_MENGE"), (std::vector<double>{3, 5, 4}));
    EXPECT_EQ(variables["UMSATZ_VON"], "01.03.2026");
    EXPECT_EQ(lists::S_UmsatzDatumVon(), day(3, 1)) << "the defaults stay";

    // With the preview ticked: the same rows, and the next list starts with the preview.
    preview = true;
    printFromAddressList("Umsatzarchiv kumuliert");
    EXPECT_EQ(numbers("ARTIKEL_MENGE"), (std::vector<double>{3, 5, 4}));
    EXPECT_TRUE(lists::S_Vorschau());
}

// Without the address list the entries refuse (2688) and offer no form; a designer flag that is a number
// prints nothing; a table another workstation holds ends the run with 1550 and nothing left open.
TEST_F(CustomerLists, RefusalsPrintNothing)
{
    addressListOn(kKempe);
    const size_t history = historyOf(kKempe);
    const int areas = openAreas();
    for (const char* table : {"WARTPRKU", "WARTPRGR"}) {
        SCOPED_TRACE(table);
        shown.clear();
        oxa::test::HeldElsewhere held(zem::GenFname(table));
        ASSERT_TRUE(held.held());
        printFromAddressList("Preisliste Kunde");
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(shown, (std::vector<int>{1550}));
        EXPECT_EQ(openAreas(), areas);
    }
    {
        shown.clear();
        oxa::test::HeldElsewhere held(zem::GenFname("WHRECH"));
        EXPECT_TRUE(held.held());
        printFromAddressList("Umsatzarchiv");
        EXPECT_EQ(shown, (std::vector<int>{1550}));
        EXPECT_EQ(openAreas(), areas);
    }
    EXPECT_EQ(historyOf(kKempe), history) << "no print, no history";

    shown.clear();
    lists::WkunArtPrPreisControll(Value("2000 565"), Value(1.0), Value("KUNDENPREISE"), Value("Preisliste Kunde"));
    lists::WkunArtPrArchivControll(Value("576"), Value(1.0), Value("UMSATZARCHIV"), Value("Umsatzarchiv"), false);
    EXPECT_TRUE(shown.empty() && rows.empty());

    window("2000")->callSlot("close", Value(), Value());
    settle();
    ASSERT_FALSE(window("2000"));
    for (const char* call : {"WkunArtPrPreis()", "WkunArtPrArchiv()", "WkunArtPrArchiv(.t.)"}) {
        SCOPED_TRACE(call);
        shown.clear();
        xb::macroEval(call);
        settle();
        EXPECT_EQ(shown, (std::vector<int>{2688}));
        EXPECT_FALSE(window("200")) << "no form choice";
    }
    shown.clear();
    lists::WkunArtPrPreisControll(Value("2000 565"), Value(false), Value("KUNDENPREISE"), Value("Preisliste Kunde"));
    EXPECT_EQ(shown, (std::vector<int>{2688}));
}

}  // namespace
}  // namespace w32test
