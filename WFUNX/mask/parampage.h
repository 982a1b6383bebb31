// A page over one record that stays open (the client's parameter record MValues under the context's
// ValAlias while a client is selected): one builder lays out a page from its rows, registers it as a
// record mask over the record and writes the changed fields when it closes. The pages themselves are row
// tables (WFUNX/params). The page never opens or closes the record. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <string>
#include <vector>

namespace xb::xbp {
class XbpPart;
}

namespace zem {

using xb::Value;
class XbpZemDialog;
class XbpZemStatic;

namespace msg {
constexpr int CounterLower = 2150;     // a counter set below the stored one: write it anyway?
constexpr int CounterTooLarge = 2151;  // a counter above 999,999 does not fit a six-digit document number
}  // namespace msg

// The highest counter a six-digit document number can follow.
inline constexpr double kCounterLimit = 999999;

enum class RowKind { Field, CheckBox, Combo, Memo, Empty, Text };

// What a click on a field's label does besides nothing: dial the number, mail to the address, open the
// web address shown in the field.
enum class LabelLink { None, Telephone, Email, Web };

// One row of a page or record mask as the user sees it: a right-aligned label and a control bound to a
// field of the record (an edit field, a check box, a combo box, or a memo 50 characters wide and 100
// pixels high with its label level with its top edge), or a text the mask sets itself (Text); len 0
// gives the field its own width. A second and a third field stand on the same line, each 10 pixels right
// of the one before. A check box row with label2 has a second label and box to the right of the first;
// a check box without a field is bound to nothing (the mask reads and writes it itself).
struct PageRow {
    RowKind kind = RowKind::Field;
    std::string label;
    std::string field;
    int len = 0;
    std::string pict;
    int shown = 0;             // characters shown when fewer than len (the field scrolls)
    std::string lookup;        // the registered lookup function F1 and the lookup button call
    bool calendar = false;     // the label opens the calendar for the (date) field
    std::vector<std::string> items;  // combo box: its items
    int comboKind = 0;               // combo box: the items of a kind (see GrpCombobox) instead
    int listType = 0;                // combo box: its list type (3: a drop-down list that takes no typing)
    bool wholeText = false;          // combo box: stores the chosen text whole (not its code before "-")
    bool first = false;        // its control has the focus first (default: the top control)
    std::string field2;
    int len2 = 0;
    std::string pict2;
    std::string field3;
    int len3 = 0;
    std::string pict3;
    bool counter = false;  // a counter from which documents take their numbers
    std::string label2;    // check box: the label of the second box on the row (bound to field2)
    int memoChars = 0;     // memo: its width in characters (0: 50)
    int memoRows = 0;      // memo: its height in rows (0: 100 pixels)
    LabelLink link = LabelLink::None;
    bool disabled = false;  // shown, never entered (the focus passes it by)
    std::string lowLabel;   // memo: a second label level with its bottom edge
};

// Rows as the page tables write them.
namespace pagerow {
inline PageRow field(std::string label, std::string name, int len = 10, std::string pict = "")
{
    PageRow r;
    r.label = std::move(label);
    r.field = std::move(name);
    r.len = len;
    r.pict = std::move(pict);
    return r;
}
inline PageRow counter(std::string label, std::string name)
{
    PageRow r = field(std::move(label), std::move(name));
    r.counter = true;
    return r;
}
inline PageRow pair(std::string label, std::string first, int len, std::string second, int len2)
{
    PageRow r = field(std::move(label), std::move(first), len);
    r.field2 = std::move(second);
    r.len2 = len2;
    return r;
}
inline PageRow lookup(std::string label, std::string name, std::string function, int shown = 0)
{
    PageRow r = field(std::move(label), std::move(name), 0);
    r.lookup = std::move(function);
    r.shown = shown;
    return r;
}
inline PageRow date(std::string label, std::string name)
{
    PageRow r = field(std::move(label), std::move(name), 10);
    r.calendar = true;
    return r;
}
inline PageRow combo(std::string label, std::string name, int len, std::vector<std::string> items)
{
    PageRow r = field(std::move(label), std::move(name), len);
    r.kind = RowKind::Combo;
    r.items = std::move(items);
    return r;
}
inline PageRow comboOfKind(std::string label, std::string name, int len, int kind)
{
    PageRow r = combo(std::move(label), std::move(name), len, {});
    r.comboKind = kind;
    return r;
}
inline PageRow memo(std::string label, std::string name)
{
    PageRow r = field(std::move(label), std::move(name), 0);
    r.kind = RowKind::Memo;
    return r;
}
inline PageRow memo(std::string label, std::string name, int chars, int rows)
{
    PageRow r = memo(std::move(label), std::move(name));
    r.memoChars = chars;
    r.memoRows = rows;
    return r;
}
inline PageRow checkBox(std::string label, std::string name)
{
    PageRow r = field(std::move(label), std::move(name), 0);
    r.kind = RowKind::CheckBox;
    return r;
}
// Two check boxes on one row, each with its label; "" binds a box to nothing.
inline PageRow checkBoxes(std::string label, std::string name, std::string label2, std::string name2)
{
    PageRow r = checkBox(std::move(label), std::move(name));
    r.label2 = std::move(label2);
    r.field2 = std::move(name2);
    return r;
}
inline PageRow linked(std::string label, std::string name, int len, LabelLink link)
{
    PageRow r = field(std::move(label), std::move(name), len);
    r.link = link;
    return r;
}
// A label and a left-aligned text of that many characters that the mask sets itself.
inline PageRow text(std::string label, int len)
{
    PageRow r = field(std::move(label), "", len);
    r.kind = RowKind::Text;
    return r;
}
inline PageRow empty()
{
    PageRow r;
    r.kind = RowKind::Empty;
    return r;
}
}  // namespace pagerow

// A tab page of a record mask: its caption and rows; rows in right make a second group to the right of the
// first, which takes share percent of the page's width.
struct TabDef {
    std::string caption{};
    std::vector<PageRow> rows{};
    std::vector<PageRow> right{};
    double share = 50;
    // The page's options (TabOptions): the pull-down of this menu number. When a page of the mask has
    // options, the mask's options button pops up those of the page in front, and is disabled while a page
    // without them is in front.
    std::string options{};
};

struct PageDef {
    std::string title{};
    std::string mask{};       // default mask name
    std::string rightsKey{};  // default rights key (a menu number)
    std::vector<PageRow> rows{};  // from the top
    // The bottom row at the vertical offset FS[21]; without it every row follows the group's row cursor.
    bool bottomOffset = true;
    double labelX = 5, labelWidth = 170, fieldX = 180;
    // After the sizing the static parts are laid out again and the window repainted.
    bool relayout = false;
    // A record mask on tab pages, the first in front: their rows instead of rows. A click on a tab
    // brings its page to the front.
    std::vector<TabDef> tabs{};
    // A record mask's menu bar (a menu number); a record mask takes title instead of "Maske " + the list's
    // title when it has one.
    std::string menu{};
};

// The rows of a record mask from the top, each below the one before (no bottom offset), the fields 10
// pixels right of labels labelWidth wide.
inline PageDef rowsFromTop(double labelWidth, std::vector<PageRow> rows)
{
    return PageDef{.rows = std::move(rows), .bottomOffset = false, .labelWidth = labelWidth, .fieldX = labelWidth + 10};
}

// Lays the page's rows into the group box, bottom row first, the fields bound to alias; without a bottom
// offset the rows start at the group's row position. Returns the control of each row (NIL for an empty
// row; an array of both boxes for a row of two check boxes), in the order of the rows.
std::vector<Value> layPageRows(XbpZemStatic& grp, const std::string& alias, const PageDef& page);
// After the rows are laid: ZemSizeWindow, and a window opened smaller than its rows grows to show them.
void fitPageWindow(XbpZemDialog& d);
// Gives the control the focus now when it is visible, and after the window's next resize (a window
// coming up takes the focus to itself; a hidden control shows once the new size is in place).
void focusOnceVisible(XbpZemDialog& d, const std::shared_ptr<xb::xbp::XbpPart>& focus);

// Opens the page under the mask name (default the page's), showing the record as stored now with the
// focus in the top field, or gives an open window of that name the focus. The window, or NIL when none was opened or shown (no root window).
Value ParaPageOpen(const PageDef& page, const Value& mask = Value(), const Value& rightsKey = Value());

}  // namespace zem
