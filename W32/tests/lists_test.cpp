// The list prints on the demo installation, started as a clerk starts them: the entry of a menu, Enter on
// the form in the form choice, the print dialog answered through its hook (criteria, sort, marks, current
// order, PDF or preview). Each printed row's fields are read from the report job as the row is printed;
// the PDF is read back with pdftotext. Cases: the invoice archive with marks of its browses and date ranges
// (the scope never drops a record the range admits), payments, open items with and without the list
// "Forderungen", the list of any browse with its joined groups, parent record, sort and cost totals, the
// designer's samples, tables that cannot be opened, and a hundred runs that leave nothing open.
#include "W32/lists/browselist.h"
#include "W32/lists/listframe.h"
#include "W32/lists/receivables.h"
#include "W32/openitems/rules.h"
#include "W32/tests/listprintfixture.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/stddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>

#include <map>
#include <regex>
#include <set>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace lists = w32::lists;
namespace op = w32::openitems;

using Row = w32test::PrintedRow;

Value date(const char* ddmmyyyy) { return Value(xb::ctod(ddmmyyyy)); }

// The document engine's address of a record (kind "R"), for as long as the engine is not in this build: the
// extra invoice address of DATAREFNR2, else the customer of DATAREFNRK, else the not-found array.
Value addressStandIn(xb::Args a)
{
    const int browse = int(xb::arg(a, 2).toNum());
    dbe::WorkArea* record = dbe::areaByAlias(xb::arg(a, 0).toStr());
    auto text = [](dbe::WorkArea* wa, const char* name) { return wa->fieldGet(wa->fieldPos(name)).toStr(); };
    auto found = [&](int slot, const char* order, const std::string& key) -> dbe::WorkArea* {
        dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(double(browse)), Value(double(slot))).toStr());
        if (!wa || xb::trimBlanks(key).empty())
            return nullptr;
        xb::dbe::OrderLayer* l = dbe::OrderLayer::of(*wa);
        const int previous = l->focus();
        l->setFocus(*wa, l->orderByName(order));
        const bool hit = wa->seek(Value(key));
        l->setFocus(*wa, previous);
        return hit ? wa : nullptr;
    };
    dbe::WorkArea* address = record ? found(zem::slot::AzAdr, "AZADRREF", text(record, "DATAREFNR2")) : nullptr;
    if (!address && record)
        address = found(zem::slot::Adressen, "ADRDREF", text(record, "DATAREFNRK"));
    std::vector<Value> out(12, Value(""));
    if (!address) {
        out[1] = Value("** nicht gefunden **");
        return Value::array(std::move(out));
    }
    const char* names[] = {"ANREDE", "VORNAME", "NAME", "ZUSATZ", "ZUSATZII", "STRASSE",
                           "PLZ",    "ORT",     "LCODE", "ZUSATZIII", "ZUSATZIV", "TITEL"};
    for (size_t i = 0; i < 12; ++i)
        if (address->fieldPos(names[i]))
            out[i] = Value(text(address, names[i]));
    return Value::array(std::move(out));
}

class ListPrint : public w32test::ListPrintSession {
protected:
    void SetUp() override
    {
        w32test::ListPrintSession::SetUp();
        if (HasFatalFailure())
            return;
        op::setOpToday(xb::Date::fromYmd(2026, 12, 10));
        if (!xb::findFunction("WRechSKun"))
            xb::registerFunction("WRechSKun", addressStandIn);
    }
    void TearDown() override
    {
        op::setOpToday(xb::Date());
        w32test::ListPrintSession::TearDown();
    }
    // the payment archive), or any browse.
    static std::shared_ptr<XbpZemBrowse> openBrowse(const char* table, const char* mask, int number,
                                                    const char* title = "Testliste")
    {
        zem::listwin::ListDef def{.table = table, .title = title, .mask = mask, .browse = number, .marks = true};
        openWithColumns(def);
        return XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    }
    // A list whose number has no standard columns: number and date.
    static void openWithColumns(const zem::listwin::ListDef& def)
    {
        zem::listwin::openList(def, Value(), [](zem::listwin::ListWindow& w) {
            auto b = XbpZemBrowse::of(w.browse);
            ASSERT_TRUE(b);
            if (b->colCount() > 0)
                return;
            b->m(TB::TbActCols) = Value(zem::AtoMemo(Value::array({
                Value::array({Value("RECHNUNG"), Value(""), Value("Nummer")}),
                Value::array({Value("DATUM"), Value(""), Value("Datum")}),
            })));
            b->TbGenColumns(Value::array({zem::MemotoA(b->m(TB::TbActCols).asStr())}), Value(true), Value(false),
                            Value(false));
        });
        settle();
    }
    // Ctrl+click on the rows of the browse whose field holds the values, as the clerk marks them.
    static void markRows(XbpZemBrowse& b, const char* field, std::initializer_list<const char*> values)
    {
        for (const char* want : values) {
            b.TBGOTop();
            b.refreshAll();
            b.forceStable();
            settle();
            bool found = false;
            for (int row = 1; row <= b.filledRows() && !found; ++row) {
                dbe::WorkArea* wa = dbe::areaByAlias(b.alias());
                b.rowPos();
                const Value r = b.cellRect(row, 1);
                ASSERT_TRUE(r.isArray()) << "row " << row << " is shown";
                QWidget* vp = b.dataViewport();
                const int x = int((r[0].toNum() + r[2].toNum()) / 2);
                const int y = vp->height() - int((r[1].toNum() + r[3].toNum()) / 2);
                QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
                settle();
                if (xb::trimBlanks(wa->fieldGet(wa->fieldPos(field)).toStr()) == want) {
                    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(x, y));
                    settle();
                    found = true;
                }
            }
            ASSERT_TRUE(found) << want;
        }
    }

    // Invoices of the archive beside the demo's 000120 (02.03.2026) and 000121 (16.03.2026).
    void seedInvoices()
    {
        seed("AZADR", {{{"DATAREFNR", Value("0000009001")}, {"DATAREFNRK", Value("0000000102R")},
                        {"NAME", Value("Schäfer Rechnungsstelle")}, {"ZUSATZ", Value("Postfach 12")}}});
        auto invoice = [](const char* nr, const char* day, const char* customer, const char* extra = "") {
            return std::vector<std::pair<const char*, Value>>{{"RECHNUNG", Value(nr)},    {"TYP", Value("R")},
                                                              {"DATUM", date(day)},        {"DATAREFNRK", Value(customer)},
                                                              {"DATAREFNR2", Value(extra)}, {"SUMMEB", Value(10.0)}};
        };
        seed("WHRECH", {invoice("000130", "10.01.2024", "0000000101"),
                        invoice("000131", "20.01.2024", "0000000102", "0000009001"),
                        invoice("000132", "31.01.2024", "0000000104"), invoice("000133", "01.02.2024", "0000000999"),
                        invoice("000134", "31.12.2023", "0000000101")});
    }

};

// The invoice archive list: the marks of the archive of all customers, else of one customer's archive,
// else every invoice; the customer's name (of the extra invoice address when there is one), account and
// direct-debit flag; a customer that is missing.
TEST_F(ListPrint, TheInvoiceArchivePrintsTheMarksOfItsBrowsesOrEveryInvoice)
{
    seedInvoices();
    printShot = "lists_invoices_dialog.png";
    printFromMenu("Rechnungsliste");
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(columnSet("RECHNUNG"),
              (std::set<std::string>{"000120", "000121", "000130", "000131", "000132", "000133", "000134"}));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"Druckoptionen", "Ausgabe speichern unter"}));
    const std::string text = pdfText();
    for (const char* expected : {"Rechnungsliste", "000131", "Schäfer Rechnungsstelle", "Ende der Liste"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    // The page header says when it was printed: the user, the day and the time.
    EXPECT_TRUE(std::regex_search(text, std::regex(", " + xb::dtoc(xb::Date::today()) + " [0-2][0-9]:[0-5][0-9]")))
        << text;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at("RECHNUNG"));
        if (r.at("RECHNUNG") == "000131") {
            EXPECT_EQ(r.at("KUNDENNAME"), "Schäfer Rechnungsstelle Postfach 12") << "the extra invoice address";
            EXPECT_EQ(r.at("KUNDENKONTO"), "10001") << "the customer's own account";
            EXPECT_EQ(r.at("KUNDEN_BE"), "J");
        } else if (r.at("RECHNUNG") == "000133") {
            EXPECT_EQ(r.at("KUNDENNAME"), " ") << "a missing customer";
            EXPECT_EQ(r.at("KUNDENKONTO"), "");
            EXPECT_EQ(r.at("KUNDEN_BE"), "");
        } else if (r.at("RECHNUNG") == "000132") {
            EXPECT_EQ(r.at("KUNDENNAME"), "Buchhandlung am Dom Gößwein GmbH");
            EXPECT_EQ(r.at("KUNDENKONTO"), "10003");
        }
        EXPECT_TRUE(r.count("SUMMEB")) << "every field of the archive";
    }

    // The archive of one customer (2544) marked, then also the archive of all customers (2545).
    auto one = openBrowse("WHrech", "T2544", 2544, "Rechnungsarchiv Kunde");
    ASSERT_TRUE(one);
    markRows(*one, "RECHNUNG", {"000130", "000134"});
    printFromMenu("Rechnungsliste");
    EXPECT_EQ(columnSet("RECHNUNG"), (std::set<std::string>{"000130", "000134"}));
    auto all = openBrowse("WHrech", "T2545", 2545, "Rechnungsarchiv");
    ASSERT_TRUE(all);
    markRows(*all, "RECHNUNG", {"000121", "000131", "000133"});
    printFromMenu("Rechnungsliste");
    EXPECT_EQ(columnSet("RECHNUNG"), (std::set<std::string>{"000121", "000131", "000133"}));
    // Nothing marked in the open archive: every invoice.
    all->TbArrdelete();
    printFromMenu("Rechnungsliste");
    EXPECT_EQ(rows.size(), 7u);
}

// Date ranges on the invoice date: the printed set is what the range admits, whether the walk starts at
// the day, the month or the year of the lower bound, or at the first record.
TEST_F(ListPrint, TheInvoiceDateRangePrintsWhatItAdmitsFromItsScope)
{
    seedInvoices();
    struct Case {
        const char* what;
        const char *from, *to, *sort;
        std::set<std::string> printed;
        std::string scope;  // where the walk starts
    } cases[] = {
        {"a hit on each bound", "10.01.2024", "31.01.2024", "Rechnungsdatum", {"000130", "000131", "000132"}, "20240110"},
        {"no invoice on the day: from the month", "15.01.2024", "31.01.2024", "Rechnungsdatum", {"000131", "000132"},
         "202401"},
        {"none in the month: from the year", "15.03.2024", "31.12.2026", "Rechnungsdatum", {"000120", "000121"}, "2024"},
        {"nothing of the year: no scope", "01.01.2025", "31.12.2025", "Rechnungsdatum", {}, ""},
        {"an open upper bound", "01.02.2024", "", "Rechnungsdatum", {"000120", "000121", "000133"}, "20240201"},
        {"an open lower bound sets no scope", "", "31.12.2023", "Rechnungsdatum", {"000134"}, ""},
        {"another sort", "15.01.2024", "31.01.2024", "Nummer und Datum", {"000131", "000132"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        criteria = {{"Datum von", c.from[0] ? date(c.from) : Value(xb::Date())},
                    {"Datum bis", c.to[0] ? date(c.to) : Value(xb::Date())}};
        sort = c.sort;
        printFromMenu("Rechnungsliste");
        EXPECT_EQ(columnSet("RECHNUNG"), c.printed);
        if (!c.printed.empty()) {
            EXPECT_EQ(firstScope, c.scope);
        }
        if (c.printed.size() > 1 && std::string(c.sort) == "Rechnungsdatum") {
            auto days = column("DATUM");
            EXPECT_TRUE(std::is_sorted(days.begin(), days.end(), [](const std::string& a, const std::string& b) {
                return xb::ctod(a) < xb::ctod(b);
            })) << "in date order";
        }
    }
}

// The open items: printed from the list "Forderungen" its marks in the list's order with the list's own
// tables; with the current order dropped in the dialog's order; with the list closed every item. The
// open-item fields are those of the rules.
TEST_F(ListPrint, TheOpenItemsPrintTheMarksOfTheListInItsOrderWithTheirRules)
{
    xb::callFunction("WopDeb", xb::Args());
    settle();
    auto b = XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    ASSERT_TRUE(b);
    markRows(*b, "RECHNUNG", {"100458", "100205"});
    ASSERT_TRUE(choosePrintPopup("532", "OP-Liste"));
    printFirstForm();
    EXPECT_TRUE(labels.count("Aktuelle Sortierung : "));
    EXPECT_EQ(column("RECHNUNG"), (std::vector<std::string>{"100205", "100458"})) << "in the list's order";
    ASSERT_EQ(rows.size(), 2u);
    const Row& dom = rows[0];
    EXPECT_EQ(dom.at("RESTBETRAG"), "784.00");
    EXPECT_EQ(dom.at("A_KONTO"), "500.00");
    EXPECT_EQ(dom.at("FÄLLIG_AM"), "12.03.2026");
    EXPECT_EQ(dom.at("TAGE"), "273");
    EXPECT_EQ(dom.at("BE"), "N");
    EXPECT_EQ(dom.at("KUNDENKONTO"), "10003");
    EXPECT_EQ(variables["SORTIERFOLGE"], "Rechnungsnummer");
    const Row& mueller = rows[1];
    EXPECT_EQ(mueller.at("TAGE"), "0") << "within its discount";
    EXPECT_EQ(mueller.at("FÄLLIG_AM"), "31.12.2026") << "the net term: the client shows no discount dates";

    // The current order dropped: the marks in the order they were made, the list's own tables.
    currentOrder = false;
    ASSERT_TRUE(choosePrintPopup("532", "OP-Liste"));
    printFirstForm();
    EXPECT_EQ(columnSet("RECHNUNG"), (std::set<std::string>{"100205", "100458"}));
    EXPECT_EQ(rows.empty() ? "" : rows[0].at("RESTBETRAG"), rows.empty() ? "" : (rows[0].at("RECHNUNG") == "100205" ? "784.00" : "449.40"));

    // The list closed: every item, from the print menu.
    zem::Modulclose(Value("532"));
    settle();
    ASSERT_FALSE(window("532"));
    printFromMenu("OP-Liste");
    EXPECT_FALSE(labels.count("Aktuelle Sortierung : "));
    EXPECT_EQ(columnSet("RECHNUNG"), (std::set<std::string>{"100412", "100458", "100460", "100430", "100205"}));
    for (const Row& r : rows)
        if (r.at("RECHNUNG") == "100412") {
            EXPECT_EQ(r.at("FÄLLIG_AM"), "14.11.2026") << "the net term once the discount has passed";
            EXPECT_EQ(r.at("TAGE"), "26");
            EXPECT_EQ(r.at("RESTBETRAG"), "1000.00");
        }
    EXPECT_NE(pdfText().find("100430"), std::string::npos);
}

// Enter on the form choice opens "Druckparameter" every time: after the dialog was left with Esc, after a
// print and after a preview, the next Enter (where the keyboard is, no focus set by hand) brings it again,
// until Esc closes the choice. The list "Forderungen"
// by keys: Alt+D, Return on "OP-Liste", Return on the form.
TEST_F(ListPrint, EnterOnTheFormChoiceOpensThePrintDialogEveryTime)
{
    xb::callFunction("WopDeb", xb::Args());
    settle();
    auto b = XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    ASSERT_TRUE(b);
    QWidget* w = b->widget()->window();
    w->raise();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
    press(b, Qt::Key_D, Qt::AltModifier);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup) << "Alt+D opened no menu";
    QTest::keyClick(popup, Qt::Key_O);  // "OP-Liste"
    settle();
    auto choice = XbpZemBrowse::of(zem::MskGetTb(Value("200")));
    ASSERT_TRUE(choice && window("200")) << "the form choice is open";

    enum class Answer { Esc, Print, Preview };
    std::vector<std::string> titles;
    Answer answer = Answer::Esc;
    const auto previous = zem::setPrintDialogHook([&](const zem::PrintDialogView& v) {
        titles.push_back(v.window ? v.window->getTitle() : std::string());
        if (answer != Answer::Esc) {
            preview = answer == Answer::Preview;
            onPrintDialog(v);
            return;
        }
        ASSERT_TRUE(v.window && v.window->widget());
        QTest::keyClick(v.window->widget()->window()->windowHandle(), Qt::Key_Escape);
    });
    const Answer rounds[] = {Answer::Esc, Answer::Esc, Answer::Print, Answer::Esc,
                             Answer::Print, Answer::Preview, Answer::Preview, Answer::Esc};
    for (size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE(i);
        answer = rounds[i];
        rows.clear();
        // The key goes where the keyboard is after the last dialog, as at a desktop: no focus set by hand.
        QWidget* front = QApplication::activeWindow();
        ASSERT_TRUE(front && front == window("200")->widget()->window()) << "the form choice is in front";
        QTest::keyClick(front->windowHandle(), Qt::Key_Return);
        settle();
        EXPECT_EQ(titles.size(), i + 1) << "Enter opened no print dialog";
        if (titles.size() == i + 1) {
            EXPECT_EQ(titles.back().rfind("Druckparameter", 0), 0u) << titles.back();
        }
        EXPECT_EQ(rows.empty(), answer == Answer::Esc) << "printed only when confirmed";
        ASSERT_TRUE(window("200")) << "the choice stays for the next print";
    }
    zem::setPrintDialogHook(previous);
    press(choice, Qt::Key_Escape);
    EXPECT_FALSE(window("200")) << "Esc closes the form choice";
}

// The payments: a date range filters the payment archive; the marks of the payment archive's browse.
TEST_F(ListPrint, ThePaymentsPrintTheirDateRangeOrTheMarksOfTheArchive)
{
    auto payment = [](const char* nr, const char* day, const char* customer) {
        return std::vector<std::pair<const char*, Value>>{
            {"RECHNUNG", Value(nr)}, {"DATUM", date(day)}, {"DATAREFNRK", Value(customer)}, {"SUMMEB", Value(5.0)}};
    };
    seed("WZLGEIN", {payment("100400", "05.11.2026", "0000000101"), payment("100401", "20.11.2026", "0000000102"),
                     payment("100402", "30.11.2026", "0000000104"), payment("100403", "02.12.2026", "0000000101")});
    criteria = {{"Datum von", date("10.11.2026")}, {"Datum bis", date("30.11.2026")}};
    printFromMenu("Zahlungsliste");
    EXPECT_EQ(columnSet("RECHNUNG"), (std::set<std::string>{"100401", "100402"}));
    for (const Row& r : rows)
        EXPECT_TRUE(r.count("KUNDENNAME") && r.count("KUNDENKONTO") && r.count("KUNDEN_BE"));
    EXPECT_FALSE(rows.empty() || rows[0].count("RESTBETRAG")) << "no open-item fields";

    criteria.clear();
    auto archive = openBrowse("Wzlgein", "T538", 538, "Zahlungsarchiv");
    ASSERT_TRUE(archive);
    markRows(*archive, "RECHNUNG", {"100403", "100400"});
    printFromMenu("Zahlungsliste");
    EXPECT_EQ(columnSet("RECHNUNG"), (std::set<std::string>{"100403", "100400"}));
}

// The designer of each receivables list: the computed fields with their samples, beside the table's own.
TEST_F(ListPrint, TheDesignerSeesEverySampleName)
{
    const std::string today = xb::dtoc(xb::Date::today());
    const std::map<std::string, std::string> customer = {
        {"KundenName", lists::kSampleName}, {"Kundenkonto", "12345"}, {"Kunden_BE", " "}};
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(customer.begin(), customer.end());
        return more;
    };
    struct Case {
        void (*setUp)(const Value&, const Value&, const Value&, const Value&);
        const char* group;
        const char* project;
        std::map<std::string, std::string> samples;
    } cases[] = {
        {lists::WlRechHFunc, "1551", "RECHNUNGSLISTE", customer},
        {lists::WlZEFunc, "1552", "ZAHLUNGSLISTE", customer},
        {lists::WlWODFunc, "1553", "OPLISTE",
         with({{"Restbetrag", "0"}, {"a_Konto", "0"}, {"Fällig_Am", today}, {"Tage", "0"}, {"Mahnstufe", "0"},
               {"BE", "0"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        designerNames.clear();
        dialogs.clear();
        c.setUp(Value(c.group), Value(true), Value(c.project), Value("Entwurf"));
        settle();
        EXPECT_EQ(dialogs, std::vector<std::string>{"Designer"});
        for (const auto& [name, sample] : c.samples)
            EXPECT_EQ(designerNames.count(name) ? designerNames.at(name) : "(missing)", sample) << name;
        EXPECT_TRUE(designerNames.count("DATUM")) << "the table's own fields";
    }
    // A designer flag that is a number: the call came from elsewhere, nothing opens.
    dialogs.clear();
    lists::WlRechHFunc(Value("1551"), Value(1.0), Value("RECHNUNGSLISTE"), Value("Entwurf"));
    EXPECT_TRUE(dialogs.empty());
}

// The list of any browse: the address list from its menu (none of the reference fields: no table opened);
// the open items (the customer group, "NULL" for a dangling customer); an article's production costs as a
// sub-list of the article list (supplier and article groups, the article's fields as variables, the
// totals over every cost line); an abort after the second row.
TEST_F(ListPrint, TheListOfAnyBrowseJoinsItsReferencesAndItsParent)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    ASSERT_TRUE(window("2000"));
    const int areas = openAreas();
    ASSERT_TRUE(chooseMenu(window("2000"), "Ansicht", "Liste"));
    printFirstForm();
    EXPECT_GE(rows.size(), 7u);
    for (const Row& r : rows)
        for (const auto& [name, value] : r)
            EXPECT_FALSE(name.starts_with("TABELLE_")) << name;
    EXPECT_EQ(openAreas(), areas) << "no table opened, none left open";
    EXPECT_NE(pdfText().find("Schäfer'sche Buchhandlung"), std::string::npos);
    EXPECT_TRUE(variables.count("SORTIERFOLGE"));

    // The open items: the customer's address under "Tabelle_Adr."; a dangling customer prints "NULL".
    xb::callFunction("WopDeb", xb::Args());
    settle();
    auto items = XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    ASSERT_TRUE(items);
    {
        dbe::WorkArea* wa = dbe::areaByAlias(items->alias());
        ASSERT_TRUE(wa);
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == "100430")
                storeField(wa, "DATAREFNRK", Value("0000000999"));
    }
    rows.clear();
    lists::WlStdFunc(Value("532_PRN"), Value(false), Value("OPLISTE"), Value("Offene Posten"), Value(), Value(532.0));
    settle();
    ASSERT_EQ(rows.size(), 5u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at("RECHNUNG"));
        EXPECT_FALSE(r.count("TABELLE_LNR.NAME") || r.count("TABELLE_ARTIKEL.ARTNR"));
        if (r.at("RECHNUNG") == "100430") {
            EXPECT_EQ(r.at("TABELLE_ADR.NAME"), "NULL");
        } else if (r.at("RECHNUNG") == "100205") {
            EXPECT_EQ(r.at("TABELLE_ADR.NAME"), "Buchhandlung am Dom");
        } else {
            EXPECT_NE(r.at("TABELLE_ADR.NAME"), "NULL");
        }
    }
    EXPECT_EQ(variables["SORTIERFOLGE"], "Rechnungsnummer");

    // Production costs of article 1001 (first run 3000) under the article list: a supplier, none, a missing
    // one; a subsidy and two reprints.
    auto cost = [](const char* text, double amount, const char* supplier, const char* subsidy, const char* reprint,
                   double run) {
        return std::vector<std::pair<const char*, Value>>{
            {"DATAREFNRA", Value("0000000201")}, {"ART", Value("S")},         {"BEMERK", Value(text)},
            {"GESAMT", Value(amount)},           {"DATAREFNRL", Value(supplier)}, {"ZUSCHUSS", Value(subsidy)},
            {"NACHDRUCK", Value(reprint)},       {"AUFLAGE", Value(run)}};
    };
    seed("PKOSTEN", {cost("Satz", 1200.10, "0000000110", "N", "N", 0), cost("Druckkostenzuschuss", 500.05, "", "J", "N", 0),
                     cost("Nachdruck 1", 800.20, "0000000998", "N", "J", 500),
                     cost("Nachdruck 2", 0.10, "0000000110", "N", "J", 500)});
    xb::callFunction("Wartikel", xb::Args());
    settle();
    auto articles = window("560");
    ASSERT_TRUE(articles);
    {
        auto b = XbpZemBrowse::of(zem::MskGetTb(Value("560")));
        ASSERT_TRUE(b);
        dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
        b->TBGOTop();
        for (int i = 0; i < 20 && xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()) != "1001"; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()), "1001");
    }
    zem::listwin::ListDef costs{.table = "PKosten", .order = "PKDREFA", .title = "Herstellkosten", .mask = "T2501",
                                .browse = lists::kCostBrowse, .marks = true, .parentMask = "560",
                                .parentField = "DATAREFNR", .ownField = "DATAREFNRA"};
    openWithColumns(costs);
    ASSERT_TRUE(zem::XbpZemBrowse::of(zem::Tbget(Value(2501.0))));
    lists::WlStd(Value(2501.0));
    settle();
    ASSERT_TRUE(window("200")) << "the forms of 2501_PRN";
    printFirstForm();
    ASSERT_EQ(rows.size(), 4u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at("BEMERK"));
        EXPECT_EQ(r.at("TABELLE_ARTIKEL.ARTNR"), "1001");
        EXPECT_FALSE(r.count("TABELLE_ADR.NAME"));
        const std::string supplier = r.at("TABELLE_LNR.NAME");
        if (r.at("BEMERK") == "Satz" || r.at("BEMERK") == "Nachdruck 2")
            EXPECT_EQ(supplier, "Barsortiment Lührs GmbH");
        else
            EXPECT_EQ(supplier, "NULL") << "an empty or dangling supplier";
    }
    EXPECT_EQ(variables["KOSTEN_GESAMT"], "2000.40");
    EXPECT_EQ(variables["ZUSCHUSS_GESAMT"], "500.05");
    EXPECT_EQ(variables["AUFLAGE_GESAMT"], "4000");
    EXPECT_EQ(variables["ARTNR"], "1001") << "the parent's record as variables";
    const std::string text = pdfText();
    EXPECT_NE(text.find("Kosten gesamt:"), std::string::npos) << text;
    EXPECT_NE(text.find("Kosten gesamt: 2.000,40"), std::string::npos) << text;

    // Marks print only the marked lines; the totals still cover every line.
    auto costBrowse = XbpZemBrowse::of(zem::Tbget(Value(2501.0)));
    markRows(*costBrowse, "BEMERK", {"Nachdruck 1"});
    lists::WlStd(Value(2501.0));
    settle();
    printFirstForm();
    EXPECT_EQ(column("BEMERK"), std::vector<std::string>{"Nachdruck 1"});
    EXPECT_EQ(variables["KOSTEN_GESAMT"], "2000.40");
}

// The abort button of the progress display ends the list of any browse after the row it printed.
TEST_F(ListPrint, AnAbortEndsTheListAfterItsRow)
{
    xb::callFunction("WopDeb", xb::Args());
    settle();
    int buttons = 0;
    lists::setListRowHook([this, &buttons](int, int) {
        rows.push_back({});
        if (rows.size() == 2)
            for (QWidget* top : QApplication::topLevelWidgets())
                for (auto* b : top->findChildren<QAbstractButton*>())
                    if (b->text() == "Abbruch") {
                        ++buttons;
                        QTest::mouseClick(b, Qt::LeftButton);
                        settle();
                    }
    });
    lists::WlStdFunc(Value("532_PRN"), Value(false), Value("OPLISTE"), Value("Offene Posten"), Value(), Value(532.0));
    settle();
    EXPECT_EQ(buttons, 1) << "the progress display's abort button";
    EXPECT_EQ(rows.size(), 2u);
}

// A table that cannot be opened: the list names it, prints nothing and leaves nothing open; a hundred
// runs in a row leave no work area and no registration behind; the preview choice goes from one list
// to the next.
TEST_F(ListPrint, EveryWayOutClosesWhatTheListOpened)
{
    const int areas = openAreas();
    {
        oxa::test::HeldElsewhere held(zem::GenFname("AZADR"));
        printFromMenu("Rechnungsliste");
    }
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(printDialogs, 0);
    EXPECT_EQ(shown, std::vector<int>{1550});
    EXPECT_EQ(openAreas(), areas);
    EXPECT_TRUE(zem::MskAliasget(Value(1551.0)).isNil());

    preview = true;
    printFromMenu("Zahlungsliste");
    EXPECT_FALSE(previewOffered) << "a new session starts without preview";
    EXPECT_TRUE(lists::S_Vorschau());
    preview = false;
    printFromMenu("OP-Liste");
    EXPECT_TRUE(previewOffered) << "carried from the payments to the open items";
    EXPECT_FALSE(lists::S_Vorschau());

    for (int i = 0; i < 100; ++i) {
        switch (i % 3) {
        case 0: lists::WlRechHFunc(Value("1551"), Value(false), Value("RECHNUNGSLISTE"), Value("R")); break;
        case 1: lists::WlZEFunc(Value("1552"), Value(false), Value("ZAHLUNGSLISTE"), Value("Z")); break;
        default: lists::WlWODFunc(Value("1553"), Value(false), Value("OPLISTE"), Value("O")); break;
        }
    }
    settle();
    EXPECT_EQ(openAreas(), areas);
    for (double number : {1551.0, 1552.0, 1553.0})
        EXPECT_TRUE(zem::MskAliasget(Value(number)).isNil()) << number;
}

}  // namespace
