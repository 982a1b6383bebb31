// Field writes that look at their answer: the checked writes of the shell (what a numeric field holds, all
// values of a record or none, the buffer as it was after a refusal), and a reading of every source of W32
// and WFUNX that fails when a statement there writes a field and drops the engine's answer, so that new
// code cannot write a value its field refuses and go on as if it were stored.
#include "W32/tests/answerscan.h"
#include "WFUNX/shell/fieldwrites.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using xb::Value;

// --- The checked writes ---------------------------------------------------------------------------------

class FieldWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = (fsys::path(temp.path()) / "stock.dbf").string();
        ASSERT_TRUE(dbe::DbCreate(path, {{"BESTAND", 'N', 7, 0}, {"MENGE", 'N', 10, 2}, {"NAME", 'C', 5, 0}}));
        xb::ErrorRef err;
        wa = dbe::WorkArea::open({path, "", false, false}, err);
        ASSERT_TRUE(wa);
        ASSERT_TRUE(wa->append());
        ASSERT_TRUE(wa->fieldPut(1, Value(85.0)) && wa->fieldPut(2, Value(12.5)) && wa->fieldPut(3, Value("Alt")));
        ASSERT_TRUE(wa->commit());
    }
    double num(const char* name) { return wa->fieldGet(wa->fieldPos(name)).toNum(); }

    oxa::test::TempDir temp{"oxa-fieldwrites"};
    std::unique_ptr<dbe::WorkArea> wa;
};

// What a field holds, as the clerk reads it; a value on either side of each limit.
TEST_F(FieldWrites, ANumberFitsItsFieldOrIsNamedWithWhatTheFieldHolds)
{
    const struct {
        const char* field;
        double value;
        const char* misfit;  // "" when it fits
    } cases[] = {
        {"BESTAND", 9999999, ""},
        {"BESTAND", 10000000, "das Feld BESTAND nimmt -999.999 bis 9.999.999 auf, nicht 10.000.000"},
        {"BESTAND", -999999, ""},
        {"BESTAND", -1999915, "das Feld BESTAND nimmt -999.999 bis 9.999.999 auf, nicht -1.999.915"},
        {"MENGE", 9999999.99, ""},
        {"MENGE", -999999.99, ""},
        {"MENGE", -2000000, "das Feld MENGE nimmt -999.999,99 bis 9.999.999,99 auf, nicht -2.000.000,00"},
        {"MENGE", 9999999.996, "das Feld MENGE nimmt -999.999,99 bis 9.999.999,99 auf, nicht 10.000.000,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        EXPECT_EQ(zem::fieldMisfit(*wa, c.field, Value(c.value)), c.misfit);
    }
    EXPECT_EQ(zem::fieldMisfit(*wa, "NAME", Value("zu lang für fünf")), "") << "a text is cut, never refused";
    EXPECT_NE(zem::fieldMisfit(*wa, "NAME", Value(1.0)).find("Typ"), std::string::npos);
    EXPECT_NE(zem::fieldMisfit(*wa, "FEHLT", Value(1.0)).find("fehlt"), std::string::npos);
}

// All values of a record or none: a refused one leaves the buffer as it was, also the values before it.
TEST_F(FieldWrites, ARecordTakesAllItsValuesOrNone)
{
    const struct {
        const char* name;
        std::vector<zem::FieldValue> values;
        bool written;
        double bestand, menge;
    } cases[] = {
        {"all fit", {{"BESTAND", Value(90.0)}, {"MENGE", Value(-5.0)}}, true, 90, -5},
        {"the second too wide", {{"BESTAND", Value(70.0)}, {"MENGE", Value(-2000000.0)}}, false, 90, -5},
        {"the first too wide", {{"BESTAND", Value(-1999915.0)}, {"MENGE", Value(1.0)}}, false, 90, -5},
        {"a missing field", {{"BESTAND", Value(1.0)}, {"FEHLT", Value(1.0)}}, false, 90, -5},
        {"a missing field passed over", {{"BESTAND", Value(1.0)}, {"FEHLT", Value(1.0), true}}, true, 1, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(zem::putFields(*wa, c.values, &why), c.written) << why;
        EXPECT_EQ(why.empty(), c.written);
        ASSERT_TRUE(wa->commit());
        ASSERT_TRUE(wa->refresh());
        EXPECT_EQ(num("BESTAND"), c.bestand);
        EXPECT_EQ(num("MENGE"), c.menge);
    }
}

// --- Every write of W32 and WFUNX looks at its answer -------------------------------------------------------

// The reading itself, on small sources: each dropped answer is found, each answer looked at passes.
TEST(FieldWriteAnswers, TheReadingFindsEveryDroppedAnswer)
{
    using w32test::droppedAnswers;
    const struct {
        const char* source;
        size_t dropped;
    } cases[] = {
        {"void f(W& wa) { wa.fieldPut(1, v); }", 1},
        {"void f(W* wa) { if (x) wa->fieldPut(wa->fieldPos(\"A\"), v); }", 1},
        {"void f(W& wa) { switch (t) { case 'N': wa.fieldPut(f, Value(0.0)); break; } }", 1},
        {"void f(W& wa) { for (int f = 1; f < 3; ++f)\n    wa.fieldPut(f, v); }", 1},
        {"void f(W& wa) { (void)wa.fieldPut(1, v); }", 1},
        {"void f(W& wa) { zem::putFields(wa, {{\"A\", v}}); }", 1},
        {"bool put(W& wa) { return wa.fieldPut(1, v); }\nvoid g(W& wa) { put(wa); }", 1},
        {"bool put(W& wa) { return pos && wa.fieldPut(1, v); }\nbool g(W& wa) { return put(wa); }\nvoid h(W& wa) { g(wa); }", 1},
        {"void f(W& wa) { if (!wa.fieldPut(1, v)) return; }", 0},
        {"bool f(W& wa) { const bool ok = wa.fieldPut(1, v) && zem::putFieldValue(wa, \"A\", v); return ok; }", 0},
        {"void f(W& wa) { if (zem::writeFields(wa, {{\"A\", v}}, \"x\"))\n    commit(); }", 0},
        {"void f(W& wa) { // wa.fieldPut(1, v);\n const char* t = \"wa.fieldPut(1, v);\"; }", 0},
        {"bool putAll(W& wa, const L& l, std::string* why = nullptr);", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(droppedAnswers({{"case.cpp", c.source}}).size(), c.dropped)
            << ::testing::PrintToString(droppedAnswers({{"case.cpp", c.source}}));
    }
}

TEST(FieldWriteAnswers, NoSourceOfW32OrWfunxDropsTheAnswerOfAFieldWrite)
{
    std::map<std::string, std::string> files;
    for (const char* dir : {"W32", "WFUNX"})
        for (const auto& e : fsys::recursive_directory_iterator(fsys::path(OXA_SOURCE_DIR) / dir)) {
            const fsys::path p = e.path();
            const std::string ext = p.extension().string();
            // Tests write their fixtures as they please.
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h") ||
                p.string().find("/tests/") != std::string::npos)
                continue;
            std::ifstream in(p);
            std::stringstream text;
            text << in.rdbuf();
            files[fsys::relative(p, OXA_SOURCE_DIR).string()] = text.str();
        }
    ASSERT_GT(files.size(), 300u) << "the sources were not found under " << OXA_SOURCE_DIR;
    EXPECT_EQ(w32test::droppedAnswers(files), std::vector<std::string>{});
}

}  // namespace
