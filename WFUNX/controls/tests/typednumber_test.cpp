// A number typed with real keys into edit fields of several pictures is read as a German reads it: points
// between groups of three are thousands points (1.000 is a thousand, never 1,00), the comma is the decimal
// mark, a single point placed otherwise is the decimal key; what cannot be read so, or does not fit the
// field, is refused with message 2707, and the record keeps its value.
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/testsupport/keys.h"

#include <map>
#include <tuple>

namespace formtest {
namespace {

class TypedNumbers : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        const std::string file = (root / "BUCHUNG.DBF").string();
        ASSERT_TRUE(dbe::DbCreate(file, {{"BETRAG", 'N', 12, 2}, {"MENGE", 'N', 8, 0}, {"KLEIN", 'N', 3, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "", file, "BUCHUNG", false));
        ASSERT_TRUE(dbe::DbAppend());
        dbe::DbCommit();
        mask = makeMask("BUCHMASKE", {420, 240});
        auto area = mask->drawingArea();
        // An amount, a quantity without decimals and a field of three digits.
        for (auto [name, y, picture] : {std::tuple("BETRAG", 180, "@Z 99,999,999.99"),
                                        std::tuple("MENGE", 140, "@Z 99,999,999"), std::tuple("KLEIN", 100, "999")}) {
            auto g = std::make_shared<zem::XbpGet>();
            g->configure(area, nullptr, {120, y}, {200, 24}, {}, true);
            g->dataLink = xb::macroEval(std::string("{|x| IIF(x == NIL, BUCHUNG->") + name + ", BUCHUNG->" + name + " := x)}");
            g->m(zem::GM::OrgField) = Value(std::string("BUCHUNG->") + name);
            g->setPicture(Value(picture));
            ASSERT_TRUE(g->create());
            fields[name] = g;
        }
        ctrl = controllerFor(mask);
        activate(mask);
        ctrl->setData();
    }
    static double stored(const std::string& name) { return xb::macroEval("BUCHUNG->" + name).toNum(); }

    std::shared_ptr<TestMask> mask;
    std::map<std::string, std::shared_ptr<zem::XbpGet>> fields;
    std::shared_ptr<zem::XbpGetController> ctrl;
};

TEST_F(TypedNumbers, AreReadAsAGermanReadsThemOrRefused)
{
    const struct {
        const char* field;
        const char* typed;
        double value;  // held after Tab, stored by the save
        bool refused;  // with 2707, the field keeping the focus
    } cases[] = {
        {"BETRAG", "1.000", 1000, false},
        {"BETRAG", "1.234.567,89", 1234567.89, false},
        {"BETRAG", "1.000,5", 1000.5, false},
        {"BETRAG", "-1.000", -1000, false},
        {"BETRAG", "12,5", 12.5, false},
        {"BETRAG", "1.5", 1.5, false},    // no group of three after the point: the decimal key
        {"BETRAG", "0.500", 0.5, false},  // no thousands begin with 0
        {"BETRAG", "1.000.5", 0, true},
        {"BETRAG", "1,000.00", 0, true},
        {"BETRAG", "123.456.789", 0, true},
        {"MENGE", "1.000", 1000, false},
        {"MENGE", "12.345.678", 12345678, false},
        {"MENGE", "1.5", 0, true},
        {"KLEIN", "999", 999, false},
        {"KLEIN", "1.000", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        xb::macroEval(std::string("BUCHUNG->") + c.field + " := 0");
        ctrl->setData();
        auto g = fields.at(c.field);
        click(g);
        pressOn(mask, Qt::Key_A, Qt::ControlModifier);
        shown.clear();
        typeOn(mask, c.typed);
        pressOn(mask, Qt::Key_Tab);
        if (c.refused) {
            EXPECT_EQ(shown, std::vector<int>{zem::getmsg::NotAsTyped});
            EXPECT_TRUE(focused(g)) << "the field keeps the focus";
            // Put right by the clerk: the record keeps its value.
            pressOn(mask, Qt::Key_A, Qt::ControlModifier);
            typeOn(mask, "0");
            pressOn(mask, Qt::Key_Tab);
            EXPECT_FALSE(focused(g));
            ctrl->getData();
            EXPECT_EQ(stored(c.field), 0) << "nothing stored";
        } else {
            EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
            EXPECT_FALSE(focused(g)) << "Tab leaves the field";
            EXPECT_DOUBLE_EQ(g->m(zem::GM::value).toNum(), c.value);
            ctrl->getData();
            EXPECT_DOUBLE_EQ(stored(c.field), c.value);
        }
    }
}

}  // namespace
}  // namespace formtest
