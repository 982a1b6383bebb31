// The month calendar: a small mask window that shows one month as a grid of day cells with week numbers
// and lets the user pick a date with the mouse. For a date edit field (field mode) a click writes the
// date into the field and closes the calendar; beside a mask (date-block mode) it stays open as a date
// navigator and hands every clicked day to the caller's block. The calendar is registered as a mask of
// its own under the owner's mask name + "CAL" (+ "GET" in field mode); Pick_A_Date returns once the
// window shows, everything else runs in its callbacks. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The calendar window's geometry (pixels, bottom-left origin).
namespace calendar {
constexpr int Width = 422;  // at creation, and the smallest width
constexpr int MaxWidth = 1024;
constexpr int Height = 244;  // fixed
constexpr int HeaderY = 163;
constexpr int FirstRowY = 135;
constexpr int RowStep = 25;
constexpr int CellHeight = 22;
constexpr int Days = 35;        // cells 1 … 35 of the cell list
constexpr int WeekRows = 6;     // cells 36 … 41
constexpr int PredicateColour = 3;  // default background of days the predicate accepts
// The column width of a window width: (width - 10) / 8, cut to an integer.
constexpr int columnWidth(int windowWidth) { return (windowWidth - 10) / 8; }
}  // namespace calendar

// Opens the calendar, or brings the open one of the same calendar mask name to the front (the new
// arguments then count for nothing). getObj: the date field, NIL for date-block mode; modal (default .T.):
// the owner mask is disabled while the calendar is open; mask: the owner mask name (default the field's
// root mask name, then "XXXXXX"; an empty name opens nothing); obj: the window's owner (default the field;
// in date-block mode a mask window makes the calendar one of its child masks); dateBlock: date-block
// mode's block, called with the chosen date; defaultDate: the marked date on the first opening in the
// process (default today); weekBlock: called with a week row's first shown date when its number is
// clicked.
void Pick_A_Date(const Value& getObj, const Value& modal = Value(), const Value& mask = Value(),
                 const Value& obj = Value(), const Value& dateBlock = Value(), const Value& defaultDate = Value(),
                 const Value& weekBlock = Value());
// Ends a calendar action (the two blocks of the window call it): with the window's cargo a date, the
// date goes into the field (its original kept) or to the date block; cancel (close true) leaves both
// alone. The calendar closes in field mode and on cancel; the owner's modality taken at the opening is
// released exactly when the calendar closes, and the focus goes back.
void Pick_A_date_End(const Value& calendar, const Value& field, const Value& modal, const Value& mask,
                     const Value& dateBlock, const Value& calendarMask, const Value& focus, const Value& close);
// The wheel callback: the marked date one day back (rotation > 0) or forward (< 0), the calendar's date
// with it, and the block (a redraw) called.
void ZemWheelCalendar(const Value& wheel, const Value& block, const Value& calendar);

// The date-block calendar of a mask (name + "CAL"); nothing happens while none is open.
// Moves it to date (default today), which becomes the marked date.
void ZemSyncPickdate(const Value& date, const Value& mask);
// Gives it a day predicate {|d| …} (days it answers .T. for get the predicate colour) and redraws.
void ZemSetPickdateShowFunc(const Value& block, const Value& mask);
// Its window, NIL when none is open.
Value ZemGetPickdateObj(const Value& mask);
// Closes it through its cancel path.
void ZemPickdateClose(const Value& mask);

// Draws a month into the calendar window: 35 days from the first of the month in their weekday columns
// (the following month's days greyed, without click), each week row's number from its first shown date,
// the window title " <month>, <year>", and the window's cargo set to the month start. offset: NIL the
// month of cargo (today's when cargo is empty); a date its month; a number that many months from the
// shown month, or with direct .T. that month (1 to 12) of the shown year. endBlock and weekBlock default
// to the window's ZemSelectFunc and ZemPickListFunc.
void DisplayMonth(const Value& offset, const Value& calendar, const Value& endBlock = Value(),
                  const Value& weekBlock = Value(), const Value& direct = Value());
// The header row ("KW" and the weekday names) on the calendar's drawing area, as an array of 8 statics.
Value ZemCalendarHeader(const Value& calendar);
// The resize callback: header, day and week-number cells follow the new width; rows keep their height.
void ZemResizeCalendar(const Value& newSize, const Value& calendar, const Value& heading);

// The marked date S_datum (NIL before the first opening).
Value PickdateMarked();
// The zebra colour of odd week rows (S_Color).
int pickdateZebraColour();
// Forgets the marked date and the zebra colour (tests: a new process).
void PickdateReset();

void registerCalendarFunctions();

}  // namespace zem
