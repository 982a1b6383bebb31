// The month grid of the calendar window: header row, day cells, week-number cells and their horizontal
// re-layout when the window's width changes.
#include "WFUNX/mask/calendar.h"

#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/xbp/controls.h"

#include <cmath>
#include <cstdio>

namespace zem {

using xb::Date;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

// Column 0 holds the week numbers and columns 1 to 7 Monday to Sunday; the header and the cells
// below it share this division.
constexpr int kHeaderCells = 8;
constexpr int kDayOptions = xbe::so::CENTER | xbe::so::VCENTER;
constexpr int kHeaderOptions = xbe::so::CENTER | xbe::so::BOTTOM;
constexpr int kMarkedFrame = xbe::st::RAISEDBOX;
constexpr int kDayFrame = xbe::st::RECESSEDBOX;
constexpr const char* kBold = "8.Helv.bold";
constexpr double kMaxMonths = 120000;

// Weekday position: Monday 1 … Sunday 7.
int weekdayPosition(Date d) { return d.dow() == 1 ? 7 : d.dow() - 1; }

std::string number(int n) { return std::to_string(n); }

// What make() needs to build one static. A colour left at DEFAULT, a null font and a click that is
// not a block are not passed on, so the part keeps its own setting there.
struct Cell {
    xbp::PartRef parent;
    xbp::XbPoint pos;
    xbp::XbSize size;
    int type = xbe::st::TEXT;
    int options = 0;
    Value caption;
    Value cargo;
    int bg = xbe::clr::DEFAULT;
    int fg = xbe::clr::DEFAULT;
    const char* font = nullptr;
    Value click;  // lbClick block
};

// Day cells of the shown month are the mask layer's labels (XbpGetText); the rest plain statics.
template <class Part = xbp::XbpStatic>
std::shared_ptr<Part> make(const Cell& c)
{
    // Colours, font and click block are set before create(), so the part does not come up first in
    // its default look.
    auto s = std::make_shared<Part>();
    s->type = c.type;
    s->options = c.options;
    s->caption = c.caption;
    s->cargo = c.cargo;
    s->configure(c.parent, nullptr, c.pos, c.size, {}, true);
    if (c.bg != xbe::clr::DEFAULT)
        s->setColorBG(c.bg);
    if (c.fg != xbe::clr::DEFAULT)
        s->setColorFG(c.fg);
    if (c.font)
        s->setFontCompoundName(c.font);
    if (c.click.isBlock())
        s->setSlot("lbClick", c.click);
    s->create();
    return s;
}

// Ends the part in a list slot and empties the slot. A slot without a part, such as the sixth week
// row of a month that begins on a Monday, just becomes NIL.
void destroySlot(Value& slot)
{
    if (auto p = xbp::partFromValue(slot))
        p->destroy();
    slot = Value();
}

// The first day of the month to show.
Date monthStart(const Value& offset, Date shown, bool direct)
{
    // All steps start from the first of the shown month, a day every month has, so 31 March less
    // one month cannot run into a missing 31 February.
    const Date base = xb::bom(shown.empty() ? Date::today() : shown);
    if (offset.isDate() && !offset.asDate().empty())
        return xb::bom(offset.asDate());
    // Steps beyond ten thousand years (or not finite) keep the shown month.
    if (offset.isNumeric() && std::fabs(offset.asNum()) <= kMaxMonths) {
        // The range check comes before the cast: a NaN fails the comparison and a huge number
        // never reaches int. Shown March 2024: -1 gives 1 February 2024, and with direct 11 gives
        // 1 November 2024.
        const int n = int(offset.asNum());
        if (!direct)
            return xb::addMonth(base, n);
        // A month number outside 1 … 12 keeps the shown month.
        const Date d = Date::fromYmd(base.year(), n, 1);
        return d.empty() ? base : d;
    }
    return base;
}

// Builds for example " March, 2024"; the year is padded to four digits.
std::string title(Date start)
{
    char year[16];
    std::snprintf(year, sizeof year, "%04d", start.year());
    return " " + xb::cmonth(start) + ", " + year;
}

}  // namespace

Value ZemCalendarHeader(const Value& calendarV)
{
    auto cal = XbpZemDialog::of(calendarV);
    if (!cal)
        return Value();
    // A window 422 wide gives (422 - 10) / 8 = 51: the cells stand at 0, 51, ... 357 and are 50
    // wide, which leaves one pixel between them.
    const int w = calendar::columnWidth(cal->currentSize().w);
    std::vector<Value> cells;
    for (int c = 1; c <= kHeaderCells; ++c) {
        // "KW", then Monday … Saturday and Sunday (day 1 of the day names).
        const std::string caption = c == 1 ? "KW" : std::string(xb::dayName(c == kHeaderCells ? 1 : c));
        Cell h;
        h.parent = cal->drawingArea();
        h.pos = {(c - 1) * w, calendar::HeaderY};
        h.size = {w - 1, calendar::CellHeight};
        h.options = kHeaderOptions;
        h.caption = Value(caption.substr(0, xb::utf8Offset(caption, 10)));
        h.font = "7.Arial";
        cells.push_back(Value(make(h)));
    }
    return Value::array(std::move(cells));
}

// Rebuilds the grid in the window's list ZemPicklistArr: slots 0 to 34 take the days, 35 to 40 the
// week numbers. The list outlives the call, because the next DisplayMonth must destroy these parts
// and ZemResizeCalendar moves them.
void DisplayMonth(const Value& offset, const Value& calendarV, const Value& endBlockArg, const Value& weekBlockArg,
                  const Value& direct)
{
    auto cal = XbpZemDialog::of(calendarV);
    if (!cal)
        return;
    Value& list = cal->m(ZM::ZemPicklistArr);
    if (!list.isArray())
        list = Value::array();
    auto& cells = list.asArray().items;
    if (cells.size() < size_t(calendar::Days + calendar::WeekRows))
        cells.resize(calendar::Days + calendar::WeekRows);
    const xbp::PartRef area = cal->drawingArea();
    const int w = calendar::columnWidth(cal->currentSize().w);
    const Value endBlock = endBlockArg.isNil() ? cal->m(ZM::ZemSelectFunc) : endBlockArg;
    const Value weekBlock = weekBlockArg.isNil() ? cal->m(ZM::ZemPickListFunc) : weekBlockArg;
    const Value predicate = cal->m(ZM::ZemDispFunc);
    const int predicateColour = cal->m(ZM::ZemColorBG).isNumeric() ? int(cal->m(ZM::ZemColorBG).asNum())
                                                                    : calendar::PredicateColour;
    const Date marked = PickdateMarked().toDate();
    const Date today = Date::today();
    const int zebra = pickdateZebraColour();

    // Cargo is read before it is replaced, so a number in offset counts from the month now on
    // screen.
    const Date start = monthStart(offset, cal->cargo.toDate(), direct.toBool());
    cal->cargo = Value(start);
    cal->setTitle(title(start));
    // Week cells go all at once, before the loop: the new month may fill fewer rows than the old
    // one, and a leftover number would stay visible. Day slots are all refilled, so each is
    // cleared in its turn.
    for (int r = 1; r <= calendar::WeekRows; ++r)
        destroySlot(cells[size_t(calendar::Days + r - 1)]);

    int y = calendar::FirstRowY;
    int row = 1;
    bool zebraRow = true;
    bool first = true;
    Date day = start;
    for (int i = 1; i <= calendar::Days; ++i, day = Date(day.jd + 1)) {
        destroySlot(cells[size_t(i - 1)]);
        // Monday stands at 1 * w and Sunday at 7 * w; x 0 is left to the week number.
        const int x = weekdayPosition(day) * w;
        const int rowColour = zebraRow ? zebra : xbe::clr::BACKGROUND;
        const bool isToday = day == today;
        if (day.month() == start.month()) {
            // The background is settled by rank: the row's zebra colour, over it PALEGRAY for
            // today, over both the predicate's colour. The marked date shows by its raised frame
            // and bold number instead, so it stays visible on each of them.
            bool accepted = false;
            Cell frame;
            frame.parent = area;
            frame.pos = {x, y};
            frame.size = {w - 1, calendar::CellHeight};
            frame.type = day == marked ? kMarkedFrame : kDayFrame;
            frame.cargo = Value(day);
            frame.click = endBlock;
            frame.bg = rowColour;
            if (isToday)
                frame.bg = xbe::clr::PALEGRAY;
            if (predicate.isBlock() && xb::evalBlockWith(predicate, Value(day)).toBool()) {
                frame.bg = predicateColour;
                accepted = true;
            }
            auto box = make<XbpGetText>(frame);
            // The number lies on the frame and covers nearly all of it, so it carries the same
            // date and click block; otherwise a click on it would not count as one on the day.
            Cell text;
            text.parent = box;
            text.pos = {1, 1};
            text.size = {w - 5, calendar::CellHeight - 2};
            text.options = kDayOptions;
            text.caption = Value(number(day.day()));
            text.cargo = Value(day);
            text.click = endBlock;
            text.bg = accepted ? predicateColour : isToday ? xbe::clr::PALEGRAY : rowColour;
            if (day == marked || isToday)
                text.font = kBold;
            make<XbpGetText>(text);
            // Only the frame is listed. ZemResizeCalendar reaches the number through the frame's
            // child list and expects exactly one child there.
            cells[size_t(i - 1)] = Value(box);
        } else {
            // A day of the following month is one plain text cell of the full column width,
            // without frame, click block or predicate.
            Cell next;
            next.parent = area;
            next.pos = {x, y};
            next.size = {w, calendar::CellHeight};
            next.options = kDayOptions;
            next.caption = Value(number(day.day()));
            next.cargo = Value(day);
            next.fg = xbe::clr::DARKGRAY;
            next.bg = isToday ? xbe::clr::BACKGROUND : xbe::clr::WHITE;
            cells[size_t(i - 1)] = Value(make(next));
        }
        // Besides the Mondays the very first day gets a number, since a month may begin in
        // mid-week. If the 1st is a Wednesday, the first week cell carries that Wednesday as its
        // date.
        if (weekdayPosition(day) == 1 || first) {
            Cell week;
            week.parent = area;
            week.pos = {0, y};
            week.size = {w, calendar::CellHeight};
            week.options = kDayOptions;
            week.caption = Value(number(xb::week(day)));
            week.cargo = Value(day);
            week.fg = xbe::clr::DARKGRAY;
            week.bg = xbe::clr::WHITE;
            // The slot passes two mouse values and then the clicked part; the date is read from
            // that part's cargo, so one form of block serves each row.
            if (weekBlock.isBlock())
                week.click = Value(xb::makeBlock([weekBlock](xb::Args a) {
                    return xb::evalBlockWith(weekBlock, xb::readMember(xb::arg(a, 2), "cargo"));
                }));
            cells[size_t(calendar::Days + row - 1)] = Value(make(week));
            first = false;
        }
        // Tomorrow is a Monday: go one row down, which is a smaller y as the origin is at the
        // bottom. With the 1st on a Wednesday the rows hold 5, 7, 7, 7, 7 and 2 days, the sixth at
        // y 135 - 5 * 25 = 10.
        if (weekdayPosition(Date(day.jd + 1)) == 1) {
            ++row;
            y -= calendar::RowStep;
            zebraRow = !zebraRow;
        }
    }
}

void ZemResizeCalendar(const Value& newSize, const Value& calendarV, const Value& heading)
{
    auto cal = XbpZemDialog::of(calendarV);
    if (!cal)
        return;
    // The width comes from newSize; the window's current size serves as the fallback.
    const int w = calendar::columnWidth(xbp::sizeFromValue(newSize, cal->currentSize()).w);
    if (heading.isArray())
        for (size_t c = 0; c < heading.arrayLen() && c < size_t(kHeaderCells); ++c)
            if (auto h = xbp::partFromValue(heading[c]))
                h->setPosAndSize({int(c) * w, h->currentPos().y}, {w - 1, h->currentSize().h});
    const Value& list = cal->m(ZM::ZemPicklistArr);
    if (!list.isArray())
        return;
    for (size_t i = 0; i < list.arrayLen(); ++i) {
        // Slots may be NIL, as an unused sixth week row is, or hold a part that is not created;
        // both are passed over.
        auto cell = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(list[i]));
        if (!cell || !cell->isCreated())
            continue;
        if (i >= size_t(calendar::Days)) {
            cell->setSize({w, calendar::CellHeight});
            continue;
        }
        if (!cell->cargo.isDate())
            continue;
        // The type tells the two kinds of day cell apart: a TEXT cell is a greyed day of full
        // width w, a framed one keeps its gap at w - 1, as DisplayMonth made them.
        const bool text = cell->type == xbe::st::TEXT;
        cell->setPosAndSize({weekdayPosition(cell->cargo.asDate()) * w, cell->currentPos().y},
                            {text ? w : w - 1, calendar::CellHeight});
        const auto children = cell->childList();
        if (children.size() == 1)
            children.front()->setSize({w - 5, calendar::CellHeight - 2});
    }
}

}  // namespace zem
