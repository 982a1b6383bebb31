// The checked writes of the shell: what a numeric field holds, all values of a record or none, the buffer
// as it was after a refusal. (A dropped answer of a write is refused by the compiler.)
#include "WFUNX/shell/fieldwrites.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
