// The address list prints as a clerk starts them: from the address list's "Ansicht", the print pull-down's
// "Formulare" and the address task list's "Ergebnis", the form chosen by Enter in the form choice, the print
// dialog answered, PDF. Which form group each entry asks for; the marks, the filter and the current address
// of the list, a stored selection; the yearly sales table of each address from statistics rows written
// into the table (old rows only, free copies, a year without company row, a supplier, a user outside
// CHART, a page full in the middle of an address); labels and cards; the country name; a table held
// elsewhere. Each printed row is read from the report job as the layer prints it; no run leaves a table
// open.
#include "W32/lists/addresslists.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/listprintfixture.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/macro/macro.h"
#include "platform/value/block.h"

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace rp = xb::report;
namespace lists = w32::lists;
using Texts = std::vector<std::string>;
using Numbers = std::vector<double>;

constexpr const char* kDruckerei = "0000000105";  // supplier 70001
constexpr const char* kHuebner = "0000000113";  // Austria
constexpr size_t kAddresses = 13;

int year() { return xb::Date::today().year(); }
std::string yearText(int y) { return std::to_string(y); }

std::vector<std::pair<const char*, Value>> salesRow(const std::string& owner, const std::string& kind,
                                                    const std::string& month, const std::string& y, double amount,
                                                    double quantity)
{
    return {{"DATAREFNRD", Value(owner)}, {"ZUSATZ", Value(kind)}, {"MONAT", Value(month)},
            {"JAHR", Value(y)},           {"UMSATZ", Value(amount)}, {"MENGE", Value(quantity)}};
}

class AddressListPrint : public w32test::ListPrintSession {
protected:
    void SetUp() override
    {
        ListPrintSession::SetUp();
        if (HasFatalFailure())
            return;
        lists::setListRowHook(nullptr);
        zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(true));
        // Every row as the layer takes it, whoever prints it; a full page's answer is counted, the row
        // comes again.
        const int printFields = zem::llRowOf("LlPrintFields"), print = zem::llRowOf("LlPrint");
        previousObserver = zem::setLlCallObserver([this, printFields, print](int row, xb::Args a, const Value& answer) {
            const int job = int(xb::arg(a, 0).toNum());
            Row defined, vars;
            for (const rp::DefinedName& d : rp::definedNames(job))
                (d.kind == 1 ? defined : vars)[xb::upperUtf8(d.name)] = d.contents;
            if (row == printFields) {
                if (answer.toNum() == -998) {
                    ++fullPages;
                    brokenRow = defined;
                    return;
                }
                if (answer.toNum() != 0)
                    return;
                if (!brokenRow.empty()) {
                    repeatedSame += brokenRow == defined;
                    brokenRow.clear();
                }
                rows.push_back(defined);
                variables = vars;
            } else if (row == print && answer.toNum() == 0) {
                printed.push_back(vars);
            }
        });
        const int y = year();
        w32test::emptyTable("WKUMSATZ", nullptr);  // the demo rows out of the figures
        seed("WKUMSATZ",
             {salesRow(kMueller, "JAHR", "", yearText(y), 1200.50, 10),
              salesRow(kMueller, "JAHR", "", yearText(y - 1), 1000, 8),
              salesRow(kMueller, "JAHR", "", yearText(y - 3), 300.10, 3),
              salesRow(kMueller, "GESAMT", "", "", 2500.60, 21),
              salesRow(kMueller, "", " 3", yearText(y), 700, 5),         // a month: not a year
              salesRow(kMueller, "AFJAHR", "", yearText(y), 99, 99),     // free copies: not counted
              salesRow(kSchaefer, "JAHR", "", yearText(y - 12), 500, 4),  // before the ten years
              salesRow(kSchaefer, "GESAMT", "", "", 500, 4),
              salesRow(kDruckerei, "LJAHR", "", yearText(y - 1), 4000, 40),
              salesRow(kDruckerei, "LGESAMT", "", "", 4000, 40),
              salesRow("UMS", "JAHR", "", yearText(y), 10000, 100),
              salesRow("UMS", "JAHR", "", yearText(y - 1), 5000, 50),  // none for the year before
              salesRow("UMS", "GESAMT", "", "", 20000, 200)});
    }
    void TearDown() override
    {
        zem::setLlCallObserver(previousObserver);
        ListPrintSession::TearDown();
    }

    void clear()
    {
        rows.clear();
        printed.clear();
        variables.clear();
        fullPages = repeatedSame = 0;
    }
    std::shared_ptr<zem::XbpZemDialog> addressList()
    {
        if (!window("2000")) {
            xb::macroEval("Adressen()");
            settle();
        }
        return window("2000");
    }
    std::shared_ptr<XbpZemBrowse> addressBrowse() { return XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }
    dbe::WorkArea& listArea() { return *dbe::areaByAlias(addressBrowse()->alias()); }
    // The address list moved by keys onto the address.
    void addressListOn(const char* ref)
    {
        ASSERT_TRUE(addressList());
        auto b = addressBrowse();
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (size_t i = 0; i < kAddresses && xb::trimBlanks(listArea().fieldGet(listArea().fieldPos("DATAREFNR")).toStr()) != ref; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(xb::trimBlanks(listArea().fieldGet(listArea().fieldPos("DATAREFNR")).toStr()), ref);
    }
    uint32_t recordOf(const char* ref)
    {
        dbe::WorkArea& wa = listArea();
        const uint32_t keep = wa.recNo();
        uint32_t found = 0;
        for (wa.goTop(); !wa.eof() && !found; wa.skip(1))
            if (xb::trimBlanks(wa.fieldGet(wa.fieldPos("DATAREFNR")).toStr()) == ref)
                found = wa.recNo();
        wa.goTo(keep);
        return found;
    }
    void mark(std::initializer_list<const char*> refs)
    {
        std::vector<Value> marks;
        for (const char* r : refs)
            marks.emplace_back(double(recordOf(r)));
        addressBrowse()->m(TB::MArkArrTb) = Value::array(std::move(marks));
    }
    void printFromAddressList(const char* entry, const char* form = nullptr)
    {
        clear();
        ASSERT_TRUE(chooseMenu(addressList(), "Ansicht", entry)) << entry;
        printForm(form);
    }
    // The open form choice: the form of that description (nullptr: the first) chosen by keys, Enter.
    void printForm(const char* form)
    {
        auto choice = XbpZemBrowse::of(zem::MskGetTb(Value("200")));
        ASSERT_TRUE(choice) << "the form choice is open";
        if (form) {
            dbe::WorkArea* forms = dbe::areaByAlias(choice->alias());
            ASSERT_TRUE(forms);
            press(choice, Qt::Key_PageUp, Qt::ControlModifier);
            for (int i = 0; i < 10 && xb::trimBlanks(forms->fieldGet(forms->fieldPos("BEZEICH")).toStr()) != form; ++i)
                press(choice, Qt::Key_Down);
            ASSERT_EQ(xb::trimBlanks(forms->fieldGet(forms->fieldPos("BEZEICH")).toStr()), form);
        }
        printFirstForm();
    }
    // An entry called as a menu text calls it.
    void run(const std::string& call, const char* form = nullptr)
    {
        clear();
        xb::macroEval(call);
        settle();
        printForm(form);
    }
    // The rows of one address.
    std::vector<Row> rowsOf(const char* ref) const
    {
        std::vector<Row> out;
        for (const Row& r : rows)
            if (r.count("DATAREFNR") && xb::trimBlanks(r.at("DATAREFNR")) == ref)
                out.push_back(r);
        return out;
    }
    static Numbers numbers(const std::vector<Row>& rs, const char* name)
    {
        Numbers out;
        for (const Row& r : rs)
            out.push_back(r.count(name) && !r.at(name).empty() ? std::stod(r.at(name)) : -1);
        return out;
    }
    Texts addressesPrinted() const
    {
        Texts out;
        for (const Row& r : rows)
            if (r.count("DATAREFNR") && (out.empty() || out.back() != xb::trimBlanks(r.at("DATAREFNR"))))
                out.push_back(xb::trimBlanks(r.at("DATAREFNR")));
        return out;
    }
    static Numbers years(int from)
    {
        Numbers out;
        for (int i = 0; i < 10; ++i)
            out.push_back(from - i);
        return out;
    }
    static Numbers zeros() { return Numbers(10, 0); }

    std::vector<Row> printed;  // the variables of each label or card
    Row brokenRow;
    int fullPages = 0, repeatedSame = 0;
    zem::LlCallObserver previousObserver;
};

// Each entry with its arguments asks for its form group: a suffix is cut where the group reaches eight
// characters, in capitals; only the plain entry puts "_I" in; the sales entries use their group whatever
// the info flag. The form that printed tells the group.
TEST_F(AddressListPrint, EachEntryAsksForItsFormGroup)
{
    for (const char* group : {"2000ABCD", "2000_IXY", "2000UMSA"})
        seed("PLFORMAT",
             {{{"PROFIL", Value(group)}, {"ART", Value("L")}, {"PRODATEI", Value("ADRLISTE")},
               {"BEZEICH", Value(std::string("Gruppe ") + group)}, {"KOPIEN", Value(1.0)}}},
             "S");
    const struct {
        const char* call;
        const char* form;
        size_t rows;  // with the address list closed: every address, ten rows each in a sales list
    } cases[] = {
        {"AlAdressen()", "Adressliste", kAddresses},
        {"AlAdressen(,,,.t.)", "Adressblatt", 10 * kAddresses},
        {"AlAdressen(,,,.f.,,'KUNP')", "Kundenpreise", kAddresses},
        {"AlAdressen(,,,,,'kunp')", "Kundenpreise", kAddresses},
        {"AlAdressen(,,,,,'ABCDE')", "Gruppe 2000ABCD", kAddresses},
        {"AlAdressen(,,,.t.,,'XYZ')", "Gruppe 2000_IXY", 10 * kAddresses},
        {"AlAdressenUms()", "Umsatzliste", 10 * kAddresses},
        {"AlAdressenUms(,,,.f.,,'AB')", "Gruppe 2000UMSA", 10 * kAddresses},
        {"AlAdressenUmsLNR(,,,,,'X')", "Umsatzliste Lieferanten", 10 * kAddresses},
    };
    const int areas = openAreas();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        shown.clear();
        run(c.call, c.form);
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown) << " " << ::testing::PrintToString(dialogs);
        EXPECT_EQ(xb::trimBlanks(variables["BEZEICHNUNG"]), c.form);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(openAreas(), areas) << "every table of the run closed";
    }
}

// The sales table of every address of the table (the list closed): ten rows from the current year down
// with the yearly rows of the address (not its months, not its free copies), its totals, shares and
// changes; the company's figures on the first address's rows only; an address with old rows or none
// prints ten rows of 0. The page fills in the middle of an address: the row comes again on the next page.
TEST_F(AddressListPrint, TheSalesListPrintsTenYearsOfEachAddress)
{
    const int y = year();
    printShot = "addresslists_sales_dialog.png";
    run("AlAdressenUms()");
    ASSERT_EQ(rows.size(), 10 * kAddresses);
    EXPECT_EQ(addressesPrinted().front(), kMueller);
    EXPECT_EQ(addressesPrinted().size(), kAddresses) << "each address's rows together";
    EXPECT_GT(fullPages, 0) << "the list runs over pages";
    EXPECT_EQ(repeatedSame, fullPages) << "a row that did not fit comes again unchanged";

    const auto mueller = rowsOf(kMueller);
    ASSERT_EQ(mueller.size(), 10u);
    EXPECT_EQ(numbers(mueller, "TABELLE_ROW"), (Numbers{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(numbers(mueller, "TABELLE_UMSATZJAHR"), years(y));
    EXPECT_EQ(numbers(mueller, "TABELLE_MENGEUMSATZJAHR"), years(y));
    EXPECT_EQ(numbers(mueller, "TABELLE_JAHRESUMSATZ_BETRAG"), (Numbers{1200.5, 1000, 0, 300.1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(numbers(mueller, "TABELLE_JAHRESUMSATZ_MENGE"), (Numbers{10, 8, 0, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(numbers(mueller, "TABELLE_GESAMTFIRMENUMSATZJAHR"), years(y));
    EXPECT_EQ(numbers(mueller, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_BETRAG"), (Numbers{10000, 5000, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "no company row for the year before last";
    EXPECT_EQ(numbers(mueller, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_MENGE"), (Numbers{100, 50, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Row& m = mueller[4];
    const std::pair<const char*, double> figures[] = {
        {"GESAMT_UMSATZ_BETRAG", 2500.6},
        {"GESAMT_UMSATZ_MENGE", 21},
        {"GESAMT_UMSATZ_PROZ", 12.503},
        {"TABELLE_AKTUELLES_JAHR_GESAMT", 1200.5},
        {"TABELLE_AKTUELLES_JAHR_PROZ", 12.005},
        {"TABELLE_VOR_JAHR_GESAMT", 1000},
        {"TABELLE_VOR_JAHR_PROZ", 20},
        {"TABELLE_VOR_VOR_JAHR_GESAMT", 0},
        {"TABELLE_VOR_VOR_JAHR_PROZ", 0},
        {"TABELLE_JAHR_VORJAHR_VERGLEICH", 20.05},
        {"TABELLE_VORJAHR_VORVORJAHR_VERGLEICH", 100},
    };
    for (const auto& [name, value] : figures)
        EXPECT_NEAR(std::stod(m.at(name)), value, 0.005) << name;

    for (const char* ref : {kSchaefer, kWeiss}) {
        SCOPED_TRACE(ref);
        const auto r = rowsOf(ref);
        ASSERT_EQ(r.size(), 10u);
        EXPECT_EQ(numbers(r, "TABELLE_UMSATZJAHR"), years(y));
        EXPECT_EQ(numbers(r, "TABELLE_JAHRESUMSATZ_BETRAG"), zeros());
        EXPECT_EQ(numbers(r, "TABELLE_GESAMTFIRMENJAHRESUMSATZ_BETRAG"), zeros()) << "the first address's only";
        EXPECT_EQ(numbers(r, "TABELLE_GESAMTFIRMENUMSATZJAHR"), Numbers(10, y));
        EXPECT_EQ(numbers(r, "TABELLE_JAHR_VORJAHR_VERGLEICH"), zeros());
    }
    EXPECT_EQ(std::stod(rowsOf(kSchaefer)[0].at("GESAMT_UMSATZ_BETRAG")), 500) << "the all-time row of old years";
    EXPECT_EQ(std::stod(rowsOf(kWeiss)[0].at("GESAMT_UMSATZ_BETRAG")), 0);
    const std::string text = pdfText();
    EXPECT_NE(text.find("Buchhandlung Müller"), std::string::npos);
    EXPECT_NE(text.find("1.200,50"), std::string::npos) << text.substr(0, 2000);
    if (!rp::test::run("command -v pdftoppm").empty())
        rp::test::run("pdftoppm -r 60 -f 1 -l 1 -png '" + pdf().string() + "' '" + std::string(W32_GALLERY_DIR) +
                      "/addresslists_sales'");
}

// A user outside CHART gets no shares and no changes; the ten rows and the all-time totals are there.
// The supplier list reads the supplier kinds; the shares stay those of the customer rows.
TEST_F(AddressListPrint, SharesNeedChartAndTheSupplierListReadsTheSupplierRows)
{
    const int y = year();
    zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(false));
    addressListOn(kMueller);
    printFromAddressList("Umsatzliste");
    ASSERT_EQ(rows.size(), 10u) << "the address the list stands on";
    EXPECT_EQ(numbers(rows, "TABELLE_JAHRESUMSATZ_BETRAG"), (Numbers{1200.5, 1000, 0, 300.1, 0, 0, 0, 0, 0, 0}));
    for (const char* name : {"TABELLE_AKTUELLES_JAHR_GESAMT", "TABELLE_AKTUELLES_JAHR_PROZ", "TABELLE_VOR_JAHR_GESAMT",
                             "TABELLE_JAHR_VORJAHR_VERGLEICH", "GESAMT_UMSATZ_PROZ"})
        EXPECT_EQ(std::stod(rows[0].at(name)), 0) << name;
    EXPECT_EQ(std::stod(rows[0].at("GESAMT_UMSATZ_BETRAG")), 2500.6);
    EXPECT_EQ(xb::trimBlanks(variables["NAME"]), "Buchhandlung Müller & Söhne") << "the address as variables";

    zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(true));
    addressListOn(kDruckerei);
    printFromAddressList("Umsatzliste Lieferanten");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(numbers(rows, "TABELLE_UMSATZJAHR"), years(y));
    EXPECT_EQ(numbers(rows, "TABELLE_JAHRESUMSATZ_BETRAG"), (Numbers{0, 4000, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(numbers(rows, "TABELLE_JAHRESUMSATZ_MENGE"), (Numbers{0, 40, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::stod(rows[0].at("GESAMT_UMSATZ_BETRAG")), 4000);
    EXPECT_EQ(std::stod(rows[0].at("TABELLE_VOR_JAHR_GESAMT")), 0) << "the customer rows";
    EXPECT_NE(pdfText().find("70001"), std::string::npos) << "the supplier's number";
    EXPECT_NE(pdfText().find("GmbH, 97080 Würzburg"), std::string::npos);

    addressListOn(kMueller);
    printFromAddressList("Umsatzliste Lieferanten");
    EXPECT_EQ(numbers(rows, "TABELLE_JAHRESUMSATZ_BETRAG"), zeros()) << "a customer's rows are not a supplier's";
}

// From the open list: its marks, or every address it shows; the sheet prints the current address in spite
// of marks; the list's filter chooses the rows. The list keeps its record, marks and filter.
TEST_F(AddressListPrint, TheListsMarksFilterAndCurrentAddressChooseTheAddresses)
{
    addressListOn(kDom);
    const uint32_t here = listArea().recNo();
    printFromAddressList("Adressliste", "Adressliste");
    EXPECT_EQ(rows.size(), kAddresses);
    EXPECT_FALSE(rows[0].count("TABELLE_ROW")) << "one plain row per address";

    mark({kWeiss, kBoehm});
    printFromAddressList("Adressliste", "Adressliste");
    EXPECT_EQ(addressesPrinted(), (Texts{kWeiss, kBoehm}));

    printShot = "addresslists_sheet_dialog.png";
    printFromAddressList("Adressblatt");
    EXPECT_EQ(addressesPrinted(), (Texts{kDom})) << "the current address, not the marks";
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(xb::trimBlanks(variables["NAME"]), "Buchhandlung am Dom");
    EXPECT_EQ(addressBrowse()->m(TB::MArkArrTb).arrayLen(), 2u) << "the marks stay";
    EXPECT_EQ(listArea().recNo(), here);

    addressBrowse()->m(TB::MArkArrTb) = Value::array();
    click(xb::xbp::partFromValue(zem::listwin::barControl(Value(addressBrowse()), "/L")));
    settle();
    printFromAddressList("Adressliste", "Adressliste");
    EXPECT_TRUE(labels.count("Filter : ")) << "the print dialog offers the filter";
    EXPECT_EQ(addressesPrinted(), (Texts{kDruckerei, "0000000106", "0000000110"})) << "the suppliers";
    EXPECT_TRUE(addressBrowse()->m(TB::Tbrushmore).isBlock() || !addressBrowse()->m(TB::Tbrushmore).isNil())
        << "the list keeps its filter";
}

// A task print: with the address task list open, the addresses its current task found (a task without a
// result criterion keeps no result values: its addresses print all the same); without it (or from the
// print pull-down with no list open) every address.
TEST_F(AddressListPrint, ATaskPrintPrintsWhatTheTaskFound)
{
    zem::ZemRegisterTasks();  // as the start-up registers the task modules
    addressList();
    press(addressBrowse(), Qt::Key_A, Qt::AltModifier);
    settle();
    auto tasks = window("2000TASK");
    ASSERT_TRUE(tasks);
    auto tb = XbpZemBrowse::of(zem::MskGetTb(Value("2000TASK")));
    ASSERT_TRUE(tb);
    dbe::WorkArea* wa = dbe::areaByAlias(tb->alias());
    ASSERT_TRUE(wa && !wa->eof());
    storeField(wa, "ERGEBNIS",
               Value(zem::AtoMemo(Value::array({Value(double(recordOf(kMueller))), Value(double(recordOf(kHuebner)))}))));
    clear();
    ASSERT_TRUE(chooseMenu(tasks, "Ergebnis", "Ergebnis drucken"));
    printFirstForm();
    EXPECT_EQ(addressesPrinted(), (Texts{kMueller, kHuebner}));
    EXPECT_EQ(xb::trimBlanks(variables["AUFGABENBEZEICHNUNG"]), "Kunden im Süden");
    EXPECT_TRUE(labels.count("Aufgabe : ")) << "the print dialog offers the task";

    press(XbpZemBrowse::of(zem::MskGetTb(Value("2000TASK"))), Qt::Key_Escape);
    settle();
    ASSERT_FALSE(window("2000TASK"));
    run("AlAdressen(.t.)", "Adressliste");
    EXPECT_EQ(rows.size(), kAddresses) << "an ordinary list";

    press(addressBrowse(), Qt::Key_Escape);
    settle();
    ASSERT_FALSE(window("2000"));
    clear();
    printFromMenu("Formulare");
    EXPECT_EQ(rows.size(), kAddresses);
    EXPECT_EQ(xb::trimBlanks(variables["BEZEICHNUNG"]), "Adressliste");
}

// Labels and cards print each address once: the labels of the marked addresses, the card of the current
// one, the list's sales routine not run for them.
TEST_F(AddressListPrint, LabelsAndCardsPrintOnePerAddress)
{
    addressListOn(kMueller);
    mark({kWeiss, kDom, kBoehm});
    printFromAddressList("Adressliste", "Adressetiketten");
    EXPECT_EQ(xb::trimBlanks(variables.count("BEZEICHNUNG") ? variables["BEZEICHNUNG"] : printed.at(0).at("BEZEICHNUNG")),
              "Adressetiketten");
    EXPECT_TRUE(rows.empty());
    Texts names;
    for (const Row& p : printed)
        names.push_back(xb::trimBlanks(p.at("DATAREFNR")));
    EXPECT_EQ(names, (Texts{kWeiss, kDom, kBoehm}));

    printFromAddressList("Adressblatt", "Adresskarte");
    EXPECT_TRUE(rows.empty()) << "no sales rows on a card";
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(xb::trimBlanks(printed[0].at("DATAREFNR")), kMueller);
    EXPECT_EQ(xb::trimBlanks(printed[0].at("BEZEICHNUNG")), "Adresskarte");
}

// The country of each address: empty for no code, "D" and "d", and for a code the country table does not
// know (also one that begins a known code); the name for a known one.
TEST_F(AddressListPrint, EachAddressNamesItsCountryOutsideGermany)
{
    const std::pair<const char*, const char*> codes[] = {
        {kMueller, ""}, {kSchaefer, "D"}, {kWeiss, "d"}, {kDom, "XX"}, {kBoehm, "C"}, {kHuebner, "a"}};
    addressList();
    for (const auto& [ref, code] : codes) {
        listArea().goTo(recordOf(ref));
        storeField(&listArea(), "LCODE", Value(code));
    }
    run("AlAdressen()", "Adressliste");
    ASSERT_EQ(rows.size(), kAddresses);
    std::map<std::string, std::string> country;
    for (const Row& r : rows)
        country[xb::trimBlanks(r.at("DATAREFNR"))] = xb::trimBlanks(r.at("LAND_BEZEICHNUNG"));
    EXPECT_EQ(country[kMueller], "");
    EXPECT_EQ(country[kSchaefer], "");
    EXPECT_EQ(country[kWeiss], "");
    EXPECT_EQ(country[kDom], "");
    EXPECT_EQ(country[kBoehm], "") << "not Switzerland (CH)";
    EXPECT_EQ(country[kHuebner], "Österreich");
    EXPECT_NE(pdfText().find("Österreich"), std::string::npos) << pdfText();
}

// The plain list shows each address with its first name and the name of its country, Germany too (a
// letter's address leaves the home country out, a list's column does not).
TEST_F(AddressListPrint, TheListShowsFirstNamesAndEveryCountry)
{
    addressList();
    run("AlAdressen()", "Adressliste");
    ASSERT_EQ(rows.size(), kAddresses);
    std::map<std::string, std::string> country;
    for (const Row& r : rows)
        country[xb::trimBlanks(r.at("DATAREFNR"))] = xb::trimBlanks(r.at("LAND_NAME"));
    EXPECT_EQ(country[kWeiss], "Deutschland");
    EXPECT_EQ(country[kHuebner], "Österreich");
    const std::string text = pdfText();
    for (const char* shown : {"Hannelore Weiß", "Jürgen Böhm", "Deutschland", "Österreich"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " is not printed:\n" << text;
}

// The customer prices of each marked address, the address on each row; one empty row for an address
// without agreed prices.
TEST_F(AddressListPrint, ThePriceListPrintsEachAddressWithItsPrices)
{
    auto line = [](const char* customer, const char* article, double vk) {
        return std::vector<std::pair<const char*, Value>>{
            {"DATAREFNRK", Value(customer)}, {"DATAREFNRA", Value(article)}, {"VK", Value(vk)}};
    };
    zem::NeUse(Value("Wartikel"), Value("ARTS"), Value("G"));
    dbe::WorkArea* arts = dbe::areaByAlias("ARTS");
    ASSERT_TRUE(arts);
    arts->goTop();
    const std::string first = xb::trimBlanks(arts->fieldGet(arts->fieldPos("DATAREFNR")).toStr());
    arts->skip(1);
    const std::string second = xb::trimBlanks(arts->fieldGet(arts->fieldPos("DATAREFNR")).toStr());
    zem::NeUse(Value(), Value("ARTS"));
    seed("WARTPRKU", {line(kDom, first.c_str(), 9.5), line(kDom, second.c_str(), 7.25)});
    addressListOn(kWeiss);
    mark({kWeiss, kDom});
    printFromAddressList("Kundenpreise");
    EXPECT_EQ(addressesPrinted(), (Texts{kWeiss, kDom}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::stod(rows[0].at("ARTIKEL_POS")), 0) << "the empty row of an address without prices";
    Numbers agreed = numbers({rows[1], rows[2]}, "ARTIKEL_KUNDEN_VK");
    std::sort(agreed.begin(), agreed.end());
    EXPECT_EQ(agreed, (Numbers{7.25, 9.5}));
    EXPECT_EQ(xb::trimBlanks(rows[2].at("NAME")), "Buchhandlung am Dom") << "the address on each row";
}

// A table the run needs that another workstation holds (the addresses, the statistics): message 1550
// names it and nothing prints. A designer flag given as a number opens nothing. A hundred runs of the
// price and the sales variants leave no table open.
TEST_F(AddressListPrint, ARunLeavesNoTableOpen)
{
    for (const char* table : {"ADRESSEN", "WKUMSATZ"}) {
        SCOPED_TRACE(table);
        const int areas = openAreas();
        shown.clear();
        clear();
        {
            oxa::test::HeldElsewhere held(zem::GenFname(table));
            ASSERT_TRUE(held.held());
            run("AlAdressenUms()");
        }
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(shown, (std::vector<int>{1550}));
        EXPECT_EQ(openAreas(), areas);
    }
    const int areas = openAreas();
    lists::AlAdrFunc(Value("2000UMS"), Value(1.0), Value("UMSATZLISTE"), Value("Umsatzliste"), Value());
    EXPECT_EQ(openAreas(), areas);

    addressListOn(kMueller);
    const int withList = openAreas();
    for (int i = 0; i < 100; ++i) {
        clear();
        const bool prices = i % 2 == 0;
        lists::AlAdrFunc(Value(prices ? "2000KUNP" : "2000UMS"), Value(false),
                         Value(prices ? "ADRPREISE" : "UMSATZLISTE"), Value("Lauf"), Value(), Value(), Value(), Value(),
                         Value(true), Value(), Value(!prices));
        ASSERT_EQ(openAreas(), withList) << "run " << i;
        ASSERT_FALSE(rows.empty()) << "run " << i;
    }
}

}  // namespace
