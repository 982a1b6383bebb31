// Typing over a filled field with real keys on the window: entered by Tab or Shift+Tab, after Ctrl+A, after Shift+Home and
// Shift+End, the typed value replaces the old one and is what the record gets, for every kind of edit field
// (text, number, date, picture, memo).
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/tools/tools.h"

namespace formtest {
namespace {

class TypeOverTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        xb::registerDateFunctions();  // the record is set back through CTOD
        notes = (root / "NOTIZ.DBF").string();
        ASSERT_TRUE(dbe::DbCreate(notes, {{"CODE", 'C', 7, 0}, {"TEXT", 'M', 10, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "", notes, "NOTIZ", false));
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("CODE", Value("AB-1234"));
        dbe::FieldPut("TEXT", Value("Alte Notiz"));
        dbe::DbCommit();
        dbe::DbSelectArea("ART");

        mask = makeMask("ARTMASKE", {420, 320});
        auto area = mask->drawingArea();
        start = button(area, "Anfang", 280);
        fields.push_back(field(area, "NAME", 240));
        fields.push_back(field(area, "PREIS", 200, "@Z 9,999,999.99"));
        fields.push_back(field(area, "DATUM", 160));
        auto code = std::make_shared<zem::XbpGet>();
        code->configure(area, nullptr, {120, 120}, {200, 24}, {}, true);
        code->dataLink = xb::macroEval("{|x| IIF(x == NIL, NOTIZ->CODE, NOTIZ->CODE := x)}");
        code->m(zem::GM::OrgField) = Value("NOTIZ->CODE");
        code->setPicture(Value("!!-9999"));
        ASSERT_TRUE(code->create());
        fields.push_back(code);
        memo = std::make_shared<zem::XbpGetMemo>();
        memo->configure(area, nullptr, {120, 50}, {200, 60}, {}, true);
        memo->dataLink = xb::macroEval("{|x| IIF(x == NIL, NOTIZ->TEXT, NOTIZ->TEXT := x)}");
        ASSERT_TRUE(memo->create());
        ctrl = controllerFor(mask);
        activate(mask);
        ctrl->setData();
    }

    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { pressOn(mask, k, mods); }
    void typeKeys(const std::string& text) { typeOn(mask, text); }
    // The control of row k of the table: the edit fields, then the memo.
    xbp::PartRef control(size_t k) const
    {
        return k < fields.size() ? xbp::PartRef(fields[k]) : xbp::PartRef(memo);
    }
    // What the record holds in the field the control is bound to (a text without trailing blanks).
    static Value stored(const char* alias, const char* name)
    {
        const Value v = xb::macroEval(std::string(alias) + "->" + name);
        return v.isString() ? Value(std::string(xb::rtrim(v.asStr()))) : v;
    }
    // The record as the clerk found it, shown afresh.
    void resetRecord()
    {
        xb::macroEval("ART->NAME := 'Dorn'");
        xb::macroEval("ART->PREIS := 12.5");
        xb::macroEval("ART->DATUM := CTOD('15.12.2026')");
        xb::macroEval("NOTIZ->CODE := 'AB-1234'");
        xb::macroEval("NOTIZ->TEXT := 'Alte Notiz'");
        ctrl->setData();
    }

    std::string notes;
    std::shared_ptr<TestMask> mask;
    std::shared_ptr<xbp::XbpPushButton> start;
    std::vector<std::shared_ptr<zem::XbpGet>> fields;
    std::shared_ptr<zem::XbpGetMemo> memo;
    std::shared_ptr<zem::XbpGetController> ctrl;
};

// How the old value is taken away before typing.
enum class Way { TabIn, ShiftTabIn, CtrlA, ShiftHome, ShiftEnd };

TEST_F(TypeOverTest, TheTypedValueReplacesTheOldOneAndIsStored)
{
    const struct {
        size_t control;
        const char* alias;
        const char* name;
        const char* typed;
        Value expected;
    } rows[] = {
        {0, "ART", "NAME", "Neu", Value("Neu")},
        {1, "ART", "PREIS", "345,75", Value(345.75)},
        {2, "ART", "DATUM", "20.12.2026", Value(xb::Date::fromYmd(2026, 12, 20))},
        {3, "NOTIZ", "CODE", "cd5678", Value("CD-5678")},
        {4, "NOTIZ", "TEXT", "Neue Notiz", Value("Neue Notiz")},
    };
    for (bool insert : {true, false}) {
        for (Way way : {Way::TabIn, Way::ShiftTabIn, Way::CtrlA, Way::ShiftHome, Way::ShiftEnd}) {
            for (const auto& r : rows) {
                SCOPED_TRACE(std::string(r.name) + (insert ? " insert" : " overwrite") + " way " +
                             std::to_string(int(way)));
                resetRecord();
                xbp::setReadInsert(insert);
                const xbp::PartRef target = control(r.control);
                if (way == Way::TabIn) {
                    // From the control before it in the focus order.
                    click(r.control == 0 ? xbp::PartRef(start) : control(r.control - 1));
                    press(Qt::Key_Tab);
                    ASSERT_TRUE(focused(target));
                } else if (way == Way::ShiftTabIn) {
                    // Backwards, from the control after it (the last one from the first).
                    click(r.control + 1 < std::size(rows) ? control(r.control + 1) : xbp::PartRef(start));
                    press(Qt::Key_Backtab, Qt::ShiftModifier);
                    ASSERT_TRUE(focused(target));
                } else {
                    click(target);
                    ASSERT_TRUE(focused(target));
                    if (way == Way::CtrlA) {
                        press(Qt::Key_A, Qt::ControlModifier);
                    } else if (way == Way::ShiftHome) {
                        press(Qt::Key_End);
                        press(Qt::Key_Home, Qt::ShiftModifier);
                    } else {
                        press(Qt::Key_Home);
                        press(Qt::Key_End, Qt::ShiftModifier);
                    }
                }
                typeKeys(r.typed);
                // Leaving the field by Tab lays the value down; the mask's save writes it.
                press(Qt::Key_Tab);
                ctrl->getData();
                const Value now = stored(r.alias, r.name);
                EXPECT_TRUE(xb::valuesExactEqual(now, r.expected)) << xb::displayValue(now);
            }
        }
    }
}

}  // namespace
}  // namespace formtest
