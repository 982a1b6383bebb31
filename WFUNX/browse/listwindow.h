// List windows described: a list window over a table with its browse, its record mask beside it ("Maske "
// + the list's title) laid out from rows, sub-lists that follow another list's current row, and any list
// opened as the lookup of an edit field. A screen describes its list in a ListDef and its mask in a
// PageDef; openList turns them into the calls every list makes (NeUse, GetKeyRights, GuiStdOPen, the
// cargo and the close block, ZemMskNew, ZemTbNew, the record mask, TBShowAtStart) in that one order.
// The pieces stay public: a screen that needs a step of its own calls them directly. GUI thread only.
#pragma once

#include "WFUNX/shell/areafields.h"
#include "platform/value/value.h"

#include <array>
#include <functional>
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
class XbpZemTabPage;
class XbpGetController;

struct PageDef;
struct TabDef;

namespace listwin {

// Opens a table with NeUse for a window; an open that fails, or reports an error (NeUseError), is reported
// (message 93) and leaves nothing open. The alias, "" when the table is not open.
std::string openTable(const char* table, const char* alias, const char* dir, const char* ext);

// Brings an open registered window to the front; false when none is open under the name.
bool showOpen(const char* mask);
// A caller's positioning block on the open list of that mask, run with the list's alias (a position at
// end of file goes to the first row); the list is redrawn and its browse gets the focus. Nothing when the
// list is not open.
void positionOpenList(const char* mask, const Value& block);

// The child mask window of a list window: "Maske " + the owner's title (or the title given), no menu (or
// the menu bar of that number), no own task entry.
std::shared_ptr<XbpZemDialog> openRecordMask(const Value& owner, const Value& mask, const std::string& alias,
                                             const std::string& title = {}, const std::string& menu = {});
// The group box over the whole drawing area of a mask, its rows starting one label height above its frame.
std::shared_ptr<XbpZemStatic> maskGroup(XbpZemDialog& d, const Value& mask, const std::string& alias,
                                        double labelColumn);
// Fits the window to its rows: ZemSizeWindow, then the window grows or shrinks so that its drawing area
// holds the group's rows below the button row.
void fitWindow(XbpZemDialog& d, XbpZemStatic& grp);
// A form controller over the window's controls.
std::shared_ptr<XbpGetController> controllerOver(const std::shared_ptr<XbpZemDialog>& d);
// Ends a record mask: fits the window, makes its controller, registers it as the list's mask with the
// first control (which gets the focus).
void finishRecordMask(const std::shared_ptr<XbpZemDialog>& d, XbpZemStatic& grp, const Value& first,
                      const Value& mask, const Value& rights, const std::string& alias, const Value& browse,
                      const Value& owner);
// A new row of the mask's list gets the logged-in user's number in USER.
void newRowsOwnedByUser(const Value& mask, const std::string& alias);

// How the rows of a list are edited.
enum class Editing {
    Mask,         // in the record mask beside the list (or nowhere, without one)
    Cells,        // every field column in its cell
    ListedCells,  // the cells of the listed fields (the window's ZemPossibleGets)
};

// How a list window holds the others while it is open.
enum class Modality {
    None,         // the other windows stay usable
    Application,  // every other window waits for it
    Caller,       // the caller's mask (ListCall::caller) and its children wait; released at the close
};

// A control after the last button of the list's bar: a check box with its caption, or a push button
// showing a bitmap. Its action is a registered function called with the list's browse, alias and window.
struct BarControl {
    const char* caption = nullptr;  // the check box's text; nullptr: a push button
    int bitmap = 0;                 // the push button's picture
    const char* tip = "";
    const char* action = nullptr;
};

// A further table of a list: opened after the list's own table and before its window is built, registered
// under the list's browse number in its slot, and closed with the list.
struct ListTable {
    const char* table;
    const char* dir = nullptr;    // directory kind; nullptr: the client's data directory
    int slot = 0;                 // the alias slot under the browse number (aliasslots.h); 0: none
    const char* order = nullptr;  // the order (tag) the area starts in; nullptr: as NeUse leaves it
    const char* alias = nullptr;  // nullptr: NeUse's own
};

struct ListWindow;

// A list window as its screen describes it. Names are those of GuiStdOPen and ZemTbNew; nullptr or 0
// takes the default.
struct ListDef {
    const char* function = nullptr;    // the screen's function, for the call stack; nullptr: the mask
    const char* table;                 // opened with NeUse under this name
    const char* dir = nullptr;         // directory kind; nullptr: the client's data directory
    const char* ext = nullptr;         // extension kind; nullptr: a table
    const char* file = nullptr;        // the dictionary name of the browse; nullptr: table
    const char* alias = nullptr;       // the work area's alias; nullptr: NeUse's own
    int slot = 0;                      // its alias slot under the browse number; 0: none
    const char* order = nullptr;       // the order (tag) its table starts in; nullptr: as NeUse leaves it
    // Tables opened with the list's own, in this order. When one cannot be opened, the list makes no
    // window and leaves none of them open.
    std::vector<ListTable> tables{};
    const char* title = "";
    const char* mask = "";             // the list's mask and profile name
    int browse = 0;                    // browse number
    const char* rightsKey = nullptr;   // menu number of the rights; nullptr: the rights of every key
    bool keyFixed = false;             // rightsKey whatever key the caller passes
    const char* withheld = nullptr;    // rights letters the list never offers (actions it does not have)
    const char* menu = nullptr;        // menu bar: its menu numbers, separated by commas
    bool task = false;                 // an entry of its own in the task list
    Modality modality = Modality::None;
    const char* dictKind = nullptr;    // the browse's dictionary letter
    bool ownColumns = false;           // the column layout stored under the mask belongs to another list
    bool marks = false;                // mark buttons and the mark display
    bool statusRow = false;            // the status row along the bottom
    bool tasks = false;                // the bar's "Aufgaben" button, once stored tasks can run (TBShowTask)
    bool word = false;                 // the Word submenu of the browse's context menu
    bool windowMenu = true;            // an entry in the root window's window menu (not for a sub-list)
    // The order: the search entry (its description in the index choice) the list starts in when the
    // user's profile holds no order of its own.
    const char* index = nullptr;
    // The search entries of the index choice and the search field come from this table's dictionary
    // entries (nullptr: file); with seekAdvice the search field proposes rows while the user types (the
    // entries' advice).
    const char* searchFile = nullptr;
    bool seekAdvice = false;
    // Controls after the last button of the bar, in this order.
    std::vector<BarControl> bar{};
    Editing editing = Editing::Mask;
    std::array<const char*, 6> cells{};  // ListedCells: the fields, nullptr after the last
    bool history = true;                 // the tools popup offers the change tracking and the deletion history
    // Only rows whose scopeField starts with scopeValue; a new row gets scopeValue.
    const char* scopeField = nullptr;
    const char* scopeValue = nullptr;
    // The record mask: its name (nullptr: the mask's name + "M" with rows) and rows; a new row gets the
    // logged-in user's number in USER with rowsOwnedByUser.
    const char* recordMask = nullptr;
    const PageDef* rows = nullptr;
    bool rowsOwnedByUser = false;
    // A registered function the close calls after the list has closed (a reload of what it edits).
    const char* afterClose = nullptr;
    // A sub-list: the rows whose ownField equals parentField of the current row of the open list
    // parentMask; it follows that list's cursor, and a new row gets the parent's value (through the
    // record mask's new-row function, or the browse's own without a record mask). A key of several
    // fields names them joined by "+" in both ("DATAREFNRA+DATAREFNRV"): the rows whose fields' texts
    // joined equal the parent's, and a new row gets each of the parent's fields.
    const char* parentMask = nullptr;
    const char* parentField = nullptr;
    const char* ownField = nullptr;
    // A new row of a sub-list first takes the fields it shares by name with the parent's current row
    // (CopyRec: not the identity, not the audit stamps), then the parent's value.
    bool copyParentRow = false;
    // Lookups: the field a chosen row hands back to the edit field.
    const char* returns = nullptr;

    // Only rows whose key in the list's order (a key of several fields, STR(PROFIL,4)+USER) begins with
    // what scopeKey gives for the opened table (whose field widths it may read). A new row's fields come
    // from the record mask's new-row function.
    std::function<std::string(const std::string& alias)> scopeKey{};
    // What choosing a row (Enter, double click) does: in the list opened for a field (ListCall::lookup),
    // and in its F1 lookups instead of handing back the returned field; field is the field chosen for
    // (NIL when none).
    std::function<void(const ListWindow&, const Value& field)> choose{};
    // Runs at the list's close, before its tables close (they are still readable).
    std::function<void(const ListWindow&)> atClose{};
    // A code that identifies its row: no two rows may give the same key in order uniqueTag with the value
    // of uniqueField (nullptr: the table's first order). A value another row has is refused where it is
    // typed (cell or record mask).
    const char* uniqueField = nullptr;
    const char* uniqueTag = nullptr;
};

// An open list window: its dialog, the alias of its table (and those of its further tables, in their
// order), its rights letters and its browse.
struct ListWindow {
    std::shared_ptr<XbpZemDialog> dialog;
    std::string alias;
    std::vector<std::string> tables;
    Value rights;
    Value browse;
    explicit operator bool() const { return dialog != nullptr; }
};

// What a check before the window decides (ListCall::check).
enum class Opening {
    Refused,  // no window; the list's tables are closed again
    Shown,
    // Built and registered but not shown, its browse not started: its caller runs it and closes it
    // (a print with the only form, without a window).
    Hidden,
};

// What a caller hands to the opening of a list; everything may be left out.
struct ListCall {
    Value rightsKey{};  // overrides the description's rights key
    Value rights{};     // the rights letters themselves (a string): they replace those of any rights key
    Value owner{};      // the window the list belongs to (it closes with it; a sub-list's is its parent)
    Value caller{};     // with Modality::Caller: the mask name that waits for the list
    // The field the list opens to choose for: its title says "(Auswahl)", Enter and a double click run
    // the description's choose, the cells are not edited.
    Value lookup{};
    // Runs after the browse is built and before it shows its first rows (columns of the screen's own).
    std::function<void(ListWindow&)> between{};
    // Runs once the window and its tables are there, before the browse is built: what its columns read
    // of the window (the cells' post blocks ZemPossibleGetPostBlocks).
    std::function<void(ListWindow&)> beforeBrowse{};
    // Runs once the list's tables are open (its own selected, ListWindow without a dialog), before any
    // window is made; it may seek. Refused leaves nothing open (the check gives its own message).
    std::function<Opening(const ListWindow&)> check{};
    // Runs once the list has closed, after the description's afterClose.
    std::function<void()> closed{};
};

// Opens the list window, or brings the open one to the front (then the result is empty). Empty also
// when a table cannot be opened, the call's check refuses or, for a sub-list, the parent list is not open.
ListWindow openList(const ListDef& def, const ListCall& call);
inline ListWindow openList(const ListDef& def, const Value& rightsKey = Value(),
                           const std::function<void(ListWindow&)>& between = {})
{
    return openList(def, ListCall{.rightsKey = rightsKey, .between = between});
}

// A footer under the list, as the window's footer block: make builds the footer's group box for the window
// at its first call and answers it, later it refreshes it and answers NIL. The block runs now, at every
// display of the list and anew after a resize (the group box it replaces goes); the browse gives the
// footer its lowest rows. text is the block as stored texts see it.
void addListFooter(ListWindow& w, const std::string& mask, std::function<Value(XbpZemDialog&)> make,
                   const std::string& text);

// The control of a list's bar (BarControl) with that caption or tool tip; NIL when there is none.
Value barControl(const Value& browse, const std::string& captionOrTip);

// Gives the list's "Neu     ALT+N" button and its Alt+N key another action instead of a new record of its
// table: the list's new records come from elsewhere, or it says why it makes none.
void setNewAction(const ListWindow& w, const Value& action);

// The check of a code that identifies its row, as the post block of its edit field or cell: false, with
// message 2619 naming the code, when another row of alias gives the same key in order tag (empty: the first)
// with the field's value in field; an empty value passes.
Value uniqueKeyCheck(const std::string& alias, const char* tag, const char* field);

// The record mask of an open list, laid out from its rows: the window, its group, the rows, sized, its
// controller and registration; its first control gets the focus. The mask's window.
std::shared_ptr<XbpZemDialog> buildRecordMask(const Value& owner, const Value& browse, const Value& mask,
                                              const std::string& alias, const Value& rights, const PageDef& rows);

// The groups of a tab page of a record mask (one, or two side by side, as the tab says), laid out from the
// tab's rows with def's label column and bound to alias: the controls of its rows, then of its right rows.
std::vector<Value> layTabPage(XbpZemTabPage& page, const Value& mask, const std::string& alias, const PageDef& def,
                              const TabDef& tab);
// The mask's options button pops up options (a page's TabOptions), or is disabled for NIL.
void bindTabOptions(XbpZemDialog& d, const Value& options);
// The control bound to a field (its OrgField, "ALIAS->FIELD", case ignored) at any depth below part.
std::shared_ptr<xb::xbp::XbpPart> controlOf(const xb::xbp::XbpPart& part, const std::string& orgField);

// The record mask of a described list as openList builds it: its rows, and with rowsOwnedByUser the
// logged-in user's number in a new row. For the list's registered mask function.
std::shared_ptr<XbpZemDialog> buildListMask(const ListDef& def, const Value& owner, const Value& browse,
                                            const Value& mask, const Value& alias, const Value& rights);

// The lookup half of a list for an edit field (F1): an open list is switched into choose mode
// (Mskhlpopen); otherwise the list opens for the lookup, its choice (Enter, double click) hands the
// returned field of the current row to the field, and its close releases the field's mask. Either way
// the field's mask (rootMask) is disabled meanwhile. False when nothing opened: then the field's mask
// stays usable.
bool openListLookup(const ListDef& def, const Value& field, const Value& rootMask);

// What a caller adds to a lookup: another field to hand back ("": the description's), a block run with
// the list's alias just before the value is read and handed back, and the step of ListCall::between for a
// list the lookup opens.
struct LookupCall {
    std::string returns{};
    Value endBlock{};
    std::function<void(ListWindow&)> between{};
};
bool openListLookup(const ListDef& def, const Value& field, const Value& rootMask, const LookupCall& more);

// Registers name as a lookup function (field, owner, help block, root mask name) of fields: F1 opens the
// list for the field (openListLookup).
void registerLookup(const std::string& name, const ListDef& def);
// Registers name as the function that opens the list (its argument a rights key) and name + "Hlp" as its
// lookup of fields.
void registerList(const std::string& name, const ListDef& def);

// The close block of a list window over its aliases: the list's own atClose first, ZemClose (which closes
// them), then afterClose (a registered function) and the caller's closed, then the release of the caller's
// mask (a mask name) that waited for the list. An application-modal list lets the others go while it closes
// (and holds them again when its close is refused).
Value listCloseBlock(XbpZemDialog& d, const std::vector<std::string>& aliases, int browse, const char* afterClose,
                     const Value& caller = Value(), const std::function<void(const ListWindow&)>& atClose = {},
                     bool modal = false, const std::function<void()>& closed = {});
inline Value listCloseBlock(XbpZemDialog& d, const std::string& alias, int browse, const char* afterClose,
                            const Value& caller = Value())
{
    return listCloseBlock(d, std::vector<std::string>{alias}, browse, afterClose, caller);
}

}  // namespace listwin
}  // namespace zem
