// Today's program starting on an installation an earlier one made, as an office meets it: the scripted oxa
// (as the start tests run it) on an installation made from the install files of an earlier commit (the
// fixture install-6924cca) that the administrator changed through the dictionary and the form designer;
// the same start after the update was killed at moments spread over it; and a station that starts while
// another one holds a table the update must rebuild.
#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "WFUNX/testsupport/installfiles.h"
#include "app/registerall.h"
#include "app/tests/childrun.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/report/project.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using xb::Value;
namespace dbe = xb::dbe;

fs::path earlierFiles() { return fs::path(OXA_SOURCE_DIR) / "WFUNX/dictionary/tests/fixtures/install-6924cca"; }

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// What the office made of its installation, and how the test finds it again.
const char* const kLongName = "Schäfer'sche Buchhandlung und Antiquariat am Münsterplatz";  // 56 characters
const char* const kAssociation = "Börsenverein";

class UpdateStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbe::dbeSys();
        oxa::registerAllFunctions();
    }
    void TearDown() override { dbe::DbCloseAll(); }

    // The context of the installation in base, as the program's start leaves it for the demo client.
    static void use(const fs::path& base)
    {
        dbe::DbCloseAll();
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::PAth, Value(base.string()));
        zem::ZemDef().set(zem::ZD::MAndNr, Value("M0001"));
        zem::ZemDef().set(zem::ZD::Gruppe, Value("M0001"));
        zem::ZemDef().set(zem::ZD::User, Value("ADMIN"));
    }
    static std::string form(const char* name) { return readAll(zem::GenFname(name, Value("V"), Value(" "), false, Value(""))); }

    // The scripted oxa started on base, its station's runtime folder of its own.
    oxatest::ChildRun start(const fs::path& base, const std::string& script, std::vector<std::string> args = {}) const
    {
        static int station = 0;
        const std::string runtime = temp.file("station" + std::to_string(++station));
        fs::create_directories(runtime);
        oxatest::Limits limits;
        limits.env = {{"OXA_BASE", base.string()},
                      {"XDG_RUNTIME_DIR", runtime},
                      {"OXA_SCRIPT", script},
                      {"QT_QPA_PLATFORM", "offscreen"}};
        limits.seconds = 120;
        args.insert(args.begin(), {"-platform", "offscreen"});
        oxatest::ChildRun r = oxatest::runChild(OXA_SCRIPTED, args, limits);
        EXPECT_FALSE(r.timedOut) << r.out << r.err;
        return r;
    }

    // An installation made by the program of the earlier commit (it kept no install files), then changed
    // by the administrator: through the dictionary list's records and its table run ("Dateien Anlegen")
    // the addresses' NAME widened to 60 and a name longer than 40 stored, a tag on the e-mail address and
    // a field of its own (with a value), the town's pick name "Stadt"; the invoice form changed with the
    // designer and saved.
    void makeOfficesInstallation(const fs::path& base, std::string& officeForm)
    {
        oxatest::Limits init;
        init.env = {{"OXA_INSTALL", earlierFiles().string()}};
        const oxatest::ChildRun made = oxatest::runChild(OXATOOL, {"init", base.string()}, init);
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        use(base);
        for (const char* made : {"Install.txt", "Stand.txt"})
            fs::remove(zem::GenFname(made, Value("S"), Value(" "), false, Value("")));

        ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
        dbe::WorkArea* dict = dbe::areaByAlias("DICT");
        auto edit = [&](char gen, const std::string& name, const char* field, const Value& value) {
            const std::string key = zem::dictKey("ADRESSEN", gen);
            for (bool found = dict->seek(Value(key)); found && !dict->eof(); dict->skip())
                if (xb::trimBlanks(dict->fieldGet(dict->fieldPos("FELDNAME")).toStr()) == name) {
                    ASSERT_TRUE(dict->rlock());
                    ASSERT_TRUE(dict->fieldPut(dict->fieldPos(field), value));
                    ASSERT_TRUE(dict->commit());
                    dict->unlock();
                    return;
                }
            FAIL() << "no record " << name;
        };
        auto append = [&](const std::map<std::string, Value>& values) {
            ASSERT_TRUE(dict->append());
            for (const auto& [f, v] : values)
                ASSERT_TRUE(dict->fieldPut(dict->fieldPos(f), v)) << f;
            ASSERT_TRUE(dict->commit());
            dict->unlock();
        };
        edit('F', "NAME", "FELDLAENGE", Value(60.0));
        edit('F', "ORT", "PICKNAME", Value("Stadt"));
        append({{"DBNAME", Value("ADRESSEN")}, {"GEN", Value("I")}, {"INDNAME", Value("ADRMAIL")},
                {"INDEXKEY", Value("UPPER(EMAIL)")}, {"BEZEICH", Value("E-Mail")}});
        append({{"DBNAME", Value("ADRESSEN")}, {"GEN", Value("F")}, {"FELDNAME", Value("VERBAND")}, {"FELDTYP", Value("C")},
                {"FELDLAENGE", Value(20.0)}, {"BEZEICH", Value("Verband")}, {"PICKNAME", Value("Verband")}});
        zem::NeUse(Value(), Value("DICT"));
        ASSERT_EQ(zem::UtHandle(Value(), "Dstrucd", "ADRESSEN", Value(), false, true), "");

        // The clerk stores the bookshop's full name and its association, as the address mask saves them.
        ASSERT_TRUE(dbe::DbUseArea(true, "", zem::GenFname("Adressen"), "ADR", true, false));
        bool stored = false;
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
            if (xb::trimBlanks(dbe::FieldGet("NAME").toStr()) == "Schäfer'sche Buchhandlung") {
                ASSERT_TRUE(dbe::DbRLock(dbe::RecNo()));
                dbe::FieldPut("NAME", Value(kLongName));
                dbe::FieldPut("VERBAND", Value(kAssociation));
                dbe::DbCommit();
                stored = true;
                break;
            }
        dbe::DbCloseArea();
        ASSERT_TRUE(stored);

        // The designer's save of the invoice with the publisher's line changed.
        const std::string invoice = zem::GenFname("Rechnung.lst", Value("V"), Value(" "), false, Value(""));
        xb::report::Project project;
        std::string error;
        ASSERT_TRUE(xb::report::loadProject(invoice, project, error)) << error;
        ASSERT_FALSE(project.objects.empty());
        project.objects.front().text = "{=TRIM(Pr_Mandant)} · Verlagsauslieferung Süd";
        ASSERT_TRUE(xb::report::saveProject(project, invoice, error)) << error;
        officeForm = readAll(invoice);
        dbe::DbCloseAll();
    }

    // The addresses as the office left them, every value whole, today's additions there; the office's
    // dictionary records and form there; today's messages and forms.
    void expectTheOfficesInstallation(const fs::path& base, const std::string& officeForm)
    {
        use(base);
        const std::string addresses = zem::GenFname("Adressen");
        {
            xb::ErrorRef err;
            auto wa = dbe::WorkArea::open({addresses, "", true, true}, err);
            ASSERT_TRUE(wa);
            const int name = wa->fieldPos("NAME"), association = wa->fieldPos("VERBAND");
            ASSERT_TRUE(name && association);
            EXPECT_EQ(wa->field(name).len, 60);
            EXPECT_EQ(wa->lastRec(), 13u);
            int found = 0;
            for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
                wa->goTo(r);
                if (xb::trimBlanks(wa->fieldGet(name).toStr()) == kLongName &&
                    xb::trimBlanks(wa->fieldGet(association).toStr()) == kAssociation)
                    ++found;
            }
            EXPECT_EQ(found, 1) << "the long name and the office's field whole";
        }
        ASSERT_TRUE(dbe::DbUseArea(true, "", addresses, "ADR", true, true));
        if (auto* orders = dbe::OrderLayer::of(*dbe::current())) {
            std::vector<std::string> faults;
            EXPECT_TRUE(orders->verify(*dbe::current(), faults)) << (faults.empty() ? "" : faults[0]);
            bool mail = false;
            for (int n = 1; n <= orders->orderCount(); ++n)
                mail = mail || orders->orderName(n) == "ADRMAIL";
            EXPECT_TRUE(mail) << "the office's tag";
        }
        dbe::DbCloseArea();
        ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
        zem::DictTable d;
        EXPECT_TRUE(zem::readDictTable("DICT", "ADRESSEN", d));
        std::map<std::string, int> widths;
        for (const auto& f : d.fields)
            widths[f.name] = f.len;
        EXPECT_EQ(widths["NAME"], 60);
        EXPECT_EQ(widths["VERBAND"], 20);
        EXPECT_TRUE(std::any_of(d.tags.begin(), d.tags.end(), [](const zem::DictTag& t) { return t.name == "ADRMAIL"; }));
        dbe::WorkArea* dict = dbe::areaByAlias("DICT");
        std::string town;
        const std::string key = zem::dictKey("ADRESSEN", 'F');
        for (bool ok = dict->seek(Value(key)); ok && !dict->eof(); dict->skip())
            if (xb::trimBlanks(dict->fieldGet(dict->fieldPos("FELDNAME")).toStr()) == "ORT") {
                town = xb::trimBlanks(dict->fieldGet(dict->fieldPos("PICKNAME")).toStr());
                break;
            }
        EXPECT_EQ(town, "Stadt");
        zem::NeUse(Value(), Value("DICT"));
        EXPECT_TRUE(form("Rechnung.lst") == officeForm) << "the office's invoice";
        EXPECT_TRUE(form("Mahn1.lst") == readAll(oxa::test::repositoryInstall() / "vorlagen" / "MAHN1.LST"))
            << "the first dunning letter marks its address block";
        EXPECT_TRUE(has(zem::MessLookup("M", 2705).text, "Der Wert passt nicht"));
        dbe::DbCloseAll();
    }

    // The event-log rows of the update, their text and the text in the place of the call stack.
    static std::vector<std::string> updateRows(const fs::path& base)
    {
        use(base);
        std::vector<std::string> rows;
        if (dbe::DbUseArea(true, "", zem::GenFname("RunError", Value("C")), "EP", true, true)) {
            for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
                if (std::string text(xb::trimBlanks(dbe::FieldGet("DURCHF").toStr())); text.starts_with("Installation"))
                    rows.push_back(text + "|" + dbe::FieldGet("CALLSTACK").toStr());
            dbe::DbCloseArea();
        }
        return rows;
    }

    oxa::test::TempDir temp{"oxa-update"};
};

// The administrator's widened field with its long value, tag, pick name, field of its own and edited form
// stay the office's when today's program starts; today's messages and forms arrive; the event-log row
// names what was kept against the program's files.
TEST_F(UpdateStart, WhatTheOfficeChangedStaysWhenTodaysProgramStarts)
{
    const fs::path base = temp.path() / "base";
    std::string officeForm;
    ASSERT_NO_FATAL_FAILURE(makeOfficesInstallation(base, officeForm));
    const oxatest::ChildRun r = start(base, "esc");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Installationsdateien gebracht")) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "login:")) << r.out;
    expectTheOfficesInstallation(base, officeForm);
    const std::vector<std::string> rows = updateRows(base);
    ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
    for (const char* kept : {"ADRESSEN: Feld NAME, FELDLAENGE \"60\" der Installation behalten",
                             "ADRESSEN: Feld ORT, PICKNAME \"Stadt\" der Installation behalten",
                             "ADRESSEN: Index ADRMAIL der Installation behalten",
                             "ADRESSEN: Feld VERBAND der Installation behalten",
                             "Formular RECHNUNG.LST der Installation behalten", "Formular MAHN1.LST: erneuert"})
        EXPECT_TRUE(has(rows[0], kept)) << kept << "\n" << rows[0];
}

// The same update killed at steps spread over it (a table's files replaced, a dictionary record or a form
// written, the kept install files recorded) and at moments spread over its run: each time the next start
// finishes it, every value whole and the office's changes kept.
TEST_F(UpdateStart, AKilledUpdateIsFinishedByTheNextStart)
{
    const fs::path prepared = temp.path() / "prepared";
    std::string officeForm;
    ASSERT_NO_FATAL_FAILURE(makeOfficesInstallation(prepared, officeForm));
    dbe::DbCloseAll();
    int round = 0;
    auto copy = [&] {
        const fs::path base = temp.path() / ("round" + std::to_string(++round));
        fs::copy(prepared, base, fs::copy_options::recursive);
        return base;
    };
    // How long a whole update takes here.
    const fs::path timed = copy();
    const auto begin = std::chrono::steady_clock::now();
    const oxatest::ChildRun whole = oxatest::runChild(OXATOOL, {"update", timed.string()}, {});
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    expectTheOfficesInstallation(timed, officeForm);

    auto finish = [&](const fs::path& base, const std::string& what) {
        SCOPED_TRACE(what);
        const oxatest::ChildRun r = start(base, "esc");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(has(r.out, "box: Die Installation ist nicht")) << r.out;
        expectTheOfficesInstallation(base, officeForm);
        fs::remove_all(base);
    };
    for (const char* step : {"record-written#1", "journal#1", "moved-1#3", "index-pages#40", "journal#30",
                             "record-written#400", "move#1", "move#30", "install-kept"}) {
        const fs::path base = copy();
        oxatest::Limits limits;
        limits.env = {{"OXA_CRASH_AT", step}};
        const oxatest::ChildRun killed = oxatest::runChild(OXATOOL_CRASHING, {"update", base.string()}, limits);
        EXPECT_EQ(killed.signal, SIGKILL) << step << " not reached: " << killed.out << killed.err;
        finish(base, std::string("killed at ") + step);
    }
    for (int k = 1; k <= 6; ++k) {
        const fs::path base = copy();
        oxatest::StartedChild run(OXATOOL, {"update", base.string()}, {});
        std::this_thread::sleep_for(took * k / 7);
        run.killNow();
        const oxatest::ChildRun killed = run.finish();
        finish(base, "killed after " + std::to_string(k) + "/7 of its time (" +
                         (killed.signal == SIGKILL ? "killed" : "already done") + ")");
    }
}

// An installation made by a program whose addresses had no field WWW, started by today's while another
// station edits an address (its table held open): the update leaves the addresses as they are, with their
// description; the clerk who starts is told so in a box naming them, and works in the address list (rows
// stepped, the search, the record mask, whose WWW row stays empty) without a program error; the data server
// starts without a box. Once the other station has let go, the next start brings the addresses up, with
// every record.
TEST_F(UpdateStart, AStationStartingBesideATableTheUpdateLeftWorksInItsList)
{
    const fs::path earlier = temp.path() / "earlier";
    fs::copy(oxa::test::repositoryInstall(), earlier, fs::copy_options::recursive);
    {
        std::ifstream in(earlier / "dictionary" / "ADRESSEN.txt");
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("F WWW"))
                kept += line + "\n";
        in.close();
        std::ofstream(earlier / "dictionary" / "ADRESSEN.txt", std::ios::trunc) << kept;
    }
    const fs::path base = temp.path() / "base";
    oxatest::Limits init;
    init.env = {{"OXA_INSTALL", earlier.string()}};
    const oxatest::ChildRun made = oxatest::runChild(OXATOOL, {"init", base.string()}, init);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string addresses = (base / "DATA" / "M0001" / "ADRESSEN.DBF").string();
    auto info = [&] { return oxatest::runChild(OXATOOL, {"dbf", "info", addresses}, {}).out; };
    auto work = [&] {
        const oxatest::ChildRun r = start(base, "user=DEMO password=demo list=Adressen:2000");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "search: 2000S\nmask: 2000M\nlist: 2000 worked")) << r.out << r.err;
        EXPECT_FALSE(has(r.out + r.err, "Programmfehler") || has(r.out + r.err, "does not exist")) << r.out << r.err;
        return r;
    };
    {
        oxa::test::HeldElsewhere held(addresses, 1);
        ASSERT_TRUE(held.held());
        const oxatest::ChildRun r = work();
        EXPECT_TRUE(has(r.out, "box: Die Installation ist nicht vollständig")) << r.out;
        EXPECT_TRUE(has(r.out, "Unverändert blieben: ADRESSEN (M0001)")) << r.out;
        EXPECT_FALSE(has(info(), "\nWWW\t")) << "the addresses are left as they were";
        // The data server, unattended, comes up without a box; the event log names the table for it too.
        const oxatest::ChildRun server = start(base, "wait", {"zemds"});
        EXPECT_EQ(server.status, 0) << server.out << server.err;
        EXPECT_TRUE(has(server.out, "title: Demo-Verlag / 2     ZEMDS")) << server.out;
        EXPECT_FALSE(has(server.out, "box:")) << server.out;
        const std::vector<std::string> rows = updateRows(base);
        ASSERT_EQ(rows.size(), 2u);
        for (const std::string& row : rows)
            EXPECT_TRUE(has(row, "ADRESSEN (M0001): in Benutzung")) << row;
        dbe::DbCloseAll();
    }
    const oxatest::ChildRun r = work();
    EXPECT_FALSE(has(r.out, "box: Die Installation ist nicht")) << r.out;
    EXPECT_TRUE(has(r.out, "Installationsdateien gebracht")) << r.out;
    EXPECT_TRUE(has(info(), "\nWWW\tC\t60\t0\n"));
    EXPECT_TRUE(has(info(), "\nrecords\t13\n"));
}

}  // namespace
