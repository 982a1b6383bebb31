// A list screen: the browse of a mask window with the button bar along the top of the drawing area, the
// index choice and search field in the bar, and the status row along the bottom (WFUNX/mask/statusrow.h).
// GUI thread only.
#pragma once

#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/statusrow.h"
#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;
class XbpZemDialog;
class XbpZemBrowse;

// Arguments of ZemTbNew in the order stored texts pass them; NIL takes the default.
struct TbNewArgs {
    Value tbProNr;      // 1 browse number; 0 or less builds nothing
    Value alias;        // 2 default: the selected work area
    Value file;         // 3 table name in the dictionary (columns, search indexes, seek advice)
    Value maske;        // 4 record mask of the list ("551M"); the Mask button needs an "M" in it
    Value zwObj;        // 5 a ready row menu
    Value rights;       // 6 rights letters
    Value get;          // 7 editable cells
    Value selectArr;    // 8 the mark list: mark buttons and mark display
    Value tbSearch;     // 9 table whose dictionary gives the search indexes (default: file)
    Value histBlock;    // 10 the Archive button's action
    Value track;        // 11 change tracking in the tools popup (default .T.)
    Value deleHistory;  // 12 deletion history in the tools popup (default .T.)
    Value sub;          // 13 dictionary letter (default "M")
    static TbNewArgs fromArgs(xb::Args a);
};

// Bar geometry: the cursor starts at 5; a button takes 25, a half step 12.5.
namespace bar {
constexpr double Start = 5;
constexpr double Step = 25;
constexpr double HalfStep = 12.5;
constexpr int RowBelowTop = 30;   // the bar row's y is the drawing area's height - 30
constexpr int BrowseBelowTop = 35;
constexpr int EntryHeight = 25;   // index choice and search field: one entry line
constexpr int SearchBuffer = 35;
constexpr int NoIndexChars = 15;
constexpr int WildSize = 15;
}  // namespace bar

// Key codes of the bar.
namespace barkey {
constexpr int AltN = 327758, AltS = 327763, AltM = 327757, AltL = 327756, AltH = 327752, AltO = maskkeys::AltO;
constexpr int AltD = 327748, AltA = 327745, AltT = 327764;
constexpr int Delete = 65582, Esc = 27, CtrlA = 1, CtrlC = 3;
constexpr int ShiftDown = 196648, ShiftUp = 196646;
}  // namespace barkey

// The browse number of the address list (Address-actions button) and the numbers with a Details button.
constexpr int kAddressListBrowse = 2000;
bool isDetailsBrowse(int number);

// A right click on a column heading pops the heading menu up (the heading kept in ColRbDownHeader, which
// starts at 0), one on a row the row menu; either may be NIL. True when the row menu is a menu.
bool wireBrowseMenus(XbpZemBrowse& b, const Value& headerMenu, const Value& rowMenu);

// Builds the browse with its bar, registers it under its number (the newest wins) and returns it; NIL
// for a browse number of 0 or less (nothing changes).
Value ZemTbNew(XbpZemDialog& d, const TbNewArgs& a);

// The width in characters of the index choice for the shown descriptions (untrimmed): 15 without any.
int indexChoiceChars(const std::vector<std::string>& descriptions);

// Registers ZemTbNew(window, ...) for stored texts; the windows' method of that name reaches ZemTbNew
// through the masks' hook (WFUNX/mask/upcalls.h).
void registerBrowseMaskFunctions();

}  // namespace zem
