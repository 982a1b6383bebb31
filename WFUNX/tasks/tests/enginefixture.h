// A test installation for the task engine: the task tables, a module table of 1,000 addresses whose
// fields follow their number, a descriptor with test criteria that count their calls, and a task run in
// a real job thread as a list starts it, waited for by its end (never by time).
#pragma once

#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/tests/gate.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/resulttables.h"
#include "WFUNX/tasks/taskengine.h"
#include "WFUNX/tasks/tests/taskrecords.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <atomic>
#include <mutex>

namespace enginetest {

using xb::Value;
namespace dbe = xb::dbe;
using tasktest::task;

// SetUp fills rows for 1 to kAddresses, so address(0) is not in the table and every fifth of the
// towns gets 200 rows.
constexpr int kAddresses = 1000;

// The letter and nine padded digits make ten characters, the width of DATAREFNR: 7 gives
// A000000007. The padding also lets the index order by text agree with the order by number.
inline std::string addressRef(int i)
{
    char b[16];
    std::snprintf(b, sizeof b, "A%09d", i);
    return b;
}

// Address i: town i % 5 of Meissen, Berlin, L'Orient, Hamburg, Mei; a "strasse" for every third; sales
// i / 2; first purchase 31.12.2008 + i % 3 days; active when even.
inline std::map<std::string, Value> address(int i)
{
    // "Mei" is the beginning of "Meissen" and "L'Orient" holds an apostrophe, so comparisons by
    // prefix and quoting inside expressions both meet real data. Tests that expect particular hits
    // depend on the order of this list.
    static const char* towns[] = {"Meissen", "Berlin", "L'Orient", "Hamburg", "Mei"};
    // Worked through for i = 7: town L'Orient (7 % 5 = 2), Gartenweg 2 (7 % 3 = 1), sales 3.5,
    // first purchase 01.01.2009, not active.
    return {{"DATAREFNR", Value(addressRef(i))},
            {"NAME", Value("Kunde " + std::to_string(i))},
            {"ORT", Value(towns[i % 5])},
            {"STRASSE", Value(i % 3 == 0 ? "Hauptstrasse 1" : "Gartenweg 2")},
            {"UMSATZ", Value(i * 0.5)},
            {"ERSTKAUF", Value(xb::Date(xb::Date::fromYmd(2008, 12, 31).jd + i % 3))},
            {"AKTIV", Value(i % 2 == 0)}};
}

// The first "ADRTEST" in this text must remain the table name, because ownFiles replaces that
// occurrence to define a second table with the same fields.
inline const char* kAddressTable = R"(@ ADRTEST | Testadressen
F DATAREFNR C 10 | Referenz
F NAME      C 30 | Name
F ORT       C 20 | Ort
F STRASSE   C 30 | Strasse
F UMSATZ    N 10 2 | Umsatz
F ERSTKAUF  D  8 | Erstkauf
F AKTIV     L  1 | aktiv
I DATAREFNR | DATAREFNR | Referenz
)";

// What the test criteria share with the test: call counts, the record they stop at, the gate they wait at.
struct Probe {
    // The counters are atomic because the criteria raise them in the job thread while the test
    // reads them from its own.
    std::atomic<int> counted{0};
    std::atomic<int> boom{0};
    // The record number at which TaskTestGate stops. Records count from 1, so the reset value 0
    // stops at no record.
    std::atomic<int> gateAt{0};
    // Raised just before the wait begins, so a test can wait for this count and then knows that
    // the job has reached the gate.
    std::atomic<int> atGate{0};
    std::atomic<int> closeWorkAt{0};
    // Held by shared pointer because resetCounters puts a new gate here, while a criterion that is
    // still waiting keeps its own reference to the earlier one.
    std::shared_ptr<shelltest::Gate> gate = std::make_shared<shelltest::Gate>();
};
inline Probe& probe()
{
    // One instance for the whole test program, created at the first call. State therefore carries
    // over from test to test unless resetCounters clears it.
    static Probe p;
    return p;
}

// Gives 0 when the alias is not a string or names no open area. The alias is trimmed first, as it
// may come padded with blanks.
inline uint32_t recNoOf(const Value& alias)
{
    dbe::WorkArea* wa = alias.isString() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr())) : nullptr;
    return wa ? wa->recNo() : 0;
}

inline Value fieldOf(const Value& alias, const char* field)
{
    dbe::WorkArea* wa = alias.isString() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr())) : nullptr;
    return wa ? wa->fieldGet(wa->fieldPos(field)) : Value();
}

// The names registered here are the ones the expression texts in descriptor() call, so renaming
// one means changing its text too.
inline void registerTestCriteria()
{
    using xb::arg;
    using xb::Args;
    // True for every record, so the count tells how many records the criterion was really
    // evaluated for.
    xb::registerFunction("TaskTestCount", [](Args) {
        ++probe().counted;
        return Value(true);
    });
    // Returns text, and its count shows whether an expression that names it was evaluated at all.
    xb::registerFunction("TaskTestBoom", [](Args) {
        ++probe().boom;
        return Value("BERLIN");
    });
    xb::registerFunction("TaskTestEven", [](Args a) { return Value(recNoOf(arg(a, 0)) % 2 == 0); });
    xb::registerFunction("TaskTestNil", [](Args) { return Value(); });
    // Raises an error at records 10, 20, 30 and so on, and gives 0 for the rest. A full pass over
    // 1,000 records meets 100 errors.
    xb::registerFunction("TaskTestFail", [](Args a) {
        if (recNoOf(arg(a, 0)) % 10 == 0)
            return xb::raiseError(xb::makeError(xb::eg::ARG, 0, "TaskTestFail", "Testfehler"));
        return Value(0.0);
    });
    // Writes the record number into the sales object but returns the UMSATZ field, so a test can
    // tell which of the two figures reached the result. The selection object must already hold an
    // object in CompareUmsatzobj.
    xb::registerFunction("TaskTestSales", [](Args a) {
        const Value sales = xb::readMember(arg(a, 2), "CompareUmsatzobj");
        const double r = recNoOf(arg(a, 0));
        sales.asObject()->setMember("Umsatz", Value(r));
        sales.asObject()->setMember("Menge", Value(2.0));
        sales.asObject()->setMember("Umsatz_Vorjahr", Value(1.0));
        sales.asObject()->setMember("Menge_Vorjahr", Value(0.5));
        return fieldOf(arg(a, 0), "UMSATZ");
    });
    xb::registerFunction("TaskTestDate", [](Args a) { return fieldOf(arg(a, 0), "ERSTKAUF"); });
    xb::registerFunction("TaskTestGate", [](Args a) {
        if (int(recNoOf(arg(a, 0))) == probe().gateAt) {
            // The local copy keeps this gate alive for the whole wait, even if the probe is given
            // another one meanwhile.
            auto gate = probe().gate;
            ++probe().atGate;
            gate->wait();
        }
        return Value(true);
    });
    // Closes the work table under the running task at the chosen record. DbCloseArea acts on the
    // selected area, so SELWORK is selected first and the earlier area afterwards; without an open
    // SELWORK nothing happens.
    xb::registerFunction("TaskTestCloseWork", [](Args a) {
        if (int(recNoOf(arg(a, 0))) == probe().closeWorkAt && dbe::Select("SELWORK") > 0) {
            const int previous = dbe::Select();
            dbe::DbSelectArea("SELWORK");
            dbe::DbCloseArea();
            dbe::DbSelectArea(previous);
        }
        return Value(true);
    });
    xb::registerFunction("TaskTestExclude", [](Args a) { return Value(recNoOf(arg(a, 0)) % 2 == 0); });
    // The descriptor's open block: the addresses once more, ordered by reference, in slot 8 of the run.
    xb::registerFunction("TaskTestOpen", [](Args a) {
        // Opening a table changes the selected area, so the caller's area is remembered here and
        // selected again before returning.
        const int previous = dbe::Select();
        zem::NeUse(Value("ADRTEST"), Value("ADRINT"));
        // Slot 8 must agree with the CompareAlias that definition() sets, as the internal criteria
        // find their table through it.
        zem::ZemThreadAliasAdd(arg(a, 0), Value("ADRINT"), Value(8));
        dbe::DbSelectArea(previous);
        return Value();
    });
    xb::registerFunction("TaskTestMain", [](Args a) {
        // A fourth argument is the seek key instead of the record's own reference.
        const Value key = a.size() > 3 ? arg(a, 3) : fieldOf(arg(a, 0), "DATAREFNR");
        // Hands the key to the selection object, which evaluates the internal criteria. With the
        // key 'X999' of InternFremd no address fits, since every reference starts with A.
        return xb::sendMethod(arg(a, 2), "AnalyseInternalBlocks", {key, arg(a, 1)});
    });
}

inline Value block(const char* text) { return xb::compileText(text).block; }

// Describes a criterion by members instead of a plain four-part row. In the descriptor, the main
// rows set mainRow and the rows evaluated beneath them set internal; no row there sets both.
inline Value definition(const char* fn, const char* type, double len, bool mainRow, bool internal)
{
    auto d = zem::newZemDefSelParameter();
    d->set("CompareFunction", Value(fn));
    d->set("CompareTyp", Value(type));
    d->set("CompareLen", Value(len));
    d->set("CompareMainIntern", Value(mainRow));
    d->set("CompareIntern", Value(internal));
    d->set("CompareAlias", Value(8));
    return Value(xb::ObjectRef(d));
}

// The order of the four parts is fixed: shown name, expression text, result type, length.
inline Value criterion(const char* name, const char* fn, const char* type, double len)
{
    return Value::array({Value(name), Value(fn), Value(type), Value(len)});
}

// The module descriptor of the test addresses.
inline std::shared_ptr<zem::MemberHolder> descriptor(const char* file = "ADRTEST")
{
    auto d = zem::newZemTasks();
    d->set("File", Value(file));
    d->set("MAske", Value("2000"));
    d->set("Dbopen", block("{|k| TaskTestOpen(k)}"));
    // Kaputt calls a function that is not registered here and Unfertig lacks its closing
    // parenthesis. Both are meant to fail, so neither text should be repaired. The last four rows
    // carry a definition object in place of the expression, type and length.
    d->set("TaskArr",
           Value::array({criterion("Zaehler", "TaskTestCount(L_Alias, L_RefNr, L_Selobj)", "L", 1),
                         criterion("Gerade", "TaskTestEven(L_Alias)", "L", 1),
                         criterion("Nichts", "TaskTestNil(L_Alias)", "N", 8),
                         criterion("Fehler", "TaskTestFail(L_Alias)", "N", 8),
                         criterion("Kaputt", "NichtDa(L_Alias)", "N", 8),
                         criterion("Unfertig", "TaskTestFail(L_Alias", "N", 8),
                         criterion("Umsatz12", "TaskTestSales(L_Alias, L_RefNr, L_Selobj)", "N", 12),
                         criterion("Kaufdatum", "TaskTestDate(L_Alias)", "D", 10),
                         criterion("Sperre", "TaskTestGate(L_Alias)", "L", 1),
                         criterion("Anhalten", "TaskTestCloseWork(L_Alias)", "L", 1),
                         Value::array({Value("Intern"), definition("TaskTestMain(L_Alias, L_RefNr, L_Selobj)", "L", 1, true, false)}),
                         Value::array({Value("InternFremd"), definition("TaskTestMain(L_Alias, L_RefNr, L_Selobj, 'X999')", "L", 1, true, false)}),
                         Value::array({Value("I-Ort"), definition("ZemSelGetField(L_Alias,'ORT')", "C", 20, false, true)}),
                         Value::array({Value("I-Umsatz"), definition("ZemSelGetField(L_Alias,'UMSATZ')", "N", 14, false, true)})}));
    // The third part names the table field. "strasse " is deliberately in lower case with a
    // trailing blank, so that field lookup has to cope with both.
    d->set("FieldArr", Value::array({Value::array({Value("Ort"), Value(""), Value("ORT")}),
                                     Value::array({Value("Strasse"), Value(""), Value("strasse ")}),
                                     Value::array({Value("Umsatz"), Value(""), Value("UMSATZ")})}));
    return d;
}

// A criterion row of table TAsksE.
struct Row {
    // The last three parts default to empty, so a simple criterion needs just the field, the
    // operator and the value.
    std::string feld, op, wert, logik = "", ergebnis = "", parameter = "";
};

// A status field that records what the engine sets, from any thread.
class StatusProbe : public xb::Object {
public:
    std::string className() const override { return "StatusProbe"; }
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        std::lock_guard lock(mu_);
        // Names are compared in capitals, so any spelling of a method matches. An unknown method
        // returns false and leaves the result untouched.
        const std::string m = xb::upperAscii(name);
        if (m == "SETCAPTION")
            captions_.push_back(xb::arg(a, 0).toStr());
        else if (m == "SETCOLORBG")
            colours_.push_back(int(xb::arg(a, 0).toNum()));
        else
            return false;
        result = Value(true);
        return true;
    }
    // Returns a copy made under the lock, so the test can go through it while the job keeps adding
    // captions.
    std::vector<std::string> captions() const
    {
        std::lock_guard lock(mu_);
        return captions_;
    }
    std::vector<int> colours() const
    {
        std::lock_guard lock(mu_);
        return colours_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> captions_;
    std::vector<int> colours_;
};

// The list a task is started from: its window, as the engine reaches it.
class ListProbe : public xb::Object {
public:
    explicit ListProbe(Value window) : window_(std::move(window)) {}
    std::string className() const override { return "XbpZemBrowse"; }
    // Answers DIALOGOBJ alone, in any spelling; for other members it returns false, as if they did
    // not exist.
    bool getMember(std::string_view name, Value& out) override
    {
        if (xb::upperAscii(name) != "DIALOGOBJ")
            return false;
        out = window_;
        return true;
    }

private:
    Value window_;
};

// Each setter returns the object itself, so options can be chained in the call, as in
// RunOptions().from(list).notifying().
struct RunOptions {
    Value preset;
    Value mainTb;
    bool notify = false;
    Value user;
    // When left null, startTask takes the fixture's own descriptor.
    std::shared_ptr<zem::MemberHolder> descriptor;
    bool requested = false;  // run on request of another workstation

    RunOptions& withPreset(Value v) { preset = std::move(v); return *this; }
    RunOptions& from(Value list) { mainTb = std::move(list); return *this; }
    RunOptions& notifying() { notify = true; return *this; }
    // Sets two things: the user goes to the end block, and the flag marks the job as both a system
    // task and a socket task.
    RunOptions& requestedBy(Value u) { user = std::move(u); requested = true; return *this; }
    RunOptions& over(std::shared_ptr<zem::MemberHolder> d) { descriptor = std::move(d); return *this; }
};

class TaskEngineTest : public masktest::MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        auto files = MaskFixture::dictionaryFiles();
        for (const char* f : {"TASKS.txt", "TASKSE.txt", "TASKSR.txt", "USER.txt", "PARAMUSR.txt", "MVALUES.txt"})
            files.push_back(f);
        return files;
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        auto files = MaskFixture::ownFiles();
        files["ADRTEST.txt"] = kAddressTable;
        std::string empty = kAddressTable;
        // ADRLEER has the same fields, but SetUp puts no rows into it, which gives the tests an
        // empty table. The 7 is the length of the replaced name.
        empty.replace(empty.find("ADRTEST"), 7, "ADRLEER");
        files["ADRLEER.txt"] = empty;
        return files;
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerTaskClassFunctions();
        // SetUp runs for every test, but the static initialiser registers the criteria once per
        // process.
        static const bool registered = (registerTestCriteria(), true);
        (void)registered;
        std::vector<std::map<std::string, Value>> rows;
        for (int i = 1; i <= kAddresses; ++i)
            rows.push_back(address(i));
        dicttest::fill(dicttest::path("ADRTEST"), rows);
        // Built anew for each test, so a test may change its descriptor without affecting the next
        // one.
        descriptor_ = descriptor();
        resetCounters();
    }
    void TearDown() override
    {
        // The gate must open before the wait below, or a job still standing at it would not end.
        // The jobs in turn must be over before the base fixture takes down the installation they
        // work on.
        probe().gate->open();
        EXPECT_TRUE(waitFor([] { return zem::runningJobs().empty(); }, std::chrono::seconds(60)));
        MaskFixture::TearDown();
    }

    static void resetCounters()
    {
        probe().counted = 0;
        probe().boom = 0;
        probe().gateAt = 0;
        probe().atGate = 0;
        probe().closeWorkAt = 0;
        // The previous test's TearDown has opened the old gate, so each test starts with a new
        // one.
        probe().gate = std::make_shared<shelltest::Gate>();
    }
    static int counted() { return probe().counted; }
    static int boomCalls() { return probe().boom; }

    static void addTask(const std::string& ref, const std::vector<Row>& rows, const std::string& title = "Testaufgabe")
    {
        // The record already carries the running status, as it stands when a list has just started
        // the task.
        dicttest::fill(dicttest::path("TASKS", "D"), {{{"DATAREFNR", Value(ref)},
                                                      {"MASKE", Value("2000TASK")},
                                                      {"BEZEICH", Value(title)},
                                                      {"STATUS", Value("läuft")}}});
        std::vector<std::map<std::string, Value>> criteria;
        for (const Row& r : rows)
            criteria.push_back({{"REFERENZ", Value(ref)},
                                {"FELD", Value(r.feld)},
                                {"OPERATOR", Value(r.op)},
                                {"WERT", Value(r.wert)},
                                {"LOGIK", Value(r.logik)},
                                {"ERGEBNIS", Value(r.ergebnis)},
                                {"PARAMETER", Value(r.parameter)}});
        // Without criteria the TASKSE table is left as it is, so a task with no rows can be tested
        // too.
        if (!criteria.empty())
            dicttest::fill(dicttest::path("TASKSE", "D"), criteria);
    }

    // A job as a list starts it: registered under its reference, the engine its start block.
    zem::ZemThreadRef startTask(const std::string& ref, const RunOptions& o = {})
    {
        auto job = zem::ZemThread::create(Value(ref), Value("2000"));
        job->set(zem::ZT::Titel, Value("Testaufgabe"));
        job->set(zem::ZT::DataRefnr, Value(ref));
        job->set(zem::ZT::TAskObj, Value(xb::ObjectRef(o.descriptor ? o.descriptor : descriptor_)));
        job->set(zem::ZT::MainTb, o.mainTb);
        // A preset is passed on only if it is an array, and then together with the application
        // mark "M".
        if (o.preset.isArray()) {
            job->set(zem::ZT::VorgabeArr, o.preset);
            job->set(zem::ZT::Anwendung, Value("M"));
        }
        job->set(zem::ZT::Nachricht, Value(o.notify));
        job->set(zem::ZT::SystemTask, Value(o.requested));
        job->set(zem::ZT::SocketTask, Value(o.requested));
        job->set(zem::ZT::StartBlock, Value(xb::makeBlock([](xb::Args a) { return xb::callFunction("TbExecuteThread", a); })));
        // The job owns its end block. A strong reference inside the block would form a cycle and
        // the job would never be released.
        std::weak_ptr<zem::ZemThread> weak = job;
        const Value user = o.user;
        job->set(zem::ZT::EndBlock, Value(xb::makeBlock([weak, user](xb::Args a) {
            auto j = weak.lock();
            // The end function receives the block's own first argument, the job (or NIL if it is
            // already gone) and the requesting user.
            Value args[] = {xb::arg(a, 0), j ? Value(xb::ObjectRef(j)) : Value(), user};
            return xb::callFunction("TbEndThread", xb::Args(args));
        })));
        // Everything above has to be set before this call, since the new thread may read it at
        // once.
        job->ZemStartThread();
        EXPECT_TRUE(job->started());
        return job;
    }

    // A timeout is recorded as a failure but does not stop the test, so the result is read even
    // then.
    Value runTask(const std::string& ref, const RunOptions& o = {})
    {
        auto job = startTask(ref, o);
        EXPECT_TRUE(waitEnd(job));
        return job->result();
    }

    // Waits for the job's end, handling the events of its messages meanwhile.
    static bool waitEnd(const zem::ZemThreadRef& job)
    {
        // The two minutes only limit a job that hangs; normally the wait ends as soon as the job
        // is no longer active.
        return waitFor([&] { return !job->active(); }, std::chrono::seconds(120));
    }

    // Gives the single entry "none" when there is no result table, so a test can tell that from a
    // table without rows, which gives an empty list.
    static std::vector<std::string> resultRefs(const std::string& ref)
    {
        const std::string sel = zem::GenFname(zem::resultTableName(Value(ref)));
        if (!std::filesystem::exists(sel))
            return {"none"};
        return dicttest::records(sel, {"REFERENZ"});
    }

    static std::vector<std::string> logLines() { return tasktest::logLines(); }

    // A window with a recording status field, and the list the tasks are started from.
    struct Window {
        std::shared_ptr<zem::XbpZemDialog> dialog;
        std::shared_ptr<StatusProbe> status;
        Value list;
    };
    static Window window()
    {
        Window w;
        w.dialog = std::make_shared<zem::XbpZemDialog>();
        w.status = std::make_shared<StatusProbe>();
        w.dialog->m(zem::ZM::ZemStatusRowThreads) = Value(xb::ObjectRef(w.status));
        w.dialog->m(zem::ZM::ZemCounterSysTAsk) = Value::array();
        // The chain runs from the list through DIALOGOBJ to the dialog and on to its status field.
        // The list holds the dialog strongly, so keeping the list is enough to keep the window.
        w.list = Value(xb::ObjectRef(std::make_shared<ListProbe>(Value(xb::ObjectRef(w.dialog)))));
        return w;
    }

    std::shared_ptr<zem::MemberHolder> descriptor_;
};

}  // namespace enginetest
