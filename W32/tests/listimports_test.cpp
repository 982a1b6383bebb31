// The trustee and BPA subscriber imports on fixture tables the tests make: each a case table over one
// list file in code page 1252 (matching, new and refused rows, subscriptions, missing addresses, the
// duplicate pass) with its protocol against a golden file, nothing made twice (a second run, a run killed
// and run again), the updates read back by another process, and both dialogs driven by keys.
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/listimports.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/importsession.h"
#include "W32/tests/subscriptiontables.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messagebox.h"
#include "app/tests/childrun.h"
#include "platform/xbp/stddialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;
namespace fs = std::filesystem;
using xb::Date;

const Date kDay = Date::fromYmd(2026, 6, 15);
const std::string kNoDate(8, ' ');  // an empty date as the tables give it back

Row address(const char* ref, const char* kunr, const char* stip, const char* first, const char* name,
            const char* plz = "", const char* kgruppe = "")
{
    return Row{{"DATAREFNR", Value(ref)},  {"KUNR", Value(kunr)},   {"STIPNR", Value(stip)},
               {"VORNAME", Value(first)}, {"NAME", Value(name)},   {"PLZ", Value(plz)},
               {"KGRUPPE", Value(kgruppe)}, {"FLAGKUNDE", Value("N")}, {"GRUPPE", Value("ALT")}};
}

Row subscription(const char* ref, const char* owner, const char* kunr, const char* art, const char* start = "")
{
    return Row{{"DATAREFNR", Value(ref)}, {"DATAREFNRK", Value(owner)}, {"KUNR", Value(kunr)},
               {"ARTNR", Value(art)},     {"MENGE", Value(1.0)},        {"ABDATUM", Value(Date::fromDtos(start))}};
}

class ListImports : public ImportSession {
protected:
    void SetUp() override
    {
        ImportSession::SetUp();
        if (HasFatalFailure())
            return;
        fill();
        trustees = copyFixture("vertrauen.csv");
        bpa = copyFixture("bpa.csv");
        setValues({{"VGRUPPE", " vt "}, {"VLW", trustees}, {"BPAGRUPPE", "BPA"}, {"BPALW", bpa},
                   {"AUTOASTIP", "1014"}, {"AUTOGII", "ABO1"}, {"AUTOGIII", "ABO2"}});
    }

    // The groups, addresses and subscriptions of both case tables (see the expectations).
    static void fill()
    {
        for (const char* t : {"Kdgrp", "Adressen"})
            emptyTable(t, nullptr);
        emptyTable("Abo", "G");
        append("Kdgrp", nullptr,
               {{{"GRUPPE", Value("VT")}, {"VON", Value(40000.0)}, {"BIS", Value(40009.0)}, {"LETZTE", Value(39999.0)}},
                {{"GRUPPE", Value("BPA")}, {"VON", Value(45000.0)}, {"BIS", Value(45005.0)}, {"LETZTE", Value(44999.0)}},
                {{"GRUPPE", Value("XX")}, {"VON", Value(46000.0)}, {"BIS", Value(46009.0)}, {"LETZTE", Value(46002.0)}}});
        append("Adressen", nullptr,
               {// Trustees.
                address("0000008001", "40000", "100", "", "Alt"), address("0000008002", "40002", "V300", "", "Groß"),
                address("0000008003", "40003", "12345678X", "", "Lang"),
                address("0000008004", "40004", "400", "", "Säger"), address("0000008005", "40005", "900", "", "Weg"),
                address("0000008006", "40006", "123", "", "Drei"), address("0000008007", "40100", "500", "", "Fern"),
                // BPA subscribers and addresses that resemble them.
                address("0000009001", "45000", "101", "", "Alt"),
                address("0000009002", "46000", "102", "Anna", "Öztürk", "75001", "XX"),
                address("0000009003", "46001", "103", "", "Erste", "", "XX"),
                address("0000009004", "46002", "103", "", "Zweite", "", "XX"),
                address("0000009005", "45003", "103", "", "Dritte"), address("0000009006", "45004", "1045", "", "Länger"),
                address("0000009007", "10007", "", "Petra", "Schürmann", "35037"),
                address("0000009008", "10008", "", "Jan", "van Berg", "26721"),
                address("0000009009", "10009", "", "Jürgen", "Größer", "01234"),
                address("0000009010", "45010", "109", "", "Gruppe", "", "BPA"),
                address("0000009011", "45005", "108", "", "Fehlt")});
        append("Abo", "G",
               {subscription("0000008101", "0000009999", "99999", "1014"),  // loose
                subscription("0000008102", "0000008004", "40004", "1008"),  // Säger's of another article
                subscription("0000008103", "0000009001", "45000", "1008", "20250101")});
    }

    sub::ImportCounts run(const sub::ImportDef& def, sub::ImportSettings s, bool* done = nullptr)
    {
        s.day = kDay;
        sub::ImportCounts n;
        const bool ok = sub::runImport(def, s, &n);
        if (done)
            *done = ok;
        return n;
    }
    sub::ImportCounts trusteeRun(bool* done = nullptr) { return run(sub::trusteeImport(), sub::trusteeSettings(), done); }
    sub::ImportCounts bpaRun(bool* done = nullptr) { return run(sub::bpaImport(), sub::bpaSettings(), done); }

    // The addresses of a range of numbers, sorted by number.
    static std::vector<std::string> addresses(const std::string& from, const std::string& to)
    {
        std::vector<std::string> out;
        for (Fields& r : rows("Adressen"))
            if (r["KUNR"] >= from && r["KUNR"] <= to)
                out.push_back(r["KUNR"] + "|" + r["KGRUPPE"] + "|" + r["STIPNR"] + "|" + r["VORNAME"] + " " + r["NAME"] +
                              "|" + r["TITEL"] + "|" + r["ZUSATZ"] + "|" + r["STRASSE"] + "|" + r["LCODE"] + " " +
                              r["PLZ"] + " " + r["ORT"] + "|" + r["FLAGKUNDE"] + "|" + r["GRUPPE"] + "|" + r["GRUPPE2"]);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> subscriptions()
    {
        std::vector<std::string> out;
        for (Fields& r : rows("Abo", "G", true))
            out.push_back(r["KUNR"] + "|" + r["ARTNR"] + "|" + r["PGRUPPE"] + "|" + r["BELIEF"] + "|" + r["VERSART"] +
                          "|" + r["ABDATUM"] + (r.count("*") ? "|gelöscht" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The address actions: title, count and the references listed.
    static std::vector<std::string> actions()
    {
        std::vector<std::string> out;
        for (Fields& r : rows("Adaktion", "D")) {
            std::string refs;
            const Value list = zem::MemotoA(r["ERGEBNIS"]);
            for (size_t i = 0; list.isArray() && i < list.arrayLen(); ++i)
                refs += " " + list[i].toStr().substr(6);
            out.push_back(r["BEZEICH"] + "|" + r["ANZAHL"] + "|" + refs);
        }
        return out;
    }
    static std::string protocol(const char* file)
    {
        std::string text;
        EXPECT_TRUE(sub::readProtocol(file, text));
        return text;
    }
    static void expectGolden(const char* file, const char* golden)
    {
        const std::string expected = oxatest::slurp(((std::string(OXA_SOURCE_DIR) + "/W32/tests/fixtures/") + golden).c_str());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(oxatest::slurp(file), expected) << protocol(file);
    }
    // Every address by number, subscriber number and name.
    static std::vector<std::string> numbers()
    {
        std::vector<std::string> out;
        for (Fields& r : rows("Adressen"))
            out.push_back(r["KUNR"] + " " + r["STIPNR"] + " " + r["NAME"]);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Each subscriber number, customer number and address reference at most once among the addresses
    // (the fixture's BPA number 103 of the other group aside), each address with at most one subscription.
    static void expectOnce(const char* what)
    {
        SCOPED_TRACE(what);
        std::map<std::string, int> holders, numbers, subscribed;
        for (Fields& r : rows("Adressen")) {
            if (!r["STIPNR"].empty() && r["KGRUPPE"] != "XX")
                ++holders[r["STIPNR"]];
            ++numbers[r["KUNR"]];
        }
        for (Fields& r : rows("Abo", "G"))
            ++subscribed[r["DATAREFNRK"]];
        for (auto* m : {&holders, &numbers, &subscribed})
            for (auto& [k, count] : *m)
                EXPECT_EQ(count, 1) << k;
    }
    std::string trustees, bpa;
};

// The trustee list: every kind of row, the step order and the protocol against the golden file; then
// the same file again creates nothing.
TEST_F(ListImports, TrusteesCaseTable)
{
    bool done = false;
    const sub::ImportCounts n = trusteeRun(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(addresses("40000", "40999"),
              (std::vector<std::string>{
                  "40000||100|Jürgen Größer|Dr.||Weg 1|D 01234 Görlitz|N|ABO1|ABO2",           // known
                  "40001|VT|200|Anna Öztürk|||Rue 1|F 75001 Paris||ABO1|ABO2",                  // new
                  "40002||V300|Paula Päßler|Prof. Dr.|c/o Hänsel|Allee 7|D 04109 Leipzig|N|ABO1|ABO2",  // v300
                  "40003||12345678X| Lang||||  |N|ALT|",                                         // 1508
                  "40004||400|Sven Säger|||Platz 8|D 01234 Görlitz|N|ABO1|ABO2",
                  "40005||900| Weg||||  |N|ALT|",                                                // missing
                  "40006||123| Drei||||  |N|ALT|",                                               // 12 is not 123
                  "40007|VT|ABCDEFGH|Eva Acht-Neu|||Via 5|I 00100 Roma||ABO1|ABO2",             // 8, then abcdefgh
                  "40008|VT|12|Karl Kühn|||Hof 3|D 99084 Erfurt||ABO1|ABO2",
                  "40100||500| Fern||||  |N|ALT|"}))                                             // beyond: kept
        << "no flag set, Kunr, Kgruppe and the number kept";
    EXPECT_EQ(subscriptions(),
              (std::vector<std::string>{"40000|1014|F|J|3|" + kNoDate, "40001|1014|F|J|3|" + kNoDate,
                                        "40002|1014|F|J|3|" + kNoDate, "40003|1014|F|J|3|" + kNoDate,
                                        "40004|1008||||" + kNoDate, "40007|1014|F|J|3|" + kNoDate,
                                        "40008|1014|F|J|3|" + kNoDate, "45000|1008||||20250101"}))
        << "no start date; the loose one gone; the address of the longer number got one; none besides 1008";
    EXPECT_EQ(n.created, 3);
    EXPECT_EQ(n.updated, 4);
    EXPECT_EQ(n.refused, 4) << "longer than 8, 1508, no number, a short line";
    EXPECT_EQ(n.orphans, 1);
    EXPECT_EQ(shown, (std::vector<int>{sub::kOtherListNumber}));
    // 900 and 123 of the range are missing; 500 beyond the range is not looked at.
    EXPECT_EQ(actions(), (std::vector<std::string>{"Gelöschte Vertrauensleute 15.06.2026|2| 8006 8005"}));
    const std::string text = protocol(sub::kTrusteeProtocol);
    EXPECT_LT(text.find("Loses Abo gelöscht : 99999"), text.find("Adress-Aktion : Gelöschte Vertrauensleute"))
        << "the action's result after the loose subscriptions";
    expectGolden(sub::kTrusteeProtocol, "vertrauen_protokoll.txt");

    // Another process sees the updates.
    OtherProcess reader([] {
        for (Fields& r : rows("Adressen"))
            if (r["KUNR"] == "40002")
                return r["NAME"] == "Päßler" && r["ZUSATZII"] == "Haus B" && r["GRUPPE"] == "ABO1";
        return false;
    });
    EXPECT_TRUE(reader.succeeded());

    const std::vector<std::string> before = addresses("40000", "40999"), aboBefore = subscriptions();
    const sub::ImportCounts again = trusteeRun();
    EXPECT_EQ(again.created + again.subscriptions + again.orphans, 0);
    EXPECT_EQ(addresses("40000", "40999"), before);
    EXPECT_EQ(subscriptions(), aboBefore);
    EXPECT_EQ(actions().size(), 2u);
}

TEST_F(ListImports, TrusteeFileWithOnlyItsHeading)
{
    const fs::path file = temp.path() / "kopf.csv";
    std::ofstream(file, std::ios::binary) << "Lfd;Nr;Vorname;Name;\r\n";
    setValues({{"VLW", file.string()}});
    const sub::ImportCounts n = trusteeRun();
    EXPECT_EQ(n.rows + n.created + n.subscriptions, 0);
    EXPECT_EQ(n.orphans, 1);
    EXPECT_EQ(actions(), (std::vector<std::string>{"Gelöschte Vertrauensleute 15.06.2026|6| 8001 8006 8003 8004 8005 8002"}));
}

// The BPA list: matched within the group only, new addresses with the BPA codes, subscriptions from the
// day of the run, the duplicate pass; the second run (the counter past the range) creates nothing and
// appends no duplicate record.
TEST_F(ListImports, BpaCaseTable)
{
    bool done = false;
    const sub::ImportCounts n = bpaRun(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(addresses("45000", "46999"),
              (std::vector<std::string>{
                  "45000||101|Jürgen Größer|Dr.||Weg 1|D 01234 Görlitz|J|ABO1|ABO2",   // updated
                  "45001|BPA|102|Anna Öztürk|||Rue 1|F 75001 Paris|J|BPA|BPA/FES26",    // 102 of XX not taken
                  "45002|BPA|201|Petra Schürmann|||Kirchgasse 3|D 35037 Marburg|J|BPA|BPA/FES26",
                  "45003||103|Dora Drei|||Ring 3|D 10115 Berlin|J|ABO1|ABO2",          // the third 103
                  "45004||1045| Länger||||  |N|ALT|",                                   // 104: 1508
                  "45005||108| Fehlt||||  |N|ALT|",
                  "45006|BPA|202|PETRA SCHÜRMANN|||Kirchgasse 3|D 35037 Marburg|J|BPA|BPA/FES26",  // counter
                  "45007|BPA|203|Jan van  Berg|||Deich 1|D 26721 Emden|J|BPA|BPA/FES26",
                  "45010|BPA|109| Gruppe||||  |N|ALT|",
                  "46000|XX|102|Anna Öztürk|||| 75001 |N|ALT|", "46001|XX|103| Erste||||  |N|ALT|",
                  "46002|XX|103| Zweite||||  |N|ALT|"}));
    EXPECT_EQ(subscriptions(),
              (std::vector<std::string>{"40004|1008||||" + kNoDate, "45000|1008||||20250101", "45001|1014|F|J|3|20260615",
                                        "45002|1014|F|J|3|20260615", "45003|1014|F|J|3|20260615",
                                        "45004|1014|F|J|3|20260615", "45006|1014|F|J|3|20260615",
                                        "45007|1014|F|J|3|20260615"}))
        << "the trustees' 40004 kept (its address exists), the existing one of 45000 unchanged";
    EXPECT_EQ(n.created, 4);
    EXPECT_EQ(n.updated, 2);
    EXPECT_EQ(n.refused, 2) << "1508 and no number";
    EXPECT_EQ(shown, (std::vector<int>{sub::kOtherListNumber}));
    const std::vector<Fields> all = rows("Adressen");
    auto ref = [&](const char* kunr) {
        for (const Fields& r : all)
            if (r.at("KUNR") == kunr)
                return r.at("DATAREFNR");
        return std::string();
    };
    // Missing: 1045 (the file's 104 is another number), 108 in the range and 109 of the group beyond it.
    // Duplicates: Anna Öztürk of the other group for 102; the old Petra Schürmann and the other new one for each of 201 and 202 (case joins);
    // Jan van  Berg stays apart from Jan van Berg, and the updated Jürgen Größer is not looked at.
    EXPECT_EQ(actions(), (std::vector<std::string>{"Gelöschte BPA 15.06.2026|3| 9006 9011 9010",
                                                   "Mögliche Dupletten BPA 15.06.2026|5| 9002 9007 " + ref("45006").substr(6) +
                                                       " 9007 " + ref("45002").substr(6)}));
    EXPECT_EQ(n.duplicates, 5);
    for (Fields& g : rows("Kdgrp"))
        if (g["GRUPPE"] == "BPA") {
            EXPECT_EQ(g["LETZTE"], "45007");
        }
    expectGolden(sub::kBpaProtocol, "bpa_protokoll.txt");

    // Again: 202 and 203 lie beyond the range and are found in their group; the new ones are updated
    // now and take the parameter record's codes.
    const std::vector<std::string> before = numbers(), aboBefore = subscriptions();
    const sub::ImportCounts again = bpaRun();
    EXPECT_EQ(again.created + again.subscriptions + again.duplicates, 0);
    EXPECT_EQ(again.updated, 6);
    EXPECT_EQ(numbers(), before);
    EXPECT_EQ(subscriptions(), aboBefore);
    const std::vector<std::string> twice = actions();
    ASSERT_EQ(twice.size(), 3u) << "no second duplicate record";
    EXPECT_EQ(twice[2], "Gelöschte BPA 15.06.2026|3| 9006 9011 9010");
    expectOnce("BPA twice");
}

// A run killed while it creates, and run again: each subscriber once, each number once.
TEST_F(ListImports, KilledAndRunAgain)
{
    const struct {
        const char* function;
        const char* step;
        std::function<sub::ImportCounts()> again;
    } cases[] = {
        {"UeVertrauenRun()", "import-address-2", [this] { return trusteeRun(); }},
        {"UeBPARun()", "import-address-3", [this] { return bpaRun(); }},
        {"UeBPARun()", "import-subscription-2", [this] { return bpaRun(); }},
    };
    const std::string base = (temp.path() / "base").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.step);
        fill();
        c.again();
        const std::vector<std::string> single = numbers();
        fill();
        oxatest::ChildRun r = oxatest::runChild(OXATOOL_CRASHING, {"eval", "--base", base, c.function},
                                                {60, 0, {{"OXA_CRASH_AT", c.step}}, {}});
        ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
        c.again();
        expectOnce(c.step);
        EXPECT_EQ(numbers(), single);
    }
}

TEST_F(ListImports, WhatStopsARun)
{
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> values;
        bool bpa, canStart;
        std::vector<int> messages;
    } cases[] = {
        {"no trustee file", {{"VLW", "/nicht/da.csv"}}, false, false, {sub::kNoImportFile}},
        {"no BPA article", {{"AUTOASTIP", "4711"}}, true, false, {sub::kNoImportArticle}},
        {"an unknown trustee group", {{"VGRUPPE", "VTX"}}, false, true, {sub::kNoImportGroup}},
        {"an empty BPA group", {{"BPAGRUPPE", ""}}, true, true, {sub::kNoImportGroup}},
    };
    const std::vector<std::string> before = addresses("0", "99999");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setValues({{"VGRUPPE", "VT"}, {"VLW", trustees}, {"BPAGRUPPE", "BPA"}, {"AUTOASTIP", "1014"}});
        setValues(c.values);
        shown.clear();
        const sub::ImportSettings s = c.bpa ? sub::bpaSettings() : sub::trusteeSettings();
        EXPECT_EQ(sub::importCanStart(s), c.canStart);
        if (c.canStart) {
            EXPECT_FALSE(sub::runImport(c.bpa ? sub::bpaImport() : sub::trusteeImport(), s));
        }
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(addresses("0", "99999"), before);
    }
}

// Both dialogs from their functions: Esc keeps what was typed; the trustee import started with the check
// mark asks, imports and shows its protocol.
TEST_F(ListImports, TheDialogsByKeys)
{
    std::string shownText;
    closeProtocols(&shownText);
    answer = 1;
    setValues({{"VGRUPPE", ""}, {"BPAGRUPPE", ""}});
    const struct {
        const char* function;
        const char* mask;
        const char* title;
        int question;
        const char* groupField;
        const char* picture;
    } dialogs[] = {
        {"UeVertrauen", sub::kTrusteeMask, "Vertrauensleute einlesen", sub::kAskTrustees, "VGRUPPE",
         "subscriptions_trustees.png"},
        {"UeBPA", sub::kBpaMask, "BPA Abo einlesen", sub::kAskBpa, "BPAGRUPPE", "subscriptions_bpa.png"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.function);
        shown.clear();
        xb::callFunction(d.function, xb::Args());
        settle();
        EXPECT_EQ(shown, std::vector<int>{d.question});
        // The start question as its box shows it: each line ends with its sentence.
        const std::string boxText = zem::numberedBox("M", Value(d.question), true, Value()).text;
        std::vector<std::string> lines;
        for (size_t from = 0, semi; from < boxText.size(); from = semi + 1) {
            semi = boxText.find(';', from);
            if (semi == std::string::npos)
                semi = boxText.size();
            if (const std::string l = xb::trimBlanks(boxText.substr(from, semi - from)); !l.empty())
                lines.push_back(l);
        }
        ASSERT_GE(lines.size(), 2u) << boxText;
        for (const std::string& l : lines)
            EXPECT_TRUE(l.ends_with('.') || l.ends_with('?')) << "a line breaks mid-sentence: " << l;
        EXPECT_EQ(lines.back(), "Fortfahren?");
        auto w = window(d.mask);
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(w->widget()->windowTitle().toStdString(), d.title);
        auto group = zem::listwin::controlOf(*w->drawingArea(),
                                             zem::ZemDef().getStr(zem::ZD::ValAlias) + "->" + d.groupField);
        ASSERT_TRUE(group);
        type(group, "XX");
        auto file = sub::RunWindow::of(d.mask)->field("Datei :");
        ASSERT_TRUE(file);
        press(group, Qt::Key_Tab);
        EXPECT_TRUE(file->widget()->hasFocus()) << "Tab from the group to the file";
        w->widget()->grab().save(QString(W32_GALLERY_DIR) + "/" + d.picture);
        press(file, Qt::Key_Escape);
        EXPECT_FALSE(window(d.mask));
        EXPECT_EQ(rows("MValues")[0][d.groupField], "XX");
    }
    EXPECT_EQ(addresses("40000", "46999").size(), 15u) << "nothing imported";

    setValues({{"VGRUPPE", "VT"}});
    shown.clear();
    xb::callFunction("UeVertrauen", xb::Args());
    settle();
    ASSERT_TRUE(clickStart(sub::kTrusteeMask));
    EXPECT_EQ(shown, (std::vector<int>{sub::kAskTrustees, sub::kAskImport, sub::kOtherListNumber}));
    EXPECT_NE(shownText.find("Neuer Eintrag : 40008 Kühn"), std::string::npos) << shownText;
    EXPECT_FALSE(window(sub::kTrusteeMask));
    xb::xbp::setStandardDialogHook(nullptr);
}

// Started from its dialog, each import asks twice, then meets a subscriber number that found an address
// with another number: that box comes up over the run's progress window and takes Enter; the run goes on
// to its protocol.
TEST_F(ListImports, ABoxInsideTheRunIsAnsweredByEnter)
{
    closeProtocols();
    const struct {
        const char* function;
        const char* mask;
        const char* progress;
        int question;
    } runs[] = {
        {"UeVertrauen", sub::kTrusteeMask, "Einlesen Vertauensleute", sub::kAskTrustees},
        {"UeBPA", sub::kBpaMask, "Einlesen BPA Abo", sub::kAskBpa},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.function);
        fill();
        BoxesByKeys keys;
        xb::callFunction(r.function, xb::Args());
        settle();
        ASSERT_TRUE(clickStart(r.mask));
        ASSERT_EQ(keys.boxes.size(), 3u);
        EXPECT_EQ(keys.boxes[0].id, r.question);
        EXPECT_EQ(keys.boxes[1].id, sub::kAskImport);
        EXPECT_EQ(keys.boxes[2].id, sub::kOtherListNumber);
        EXPECT_EQ(keys.boxes[2].under, r.progress);
        for (const auto& b : keys.boxes)
            EXPECT_EQ(b.answer, 1) << b.id << " answered by Enter";
        EXPECT_FALSE(window(r.mask)) << "the run went through to its end";
        EXPECT_FALSE(xb::xbp::currentModalWindow()) << "the progress window is gone";
    }
    xb::xbp::setStandardDialogHook(nullptr);
}

}  // namespace
}  // namespace w32test
