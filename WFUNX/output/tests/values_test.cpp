/*
 * Checks what a report job holds after values have been handed to it: the text contents and the
 * type stored under each name. Most definitions are made through macro blocks, as a print routine
 * would make them, and then read back from the job with defined(). The tests go from single
 * values, whose type follows the value, through routines that set the type themselves, to a whole
 * database record described by lists of names and type letters.
 */
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/tests/outputfixture.h"
#include "platform/dbe/dbe.h"
#include "platform/report/job.h"

namespace outputtest {
namespace {

using xb::Date;
using xb::Value;
namespace rp = xb::report;
namespace dbe = xb::dbe;

// The job holds a date as the digits of its Julian day number, so the expected text is built the
// same way.
std::string dayNumber(int y, int m, int d) { return std::to_string(Date::fromYmd(y, m, d).jd); }

// What the job holds for a name of a kind (0 variables, 1 fields, 2 chart fields).
rp::DefinedName defined(double job, int kind, const std::string& name)
{
    for (const auto& d : rp::definedNames(int(job)))
        if (d.kind == kind && d.name == name)
            return d;
    // Records the failure and returns an empty entry, so the comparisons in the caller still run
    // and the remaining cases are checked as well.
    ADD_FAILURE() << "not defined: " << name;
    return {};
}

class ValuesTest : public OutputTest {};

// The three routines must turn a value into the same text and type and differ only in the kind
// they define. Nil and arrays are not refused but become empty texts.
TEST_F(ValuesTest, SingleValuesByKind)
{
    struct Case {
        const char* name;
        Value value;
        std::string contents;
        long type;
    } cases[] = {
        {"Betrag", Value(12.5), xb::xbStr(Value(12.5)), zem::LlTypeNumber},
        {"Null", Value(0.0), xb::xbStr(Value(0.0)), zem::LlTypeNumber},
        {"Datum", Value(Date::fromYmd(2026, 12, 24)), dayNumber(2026, 12, 24), zem::LlTypeDate},
        {"LeerDatum", Value(Date()), "", zem::LlTypeDate},  // empty stays empty, prints nothing
        {"Ja", Value(true), "T", zem::LlTypeBoolean},
        {"Nein", Value(false), "F", zem::LlTypeBoolean},
        {"Name", Value("Müller  "), "Müller  ", zem::LlTypeText},  // not trimmed
        {"Rahmen", Value("a─b €"), "a-b €", zem::LlTypeText},      // to what Windows-1252 can show
        {"Nichts", Value(), "", zem::LlTypeText},
        {"Liste", Value::array({Value(1)}), "", zem::LlTypeText},
    };
    struct Routine {
        const char* text;
        int kind;
    } routines[] = {{"DefLLVar", 0}, {"DefLLField", 1}, {"DefLLChartField", 2}};
    for (const auto& r : routines) {
        // The block's first parameter, the job, is supplied by run; only name and value are given
        // here. All cases are defined before the first one is read back, so a definition that
        // displaced an earlier one would be noticed.
        for (const auto& c : cases)
            run(std::string("{|j, n, v| ") + r.text + "(j, n, v)}", {Value(c.name), c.value});
        for (const auto& c : cases) {
            auto d = defined(job, r.kind, c.name);
            EXPECT_EQ(d.defined, c.contents) << r.text << " " << c.name;
            EXPECT_EQ(d.type, c.type) << r.text << " " << c.name;
        }
    }
    // Reading back converts the stored text by its type: the number text becomes 12.5 again and
    // the day number becomes a date.
    EXPECT_EQ(rp::variableValue(int(job), "Betrag").toNum(), 12.5);
    EXPECT_EQ(rp::variableValue(int(job), "Datum").asDate(), Date::fromYmd(2026, 12, 24));

    // Texts marked as converted already stay as they are.
    zem::ZemDef().set(zem::ZD::ZEMAnsi, Value(true));
    // The same name was defined above with a plain hyphen in place of the line character. Defining
    // it again must replace that entry, since defined() returns the first match.
    zem::DefLLVar(int(job), "Rahmen", Value("a─b"));
    EXPECT_EQ(defined(job, 0, "Rahmen").defined, "a─b");
}

TEST_F(ValuesTest, FixedTypes)
{
    // The type comes from the routine and not from the value: '4711' stays text under a bar-code
    // type. The optional fourth argument of DefLLBArCodeField replaces the default type.
    run("{|j| DefLLDrawVar(j, 'Bild', 'data\\grafik\\a.jpg'), DefLLDrawField(j, 'Foto', 'b.jpg'), "
        "DefLLBArCodeField(j, 'Code', '4711'), DefLLBArCodeField(j, 'Ean', '978', 1073741825)}");
    struct Case {
        int kind;
        const char* name;
        const char* contents;
        long type;
    } cases[] = {
        {0, "Bild", "data\\grafik\\a.jpg", zem::LlTypeDrawing},
        {1, "Foto", "b.jpg", zem::LlTypeDrawing},
        {1, "Code", "4711", 1073741836},  // no type: the bar-code default
        {1, "Ean", "978", 1073741825},
    };
    for (const auto& c : cases) {
        auto d = defined(job, c.kind, c.name);
        EXPECT_EQ(d.defined, c.contents) << c.name;
        EXPECT_EQ(d.type, c.type) << c.name;
    }
}

// DefLLData takes the values from the current record of the selected work area; the two lists,
// matched by position, say which fields to read and how to treat them.
TEST_F(ValuesTest, RecordDataByFieldType)
{
    std::string file = (base / "DATEN.DBF").string();
    ASSERT_TRUE(dbe::DbCreate(file, dbe::Structure{{"BETRAG", 'N', 10, 2},
                                                    {"DATUM", 'D', 8, 0},
                                                    {"LEER", 'D', 8, 0},
                                                    {"AKTIV", 'L', 1, 0},
                                                    {"GESPERRT", 'L', 1, 0},
                                                    {"NAME", 'C', 10, 0},
                                                    {"NOTIZ", 'M', 10, 0},
                                                    {"ANDERS", 'C', 5, 0},
                                                    {"UEBRIG", 'C', 5, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "", file, "DATEN", false));
    ASSERT_TRUE(dbe::DbAppend());
    // LEER and GESPERRT are not filled, so the appended record supplies an empty date and a false
    // value for them.
    dbe::FieldPut("BETRAG", Value(1234.5));
    dbe::FieldPut("DATUM", Value(Date::fromYmd(2026, 3, 1)));
    dbe::FieldPut("AKTIV", Value(true));
    dbe::FieldPut("NAME", Value("Kühn"));
    dbe::FieldPut("NOTIZ", Value("Zeile 1\r\nZeile 2  "));
    dbe::FieldPut("ANDERS", Value("xyz"));
    dbe::FieldPut("UEBRIG", Value("abc"));
    // The last field is left out of the arrays: the shorter list bounds the walk.
    Value names = Value::array({Value("Betrag"), Value("Datum"), Value("Leer"), Value("Aktiv"), Value("Gesperrt"),
                                Value("Name"), Value("Notiz"), Value("Anders")});
    // The letter in this list decides, not the structure of the table: ANDERS is a character field
    // holding "xyz", but under the unknown letter "X" it arrives as an empty text.
    Value types = Value::array({Value("N"), Value("D"), Value("D"), Value("L"), Value("L"), Value("C"), Value("M"),
                                Value("X")});
    struct Case {
        const char* name;
        std::string contents;
        long type;
    } cases[] = {
        {"Betrag", xb::xbStr(dbe::FieldGet("BETRAG")), zem::LlTypeNumber},
        {"Datum", dayNumber(2026, 3, 1), zem::LlTypeDate},
        {"Leer", "", zem::LlTypeDate},  // an empty date stays empty here
        {"Aktiv", "T", zem::LlTypeBoolean},
        {"Gesperrt", "N", zem::LlTypeBoolean},  // false is "N" here
        {"Name", "Kühn", zem::LlTypeText},      // trailing blanks of the field removed
        {"Notiz", "Zeile 1\r\nZeile 2  ", zem::LlTypeText},
        {"Anders", "", zem::LlTypeText},  // an unknown type letter
    };
    for (int kind : {0, 1}) {
        // The second argument chooses the kind: true defines fields, false defines variables.
        run("{|j, f, n, t| DefLLData(j, f, n, t, {}, {})}", {Value(kind == 1), names, types});
        for (const auto& c : cases) {
            auto d = defined(job, kind, c.name);
            EXPECT_EQ(d.defined, c.contents) << kind << " " << c.name;
            EXPECT_EQ(d.type, c.type) << kind << " " << c.name;
        }
    }
    for (const auto& d : rp::definedNames(int(job)))
        EXPECT_NE(d.name, "UEBRIG");
    // Eight names in each of the two kinds give 16 entries; a higher count would reveal names
    // defined in addition.
    EXPECT_EQ(rp::definedNames(int(job)).size(), 16u);
    dbe::DbCloseArea();
}

}  // namespace
}  // namespace outputtest
