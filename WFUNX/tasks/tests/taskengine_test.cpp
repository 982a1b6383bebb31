// The task engine over a test installation: 1,000 addresses, a task record and its criterion rows written
// per case, each task run in a real job thread as a list starts it. The test criteria count their calls.
#include "WFUNX/tasks/tests/enginefixture.h"

namespace {

using namespace enginetest;

// One case of the criterion evaluation: the criterion rows and which address numbers must match.
struct EvalCase {
    const char* name;
    std::vector<Row> rows;
    // Gets the address number, from 1 to kAddresses, and states independently of the engine
    // whether that address belongs in the result.
    std::function<bool(int)> matches;
    int countCalls = -1;  // the calls of the counting criterion, when the case proves them
    // The messages the run must show, in order. An empty list demands that none is shown.
    std::vector<int> messages = {};
};

// Each case writes a task with its criterion rows, runs it over all addresses and compares the
// result with a plain C++ condition. Status, counters, result table and return value must agree
// with it.
TEST_F(TaskEngineTest, CriterionEvaluationCaseTable)
{
    // Each town has 200 of the 1,000 addresses. "Mei" is there beside Meissen to tell the
    // operators apart: "=" with "mei" finds both, 400 addresses, while "==" with "MEI" finds the
    // short name alone.
    auto town = [](int i) { return i % 5; };  // 0 Meissen, 1 Berlin, 2 L'Orient, 3 Hamburg, 4 Mei
    // The conditions follow from the address number i. Umsatz is i / 2, so "< 100" means i < 200.
    // Erstkauf is 31.12.2008 for i % 3 == 0, 01.01.2009 for 1 and a later day for 2. The counting
    // criterion shows how rows are evaluated: joined by AND alone, it is reached for the 200
    // Berlin addresses; once an OR is present, it is called for all 1,000.
    const std::vector<EvalCase> cases = {
        {"text = is the beginning in any case", {{"Ort", "=", "mei"}}, [&](int i) { return town(i) == 0 || town(i) == 4; }},
        {"text == is the whole field", {{"Ort", "==", "MEI"}}, [&](int i) { return town(i) == 4; }},
        {"text <>", {{"Ort", "<>", "Berlin"}}, [&](int i) { return town(i) != 1; }},
        {"text < over the compare text's length", {{"Ort", "<", "C"}}, [&](int i) { return town(i) == 1; }},
        {"text >=", {{"Ort", ">=", "L"}}, [&](int i) { return town(i) == 0 || town(i) == 2 || town(i) == 4; }},
        {"text <= and >", {{"Ort", "<=", "HAMBURG", "und"}, {"Ort", ">", "B"}}, [&](int i) { return town(i) == 3; }},
        {"$ anywhere in the field", {{"Strasse", "$", "strasse"}}, [](int i) { return i % 3 == 0; }},
        {"!$", {{"Strasse", "!$", "STRASSE"}}, [](int i) { return i % 3 != 0; }},
        {"a list of compare values", {{"Ort", "=", "Berlin, ,Hamburg"}}, [&](int i) { return town(i) == 1 || town(i) == 3; }},
        {"== on a list tests the beginning", {{"Ort", "==", "MEI,BERLIN"}},
         [&](int i) { return town(i) == 0 || town(i) == 1 || town(i) == 4; }},
        {"an apostrophe in the field is a blank", {{"Ort", "=", "L ORIENT"}}, [&](int i) { return town(i) == 2; }},
        {"an apostrophe in the compare text finds nothing", {{"Ort", "=", "L'ORIENT"}}, [](int) { return false; }},
        {"number <", {{"Umsatz", "<", "100"}}, [](int i) { return i < 200; }},
        {"number >=", {{"Umsatz", ">=", "250"}}, [](int i) { return i >= 500; }},
        {"number =", {{"Umsatz", "=", "50"}}, [](int i) { return i == 100; }},
        {"number <>", {{"Umsatz", "<>", "50"}}, [](int i) { return i != 100; }},
        {"number <= and >", {{"Umsatz", "<=", "10", "und"}, {"Umsatz", ">", "5"}}, [](int i) { return i > 10 && i <= 20; }},
        {"number ==", {{"Umsatz", "==", "0.5"}}, [](int i) { return i == 1; }},
        {"date <> and >", {{"Erstkauf", "<>", "31.12.2008", "und"}, {"Erstkauf", ">", "01.01.2009"}},
         [](int i) { return i % 3 == 2; }},
        {"date <=", {{"Erstkauf", "<=", "01.01.2009"}}, [](int i) { return i % 3 != 2; }},
        {"date >=", {{"Erstkauf", ">=", "01.01.2009"}}, [](int i) { return i % 3 != 0; }},
        {"date =", {{"Erstkauf", "=", "31.12.2008"}}, [](int i) { return i % 3 == 0; }},
        {"date <", {{"Erstkauf", "<", "01.01.2009"}}, [](int i) { return i % 3 == 0; }},
        {"a logical field decides by itself", {{"Aktiv", "=", "irgendwas"}}, [](int i) { return i % 2 == 0; }},
        {"a logical criterion decides by itself", {{"Gerade", "<", "x"}}, [](int i) { return i % 2 == 0; }},
        {"an empty operator tests nothing", {{"Zaehler", "", "x"}}, [](int) { return true; }, 0},
        {"an unknown operator leaves the row false", {{"Ort", "=>", "BERLIN"}}, [](int) { return false; }},
        {"a criterion returning NIL", {{"Nichts", "=", "5"}}, [](int) { return false; }},
        {"AND stops at the first false row",
         {{"Ort", "=", "BERLIN", "und"}, {"Zaehler", "=", "x", "UND"}, {"Umsatz", "<", "100"}},
         [&](int i) { return town(i) == 1 && i < 200; }, 200},
        {"AND and OR: AND binds more strongly, every row is evaluated",
         {{"Ort", "=", "BERLIN", "und"}, {"Umsatz", "<", "100", "oder"}, {"Strasse", "$", "STRASSE", "XY"},
          {"Zaehler", "=", "x", "oder"}},
         [&](int i) { return (town(i) == 1 && i < 200) || i % 3 == 0; }, 1000},
        {"a row raising an error: that record does not match, the next ones are tested",
         {{"Fehler", "=", "0"}}, [](int i) { return i % 10 != 0; }},
        {"a function that does not exist", {{"Kaputt", "=", "1"}}, [](int) { return false; }},
        {"a criterion text that does not compile", {{"Unfertig", "=", "1"}}, [](int) { return false; }},
        {"internal rows through their main row",
         {{"Intern", "=", "x"}, {"I-Ort", "=", "BERLIN"}, {"I-Umsatz", "<", "100"}},
         [&](int i) { return town(i) == 1 && i < 200; }},
        {"internal rows, their record not found", {{"InternFremd", "=", "x"}, {"I-Ort", "=", "BERLIN"}},
         [](int) { return false; }},
        {"internal rows without a main row are dropped",
         {{"I-Ort", "=", "BERLIN"}, {"Ort", "=", "HAMBURG"}}, [&](int i) { return town(i) == 3; }, -1,
         {zem::taskmsg::NoMainRow}},
        {"a compare value with a side effect is text", {{"Ort", "=", "TaskTestBoom()"}, {"Nichts", "=", "TaskTestBoom()", "", "", "TaskTestBoom(), x"}},
         [](int) { return false; }},
    };
    int n = 0;
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A number of its own for each case keeps the results apart: the first is "E100000001",
        // ten characters like the other references.
        const std::string ref = "E" + std::to_string(100000000 + ++n);
        addTask(ref, c.rows);
        // Counters and messages build up over runs, so both are emptied before each one.
        resetCounters();
        shown.clear();
        const Value result = runTask(ref);
        std::vector<std::string> expected;
        // Built in ascending address order; the comparison below therefore checks the order of the
        // result as well as its content.
        for (int i = 1; i <= kAddresses; ++i)
            if (c.matches(i))
                expected.push_back(addressRef(i));
        // VANZAHL is 1,000 in every case, even where rows raise errors or nothing matches, so one
        // record's failure does not cut the run short. For Berlin the line reads
        // "OK|200.00|1000.00".
        EXPECT_EQ(task(ref.c_str(), {"STATUS", "ANZAHL", "VANZAHL"}),
                  "OK|" + std::to_string(expected.size()) + ".00|" + std::to_string(kAddresses) + ".00");
        EXPECT_EQ(resultRefs(ref), expected);
        ASSERT_TRUE(result.isArray());
        EXPECT_EQ(result.arrayLen(), expected.size());
        // -1 means that the case makes no statement about the calls. 0 is a real expectation, as
        // for the empty operator, where the criterion must not be called at all.
        if (c.countCalls >= 0) {
            EXPECT_EQ(counted(), c.countCalls);
        }
        // Checked for every case, though it matters for the one with TaskTestBoom() as compare
        // value: the text must be compared and not run.
        EXPECT_EQ(boomCalls(), 0);
        EXPECT_EQ(shown, c.messages);
    }
}

// An error in a criterion is written once to the event log, not once per record.
TEST_F(TaskEngineTest, ACriterionErrorIsLoggedOnceAndTheRunGoesOn)
{
    // The criterion raises an error for every tenth address and matches the others, which gives
    // 900 of 1,000.
    addTask("F000000001", {{"Fehler", "=", "0"}});
    runTask("F000000001");
    EXPECT_EQ(task("F000000001", {"STATUS", "ANZAHL"}), "OK|900.00");
    int lines = 0;
    for (const std::string& l : logLines())
        if (l.find("Kriterium TaskTestFail") != std::string::npos)
            ++lines;
    // A hundred records fail, yet there is one line.
    EXPECT_EQ(lines, 1);
}

// The selection objects as the engine fills them, and the evaluator called directly on them.
TEST_F(TaskEngineTest, EvaluatorOnSelectionObjects)
{
    ASSERT_TRUE(zem::NeUse(Value("ADRTEST"), Value("ADR")));
    xb::dbe::DbGoto(2);  // L'Orient, i % 3 == 2
    // Builds a parameter object as a criterion row would fill it, with the expression, operator,
    // compare text, type and link to the next row.
    auto row = [](const char* fn, const char* op, const char* data, const char* type, const char* logic = "") {
        auto r = zem::newZemTbSelParameter();
        r->set("CompareFunction", Value(fn));
        r->set("CompareOperator", Value(op));
        r->set("CompareData", Value(data));
        r->set("CompareTyp", Value(type));
        r->set("CompareLogic", Value(logic));
        return Value(xb::ObjectRef(r));
    };
    // No rows: every record matches.
    EXPECT_TRUE(zem::TbSelThreadData(Value::array(), Value("ADR"), Value("K"), 0));
    // The field holds "L'Orient" and the compare text a blank, so a match shows that the
    // apostrophe was replaced before comparing. The same object is used again further down.
    const Value ort = row("ADR->ORT", "=", "L ORIENT", "C");
    EXPECT_TRUE(zem::TbSelThreadData(Value::array({ort}), Value("ADR"), Value("K"), 1));
    // Eight characters are the length of "L'Orient"; what follows in the field is left out of the
    // comparison.
    EXPECT_EQ(xb::readMember(ort, "Result").toStr().substr(0, 8), "L'Orient") << "the value before preparation";
    EXPECT_TRUE(xb::readMember(ort, "CompareBlock").isBlock()) << "kept for the next records";
    // TbSelChecker alone: {matched, value}.
    const Value checked = zem::TbSelChecker(row("ADR->UMSATZ", "<", "1.5", "N"), Value("ADR"), Value("K"));
    // Address 2 has a turnover of 1.0, which is below 1.5, so the pair is {true, 1.0}.
    ASSERT_EQ(checked.arrayLen(), 2u);
    EXPECT_TRUE(checked[0].asBool());
    EXPECT_EQ(checked[1].asNum(), 1.0);
    // "$" on a number raises an error: the record does not match.
    EXPECT_FALSE(zem::TbSelThreadData(Value::array({row("ADR->UMSATZ", "$", "1", "N")}), Value("ADR"), Value("K"), 0));
    // A field reference to a field the table lacks raises an error too.
    EXPECT_FALSE(zem::TbSelThreadData(Value::array({row("ADR->NICHTDA", "=", "1", "C")}), Value("ADR"), Value("K"), 0));
    // Registered by name.
    Value args[] = {Value::array({ort}), Value("ADR"), Value("K"), Value(0)};
    // The row already carries its compiled block from the first call, so this also covers an
    // object used a second time.
    EXPECT_TRUE(xb::callFunction("TbSelThreadData", xb::Args(args)).asBool());
    zem::NeUse(Value(), Value("ADR"));
}

}  // namespace
