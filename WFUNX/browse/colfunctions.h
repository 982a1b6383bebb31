// The functions column expressions call with the number of the browse being drawn: the task result and
// the mark of its current record, the check-box icons and their toggle, and the sales figures of the
// address browse. A browse number nobody registered gives the function's neutral value.
// GUI thread (they run while a browse draws its cells).
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;

namespace checkicon {
constexpr int Ticked = 61;
constexpr int Empty = 62;
constexpr int TickedRed = 68;
}  // namespace checkicon

// The browse's task result of its current record; ten blanks without such a browse.
Value TbGetErgebnis(const Value& browseNr);
// "J" when the browse's current record is marked, else one blank.
std::string TbIsMArked(const Value& browseNr);
// The image of a check cell: 61 ticked, 68 ticked in the red form (red "J"), 62 not ticked, 0 for nothing
// (no browse, no alias, no such field). A text with "(" is a condition over L_tbnr and L_alias, ticked when
// it yields "J"; otherwise a field of the browse's alias, ticked when it holds "J" or .T.
// Drawing never writes: the toggle is made by the click (checkIconClick).
int TbCheck_ICON_(const Value& browseNr, const Value& text, const Value& red = Value());
// Notes a pending click on a check cell of the browse (TBCheckBoxSet).
void TbChangePreCheck(const Value& browseNr);
// Toggles the check field of the alias's current record under a record lock ("J"/"N", .T./.F.) and writes
// a history row "K" with the new and the old value. Nothing when the alias or the field is missing, the
// area is at its end or the lock is refused (the lock reports it).
void TbChangeCheck(const Value& alias, const Value& field);
// A click on a check-icon column whose expression block is given: toggles the browse's current record
// when the expression is the field form of TbCheck_ICON_ for this browse; a condition changes nothing.
// The pending-click flag is cleared either way, then the browse is redrawn.
void checkIconClick(const Value& browseNr, const Value& expression);
// Sales figures of the browse's current address (sales table in alias slot 26 of the browse number); 0
// without browse, sales table or the function of the statistics.
double TbGetUmsatz(const Value& browseNr, const Value& kind, const Value& yearOffset, const Value& percent,
                   const Value& quantity);
double TbProzUmsatz(const Value& browseNr, const Value& yearOffset, const Value& quantity);

void registerColumnExpressionFunctions();

}  // namespace zem
