#include "WFUNX/controls/tests/formfixture.h"

namespace formtest {
namespace {

using zem::GM;

class XbpGetTest : public FormFixture {};

// Each field type reads its table field, shows it, writes it back unchanged without touching the file,
// and a typed value goes through GetData into the table and back with Undo.
TEST_F(XbpGetTest, SetDataGetDataUndoRoundTripEveryType)
{
    auto d = makeMask();
    auto area = d->drawingArea();
    struct Case {
        const char* field;
        const char* picture;
        Value stored;
        const char* shown;
        const char* typed;
        Value typedValue;
    };
    const Case cases[] = {
        {"NAME", nullptr, Value(xb::padR("Dorn", 20)), "Dorn", "Alt", Value(xb::padR("Alt", 20))},
        {"PREIS", "@Z 9,999,999.99", Value(12.5), "12,50", "1234,5", Value(1234.5)},
        {"DATUM", nullptr, Value(xb::Date::fromYmd(2024, 3, 15)), "15.03.2024", "01042025",
         Value(xb::Date::fromYmd(2025, 4, 1))},
        {"AKTIV", nullptr, Value(true), "T", "F", Value(false)},
    };
    std::vector<std::shared_ptr<zem::XbpGet>> gets;
    int y = 240;
    for (const Case& c : cases) {
        gets.push_back(field(area, c.field, y, c.picture));
        y -= 40;
    }
    auto ctrl = controllerFor(d);
    activate(d);
    ctrl->setData();
    const std::string before = fileBytes(table);
    for (size_t i = 0; i < gets.size(); ++i) {
        SCOPED_TRACE(cases[i].field);
        auto& g = *gets[i];
        EXPECT_TRUE(xb::valuesExactEqual(g.m(GM::value), cases[i].stored));
        EXPECT_TRUE(xb::valuesExactEqual(g.m(GM::original), cases[i].stored));
        EXPECT_EQ(std::string(xb::alltrim(g.editBuffer())), cases[i].shown);
        EXPECT_FALSE(g.Changed());
    }
    // Writing back what was read leaves the table as it was, byte for byte.
    ctrl->getData();
    dbe::DbCommit();
    EXPECT_EQ(fileBytes(table), before);

    for (size_t i = 0; i < gets.size(); ++i) {
        SCOPED_TRACE(cases[i].field);
        auto g = gets[i];
        click(g);
        ASSERT_TRUE(g->editing());
        xbp::setReadInsert(false);
        // A number field is emptied by the first digit; the others are overwritten from the start.
        if (!cases[i].stored.isNumeric())
            key(xbe::K_HOME);
        if (cases[i].stored.isString())
            for (int n = 0; n < 20; ++n)
                key(xbe::K_DEL);
        type(cases[i].typed);
        xbp::setReadInsert(true);
        EXPECT_TRUE(xb::valuesExactEqual(g->m(GM::value), cases[i].typedValue)) << xb::displayValue(g->m(GM::value));
        EXPECT_TRUE(g->Changed());
        g->GetData();
        EXPECT_FALSE(g->Changed());
        EXPECT_TRUE(xb::valuesExactEqual(dbe::FieldGet(cases[i].field), cases[i].typedValue));
        // Undo returns to the value last read or written.
        g->SetData(cases[i].stored);
        g->ChgData(true, cases[i].typedValue);
        g->Undo();
        EXPECT_TRUE(xb::valuesExactEqual(g->m(GM::value), cases[i].typedValue));
        EXPECT_FALSE(g->Changed());
    }
}

TEST_F(XbpGetTest, SetDataArgumentsAndFieldsWithoutLink)
{
    auto d = makeMask();
    auto bound = field(d->drawingArea(), "NAME", 200);
    auto loose = field(d->drawingArea(), "", 150);
    EXPECT_EQ(loose->m(GM::value).toStr(), "");
    loose->SetData();
    EXPECT_EQ(loose->m(GM::value).toStr(), "");

    bound->SetData(Value("Berg"));
    EXPECT_EQ(bound->m(GM::value).toStr(), "Berg");
    EXPECT_EQ(bound->m(GM::original).toStr(), "Berg");
    Value two[] = {Value("Ignoriert"), Value(false)};
    bound->SetData(xb::Args(two));  // two arguments re-read the table field and keep the original
    EXPECT_EQ(std::string(xb::rtrim(bound->m(GM::value).toStr())), "Dorn");
    EXPECT_EQ(bound->m(GM::original).toStr(), "Berg");

    // Assigning a number as picture changes nothing; ZemGetRootMaske without controller is "".
    bound->setPicture(Value("@!"));
    bound->setPicture(Value(5));
    EXPECT_EQ(bound->m(GM::Picture).toStr(), "@!");
    EXPECT_EQ(bound->ZemGetRootMaske(), "");
    // ChgData with nothing and a value: changed, and that value is the original.
    bound->ChgData(true, Value("X"));
    EXPECT_TRUE(bound->Changed());
    EXPECT_EQ(bound->m(GM::original).toStr(), "X");
}

// A number field that only had the focus is not changed; an edited one is.
TEST_F(XbpGetTest, FocusAloneChangesNothing)
{
    auto d = makeMask();
    auto price = field(d->drawingArea(), "PREIS", 200, "@Z 9,999,999.99");
    auto name = field(d->drawingArea(), "NAME", 150);
    controllerFor(d)->read();
    activate(d);
    click(price);
    ASSERT_TRUE(price->editing());
    EXPECT_FALSE(price->Changed());
    click(name);
    EXPECT_FALSE(price->editing());
    EXPECT_FALSE(price->Changed());
    EXPECT_EQ(std::string(xb::alltrim(price->editBuffer())), "12,50");
}

// The caret is one marked character in overwrite mode and an empty range in insert mode.
TEST_F(XbpGetTest, CaretFollowsInsertMode)
{
    auto d = makeMask();
    auto name = field(d->drawingArea(), "NAME", 200);
    controllerFor(d)->read();
    activate(d);
    ASSERT_TRUE(name->editing());
    xbp::setReadInsert(false);
    name->SetData(Value("Zeder"));
    auto [a1, e1] = name->queryMarked();
    EXPECT_EQ(e1 - a1, 1);
    xbp::setReadInsert(true);
    name->SetData(Value("Zeder"));
    auto [a2, e2] = name->queryMarked();
    EXPECT_EQ(e2, a2);
}

TEST_F(XbpGetTest, BadDateAndEndOfFile)
{
    auto d = makeMask();
    auto date = field(d->drawingArea(), "DATUM", 200);
    auto name = field(d->drawingArea(), "NAME", 150);
    // Outside editing: a date cleared by program while the original holds one is bad; two empty ones are not.
    date->m(GM::value) = Value(xb::Date());
    EXPECT_TRUE(date->badDate());
    date->m(GM::original) = Value(xb::Date());
    EXPECT_FALSE(date->badDate());
    // A field whose alias is not open never enters editing; one without "->" is not blocked.
    name->m(GM::OrgField) = Value("NICHTDA->NAME");
    EXPECT_TRUE(name->Chkeof());
    name->m(GM::OrgField) = Value("NAME");
    EXPECT_FALSE(name->Chkeof());
    name->m(GM::OrgField) = Value("ART->NAME");
    EXPECT_FALSE(name->Chkeof());
    dbe::DbSelectArea("ART");
    dbe::DbSkip(1);
    EXPECT_TRUE(name->Chkeof());
}

// An invalid date typed and left: the value returns to the original, message 2050, the focus stays.
TEST_F(XbpGetTest, InvalidDateIsRefused)
{
    auto d = makeMask();
    auto date = field(d->drawingArea(), "DATUM", 200);
    auto name = field(d->drawingArea(), "NAME", 150);
    auto ctrl = controllerFor(d);
    ctrl->read();
    activate(d);
    ASSERT_TRUE(focused(date));
    xbp::setReadInsert(false);
    key(xbe::K_HOME);
    type("31022024");
    EXPECT_TRUE(date->badDate());
    key(xbe::K_TAB);
    EXPECT_EQ(shown, std::vector<int>{zem::getmsg::InvalidDate});
    EXPECT_TRUE(focused(date));
    // The move to the next field was sent back once.
    EXPECT_EQ(ctrl->exitState.toNum(), zem::exitstate::Key);
    EXPECT_TRUE(xb::valuesExactEqual(date->m(GM::value), Value(xb::Date::fromYmd(2024, 3, 15))));
    EXPECT_FALSE(name->editing());
}

// A number field without a picture shows a value in the field's width and decimals, whether the program set
// it or the user typed it: money is never shown other than it is.
TEST_F(XbpGetTest, NumbersShowTheFieldsDecimals)
{
    auto d = makeMask();
    auto price = field(d->drawingArea(), "PREIS", 200);
    auto name = field(d->drawingArea(), "NAME", 150);
    auto ctrl = controllerFor(d);
    ctrl->read();
    activate(d);
    struct Case {
        const char* what;
        Value set;           // set by program (NIL: typed)
        const char* typed;
        const char* shown;   // after leaving the field
        double value;
    };
    const Case cases[] = {
        {"read from the table", Value(), nullptr, "12,50", 12.5},
        {"set by program", Value(7.5), nullptr, "7,50", 7.5},
        {"set by program, whole", Value(3), nullptr, "3,00", 3},
        {"typed with a decimal comma", Value(), "7,25", "7,25", 7.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.set.isNil())
            price->SetData(c.set);
        if (c.typed) {
            click(price);
            ASSERT_TRUE(price->editing());
            type(c.typed);
            key(xbe::K_TAB);
            ASSERT_FALSE(price->editing());
        }
        EXPECT_EQ(std::string(xb::alltrim(price->editBuffer())), c.shown);
        EXPECT_EQ(price->m(GM::value).asNum(), c.value);
        EXPECT_EQ(price->m(GM::value).decimals(), 2);
    }
    EXPECT_TRUE(name);
}

// A data link whose write fails: message 2052, the field stays changed and keeps its original.
TEST_F(XbpGetTest, FailingWriteKeepsTheEdit)
{
    auto d = makeMask();
    auto g = field(d->drawingArea(), "NAME", 200);
    g->dataLink = xb::macroEval("{|x| IIF(x == NIL, 'Dorn', NICHTDA->NAME := x)}");
    g->SetData();
    g->m(GM::value) = Value("Neu");
    g->ChgData(true);
    const Value result = g->GetData();
    EXPECT_EQ(result.toStr(), "Neu");
    EXPECT_EQ(shown, std::vector<int>{zem::getmsg::WriteFailed});
    EXPECT_TRUE(g->Changed());
    EXPECT_EQ(g->m(GM::original).toStr(), "Dorn");
}

}  // namespace
}  // namespace formtest
