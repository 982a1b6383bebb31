/*
 * Checks how the report functions named in stored texts reach the report engine: the function
 * table, the entry each thread needs, buffers passed by reference, missing arguments, and names
 * that return NIL or have no counterpart. Most tests pass a code block as text to run, which hands
 * it the fixture's job as j, and then compare the answer with what the engine itself reports for
 * that job. Errors are gathered in the one CaughtErrors instance, so a test empties it with take
 * before the calls whose errors it counts.
 */
#include "WFUNX/output/tests/outputfixture.h"
#include "platform/report/job.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <set>
#include <thread>

namespace outputtest {
namespace {

using xb::Value;
namespace rp = xb::report;

// Walks the whole table once and checks each row against the registry and against the rows before
// it, then pins a few rows whose values are easily disturbed by an edit.
TEST_F(OutputTest, EveryNameOfTheTableResolves)
{
    auto table = zem::llFunctionTable();
    ASSERT_EQ(table.size(), 148u);
    // insert reports false for a value already present, which turns the two sets into a check for
    // duplicate names and ordinals.
    std::set<std::string> names, ordinals;
    int used = 0, nil = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& f = table[i];
        // Rows count from 2: index 0 is row 2, and the last index, 147, is row 149.
        EXPECT_EQ(f.row, int(i) + 2) << f.name;
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_TRUE(ordinals.insert(std::to_string(f.ordinal)).second) << f.name;
        EXPECT_TRUE(xb::isFunctionRegistered(f.name)) << f.name;
        // The lookup by name is made with the upper-case form and must lead back to the same row.
        EXPECT_EQ(zem::llRowOf(xb::upperUtf8(f.name)), f.row) << f.name;
        used += f.used;
        nil += f.returnsNil;
        // A row is marked as used exactly when it has a parameter list, so changing one without
        // the other fails here.
        EXPECT_EQ(f.used, std::string(f.params).size() > 0) << f.name;
    }
    EXPECT_EQ(used, 42);  // the names the system calls
    EXPECT_EQ(nil, 11);
    EXPECT_EQ(ordinals.count("17"), 0u);
    // Rows whose ordinals are out of order, as the table has them.
    EXPECT_EQ(table[1].ordinal, 12);   // row 3 LlJobOpenLCID
    EXPECT_EQ(table[83].ordinal, 93);  // row 85 LlGetFieldContents
    EXPECT_EQ(table[61].ordinal, 1);   // row 63 LlDesignerProhibitFunction
    EXPECT_STREQ(table[8].params, "hLlJob, &pszVarName, &lpbufContents, lPara, lpPtr");  // LlDefineFieldExt
    for (const char* name : {"ll13ModuleInit", "ll13LoadTemplates", "ll13ModuleExit"})
        EXPECT_TRUE(xb::isFunctionRegistered(name)) << name;
}

// Two threads with an entry use their own jobs; a third without one gets an error object and the error
// value, and goes on.
TEST_F(OutputTest, ThreadsWithAndWithoutTheBinding)
{
    // Each thread fills its own Outcome, and they are read only after the joins, so no lock is
    // needed.
    struct Outcome {
        Value opened, defined, closed;
        bool ready = false;
        std::vector<xb::ErrorRef> errors;
    };
    // Everything about the binding happens inside the worker: the entry belongs to the thread that
    // calls ll13ModuleInit, so one made by the starting thread would not serve here.
    auto work = [](bool init, Outcome& out) {
        catchErrors();
        if (init)
            zem::ll13ModuleInit();
        out.ready = zem::llThreadReady();
        // The block is called without an argument, so j is simply its local variable. The result
        // holds the job, the answer of LlSetOption and that of LlJobClose; the answer of DefLLVar
        // is dropped and shows only through the errors.
        Value b = block("{|j| j := LlJobOpen(0), DefLLVar(j, 'Thread', 7), "
                        "{j, LlSetOption(j, 20, 1), LlJobClose(j)}}");
        Value r = xb::evalBlock(b);
        out.opened = r[0];
        out.defined = r[1];
        out.closed = r[2];
        if (init)
            zem::ll13ModuleExit();
    };
    Outcome a, b, c;
    // Drops errors left from before, so that the four counted below come from these threads.
    CaughtErrors::instance().take();
    std::thread ta(work, true, std::ref(a)), tb(work, true, std::ref(b)), tc(work, false, std::ref(c));
    ta.join();
    tb.join();
    tc.join();
    for (auto* o : {&a, &b}) {
        EXPECT_TRUE(o->ready);
        EXPECT_GT(o->opened.toNum(), 0);
        EXPECT_EQ(o->defined.toNum(), 0);
        EXPECT_TRUE(o->closed.isNil());
    }
    EXPECT_NE(a.opened.toNum(), b.opened.toNum());
    EXPECT_FALSE(c.ready);
    EXPECT_EQ(c.opened.toNum(), zem::kLlNoBinding);
    EXPECT_EQ(c.defined.toNum(), zem::kLlNoBinding);
    // LlJobClose returns NIL even without an entry, so only the raised error tells that it failed.
    EXPECT_TRUE(c.closed.isNil());
    auto errors = CaughtErrors::instance().take();
    // LlJobOpen, DefLLVar, LlSetOption, LlJobClose: each raised once, all on the third thread.
    ASSERT_EQ(errors.size(), 4u);
    std::vector<std::string> operations;
    for (const auto& e : errors) {
        EXPECT_EQ(e->description, "Reportausgabe für diesen Thread nicht eingerichtet");
        EXPECT_EQ(e->subSystem, "REPORT");
        EXPECT_EQ(e->description.find(".DLL"), std::string::npos);
        operations.push_back(e->operation);
    }
    // The order can be compared because only one thread raises errors, and the block runs its
    // calls from left to right.
    EXPECT_EQ(operations, (std::vector<std::string>{"LlJobOpen", "DefLLVar", "LlSetOption", "LlJobClose"}));
    // This thread's entry was not touched by the others.
    EXPECT_TRUE(zem::llThreadReady());
    // The fixture's job still accepts a variable after the other threads have ended their own
    // entries.
    EXPECT_EQ(rp::defineVariable(int(job), "X", "1", rp::kTypeNumber), 0);
}

// Follows one thread through repeated init, exit and a new init, with the same job throughout.
TEST_F(OutputTest, RepeatedInitKeepsJobsAndExitEndsTheEntry)
{
    run("{|j| DefLLVar(j, 'Vorher', 'eins')}");
    zem::ll13ModuleInit();
    zem::ll13ModuleInit();
    EXPECT_TRUE(zem::llThreadReady());
    // The variable defined before the two further inits is still there, so a repeated init does
    // not start the job afresh.
    EXPECT_EQ(rp::variableValue(int(job), "Vorher").toStr(), "eins");
    EXPECT_EQ(run("{|j| LlSetOption(j, 20, 1)}").toNum(), 0);

    zem::ll13ModuleExit();
    EXPECT_FALSE(zem::llThreadReady());
    catchErrors();
    CaughtErrors::instance().take();
    // Without an entry the call returns the error value and goes on; the next check expects
    // exactly one error for it.
    EXPECT_EQ(run("{|j| LlPrintGetCurrentPage(j)}").toNum(), zem::kLlNoBinding);
    EXPECT_EQ(CaughtErrors::instance().take().size(), 1u);
    zem::ll13LoadTemplates();  // without an entry it prepares nothing
    EXPECT_FALSE(zem::llThreadReady());

    xb::callFunction("ll13ModuleInit", {});
    EXPECT_TRUE(zem::llThreadReady());
    // The job opened before the exit takes options and variables again once the thread has a new
    // entry.
    EXPECT_EQ(run("{|j| DefLLVar(j, 'Nachher', 2), LlSetOption(j, 20, 0)}").toNum(), 0);
    EXPECT_EQ(rp::variableValue(int(job), "Nachher").toNum(), 2);
}

// Buffers written back where the stored text passes them with @, the caller's copy untouched otherwise.
TEST_F(OutputTest, BuffersByReferenceAndByValue)
{
    // Each text ends with b, so the result is the buffer as the caller sees it after the call. A
    // written buffer ends with character 0 and is shortened to that: the Julian day 2451545 leaves
    // 8 characters of the original 255. The size argument includes the character 0, so size 3
    // leaves room for "PD" only, and the length of the passed text sets no limit.
    struct Case {
        const char* name;
        const char* text;
        Value expected;
    } cases[] = {
        {"evaluate by reference",
         "{|j, b, e| b := Replicate(Chr(0), 255), e := LlExprParse(j, 'DateToJulian(DATE(\"01.01.2000\"))', .F.), "
         "LlExprEvaluate(j, e, @b, 255), LlExprFree(j, e), b}",
         Value(std::string("2451545") + '\0')},
        {"evaluate by value",
         "{|j, b, e| b := Space(10), e := LlExprParse(j, 'DateToJulian(DATE(\"01.01.2000\"))', .F.), "
         "LlExprEvaluate(j, e, b, 255), b}",
         Value("          ")},
        {"medium into five places", "{|j, b| LlPrintSetOptionString(j, 2, 'PDF'), b := Space(5), "
                                    "LlPrintGetOptionString(j, 2, @b, 5), b}",
         Value(std::string("PDF") + '\0')},
        {"cut to the size", "{|j, b| LlPrintSetOptionString(j, 2, 'PDF'), b := '', "
                            "LlPrintGetOptionString(j, 2, @b, 3), b}",
         Value(std::string("PD") + '\0')},
        {"size 0 writes nothing", "{|j, b| LlPrintSetOptionString(j, 2, 'PDF'), b := 'alt', "
                                  "LlPrintGetOptionString(j, 2, @b, 0), b}",
         Value("alt")},
        {"error text", "{|j, b| LlExprParse(j, 'Now()', .F.), b := Space(250), LlExprError(j, @b, 250), b}",
         Value(std::string("Formel nicht bekannt: Now()") + '\0')},
        {"text read to its character 0", "{|j, b| LlSetOptionString(j, 12, 'cm32l7ex.llx' + Chr(0) + 'Rest'), "
                                         "b := Space(50), LlGetOptionString(j, 12, @b, 50), b}",
         Value("                                                  ")},  // no counterpart: untouched
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.text).toStr(), c.expected.toStr()) << c.name;
    // LlGetOptionString leaves its buffer untouched, so the stored option is read from the engine.
    // It ends before the character 0; "Rest" was not taken over.
    std::string stored;
    rp::getOptionString(int(job), 12, stored);
    EXPECT_EQ(stored, "cm32l7ex.llx");

    // The printer's name, and an empty port buffer of size 0 left as it was.
    Value info = run("{|j, p, q, r| p := Space(255), q := '', r := LlPrintGetPrinterInfo(j, @p, 255, @q, 0), "
                     "{r, p, q}}");
    // The three elements are the status, the printer's name and the port. The name was written by
    // reference and so ends with character 0.
    EXPECT_EQ(info[0].toNum(), 0);
    ASSERT_FALSE(info[1].asStr().empty());
    EXPECT_EQ(info[1].asStr().back(), '\0');
    EXPECT_EQ(info[2].asStr(), "");
}

TEST_F(OutputTest, MissingArgumentsAreZero)
{
    // The option is set to 5 first, so the 0 read afterwards can only come from the call without a
    // value.
    rp::setOption(int(job), 2, 5);
    run("{|j| LlSetOption(j, 2)}");
    EXPECT_EQ(rp::getOption(int(job), 2), 0);
    rp::setOption(int(job), 7, 5);
    run("{|j| LlSetOption(j, 7, NIL)}");
    EXPECT_EQ(rp::getOption(int(job), 7), 0);
    Value other = xb::evalBlock(block("{|| LlJobOpen()}"));
    // Job numbers grow, so the job opened without an argument lies above the fixture's. It is
    // closed directly below.
    EXPECT_GT(other.toNum(), job);
    rp::jobClose(int(other.toNum()));
    // A name without a text is defined under the empty name rather than failing the call.
    EXPECT_EQ(run("{|j| LlDefineVariableExt(j, 'Leer')}").toNum(), 0);
    EXPECT_EQ(rp::variableValue(int(job), "Leer").toStr(), "");
}

TEST_F(OutputTest, NilReturnersAndNamesWithoutCounterpart)
{
    // A second job for the LlJobClose case, so that the fixture's job stays open for the cases
    // after it. run passes it to the blocks as o.
    int other = rp::jobOpen(0);
    struct Case {
        const char* text;
        bool nil;
        double value;
    } cases[] = {
        {"LlJobClose(o)", true, 0},
        {"LlDefineFieldStart(j)", true, 0},
        {"LlDefineVariableStart(j)", true, 0},
        {"LlDefineChartFieldStart(j)", true, 0},
        {"LlExprFree(j, 1)", true, 0},
        {"LlExprError(j, '', 10)", true, 0},
        {"LlSetDebug(1)", true, 0},
        {"LlSetDlgboxMode(1)", true, 0},
        {"LlDebugOutput(1, 'x')", true, 0},
        {"LlDrawToolbarBackground(0, 0, 0, 0)", true, 0},
        {"LlProfileEnd(j)", true, 0},
        {"LlDefineSortOrderStart(j)", false, 0},
        {"LlGetVersion(1)", false, zem::kLlNotAvailable},
        {"LlGetDlgboxMode()", false, zem::kLlNotAvailable},
        {"LlGetVersion(2)", false, zem::kLlNotAvailable},
        {"LlPrintAbort(j)", false, zem::kLlNotAvailable},
    };
    for (const auto& c : cases) {
        // The value of a case is compared only when NIL is not expected; the 0 in the NIL cases is
        // a filler.
        Value r = run(std::string("{|j, o| ") + c.text + "}", {Value(other)});
        EXPECT_EQ(r.isNil(), c.nil) << c.text;
        if (!c.nil) {
            EXPECT_EQ(r.toNum(), c.value) << c.text;
        }
    }
    EXPECT_EQ(rp::setOption(other, 1, 1), rp::kErrBadJob);  // closed by LlJobClose

    // One event-log row per name without counterpart and run.
    std::multiset<std::string> logged;
    for (const auto& row : runErrorRows())
        logged.insert(std::string(xb::rtrim(row.at("DURCHF").toStr())));
    for (const char* name : {"LlSetDebug", "LlSetDlgboxMode", "LlDebugOutput", "LlDrawToolbarBackground",
                             "LlProfileEnd", "LlGetVersion", "LlGetDlgboxMode", "LlPrintAbort"})
        EXPECT_EQ(logged.count(std::string("Reportfunktion ") + name + " ist nicht verfügbar"), 1u) << name;
    // Nine calls above go to names without counterpart, but LlGetVersion is called twice and
    // logged once, which leaves 8 rows.
    EXPECT_EQ(logged.size(), 8u);
}

}  // namespace
}  // namespace outputtest
