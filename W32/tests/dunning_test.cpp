// Dunning letters and account statements on the demo installation with fixture items, printed to PDF
// through the forms of install/vorlagen and read back: the run over the marked items of "Forderungen"
// (letters per customer in order, rows oldest first, the running sum restarting per letter, a blocked
// first customer, a table longer than a page, the kinds and their texts and dates, booking answered no and
// yes, the designer and a cancelled print), and the run over the marked addresses of the address list (the
// items each kind lists by level, a blocked address, nothing to dun, no address marked). Each printed row's
// names are read from the job as the row is printed; questions are answered through the message hook.
#include "W32/documents/addresspreview.h"
#include "W32/documents/placeholders.h"
#include "W32/openitems/dunning.h"
#include "W32/openitems/dunningaddresses.h"
#include "W32/openitems/rules.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/order.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/report/tests/pdftext.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
namespace rp = xb::report;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace op = w32::openitems;

constexpr const char* kBlocked = "0000000099";  // a blocked customer sorting first

// One printed row: its fields and the letter's variables by name in upper case, trimmed.
using Row = std::map<std::string, std::string>;

Value day(int y, int m, int d) { return Value(xb::Date::fromYmd(y, m, d)); }

class Dunning : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        op::setOpToday(xb::Date::fromYmd(2026, 12, 10));
        w32::documents::setPlaceholderToday(xb::Date::fromYmd(2026, 12, 10));
        op::dunningPreview() = false;
        w32::documents::S_Vorschau() = false;
        previousDir = fsys::current_path();
        fsys::current_path(temp.path());
        fsys::create_directories(temp.path() / "tmp");
        if (const char* t = std::getenv("TMPDIR"))
            previousTmp = t;
        setenv("TMPDIR", (temp.path() / "tmp").c_str(), 1);
        startsOnPdf();
        xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        previousPrint = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            ++printDialogs;
            xbp::postAppEvent(xbe::P_Keyboard, Value(cancelPrint ? 27 : 13), Value(), v.ok);
        });
        previousRow = op::setDunningRowHook([this](int job) {
            Row row;
            for (const rp::DefinedName& d : rp::definedNames(job))
                // Numbers as defined (their STR text), the others as shown (dates dd.mm.yyyy).
                row[xb::upperUtf8(d.name)] = xb::trimBlanks(d.type == rp::kTypeNumber ? d.defined : d.contents);
            rows.push_back(row);
        });
        // The parameter record as the program's start opens it: texts of the kinds, a deadline of ten days,
        // a fourth level.
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        dbe::WorkArea* p = dbe::areaByAlias(dbe::Alias());
        ASSERT_TRUE(p);
        p->goTop();
        storeField(p, "MAHNTAGE", Value(10));
        storeField(p, "MAHNTAGE4", Value(56));
        for (const char* k : {"K", "1", "2", "3", "4", "S"}) {
            storeField(p, ("MAHNT" + std::string(k) + "K").c_str(), Value(std::string("Kopf ") + k + " bis &DATUM& &UNBEKANNT&"));
            storeField(p, ("MAHNT" + std::string(k) + "E").c_str(), Value(std::string("Fuss ") + k));
        }
        seed("Adressen", {{{"DATAREFNR", Value(kBlocked)}, {"KUNR", Value("09999")}, {"NAME", Value("Gesperrt GmbH")},
                           {"MAHNSPERRE", Value("J")}, {"SPRACHE", Value("ENG")}}});
        storeAddress(kWeiss, "TELEFAX", Value("0341 111"));
        // The demo's Weiß pays by direct debit, whose items are collected, not dunned: here she pays by invoice.
        storeAddress(kWeiss, "LS", Value("N"));
    }
    void TearDown() override
    {
        op::setDunningRowHook(previousRow);
        zem::setPrintDialogHook(previousPrint);
        xbp::setStandardDialogHook(nullptr);
        fsys::current_path(previousDir);
        if (previousTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp.c_str(), 1);
        op::setOpToday(xb::Date());
        w32::documents::setPlaceholderToday(xb::Date());
        w32test::Session::TearDown();
    }

    // The user's printer defaults send every dunning form to a PDF file.
    void startsOnPdf()
    {
        const fsys::path dir = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "DEMO";
        for (const auto& sub : {dir, dir / "M0001"}) {
            fsys::create_directories(sub);
            for (const char* form : {"MAHNK", "MAHN1", "MAHN2", "MAHN3", "MAHN4", "MAHNS"})
                std::ofstream(sub / (std::string(form) + ".LST.ausgabe")) << "Ziel=PDF\n";
        }
    }
    void onDialog(QWidget* w)
    {
        if (auto* save = qobject_cast<QFileDialog*>(w)) {
            if (cancelSave) {
                static_cast<QDialog*>(save)->reject();
                return;
            }
            const fsys::path file = temp.path() / (std::to_string(++saved) + ".pdf");
            save->selectFile(QString::fromStdString(file.string()));
            QMetaObject::invokeMethod(save, "accept");
            return;
        }
        if (auto* names = w->findChild<QTreeWidget*>("namen"))
            for (int g = 0; g < names->topLevelItemCount(); ++g)
                for (int i = 0; i < names->topLevelItem(g)->childCount(); ++i)
                    designerNames.insert(names->topLevelItem(g)->child(i)->text(0).toStdString());
        const std::string title = w->windowTitle().toStdString();
        others.push_back(title.substr(0, title.find(" –")));
        if (auto* dlg = qobject_cast<QDialog*>(w))
            dlg->reject();
        else
            w->close();
    }
    // The pages of the last PDF written.
    std::vector<std::string> lastPdf() const
    {
        if (saved == 0)
            return {};
        return rp::test::pdfPages((temp.path() / (std::to_string(saved) + ".pdf")).string());
    }

    static void storeAddress(const char* ref, const char* field, const Value& v)
    {
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADRX")));
        dbe::WorkArea* wa = dbe::areaByAlias("ADRX");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr() == ref)
                storeField(wa, field, v);
        zem::NeUse(Value(), Value("ADRX"));
    }
    // Items of a customer: invoice number, date, gross, paid.
    struct Item {
        const char* invoice;
        Value date;
        double gross, paid = 0;
        const char* type = "R";
    };
    void seedItems(const char* customer, const char* kunr, std::initializer_list<Item> items)
    {
        for (const Item& i : items)
            seed("Wopdeb", {{{"RECHNUNG", Value(i.invoice)}, {"TYP", Value(i.type)}, {"DATUM", i.date},
                             {"KUNR", Value(kunr)}, {"DATAREFNRK", Value(customer)}, {"SUMMEB", Value(i.gross)},
                             {"BEZAHLT", Value(i.paid)}, {"NETTO", Value(30)}, {"RUECKBELEG", Value("R")}}});
    }

    // The list "Forderungen" with the items of these invoice numbers marked (none: nothing marked, the
    // current item the first of them).
    void openList(std::initializer_list<const char*> marked, const char* current = nullptr)
    {
        if (!window("532")) {
            xb::callFunction("WopDeb", xb::Args());
            settle();
        }
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("532")));
        ASSERT_TRUE(b);
        std::vector<Value> records;
        for (const char* m : marked)
            records.push_back(Value(double(recordOf(m))));
        b->TbArrdelete(Value(0.0));
        if (!records.empty())
            b->TBSetMArkArr(Value::array(records));
        if (current)
            itemArea()->goTo(recordOf(current));
    }
    static dbe::WorkArea* itemArea()
    {
        return dbe::areaByAlias(zem::MskAliasget(Value(532.0), Value(zem::slot::Wopdeb)).toStr());
    }
    static uint32_t recordOf(const char* invoice)
    {
        dbe::WorkArea* wa = itemArea();
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == invoice)
                return r;
        ADD_FAILURE() << "no item " << invoice;
        return 0;
    }
    // A run of the list over the kind's form, as the form choice starts it.
    void runList(const std::string& kind, bool designer = false)
    {
        rows.clear();
        shown.clear();
        const std::string file = kind == "K" ? "MAHNK" : kind.size() == 1 && std::string("1234S").find(kind) != std::string::npos
                                                            ? "MAHN" + kind : "MAHN1";
        op::WlWODMahnFunc(Value("532_" + kind), Value(designer), Value(file), Value("Mahnlauf"), Value(), Value(kind));
        settle();
    }

    // A field of the items (by invoice number) or addresses (by reference) as stored now.
    static std::string stored(const char* table, const char* keyField, const std::string& key, const char* field)
    {
        std::string out = "(none)";
        if (!zem::NeUse(Value(table), Value("CHK")))
            return "(not open)";
        dbe::WorkArea* wa = dbe::areaByAlias("CHK");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos(keyField)).toStr()) == key) {
                const Value v = wa->fieldGet(wa->fieldPos(field));
                out = v.isDate() ? (v.asDate().empty() ? "" : v.asDate().toDtos()) : xb::trimBlanks(v.toStr());
            }
        zem::NeUse(Value(), Value("CHK"));
        return out;
    }
    static std::string itemDates(const char* invoice)
    {
        std::string out;
        const char* fields[] = {"DAT_MAHN1", "DAT_MAHN2", "DAT_MAHN3", "DAT_MAHN4"};
        for (size_t i = 0; i < std::size(fields); ++i)
            out += (i ? "/" : "") + stored("Wopdeb", "RECHNUNG", invoice, fields[i]);
        return out;
    }
    // The rows of a table whose field holds the text (trimmed) somewhere in it.
    static std::vector<std::string> rowsOf(const char* table, const char* field, const char* containing)
    {
        std::vector<std::string> out;
        if (!zem::NeUse(Value(table), Value("CHK")))
            return {"(not open)"};
        dbe::WorkArea* wa = dbe::areaByAlias("CHK");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted())
                if (std::string t = xb::trimBlanks(wa->fieldGet(wa->fieldPos(field)).toStr());
                    t.find(containing) != std::string::npos)
                    out.push_back(t);
        zem::NeUse(Value(), Value("CHK"));
        return out;
    }
    std::vector<std::string> column(const char* name) const
    {
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r.count(name) ? r.at(name) : std::string("(none)"));
        return out;
    }

    std::vector<Row> rows;
    std::vector<std::string> others;
    std::set<std::string> designerNames;
    int saved = 0, printDialogs = 0;
    bool cancelPrint = false, cancelSave = false;
    fsys::path previousDir;
    std::string previousTmp;
    zem::PrintDialogHook previousPrint;
    op::DunningRowHook previousRow;
};

using Texts = std::vector<std::string>;

// Two customers with several items, the first customer in order blocked: one letter per customer in the
// order of their references, rows oldest first, the running sum restarting per letter; the first letter's
// language, address and texts are those of the first customer who gets one; booking answered no, then yes.
TEST_F(Dunning, TheMarkedItemsPrintOneLetterPerCustomerAndAreBookedOnYes)
{
    seedItems(kWeiss, "20000", {{"200001", day(2026, 5, 5), 100.0, 40.0}, {"200002", day(2026, 5, 1), 50.0},
                                {"200003", day(2026, 5, 9), 10.1}});
    seedItems(kBlocked, "09999", {{"200009", day(2026, 1, 1), 99.0}});
    openList({"200003", "100458", "200009", "200001", "100412", "200002"});
    answer = 2;  // no booking
    runList("2");
    EXPECT_EQ(column("RECHNUNG"), (Texts{"100412", "100458", "200002", "200001", "200003"}));
    EXPECT_EQ(column("MAHNSUMME"), (Texts{"1000.00", "1449.40", "50.00", "110.00", "120.10"}));
    EXPECT_EQ(column("KUNDE"), (Texts{"10000", "10000", "20000", "20000", "20000"}));
    EXPECT_EQ(column("KOPFTEXT")[0], "Kopf 2 bis 20.12.2026") << "the deadline, the unknown word gone";
    EXPECT_EQ(column("FUSSTEXT")[0], "Fuss 2");
    EXPECT_EQ(column("TAGE"), (Texts{"26", "0", "193", "189", "185"}));
    EXPECT_EQ(column("FAELLIG")[0], "14.11.2026");
    EXPECT_EQ(column("FAXNR")[2], "0341 111");
    EXPECT_EQ(shown, (std::vector<int>{op::kBookDunning}));
    const auto pages = lastPdf();
    ASSERT_EQ(pages.size(), 2u) << "one page per letter";
    EXPECT_NE(pages[0].find("Buchhandlung Müller"), std::string::npos) << pages[0];
    EXPECT_EQ(pages[0].find("Gesperrt GmbH"), std::string::npos);
    EXPECT_NE(pages[0].find("2. Mahnung"), std::string::npos);
    EXPECT_NE(pages[1].find("Weiß"), std::string::npos) << pages[1];
    EXPECT_NE(pages[1].find("120,10"), std::string::npos);
    for (const auto& p : pages)
        EXPECT_NE(p.find("Seite 1 von 1"), std::string::npos) << p;
    // The letters as pictures of the gallery: dunning_letters-1.png, -2.png.
    if (!rp::test::run("command -v pdftoppm").empty())
        rp::test::run("pdftoppm -r 60 -png '" + (temp.path() / (std::to_string(saved) + ".pdf")).string() + "' '" +
                      std::string(W32_GALLERY_DIR) + "/dunning_letters'");
    // Answered no: nothing booked, only the history of each letter's print on its first item.
    EXPECT_EQ(itemDates("100412"), "///");
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kMueller, "LMAHNDAT"), "");
    EXPECT_EQ(rowsOf("Dbchange", "CHANGES", "Mahnstufe 2").size(), 2u) << "one per letter";
    EXPECT_TRUE(rowsOf("Dbchange", "CHANGES", " Mahnung ").empty());
    EXPECT_TRUE(rowsOf("AkMahnPr", "BEMERKUNG", "Mahnung").empty());

    answer = 1;
    runList("2");
    EXPECT_EQ(shown, (std::vector<int>{op::kBookDunning}));
    for (const char* nr : {"100412", "100458", "200001", "200002", "200003"})
        EXPECT_EQ(itemDates(nr), "/20261210//") << nr;
    EXPECT_EQ(itemDates("200009"), "///") << "the blocked customer is not booked";
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kMueller, "LMAHNDAT"), "20261210");
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kWeiss, "LMAHNDAT"), "20261210");
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kBlocked, "LMAHNDAT"), "");
    EXPECT_EQ(rowsOf("Dbchange", "CHANGES", "2 Mahnung 200001 vom 05.05.2026"), (Texts{"2 Mahnung 200001 vom 05.05.2026"}));
    EXPECT_EQ(rowsOf("Dbchange", "CHANGES", " Mahnung ").size(), 5u) << "one per item";
    // One archive row per letter, with the items and their open amounts.
    EXPECT_EQ(rowsOf("AkMahnPr", "BEMERKUNG", "Mahnung"), (Texts{"2. Mahnung", "2. Mahnung"}));
    EXPECT_EQ(rowsOf("AkMahnPr", "TEXT", "200001"),
              (Texts{"Rechnung 200002 vom 01.05.2026 offen 50,00 EUR\nRechnung 200001 vom 05.05.2026 offen 60,00 EUR\n"
                     "Rechnung 200003 vom 09.05.2026 offen 10,10 EUR"}));
}

// A second run of one level on the same day asks first: no prints and books nothing more, yes prints
// and books again; another level the same day is not asked.
TEST_F(Dunning, ASecondRunOfTheLevelOnTheSameDayAsksFirst)
{
    seedItems(kWeiss, "10002", {{"400001", day(2026, 5, 5), 100.0}, {"400002", day(2026, 5, 1), 50.0}});
    openList({"400001", "400002"});
    answer = 1;
    runList("2");
    ASSERT_EQ(itemDates("400001"), "/20261210//");
    const size_t letters = rowsOf("AkMahnPr", "BEMERKUNG", "Mahnung").size();
    const size_t history = rowsOf("Dbchange", "CHANGES", " Mahnung 4000").size();
    ASSERT_EQ(history, 2u);

    answer = 2;
    runList("2");
    EXPECT_EQ(shown, std::vector<int>{op::kDunnedToday});
    EXPECT_TRUE(rows.empty()) << "nothing printed";
    EXPECT_EQ(rowsOf("AkMahnPr", "BEMERKUNG", "Mahnung").size(), letters);
    EXPECT_EQ(rowsOf("Dbchange", "CHANGES", " Mahnung 4000").size(), history);

    answer = 1;
    runList("3");
    EXPECT_EQ(shown, std::vector<int>{op::kBookDunning}) << "another level is not asked";
    runList("2");
    EXPECT_EQ(shown, (std::vector<int>{op::kDunnedToday, op::kBookDunning}));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rowsOf("Dbchange", "CHANGES", "2 Mahnung 4000").size(), 4u);
}

// The booking after the print runs behind its progress window; a box inside it takes the clerk's keys. An
// address another station holds cannot be booked: the clerk is told over the progress window and presses
// Enter, the run goes on with the next customer, and nothing of the held customer's booking is written
// (no dates, no history, no archive row). Esc on the booking question books nothing.
TEST_F(Dunning, TheBookingsBoxesAreAnsweredByKeysAndAHeldAddressIsLeftWhole)
{
    seedItems(kWeiss, "20000", {{"500001", day(2026, 5, 5), 100.0}});
    uint32_t weissRecord = 0;
    {
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADRX")));
        dbe::WorkArea* wa = dbe::areaByAlias("ADRX");
        for (uint32_t r = 1; r <= wa->lastRec() && !weissRecord; ++r)
            if (wa->goTo(r) && wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr() == kWeiss)
                weissRecord = r;
        zem::NeUse(Value(), Value("ADRX"));
    }
    ASSERT_NE(weissRecord, 0u);
    // The boxes are the clerk's to answer, not the dialog hook's.
    xbp::setStandardDialogHook([this](QWidget* w) {
        if (!w->property("xbpMessageText").isValid())
            onDialog(w);
    });
    const struct {
        const char* what;
        std::vector<QKeyCombination> keys;
        bool booked;
    } cases[] = {
        {"Esc on the question", {Qt::Key_Escape}, false},
        {"Enter on the question and the held address", {Qt::Key_Return, Qt::Key_Return}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openList({"100412", "500001"});
        oxa::test::HeldElsewhere held(zem::existingFile(zem::GenFname("Adressen")), weissRecord);
        ASSERT_TRUE(held.held());
        {
            w32test::BoxesByKeys keys(c.keys);
            runList("2");
            ASSERT_GE(keys.boxes.size(), 1u);
            EXPECT_EQ(keys.boxes[0].id, op::kBookDunning);
            for (const auto& b : keys.boxes)
                EXPECT_TRUE(b.front) << b.id;
            if (c.booked) {
                ASSERT_EQ(keys.boxes.size(), 2u);
                EXPECT_EQ(keys.boxes[1].under, "Mahnungen werden verbucht ");
            } else {
                EXPECT_EQ(keys.boxes.size(), 1u);
            }
        }
        EXPECT_FALSE(xbp::currentModalWindow()) << "the progress window is gone";
        EXPECT_EQ(itemDates("100412"), c.booked ? "/20261210//" : "///");
        EXPECT_EQ(stored("Adressen", "DATAREFNR", kMueller, "LMAHNDAT"), c.booked ? "20261210" : "");
        EXPECT_EQ(itemDates("500001"), "///");
        EXPECT_EQ(stored("Adressen", "DATAREFNR", kWeiss, "LMAHNDAT"), "");
        EXPECT_TRUE(rowsOf("Dbchange", "CHANGES", "Mahnung 500001").empty());
        EXPECT_EQ(rowsOf("AkMahnPr", "TEXT", "Rechnung 100412").size(), c.booked ? 1u : 0u);
        EXPECT_TRUE(rowsOf("AkMahnPr", "TEXT", "Rechnung 500001").empty());
    }
}

// The kinds: texts and the dated field of each; an unknown kind prints with empty texts and dates nothing;
// without marks the current item alone is printed.
TEST_F(Dunning, EachKindPrintsItsTextsAndDatesItsField)
{
    struct Case {
        const char* kind;
        const char* head;  // KopfText
        const char* dates;  // DAT_MAHN1..4 of the item after booking
    } cases[] = {
        {"K", "Kopf K bis 20.12.2026", "///"},         {"1", "Kopf 1 bis 20.12.2026", "20261210///"},
        {"3", "Kopf 3 bis 20.12.2026", "//20261210/"}, {"4", "Kopf 4 bis 20.12.2026", "///20261210"},
        {"S", "Kopf S bis 20.12.2026", "///"},         {"X", "", "///"},
    };
    int item = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string nr = "30000" + std::to_string(++item);
        seedItems(kWeiss, "20000", {{nr.c_str(), day(2026, 9, 1), 20.0}});
        openList({}, nr.c_str());
        runList(c.kind);
        ASSERT_EQ(rows.size(), 1u) << "the current item";
        EXPECT_EQ(rows[0]["RECHNUNG"], nr);
        EXPECT_EQ(rows[0]["KOPFTEXT"], c.head);
        EXPECT_EQ(rows[0]["FUSSTEXT"], *c.head ? std::string("Fuss ") + c.kind : "");
        EXPECT_EQ(itemDates(nr.c_str()), c.dates);
        EXPECT_EQ(stored("Adressen", "DATAREFNR", kWeiss, "LMAHNDAT"), "20261210");
        EXPECT_EQ(rowsOf("Dbchange", "CHANGES", (std::string(c.kind) + " Mahnung " + nr).c_str()).size(), 1u);
    }
    EXPECT_EQ(rowsOf("AkMahnPr", "BEMERKUNG", ""),
              (Texts{"Kontoauszug", "1. Mahnung", "3. Mahnung", "4. Mahnung", "Skonto-Mahnung", "Mahnung X"}));
}

// The designer, a cancelled print dialog and a cancelled save: no question, nothing booked; the designer
// knows the letter's names. Only blocked customers marked: nothing printed, the clerk told why.
TEST_F(Dunning, NothingIsBookedWithoutACompletedPrint)
{
    openList({"100412"});
    runList("1", true);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(others, (Texts{"Designer"})) << "the designer opened";
    for (const char* name : {"MahnSumme", "Tage", "Faellig", "KopfText", "FussText", "Kunde", "Land_Bezeichnung", "RECHNUNG"})
        EXPECT_TRUE(designerNames.count(name)) << name;
    cancelPrint = true;
    runList("1");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(saved, 0);
    cancelPrint = false;
    cancelSave = true;
    runList("1");
    EXPECT_EQ(rows.size(), 1u) << "printed, not saved";
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(itemDates("100412"), "///");
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kMueller, "LMAHNDAT"), "");

    cancelSave = false;
    others.clear();
    openList({"100205"});  // Buchhandlung am Dom, blocked
    printDialogs = 0;
    runList("1");
    EXPECT_EQ(printDialogs, 0);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(shown, (std::vector<int>{op::kNoDunnableCustomer})) << "the clerk learns why nothing came";
}

// A letter longer than a page repeats the row that did not fit on the next page; the next letter's pages
// count from 1 again.
TEST_F(Dunning, ALongLetterBreaksItsPagesAndTheNextStartsAtPageOne)
{
    std::vector<std::string> numbers;
    for (int i = 0; i < 45; ++i)
        numbers.push_back("4" + std::string(i < 10 ? "0000" : "000") + std::to_string(i));
    for (const std::string& n : numbers)
        seedItems(kMueller, "10000", {{n.c_str(), day(2026, 6, 1), 1.0}});
    seedItems(kWeiss, "20000", {{"499999", day(2026, 6, 1), 5.0}});
    openList({});
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("532")));
    std::vector<Value> records;
    for (const std::string& n : numbers)
        records.push_back(Value(double(recordOf(n.c_str()))));
    records.push_back(Value(double(recordOf("499999"))));
    b->TBSetMArkArr(Value::array(records));
    answer = 2;
    runList("1");
    ASSERT_EQ(rows.size(), 46u);
    EXPECT_EQ(rows[44]["MAHNSUMME"], "45.00");
    EXPECT_EQ(rows[45]["MAHNSUMME"], "5.00");
    const auto pages = lastPdf();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("Seite 1 von 2"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("Seite 2 von 2"), std::string::npos) << pages[1];
    EXPECT_NE(pages[1].find("45,00"), std::string::npos) << "the letter's total";
    EXPECT_NE(pages[2].find("Seite 1 von 1"), std::string::npos) << pages[2];
    EXPECT_NE(pages[2].find("Weiß"), std::string::npos);
}

// The items a letter for marked addresses lists, by level and kind, and which of them booking dates.
TEST_F(Dunning, TheLevelsDecideWhichItemsOfAnAddressALetterLists)
{
    struct Case {
        int level;
        bool credit, blocked;
        const char* listed;  // the kinds of "K1234SX" that list the item
        const char* dated;   // the kinds whose booking dates it
    } cases[] = {
        {0, false, false, "K1234SX", ""}, {1, false, false, "K1", "1"},     {3, false, false, "K123", "123"},
        {4, false, false, "K1234", "1234"}, {0, true, false, "K1234SX", ""}, {2, false, true, "K", "12"},
        {0, true, true, "K1234SX", ""},
    };
    for (const Case& c : cases) {
        std::string listed, dated;
        for (const char* kind : {"K", "1", "2", "3", "4", "S", "X"}) {
            if (op::listedInLetter(kind, c.level, c.credit, c.blocked))
                listed += kind;
            if (op::datedInLetter(kind, c.level))
                dated += kind;
        }
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.credit ? " credit" : "") + (c.blocked ? " blocked" : ""));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(dated, c.dated);
    }
}

// The run from the address list: one customer's items at each level against the kinds (rows and dates),
// a blocked address that adds only its credit note, nothing to dun (2656), no address marked.
TEST_F(Dunning, MarkedAddressesGetTheirQualifyingItems)
{
    seedItems(kWeiss, "20000", {{"500000", day(2026, 11, 10), 10.0}, {"500001", day(2026, 10, 21), 11.0},
                                {"500002", day(2026, 10, 6), 12.0}, {"500003", day(2026, 9, 21), 13.0}});
    seedItems(kDom, "10003", {{"500009", day(2026, 11, 1), -5.0, 0, "G"}});
    xb::callFunction("Adressen", xb::Args());
    settle();
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
    ASSERT_TRUE(b);
    dbe::WorkArea* addresses = dbe::areaByAlias(b->alias());
    auto recordOfAddress = [&](const char* ref) {
        for (uint32_t r = 1; r <= addresses->lastRec(); ++r)
            if (addresses->goTo(r) && addresses->fieldGet(addresses->fieldPos("DATAREFNR")).toStr() == ref)
                return r;
        return uint32_t(0);
    };
    const uint32_t weiss = recordOfAddress(kWeiss), dom = recordOfAddress(kDom);
    // Levels at 10.12.2026 (30 net days, thresholds 14/28/42/56): 500000 0, 500001 1, 500002 2, 500003 3.
    struct Case {
        const char* kind;
        Texts printed;
    } cases[] = {
        {"2", {"500003", "500002", "500000"}}, {"K", {"500003", "500002", "500001", "500000"}},
        {"1", {"500003", "500002", "500001", "500000"}}, {"4", {"500000"}}, {"S", {"500000"}},
    };
    answer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        b->TbArrdelete(Value(0.0));
        b->TBSetMArkArr(Value::array({Value(double(weiss)), Value(double(dom))}));
        addresses->goTo(dom);
        rows.clear();
        shown.clear();
        op::WlAkWODMahnFunc(Value("532_" + kind), Value(false), Value(kind == "K" ? "MAHNK" : "MAHN" + kind),
                            Value("Mahnlauf"), Value(), Value(kind));
        settle();
        EXPECT_EQ(column("RECHNUNG"), c.printed) << "the blocked address's credit note prints no letter";
        EXPECT_EQ(shown, kind == "K" ? std::vector<int>{} : std::vector<int>{op::kBookDunning});
        EXPECT_EQ(addresses->recNo(), dom) << "the address list stays on its address";
    }
    // Dated only where the level reached the kind: "2" dated 500002 and 500003, "1" also 500001.
    EXPECT_EQ(itemDates("500000"), "///");
    EXPECT_EQ(itemDates("500001"), "20261210///");
    EXPECT_EQ(itemDates("500002"), "20261210/20261210//");
    EXPECT_EQ(itemDates("500003"), "20261210/20261210//");
    EXPECT_EQ(itemDates("500009"), "///");
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kDom, "LMAHNDAT"), "") << "a blocked address is never booked";
    EXPECT_EQ(stored("Adressen", "DATAREFNR", kWeiss, "LMAHNDAT"), "20261210");

    // Only the blocked address marked, a dunning letter: nothing qualifies but its credit note, which gets
    // no letter: message 2656, nothing printed.
    b->TbArrdelete(Value(0.0));
    b->TBSetMArkArr(Value::array({Value(double(dom))}));
    rows.clear();
    shown.clear();
    const int before = saved;
    op::WlAkWODMahnFunc(Value("532_1"), Value(false), Value("MAHN1"), Value("Mahnlauf"), Value(), Value("1"));
    settle();
    EXPECT_EQ(shown, (std::vector<int>{op::kNothingToDun}));
    EXPECT_EQ(saved, before);

    // Nothing marked: the current address alone (Müller's demo items, the credit note among them).
    b->TbArrdelete(Value(0.0));
    addresses->goTo(recordOfAddress(kMueller));
    rows.clear();
    op::WlAkWODMahnFunc(Value("532_K"), Value(false), Value("MAHNK"), Value("Mahnlauf"), Value(), Value("K"));
    settle();
    EXPECT_EQ(column("RECHNUNG"), (Texts{"100412", "100458", "100460"}));
    EXPECT_EQ(column("MAHNSUMME"), (Texts{"1000.00", "1449.40", "1395.90"}));
}

}  // namespace
