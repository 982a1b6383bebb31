// The month calendar: the grid of each kind of month, colours, column widths and resizing, field mode
// (click, cancel), date-block mode with its four functions, the owner's modal counter after every way of
// closing, wheel and buttons, a second call while open, placement, and the gallery pictures.
#include <QWidget>

#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/registry/modality.h"
#include "platform/tools/dates.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/qtconvert.h"

namespace formtest {
namespace {

using xb::Date;
using zem::GM;
using zem::ZM;
namespace cal = zem::calendar;

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d); }
int weekdayPos(Date d) { return d.dow() == 1 ? 7 : d.dow() - 1; }

class CalendarTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        xb::registerDateFunctions();
        zem::registerModalityFunctions();
        zem::registerCalendarFunctions();
        zem::PickdateReset();
        mask = makeMask("551M", {460, 520});
        zem::MaskRegistration reg;
        reg.window = Value(mask);
        zem::MskRegister("551M", reg);
        auto area = mask->drawingArea();
        name = field(area, "NAME", 440);
        date = field(area, "DATUM", 400);
        ctrl = controllerFor(mask);
        ctrl->Rootmaske = Value("551M");
        ctrl->Screenmaske = Value("551M");
        activate(mask);
        ctrl->setData();
    }
    void TearDown() override
    {
        zem::PickdateReset();
        FormFixture::TearDown();
    }

    static std::shared_ptr<zem::XbpZemDialog> calendarOf(const char* name)
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value(name)));
    }
    static bool isOpen(const char* name) { return zem::ZemMasken::GetPointer(Value(name)) != 0; }
    int modalCounter() const { return int(mask->m(ZM::zemModalCounter).toNum()); }
    static std::shared_ptr<xbp::XbpStatic> slot(const std::shared_ptr<zem::XbpZemDialog>& c, int i)
    {
        return std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(c->m(ZM::ZemPicklistArr)[size_t(i - 1)]));
    }
    // The cell of a day (its number text for a day of the shown month).
    static xbp::PartRef dayPart(const std::shared_ptr<zem::XbpZemDialog>& c, Date d)
    {
        for (int i = 1; i <= cal::Days; ++i)
            if (auto s = slot(c, i); s && s->cargo.isDate() && s->cargo.asDate() == d) {
                auto kids = s->childList();
                return kids.empty() ? xbp::PartRef(s) : kids.front();
            }
        return nullptr;
    }
    static void mouseClick(const xbp::PartRef& part)
    {
        ASSERT_TRUE(part && part->widget());
        QTest::mouseClick(part->widget(), Qt::LeftButton, {}, QPoint(4, 4));
        pump();
    }
    static QColor background(const xbp::PartRef& part) { return part->widget()->palette().color(QPalette::Window); }
    static std::shared_ptr<xbp::XbpPushButton> stripButton(const std::shared_ptr<zem::XbpZemDialog>& c, int n)
    {
        std::vector<std::shared_ptr<xbp::XbpPushButton>> buttons;
        for (auto& p : c->drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(p))
                buttons.push_back(b);
        return n <= int(buttons.size()) ? buttons[size_t(n - 1)] : nullptr;
    }
    static void press(const std::shared_ptr<zem::XbpZemDialog>& c, int n)
    {
        auto b = stripButton(c, n);
        ASSERT_TRUE(b);
        xbp::postAppEvent(xbe::P_Activate, Value(), Value(), b);
        pump();
    }
    // A date-block calendar of 551M with the block recording its dates.
    std::shared_ptr<zem::XbpZemDialog> openBlockCalendar(Date first, bool modal = true)
    {
        zem::Pick_A_Date(Value(), Value(modal), Value("551M"), Value(mask), Value(xb::makeBlock([this](xb::Args a) {
                             chosen.push_back(xb::arg(a, 0).toDate());
                             return Value();
                         })),
                         Value(first));
        pump();
        return calendarOf("551MCAL");
    }

    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> name, date;
    std::shared_ptr<zem::XbpGetController> ctrl;
    std::vector<Date> chosen;
};

// 35 days from the first in weekday columns, the rows they fill, greyed days of the next month without a
// click, week numbers from each row's first shown date, title and cargo; for months starting on each
// weekday and for leap and common Februaries.
TEST_F(CalendarTest, GridOfEachKindOfMonth)
{
    struct Case {
        Date first;
        const char* title;
        int rows;
    };
    const Case cases[] = {
        {ymd(2024, 1, 1), " Januar, 2024", 5},     // Monday
        {ymd(2024, 10, 1), " Oktober, 2024", 6},   // Tuesday
        {ymd(2024, 5, 1), " Mai, 2024", 6},        // Wednesday
        {ymd(2024, 2, 1), " Februar, 2024", 6},    // Thursday, leap February
        {ymd(2024, 3, 1), " März, 2024", 6},       // Friday
        {ymd(2024, 6, 1), " Juni, 2024", 6},       // Saturday
        {ymd(2020, 3, 1), " März, 2020", 6},       // Sunday, 31 days
        {ymd(2021, 2, 1), " Februar, 2021", 5},    // Monday, common February: four full rows
        {ymd(2026, 2, 1), " Februar, 2026", 6},    // Sunday, common February
    };
    auto c = openBlockCalendar(ymd(2024, 1, 1), false);
    ASSERT_TRUE(c);
    const int w = cal::columnWidth(cal::Width);
    ASSERT_EQ(w, 51);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        zem::DisplayMonth(Value(ymd(k.first.year(), k.first.month(), 17)), Value(c));
        EXPECT_EQ(c->getTitle(), k.title);
        EXPECT_EQ(c->cargo.toDate(), k.first);
        const int lastDay = xb::daysInMonth(k.first.year(), k.first.month());
        std::vector<Date> rowStarts;
        for (int i = 1; i <= cal::Days; ++i) {
            const Date d(k.first.jd + i - 1);
            const int row = (weekdayPos(k.first) - 1 + i - 1) / 7 + 1;
            if (int(rowStarts.size()) < row)
                rowStarts.push_back(d);
            auto s = slot(c, i);
            ASSERT_TRUE(s) << i;
            EXPECT_EQ(s->cargo.toDate(), d);
            EXPECT_EQ(s->currentPos(), (xbp::XbPoint{weekdayPos(d) * w, 135 - 25 * (row - 1)})) << i;
            const bool inMonth = i <= lastDay;
            if (inMonth) {
                EXPECT_NE(s->type, xbe::st::TEXT);
                EXPECT_EQ(s->currentSize(), (xbp::XbSize{w - 1, 22}));
                ASSERT_EQ(s->childList().size(), 1u);
                auto text = std::dynamic_pointer_cast<xbp::XbpStatic>(s->childList().front());
                EXPECT_EQ(text->caption.toStr(), std::to_string(d.day()));
                EXPECT_EQ(s->className(), "XbpGetText");
                EXPECT_EQ(text->className(), "XbpGetText");
                EXPECT_FALSE(s->slot("lbClick").empty());
                EXPECT_FALSE(text->slot("lbClick").empty());
            } else {
                EXPECT_EQ(s->type, xbe::st::TEXT);
                EXPECT_EQ(s->currentSize(), (xbp::XbSize{w, 22}));
                EXPECT_EQ(s->caption.toStr(), std::to_string(d.day()));
                EXPECT_TRUE(s->slot("lbClick").empty());
                EXPECT_EQ(s->widget()->palette().color(QPalette::WindowText), xbp::colorFromXb(xbe::clr::DARKGRAY));
            }
        }
        EXPECT_EQ(int(rowStarts.size()), k.rows);
        for (int r = 1; r <= cal::WeekRows; ++r) {
            auto week = slot(c, cal::Days + r);
            if (r > k.rows) {
                EXPECT_FALSE(week) << r;
                continue;
            }
            ASSERT_TRUE(week) << r;
            EXPECT_EQ(week->caption.toStr(), std::to_string(xb::week(rowStarts[size_t(r - 1)])));
            EXPECT_EQ(week->cargo.toDate(), rowStarts[size_t(r - 1)]);
            EXPECT_EQ(week->currentPos(), (xbp::XbPoint{0, 135 - 25 * (r - 1)}));
        }
    }
    // March 2020: the first row holds only Sunday the 1st, the sixth 30 and 31 March and 1 to 4 April.
    zem::DisplayMonth(Value(ymd(2020, 3, 1)), Value(c));
    EXPECT_EQ(slot(c, 36)->caption.toStr(), "9");
    EXPECT_EQ(slot(c, 30)->currentPos().y, 10);
    EXPECT_EQ(slot(c, 35)->cargo.toDate(), ymd(2020, 4, 4));
    EXPECT_EQ(slot(c, 35)->currentPos(), (xbp::XbPoint{6 * w, 10}));
    // February 2021: 1 to 7 March greyed in the fifth row.
    zem::DisplayMonth(Value(ymd(2021, 2, 1)), Value(c));
    EXPECT_EQ(slot(c, 29)->cargo.toDate(), ymd(2021, 3, 1));
    EXPECT_EQ(slot(c, 29)->type, xbe::st::TEXT);
    EXPECT_EQ(slot(c, 29)->currentPos(), (xbp::XbPoint{w, 35}));
    EXPECT_FALSE(slot(c, 41));
}

// Colour precedence: predicate over today over zebra; the marked date's own frame and bold number.
TEST_F(CalendarTest, ColoursOfTodayThePredicateAndTheMarkedDate)
{
    const Date today = Date::today();
    const Date marked = today.day() == 1 ? Date(today.jd + 1) : Date(today.jd - 1);
    auto c = openBlockCalendar(marked, false);
    ASSERT_TRUE(c);
    zem::DisplayMonth(Value(today), Value(c));
    const Date first = xb::bom(today);
    const QColor zebra = xbp::colorFromXb(xbe::clr::rgb(240, 240, 240));
    const QColor plain = xbp::colorFromXb(xbe::clr::BACKGROUND);
    const QColor pale = xbp::colorFromXb(xbe::clr::PALEGRAY);
    const QColor pink = xbp::colorFromXb(xbe::clr::PINK);
    for (int i = 1; i <= xb::daysInMonth(first.year(), first.month()); ++i) {
        const Date d(first.jd + i - 1);
        const int row = (weekdayPos(first) - 1 + i - 1) / 7 + 1;
        auto s = slot(c, i);
        auto text = std::dynamic_pointer_cast<xbp::XbpStatic>(s->childList().front());
        const QColor want = d == today ? pale : row % 2 == 1 ? zebra : plain;
        EXPECT_EQ(background(s), want) << i;
        EXPECT_EQ(background(text), want) << i;
        EXPECT_EQ(s->type, d == marked ? xbe::st::RAISEDBOX : xbe::st::RECESSEDBOX) << i;
        EXPECT_EQ(text->fontCompoundName(), d == marked || d == today ? "8.Helv.bold" : "") << i;
    }

    // The predicate's colour wins, also over today; it is asked once per day of the month.
    int asked = 0;
    zem::ZemSetPickdateShowFunc(Value(xb::makeBlock([&](xb::Args a) {
                                    ++asked;
                                    const Date d = xb::arg(a, 0).toDate();
                                    return Value(d == today || d.day() == 3);
                                })),
                                Value("551M"));
    EXPECT_EQ(asked, xb::daysInMonth(first.year(), first.month()));
    const int todaySlot = today.jd - first.jd + 1;
    EXPECT_EQ(background(slot(c, todaySlot)), pink);
    EXPECT_EQ(background(slot(c, todaySlot)->childList().front()), pink);
    EXPECT_EQ(background(slot(c, 3)), pink);
    EXPECT_EQ(background(slot(c, 3)->childList().front()), pink);
    // A step too far for any calendar keeps the shown month.
    const std::string shown = c->getTitle();
    zem::DisplayMonth(Value(1e300), Value(c));
    EXPECT_EQ(c->getTitle(), shown);
    zem::DisplayMonth(Value(13), Value(c), Value(), Value(), Value(true));
    EXPECT_EQ(c->getTitle(), shown);
    // Anything but .T. leaves a day alone; a colour of the window's own replaces pink.
    c->m(ZM::ZemColorBG) = Value(xbe::clr::CYAN);
    zem::ZemSetPickdateShowFunc(xb::macroEval("{|d| IIF(DAY(d) == 3, .T., 1)}"), Value("551M"));
    EXPECT_EQ(background(slot(c, 3)), xbp::colorFromXb(xbe::clr::CYAN));
    EXPECT_NE(background(slot(c, 4)), xbp::colorFromXb(xbe::clr::CYAN));
}

// The header row and every cell at 422 (column 51) and 784 pixels (column 96; wider, the window would
// leave the test's screen and be sized back), after a user's resize and on the next drawing; rows keep
// their y.
TEST_F(CalendarTest, ColumnWidthsFollowTheWindowWidth)
{
    auto c = openBlockCalendar(ymd(2024, 5, 8), false);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->minSize, (xbp::XbSize{422, 244}));
    EXPECT_EQ(c->maxSize, (xbp::XbSize{1024, 244}));
    std::vector<std::shared_ptr<xbp::XbpStatic>> header;
    for (auto& p : c->drawingArea()->childList())
        if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(p); s && s->currentPos().y == cal::HeaderY)
            header.push_back(s);
    ASSERT_EQ(header.size(), 8u);
    const std::vector<std::string> names = {"KW", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag",
                                            "Samstag", "Sonntag"};
    auto check = [&](int w) {
        SCOPED_TRACE(w);
        for (int h = 0; h < 8; ++h) {
            EXPECT_EQ(header[size_t(h)]->caption.toStr(), names[size_t(h)]);
            EXPECT_EQ(header[size_t(h)]->currentPos(), (xbp::XbPoint{h * w, 163}));
            EXPECT_EQ(header[size_t(h)]->currentSize(), (xbp::XbSize{w - 1, 22}));
        }
        for (int i = 1; i <= cal::Days; ++i) {
            auto s = slot(c, i);
            const Date d = s->cargo.toDate();
            EXPECT_EQ(s->currentPos().x, weekdayPos(d) * w) << i;
            EXPECT_EQ(s->currentSize(), (xbp::XbSize{s->type == xbe::st::TEXT ? w : w - 1, 22})) << i;
            if (s->type != xbe::st::TEXT) {
                EXPECT_EQ(s->childList().front()->currentSize(), (xbp::XbSize{w - 5, 20})) << i;
            }
        }
        for (int r = 1; r <= 5; ++r)
            EXPECT_EQ(slot(c, cal::Days + r)->currentSize(), (xbp::XbSize{w, 22}));
    };
    check(51);
    const int rowOf14 = slot(c, 14)->currentPos().y;
    c->setSize({784, 244});
    pump();
    ASSERT_EQ(c->currentSize().w, 784);
    check(96);
    EXPECT_EQ(slot(c, 14)->currentPos().y, rowOf14);
    press(c, 3);  // one month on: drawn at the new width
    check(96);
    c->setSize({300, 244});  // never narrower than at the opening
    pump();
    EXPECT_EQ(c->currentSize().w, 422);
    check(51);
}

// Field mode: the menu item "Kalender" opens it on the field's month; a click writes the day, keeps the
// original, closes and gives the field the focus; the owner's modal counter is back at its start.
TEST_F(CalendarTest, FieldModeClickWritesTheDate)
{
    click(date);
    ASSERT_TRUE(focused(date));
    const int before = modalCounter();
    date->itemSelected(11);  // "Kalender"
    pump();
    auto c = calendarOf("551MCALGET");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->getTitle(), " März, 2024");
    EXPECT_EQ(c->cargo.toDate(), ymd(2024, 3, 1));
    EXPECT_EQ(modalCounter(), before + 1);
    EXPECT_FALSE(mask->isEnabled());
    EXPECT_EQ(c->owner(), xbp::PartRef(date));
    // The window settings.
    EXPECT_EQ(c->icon, 1);
    EXPECT_TRUE(c->taskList);
    EXPECT_GT(c->name(), 0);
    EXPECT_EQ(c->m(ZM::MainTitle).toStr(), "");
    EXPECT_EQ(c->m(ZM::ZemColorBG).toNum(), 3);
    EXPECT_EQ(c->currentSize(), (xbp::XbSize{422, 244}));
    EXPECT_EQ(c->drawingArea()->fontCompoundName(), "8.Arial");

    mouseClick(dayPart(c, ymd(2024, 3, 20)));
    EXPECT_FALSE(isOpen("551MCALGET"));
    EXPECT_FALSE(c->isCreated());
    EXPECT_EQ(date->m(GM::value).toDate(), ymd(2024, 3, 20));
    EXPECT_EQ(date->m(GM::original).toDate(), ymd(2024, 3, 15));
    EXPECT_TRUE(focused(date));
    EXPECT_EQ(modalCounter(), before);
    EXPECT_TRUE(mask->isEnabled());
    // A click in field mode leaves the marked date alone (it is today: no default was given).
    EXPECT_EQ(zem::PickdateMarked().toDate(), Date::today());
}

// Cancel by Esc, by the close box and by the cancel path: value unchanged, focus back on the control that
// had it, counter back; a greyed day does nothing.
TEST_F(CalendarTest, FieldModeCancelLeavesTheValue)
{
    struct Case {
        const char* how;
        std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)> close;
    };
    const Case cases[] = {
        {"Esc", [](const auto&) { key(27); }},
        {"close box", [](const auto& c) {
             xbp::postAppEvent(xbe::P_Close, Value(), Value(), c);
             pump();
         }},
        {"close event twice", [](const auto& c) {
             xbp::postAppEvent(xbe::P_Close, Value(), Value(), c);
             xbp::postAppEvent(xbe::P_Close, Value(), Value(), c);
             pump();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        click(name);
        const int before = modalCounter();
        zem::Pick_A_Date(Value(date));
        pump();
        auto c = calendarOf("551MCALGET");
        ASSERT_TRUE(c);
        mouseClick(dayPart(c, ymd(2024, 4, 2)));  // greyed: nothing
        ASSERT_TRUE(isOpen("551MCALGET"));
        k.close(c);
        EXPECT_FALSE(isOpen("551MCALGET"));
        EXPECT_EQ(date->m(GM::value).toDate(), ymd(2024, 3, 15));
        EXPECT_TRUE(focused(name));
        EXPECT_EQ(modalCounter(), before);
        EXPECT_TRUE(mask->isEnabled());
    }
}

// A close that comes after the calendar has gone (a stale close block) releases nothing more: an owner that
// was modal before the calendar opened stays modal.
TEST_F(CalendarTest, LateCloseReleasesNothing)
{
    zem::MskModal(Value("551M"));
    ASSERT_EQ(modalCounter(), 1);
    for (bool field : {true, false}) {
        SCOPED_TRACE(field ? "field mode" : "date-block mode");
        std::shared_ptr<zem::XbpZemDialog> c;
        if (field) {
            zem::Pick_A_Date(Value(date));
            pump();
            c = calendarOf("551MCALGET");
        } else {
            c = openBlockCalendar(ymd(2024, 5, 1));
        }
        ASSERT_TRUE(c);
        EXPECT_EQ(modalCounter(), 2);
        const Value closeBlock = c->slot("close").asValue();
        key(27);
        EXPECT_EQ(modalCounter(), 1);
        xb::evalBlockWith(closeBlock, Value(), Value(), Value(c));
        EXPECT_EQ(modalCounter(), 1);
        EXPECT_FALSE(mask->isEnabled());
    }
}

// Date-block mode: each click calls the block and leaves the calendar open without releasing the owner;
// sync, predicate, window and close through the four functions; the counter is back after the close.
TEST_F(CalendarTest, DateBlockModeAsNavigator)
{
    const int before = modalCounter();
    auto c = openBlockCalendar(ymd(2024, 5, 10));
    ASSERT_TRUE(c);
    EXPECT_TRUE(isOpen("551MCAL"));
    EXPECT_EQ(c->getTitle(), " Mai, 2024");
    EXPECT_EQ(modalCounter(), before + 1);
    EXPECT_EQ(zem::MskGetChilds(Value("551M")).arrayLen(), 1u);
    EXPECT_TRUE(zem::ZemGetPickdateObj(Value("551M")).identical(Value(c)));

    mouseClick(dayPart(c, ymd(2024, 5, 14)));
    mouseClick(dayPart(c, ymd(2024, 5, 21)));
    EXPECT_EQ(chosen, (std::vector<Date>{ymd(2024, 5, 14), ymd(2024, 5, 21)}));
    EXPECT_EQ(zem::PickdateMarked().toDate(), ymd(2024, 5, 21));
    EXPECT_TRUE(isOpen("551MCAL"));
    EXPECT_EQ(modalCounter(), before + 1);

    zem::ZemSyncPickdate(Value(ymd(2024, 8, 3)), Value("551M"));
    EXPECT_EQ(c->getTitle(), " August, 2024");
    EXPECT_EQ(zem::PickdateMarked().toDate(), ymd(2024, 8, 3));
    EXPECT_EQ(slot(c, 3)->type, xbe::st::RAISEDBOX);
    zem::ZemSetPickdateShowFunc(xb::macroEval("{|d| DAY(d) == 5}"), Value("551M"));
    EXPECT_EQ(background(slot(c, 5)), xbp::colorFromXb(xbe::clr::PINK));

    zem::ZemPickdateClose(Value("551M"));
    pump();
    EXPECT_FALSE(isOpen("551MCAL"));
    EXPECT_EQ(chosen.size(), 2u);  // cancel calls nothing
    EXPECT_EQ(modalCounter(), before);
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_EQ(zem::MskGetChilds(Value("551M")).arrayLen(), 0u);
    // With none open the four functions do nothing.
    EXPECT_TRUE(zem::ZemGetPickdateObj(Value("551M")).isNil());
    zem::ZemSyncPickdate(Value(ymd(2025, 1, 1)), Value("551M"));
    zem::ZemPickdateClose(Value("551M"));
    EXPECT_EQ(zem::PickdateMarked().toDate(), ymd(2024, 8, 3));
    EXPECT_EQ(modalCounter(), before);

    // The default date counted only the first time: a new calendar opens on the marked date.
    c = openBlockCalendar(ymd(2030, 1, 1));
    EXPECT_EQ(c->getTitle(), " August, 2024");
    key(27);
    EXPECT_FALSE(isOpen("551MCAL"));
    EXPECT_EQ(modalCounter(), before);
}

// The wheel moves the marked date by one day per event, whatever the amount, across month ends.
TEST_F(CalendarTest, WheelStepsOneDayAcrossMonthEnds)
{
    auto c = openBlockCalendar(ymd(2024, 1, 31), false);
    ASSERT_TRUE(c);
    const struct {
        int delta;
        Date marked;
        const char* title;
    } steps[] = {
        {-120, ymd(2024, 2, 1), " Februar, 2024"}, {-720, ymd(2024, 2, 2), " Februar, 2024"},
        {0, ymd(2024, 2, 2), " Februar, 2024"},    {120, ymd(2024, 2, 1), " Februar, 2024"},
        {360, ymd(2024, 1, 31), " Januar, 2024"},  {120, ymd(2024, 1, 30), " Januar, 2024"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.title);
        // Over a day cell: the wheel goes to the drawing area.
        xbp::postAppEvent(xbe::M_Wheel, xbp::pointValue({3, 3}), Value::array({Value(0), Value(s.delta)}), slot(c, 10));
        pump();
        EXPECT_EQ(zem::PickdateMarked().toDate(), s.marked);
        EXPECT_EQ(c->getTitle(), s.title);
        auto cell = dayPart(c, s.marked)->parent();
        EXPECT_EQ(std::dynamic_pointer_cast<xbp::XbpStatic>(cell)->type, xbe::st::RAISEDBOX);
    }
    EXPECT_TRUE(chosen.empty());
}

// The button strip: places, tool tips, month and year steps from the month start, "Heute", the month menu.
TEST_F(CalendarTest, ButtonsAndMonthMenu)
{
    auto c = openBlockCalendar(ymd(2024, 1, 31), false);
    ASSERT_TRUE(c);
    const int y = c->drawingArea()->currentSize().h - 25;
    const struct {
        int x;
        const char* tip;
        int bitmap;
    } strip[] = {{5, "Heute", 36},        {43, "Monat zurück", 24}, {68, "Monat vor", 25},
                 {105, "Jahr zurück", 19}, {130, "Jahr vor", 20},    {168, "Monat", 46}};
    for (int n = 1; n <= 6; ++n) {
        auto b = stripButton(c, n);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->currentPos(), (xbp::XbPoint{strip[n - 1].x, y}));
        EXPECT_EQ(b->toolTipText(), strip[n - 1].tip);
        EXPECT_EQ(b->caption.toNum(), strip[n - 1].bitmap);
        EXPECT_EQ(b->group, xbe::GROUP_END);
    }
    press(c, 3);
    EXPECT_EQ(c->getTitle(), " Februar, 2024");
    press(c, 5);
    EXPECT_EQ(c->getTitle(), " Februar, 2025");
    press(c, 2);
    press(c, 4);
    EXPECT_EQ(c->getTitle(), " Januar, 2024");
    press(c, 1);
    const Date today = Date::today();
    EXPECT_EQ(c->cargo.toDate(), xb::bom(today));
    EXPECT_TRUE(isOpen("551MCAL"));
    EXPECT_TRUE(chosen.empty());

    zem::DisplayMonth(Value(ymd(2024, 1, 1)), Value(c));
    c->cargo = Value(ymd(2024, 1, 31));
    auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(
        [&]() -> xbp::PartRef {
            for (auto& p : c->drawingArea()->childList())
                if (std::dynamic_pointer_cast<xbp::XbpMenu>(p))
                    return p;
            return nullptr;
        }());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->numItems(), 12);
    EXPECT_EQ(menu->getItem(3)[0].toStr(), "März");
    EXPECT_EQ(menu->getItem(12)[0].toStr(), "Dezember");
    menu->selectItem(2);
    pump();
    EXPECT_EQ(c->getTitle(), " Februar, 2024");
    EXPECT_EQ(c->cargo.toDate(), ymd(2024, 2, 1));
}

// A week number runs the week block with the row's first shown date; without one it is plain text.
TEST_F(CalendarTest, WeekNumbersCallTheWeekBlock)
{
    std::vector<Date> weeks;
    zem::Pick_A_Date(Value(), Value(false), Value("551M"), Value(mask), Value(), Value(ymd(2024, 5, 1)),
                     Value(xb::makeBlock([&](xb::Args a) {
                         weeks.push_back(xb::arg(a, 0).toDate());
                         return Value();
                     })));
    pump();
    auto c = calendarOf("551MCAL");
    ASSERT_TRUE(c);
    mouseClick(slot(c, 36));
    mouseClick(slot(c, 37));
    EXPECT_EQ(weeks, (std::vector<Date>{ymd(2024, 5, 1), ymd(2024, 5, 6)}));
    // Without a date block a click on a day only goes nowhere; the calendar stays.
    mouseClick(dayPart(c, ymd(2024, 5, 9)));
    EXPECT_TRUE(isOpen("551MCAL"));
    zem::ZemPickdateClose(Value("551M"));
    zem::Pick_A_Date(Value(), Value(false), Value("551M"), Value(mask));
    pump();
    EXPECT_TRUE(calendarOf("551MCAL")->m(ZM::ZemPicklistArr)[35].isObject());
    EXPECT_TRUE(slot(calendarOf("551MCAL"), 36)->slot("lbClick").empty());
}

// A second call with the same calendar name shows the open window unchanged (even from another field);
// the modality is not taken twice.
TEST_F(CalendarTest, SecondCallBringsTheOpenOneToTheFront)
{
    const int before = modalCounter();
    zem::Pick_A_Date(Value(date));
    pump();
    auto c = calendarOf("551MCALGET");
    ASSERT_TRUE(c);
    press(c, 3);
    zem::Pick_A_Date(Value(name));
    pump();
    EXPECT_EQ(calendarOf("551MCALGET"), c);
    EXPECT_EQ(c->getTitle(), " April, 2024");
    EXPECT_EQ(modalCounter(), before + 1);
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), 2);
    // The date-block calendar of the same mask is a calendar of its own.
    auto block = openBlockCalendar(ymd(2024, 6, 1), false);
    EXPECT_NE(block, c);
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), 3);
    mouseClick(dayPart(c, ymd(2024, 4, 9)));
    EXPECT_EQ(date->m(GM::value).toDate(), ymd(2024, 4, 9));
    EXPECT_EQ(modalCounter(), before);
    EXPECT_TRUE(isOpen("551MCAL"));
}

// Owner names: none for a field without controller or a blank name; "XXXXXX" for a controller without a
// root mask name (opened, nothing made modal).
TEST_F(CalendarTest, OwnerMaskNames)
{
    auto other = makeMask("LOOSE", {300, 200});
    auto loose = field(other->drawingArea(), "DATUM", 100);
    zem::Pick_A_Date(Value(loose));
    zem::Pick_A_Date(Value(), Value(), Value("   "));
    pump();
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), 1);
    EXPECT_TRUE(zem::PickdateMarked().isDate());  // the defaults were applied all the same

    controllerFor(other);
    zem::Pick_A_Date(Value(loose));
    pump();
    EXPECT_TRUE(isOpen("XXXXXXCALGET"));
    EXPECT_EQ(modalCounter(), 0);
    key(27);
    EXPECT_FALSE(isOpen("XXXXXXCALGET"));
}

// Placement: under the field when its screen mask is open, never below the screen; centred otherwise.
TEST_F(CalendarTest, Placement)
{
    const xbp::XbSize desk = xbp::appDesktop()->currentSize();
    const xbp::XbPoint centred{(desk.w - 422) / 2, (desk.h - 244) / 2};
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<xbp::XbPoint()> want;
    };
    const Case cases[] = {
        {"under the field", [] {}, [&] {
             const xbp::XbPoint m = mask->currentPos();
             return xbp::XbPoint{m.x + 120, std::max(0, m.y + 400 - 244)};
         }},
        {"field near the bottom", [&] { date->setPos({120, 10}); }, [&] {
             // Its frame too stays above the screen's bottom edge.
             const QWidget* w = mask->widget();
             return xbp::XbPoint{mask->currentPos().x + 120, w->frameGeometry().bottom() - w->geometry().bottom()};
         }},
        {"screen mask not open", [&] { ctrl->Screenmaske = Value("999"); }, [&] { return centred; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.prepare();
        zem::Pick_A_Date(Value(date));
        pump();
        auto c = calendarOf("551MCALGET");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->currentPos(), k.want());
        key(27);
    }
    openBlockCalendar(ymd(2024, 1, 1), false);
    EXPECT_EQ(calendarOf("551MCAL")->currentPos(), centred);
}

// The calendar of a date field under the field (opened by the field's menu item "Kalender"), alone and
// over its mask; a widened date-block calendar with a predicate.
TEST_F(CalendarTest, Gallery)
{
    click(date);
    date->itemSelected(11);
    pump();
    auto c = calendarOf("551MCALGET");
    ASSERT_TRUE(c);
    EXPECT_FALSE(zem::test::saveGallery(c, "calendar").isNull());
    EXPECT_FALSE(zem::test::saveGallery(mask, "calendar_field", {c}).isNull());
    key(27);
    auto b = openBlockCalendar(ymd(2024, 5, 14), false);
    zem::ZemSetPickdateShowFunc(xb::macroEval("{|d| DOW(d) == 4}"), Value("551M"));
    b->setSize({700, 244});
    pump();
    EXPECT_FALSE(zem::test::saveGallery(b, "calendar_wide").isNull());
}

}  // namespace
}  // namespace formtest
