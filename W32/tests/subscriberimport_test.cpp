// The subscriber-list imports on fixture tables the tests make: the row parser, the scholarship-holder
// import over two list files in code page 1252 (new, updated, refused rows, missing addresses, loose
// subscriptions, the reorganisation), nothing made twice (a second run, two runs at once, a run killed
// and run again) and the dialog driven by keys.
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/importrows.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/subscriptions/scholarships.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/importsession.h"
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "app/tests/childrun.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/xbp/stddialogs.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;
namespace fs = std::filesystem;
using xb::Date;

const Date kDay = Date::fromYmd(2026, 6, 15);

TEST(ImportRows, TheParserCases)
{
    const std::string longLine = "1;9;" + std::string(sub::kRowLineLimit, 'x') + ";A;";
    const struct {
        const char* what;
        std::string text;
        // Per row: line, fields, elements 1.. joined by "|", overlong/continued marks.
        std::vector<std::string> rows;
    } cases[] = {
        {"field 1 dropped", "Kopf\r\n1;4711;A;B;\r\n", {"2:3:4711|A|B"}},
        {"a last field without \";\"", "Kopf\n1;4711;A;B", {"2:2:4711|A"}},
        {"quotes around a \";\"", "Kopf\n1;\"B; A\";x;\n", {"2:3:B|A|x"}},
        {"blanks trimmed, an empty field kept", "Kopf\n1;  7 ;;Z ;\n", {"2:3:7||Z"}},
        {"more than 18 fields",
         "Kopf\n0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;\n",
         {"2:18:1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18"}},
        {"a line beyond the limit and its continuation", "Kopf\n" + longLine + "\n2;5;\n",
         {"2:1:9 lang", "2:1:A weiter", "3:1:5"}},
        {"an empty line", "Kopf\r\n\r\n1;2;\r\n", {"2:0:", "3:1:2"}},
        {"a file with only its heading", "Kopf;mit;Daten;\r\n", {}},
        {"no final line break, lone CR", "Kopf\r1;a;\r1;b;", {"2:1:a", "3:1:b"}},
        {"code page 1252", "Kopf\n1;M\xfcller;Stra\xdf" "e;\n", {"2:2:Müller|Straße"}},
        {"UTF-8 behind its mark", "\xEF\xBB\xBFKopf\n1;Müller;\n", {"2:1:Müller"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> seen;
        std::vector<std::string> got;
        for (const sub::ImportRow& r : sub::parseRows(c.text, false, [&](int n) { seen.push_back(n); })) {
            std::string s = std::to_string(r.line) + ":" + std::to_string(r.fields) + ":";
            for (int k = 1; k <= r.fields; ++k)
                s += (k > 1 ? "|" : "") + (r.at(k).size() > 20 ? r.at(k).substr(0, 1) : r.at(k));
            if (r.overlong)
                s += r.continued ? " weiter" : " lang";
            got.push_back(s);
            EXPECT_EQ(r.elements.size(), size_t(sub::kRowElements));
        }
        EXPECT_EQ(got, c.rows);
        EXPECT_EQ(seen.size(), c.rows.empty() ? (c.text.empty() ? 0u : 1u) : size_t(c.rows.back()[0] - '0'));
    }
    // As stored texts get them: arrays of 25, NIL where the line has no value.
    const Value rows = sub::AkGenAdrArr(Value("Kopf\n1;4711;A;B\n"));
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.arrayLen(), 1u);
    ASSERT_EQ(rows[0].arrayLen(), 25u);
    EXPECT_EQ(rows[0][0].toStr(), "4711");
    EXPECT_EQ(rows[0][1].toStr(), "A");
    EXPECT_TRUE(rows[0][2].isNil());
}

class Imports : public ImportSession {
protected:
    void SetUp() override
    {
        ImportSession::SetUp();
        if (HasFatalFailure())
            return;
        fill();
        home = copyFixture("stip_inland.csv");
        abroad = copyFixture("stip_ausland.csv");
        setValues(defaults());
    }
    std::vector<std::pair<const char*, std::string>> defaults() const
    {
        return {{"STIPIN", "SI"},       {"STIPAUS", "SA"},      {"LWSTIPIN", home}, {"LWSTIPAUS", abroad},
                {"AUTOASTIP", "1014"}, {"AUTOGII", "STIP"}, {"AUTOGIII", "ABO"}};
    }

    // Groups, addresses and subscriptions of the cases (see the expectations below), in empty tables.
    static void fill()
    {
        for (const char* t : {"Kdgrp", "Adressen"})
            emptyTable(t, nullptr);
        emptyTable("Abo", "G");
        append("Kdgrp", nullptr,
               {{{"GRUPPE", Value("SI")}, {"VON", Value(70000.0)}, {"BIS", Value(70009.0)}, {"LETZTE", Value(69999.0)}},
                {{"GRUPPE", Value("SA")}, {"VON", Value(71000.0)}, {"BIS", Value(71001.0)}, {"LETZTE", Value(71001.0)}}});
        auto address = [](const char* ref, const char* kunr, const char* stip, const char* name) {
            return Row{{"DATAREFNR", Value(ref)}, {"KUNR", Value(kunr)}, {"STIPNR", Value(stip)},
                       {"NAME", Value(name)},     {"FLAGKUNDE", Value("J")}, {"AUSLAND", Value("N")}};
        };
        append("Adressen", nullptr,
               {address("0000008001", "70000", "100", "Alt"), address("0000008002", "70001", "1234", "Lang"),
                address("0000008003", "70003", "00300", "Päßler"), address("0000008004", "70004", "400", "Weg"),
                address("0000008005", "71000", "500", "Fort"), address("0000008006", "71001", "", "OhneNr"),
                address("0000008007", "70005", "S-9", "Säger")});
        auto abo = [](const char* ref, const char* owner, const char* delivery, const char* kunr, const char* art) {
            return Row{{"DATAREFNR", Value(ref)},   {"DATAREFNRK", Value(owner)}, {"DATAREFNRR", Value(delivery)},
                       {"KUNR", Value(kunr)},       {"ARTNR", Value(art)},        {"MENGE", Value(1.0)}};
        };
        append("Abo", "G",
               {abo("0000008101", "0000009999", "", "99999", "1014"),           // loose
                abo("0000008102", "", "0000008004", "70004", "1014"),           // a delivery-address row: kept
                abo("0000008103", "0000008003", "", "70003", "1008")});         // Päßler has one already
    }

    // The imported addresses (those with a number of the two ranges or beyond), sorted by number.
    static std::vector<std::string> addresses()
    {
        std::vector<std::string> out;
        for (Fields& r : rows("Adressen"))
            if (r["KUNR"] >= "70000")
                out.push_back(r["KUNR"] + "|" + r["KGRUPPE"] + "|" + r["STIPNR"] + "|" + r["VORNAME"] + " " + r["NAME"] +
                              "|" + r["TITEL"] + "|" + r["STRASSE"] + "|" + r["LCODE"] + " " + r["PLZ"] + " " + r["ORT"] +
                              "|" + r["AUSLAND"] + "|" + r["GRUPPE"] + "|" + r["GRUPPE2"]);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> subscriptions()
    {
        std::vector<std::string> out;
        for (Fields& r : rows("Abo", "G", true))
            out.push_back(r["KUNR"] + "|" + r["ARTNR"] + "|" + r["PGRUPPE"] + "|" + r["MENGE"] + "|" + r["BELIEF"] + "|" +
                          r["VERSART"] + "|" + r["DATAREFNRA"] + (r.count("*") ? "|gelöscht" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    sub::ImportCounts import(bool* done = nullptr)
    {
        sub::ImportSettings s = sub::scholarshipSettings();
        s.day = kDay;
        sub::ImportCounts n;
        const bool ok = sub::runImport(sub::scholarshipImport(), s, &n);
        if (done)
            *done = ok;
        return n;
    }
    static std::string protocol()
    {
        std::string text;
        EXPECT_TRUE(sub::readProtocol(sub::kScholarshipProtocol, text));
        return text;
    }
    std::string home, abroad;
};

// One run over both files: every kind of row, its protocol against the golden file.
TEST_F(Imports, BothFilesWithEveryKindOfRow)
{
    bool done = false;
    const sub::ImportCounts n = import(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(addresses(),
              (std::vector<std::string>{
                  "70000||100|Jürgen Größer|Dr.|Weg 1|D 01234 Görlitz|N|STIP|ABO",          // updated
                  "70001||1234| Lang|||  |N||",                                               // hit by 123: unchanged
                  "70002|SI|200|Anna Öztürk||Rue 1|F 75001 Paris|J|STIP|ABO",               // new, then abroad
                  "70003||00300|Paula Päßler|Prof. Dr.|Allee 7|D 04109 Leipzig|N|STIP|ABO",  // 300 is 00300
                  "70004||400| Weg|||  |N||",                                                 // missing
                  "70005||S-9|Sven Säger||Platz 8|D 01234 Görlitz|N|STIP|ABO",              // s-9
                  "71000||500| Fort|||  |N||",                                                // missing
                  "71001||| OhneNr|||  |N||",
                  "71002|SA|700|Lars Ødegård||Gate 2|N 0150 Oslo|J|STIP|ABO",               // beyond the range
                  "71003|SA|800|Eva Ärmel||Via 4|I 00100 Roma|J|STIP|ABO"}));
    EXPECT_EQ(subscriptions(),
              (std::vector<std::string>{"70000|1014|F|1|J|3|0000000207", "70001|1014|F|1|J|3|0000000207",
                                        "70002|1014|F|1|J|3|0000000207", "70003|1008||1|||",
                                        "70004|1014||1|||", "70005|1014|F|1|J|3|0000000207",
                                        "71002|1014|F|1|J|3|0000000207", "71003|1014|F|1|J|3|0000000207"}))
        << "the loose one deleted and packed away, the delivery-address row kept";
    EXPECT_EQ(n.created, 3);
    EXPECT_EQ(n.refused, 4);
    EXPECT_EQ(n.subscriptions, 6);
    EXPECT_EQ(n.missing, 3);
    EXPECT_EQ(n.orphans, 1);
    EXPECT_TRUE(n.packed);
    EXPECT_EQ(shown, (std::vector<int>{sub::kOtherListNumber}));
    // The counter moved past the range for the two abroad holders.
    for (Fields& g : rows("Kdgrp")) {
        if (g["GRUPPE"] == "SA") {
            EXPECT_EQ(g["LETZTE"], "71003");
        }
    }
    // The action names the three missing addresses.
    const std::vector<Fields> actions = rows("Adaktion", "D");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].at("BEZEICH"), "Gelöschte Stipendiaten 15.06.2026");
    EXPECT_EQ(actions[0].at("ANZAHL"), "3");
    EXPECT_EQ(zem::MemotoA(actions[0].at("ERGEBNIS")).toStr(), Value::array({Value("0000008002"), Value("0000008004"),
                                                                             Value("0000008005")}).toStr());
    const std::string golden = oxatest::slurp((std::string(OXA_SOURCE_DIR) + "/W32/tests/fixtures/stipendiaten.txt").c_str());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(oxatest::slurp(sub::kScholarshipProtocol), golden) << protocol();
    // No temporary index is left behind.
    for (const auto& e : fs::directory_iterator(fs::path(zem::GenFname("Adressen")).parent_path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("VT")) << e.path();

    // The same files again: nothing new, the fields written again, a second action.
    const std::vector<std::string> before = addresses(), aboBefore = subscriptions();
    const sub::ImportCounts again = import();
    EXPECT_EQ(again.created + again.subscriptions + again.orphans, 0);
    EXPECT_EQ(addresses(), before);
    EXPECT_EQ(subscriptions(), aboBefore);
    EXPECT_EQ(rows("Adaktion", "D").size(), 2u);
}

TEST_F(Imports, OneGroupForBothListsHandsOutEachNumberOnce)
{
    setValues({{"STIPAUS", "si "}});
    import();
    std::vector<std::string> numbers;
    for (Fields& r : rows("Adressen"))
        if (r["KGRUPPE"] == "SI")
            numbers.push_back(r["KUNR"] + " " + r["STIPNR"]);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"70002 200", "70006 700", "70007 800"}));
}

// The abroad range is full and its counter stands at 99,998: the first new holder gets 99999, the
// second finds no number left and is refused; the run goes on.
TEST_F(Imports, NoNumberLeftBelow100000)
{
    zem::NeUse(Value("Kdgrp"), Value("T_GRP"));
    dbe::WorkArea* g = dbe::current();
    for (g->goTop(); !g->eof(); g->skip(1))
        if (xb::trimBlanks(g->fieldGet(g->fieldPos("GRUPPE")).toStr()) == "SA" && g->rlock()) {
            EXPECT_TRUE(g->fieldPut(g->fieldPos("LETZTE"), Value(99998.0)));
            EXPECT_TRUE(g->commit());
            g->unlock();
        }
    zem::NeUse(Value(), Value("T_GRP"));
    const sub::ImportCounts n = import();
    EXPECT_EQ(n.created, 2);
    std::vector<std::string> abroadNumbers;
    for (Fields& r : rows("Adressen"))
        if (r["KGRUPPE"] == "SA")
            abroadNumbers.push_back(r["KUNR"] + " " + r["STIPNR"]);
    EXPECT_EQ(abroadNumbers, std::vector<std::string>{"99999 700"});
    EXPECT_NE(protocol().find("Zeile 5 Ausland nicht übernommen: keine freie Kundennummer in der Gruppe SA"),
              std::string::npos)
        << protocol();
}

TEST_F(Imports, WhatStopsARunBeforeItChangesAnything)
{
    const std::vector<std::string> before = addresses();
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> values;
        bool canStart;
        std::vector<int> messages;
    } cases[] = {
        {"a missing abroad file", {{"LWSTIPAUS", "/nicht/da.csv"}}, false, {sub::kNoImportFile}},
        {"both files missing", {{"LWSTIPIN", ""}, {"LWSTIPAUS", "x"}}, false, {sub::kNoImportFile, sub::kNoImportFile}},
        {"no article", {{"AUTOASTIP", "4711"}}, false, {sub::kNoImportArticle}},
        {"an unknown group", {{"STIPIN", "XX"}}, true, {sub::kNoImportGroup}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setValues(defaults());
        setValues(c.values);
        shown.clear();
        const sub::ImportSettings s = sub::scholarshipSettings();
        EXPECT_EQ(sub::importCanStart(s), c.canStart);
        if (c.canStart) {
            EXPECT_FALSE(sub::runImport(sub::scholarshipImport(), s));
        }
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(addresses(), before);
    }
}

// Another workstation holds Abo open (editing the delivery-address row): the loose subscription is
// deleted but stays in the file until a reorganisation can have the table alone.
TEST_F(Imports, AboHeldElsewhereIsNotPacked)
{
    oxa::test::HeldElsewhere held(zem::existingFile(zem::GenFname("Abo", Value("G"))), 2);
    ASSERT_TRUE(held.held());
    const sub::ImportCounts n = import();
    EXPECT_FALSE(n.packed);
    EXPECT_NE(protocol().find("Abo nicht reorganisiert (an einem anderen Arbeitsplatz geöffnet)"), std::string::npos)
        << protocol();
    const std::vector<std::string> abo = subscriptions();
    EXPECT_NE(std::find(abo.begin(), abo.end(), "99999|1014||1||||gelöscht"), abo.end());
}

// Only a window of this station holds Abo: the protocol names this station, not another one.
TEST_F(Imports, AboHeldByThisStationSaysSo)
{
    ASSERT_TRUE(zem::NeUse(Value("Abo"), Value("OWNABO"), Value("G")));
    const sub::ImportCounts n = import();
    zem::NeUse(Value(), Value("OWNABO"));
    EXPECT_FALSE(n.packed);
    EXPECT_NE(protocol().find("Abo nicht reorganisiert (an diesem Arbeitsplatz in einem Fenster geöffnet)"),
              std::string::npos)
        << protocol();
    EXPECT_EQ(protocol().find("anderen Arbeitsplatz"), std::string::npos) << protocol();
}

// The second station of a forced interleaving: started when this run has appended its first new holder
// and not yet written it, it builds its order on the list numbers meanwhile, stops there, and goes on when
// this run has ended.
std::unique_ptr<oxatest::StartedChild> g_second;
std::string g_secondBase, g_secondDir;
bool g_secondStopped = false;
void startSecondAtFirstAppend(const char* step)
{
    if (g_second || std::string_view(step) != "import-appended-1")
        return;
    g_second = std::make_unique<oxatest::StartedChild>(
        OXATOOL_CRASHING, std::vector<std::string>{"eval", "--base", g_secondBase, "UeStipRun()"},
        oxatest::Limits{120, 0, {{"OXA_STOP_AT", "import-order-built"}}, {}}, g_secondDir);
    g_secondStopped = g_second->waitStopped();
}

// Two imports at once on two workstations, and a run killed while it creates and then run again: each
// holder has one address, each number one holder, each address one subscription.
TEST_F(Imports, NothingTwice)
{
    auto expectOnce = [this](const char* what) {
        SCOPED_TRACE(what);
        std::map<std::string, int> holders, numbers, subscribed;
        for (Fields& r : rows("Adressen")) {
            if (!r["STIPNR"].empty())
                ++holders[r["STIPNR"]];
            ++numbers[r["KUNR"]];
        }
        for (Fields& r : rows("Abo", "G"))
            ++subscribed[r["DATAREFNRK"]];
        for (auto* m : {&holders, &numbers, &subscribed})
            for (auto& [k, count] : *m)
                EXPECT_EQ(count, 1) << k;
        EXPECT_EQ(holders.size(), 9u);
    };
    import();
    const std::vector<std::string> single = addresses();
    fill();
    const fs::path start = fs::current_path();
    {
        std::vector<std::unique_ptr<OtherProcess>> runs;
        for (const char* dir : {"a", "b"})
            runs.push_back(std::make_unique<OtherProcess>([this, dir] {
                fs::create_directories(temp.path() / dir);
                fs::current_path(temp.path() / dir);
                return xb::callFunction("UeStipRun", xb::Args()).toBool();
            }));
        for (auto& r : runs)
            EXPECT_TRUE(r->succeeded());
    }
    fs::current_path(start);
    expectOnce("two at once");
    EXPECT_EQ(addresses().size(), single.size());

    // The other station reads the addresses while this one has its first new holder appended, not written.
    const std::string base = (temp.path() / "base").string();
    {
        fill();
        g_secondBase = base;
        g_secondDir = (temp.path() / "b").string();
        dbe::setCrashHook(&startSecondAtFirstAppend);
        import();
        dbe::setCrashHook(nullptr);
        ASSERT_TRUE(g_second);
        EXPECT_TRUE(g_secondStopped);
        g_second->resume();
        const oxatest::ChildRun r = g_second->finish();
        g_second.reset();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        expectOnce("an order built during a creation");
        EXPECT_EQ(addresses().size(), single.size());
    }

    // A fresh start, killed after the second new address, between the first one's append and its values,
    // and after the third subscription.
    for (const char* step : {"import-address-2", "import-appended-1", "import-subscription-3"}) {
        SCOPED_TRACE(step);
        fill();
        oxatest::ChildRun r =
            oxatest::runChild(OXATOOL_CRASHING, {"eval", "--base", base, "UeStipRun()"}, {60, 0, {{"OXA_CRASH_AT", step}}, {}});
        ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
        import();
        expectOnce(step);
        EXPECT_EQ(addresses(), single);
    }
}

// The dialog from the menu: the files chosen with the search button, Esc keeps group and files; started
// with the check mark, the run asks, imports and shows its protocol.
TEST_F(Imports, TheDialogByKeysAndClicks)
{
    setValues({{"LWSTIPIN", ""}, {"STIPIN", ""}});
    std::string shownText;
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            dlg->selectFile(QString::fromStdString(home));
            static_cast<QDialog*>(dlg)->accept();
            return;
        }
        if (auto* edit = w->findChild<QPlainTextEdit*>("text"))
            shownText = edit->toPlainText().toStdString();
        if (auto* close = w->findChild<QPushButton*>("schliessen"))
            QTest::mouseClick(close, Qt::LeftButton);
    });
    answer = 1;
    xb::callFunction("UeStip", xb::Args());
    settle();
    EXPECT_EQ(shown, std::vector<int>{sub::kAskScholarships});
    auto w = window(sub::kScholarshipMask);
    ASSERT_TRUE(w && w->isVisible());
    auto run = sub::RunWindow::of(sub::kScholarshipMask);
    ASSERT_TRUE(run);
    // The group typed, the home file through the search button.
    auto group = zem::listwin::controlOf(*w->drawingArea(), zem::ZemDef().getStr(zem::ZD::ValAlias) + "->STIPIN");
    ASSERT_TRUE(group);
    type(group, "SI");
    auto file = run->field("Datei Inland :");
    ASSERT_TRUE(file);
    // The search button of the home file: the lookup button level with its field.
    QPushButton* search = nullptr;
    const int fieldY = file->widget()->mapToGlobal(file->widget()->rect().center()).y();
    for (auto* b : w->widget()->findChildren<QPushButton*>())
        if (b->toolTip() == "Suchen  ALT+S" && std::abs(b->mapToGlobal(b->rect().center()).y() - fieldY) < 12)
            search = b;
    ASSERT_TRUE(search);
    QTest::mouseClick(search, Qt::LeftButton);
    settle();
    EXPECT_EQ(xb::trimBlanks(file->editBuffer()), home);
    w->widget()->grab().save(QString(W32_GALLERY_DIR) + "/subscriptions_scholarships.png");
    press(file, Qt::Key_Escape);
    EXPECT_FALSE(window(sub::kScholarshipMask));
    EXPECT_EQ(rows("MValues")[0]["STIPIN"], "SI");
    EXPECT_EQ(rows("MValues")[0]["LWSTIPIN"], home);
    EXPECT_EQ(addresses().size(), 7u) << "nothing imported";

    // Again from the address list, started: the dialog belongs to the list; the two questions, the protocol
    // shown, the window closed.
    xb::callFunction("Adressen", xb::Args());
    settle();
    ASSERT_TRUE(window("2000"));
    shown.clear();
    xb::callFunction("UeStip", xb::Args());
    settle();
    w = window(sub::kScholarshipMask);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->owner(), window("2000"));
    EXPECT_EQ(xb::trimBlanks(sub::RunWindow::of(sub::kScholarshipMask)->field("Datei Inland :")->editBuffer()), home);
    ASSERT_TRUE(clickStart(sub::kScholarshipMask));
    EXPECT_EQ(shown, (std::vector<int>{sub::kAskScholarships, sub::kAskImport, sub::kOtherListNumber}));
    EXPECT_NE(shownText.find("Neuer Eintrag Ausland : 71003 Ärmel"), std::string::npos) << shownText;
    EXPECT_FALSE(window(sub::kScholarshipMask));
    EXPECT_EQ(addresses().size(), 10u);
    xb::xbp::setStandardDialogHook(nullptr);
}

// Started from its dialog, the import asks twice, then meets a subscriber number that found an address
// with another number: that box comes up over the run's progress window and takes Enter; the run goes on
// to its protocol.
TEST_F(Imports, ABoxInsideTheRunIsAnsweredByEnter)
{
    closeProtocols();
    BoxesByKeys keys;
    xb::callFunction("UeStip", xb::Args());
    settle();
    ASSERT_TRUE(clickStart(sub::kScholarshipMask));
    ASSERT_EQ(keys.boxes.size(), 3u);
    EXPECT_EQ(keys.boxes[0].id, sub::kAskScholarships);
    EXPECT_EQ(keys.boxes[1].id, sub::kAskImport);
    EXPECT_EQ(keys.boxes[2].id, sub::kOtherListNumber);
    EXPECT_EQ(keys.boxes[2].under, "Einlesen Stipendianten");
    for (const auto& b : keys.boxes)
        EXPECT_EQ(b.answer, 1) << b.id << " answered by Enter";
    EXPECT_FALSE(window(sub::kScholarshipMask)) << "the run went through to its end";
    EXPECT_EQ(addresses().size(), 10u);
    xb::xbp::setStandardDialogHook(nullptr);
}

}  // namespace
}  // namespace w32test
