/*
 * Edits table cells in place by laying one editor control per column, an entry field or a combo
 * box, over the cursor cell. Enter, a typed character, a click or a cursor move leads to read(),
 * which opens the editor on a row. The editor's keys come back to keyBoard(), which saves through
 * saveChanged() and then moves the browse, whose highlight calls carry the editor to the next
 * cell. One column at a time is the active one, held in g_active, and g_failedWrites carries the
 * failure of a write back to saveChanged(). An editor left behind by a move is only marked for
 * hiding, and settle() hides it later.
 */
#include "WFUNX/browse/getcolumn.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/compare.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/xbp/browse.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::arg;
using xb::Args;
using xb::xbp::PartRef;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace dbe = xb::dbe;

namespace {

// Held weakly, so a column that has been destroyed simply reads as no active column.
std::weak_ptr<XbpGetColumn> g_active;  // activeColumn: GUI thread only
// A running count and not a flag: saveChanged() compares it before and after the write, so nobody
// has to reset it after an earlier failure.
int g_failedWrites = 0;                // writes XbpGetColWriteData could not make

// Calls the editor by method name, so that the entry field and the combo box are served by the
// same code. Without a part the result is NIL.
Value call(const PartRef& p, std::string_view method, std::vector<Value> args = {})
{
    return p ? xb::sendMethod(Value(p), method, std::move(args)) : Value();
}
Value member(const PartRef& p, std::string_view name) { return p ? xb::readMember(Value(p), name) : Value(); }

// The combo box a combo column edits with: a platform combo box that answers the editor protocol of
// the cell columns (controller, data link, check blocks, setItems).
class CellComboBox : public xbp::PartClass<CellComboBox, xbp::XbpComboBox> {
public:
    std::string className() const override { return "XbpGetCombobox"; }
    static const xb::ClassTable<CellComboBox>& classTable()
    {
        using C = CellComboBox;
        static const xb::ClassTable<C> t = [] {
            xb::ClassTable<C> c;
            // These four have no field of their own: they live in extra_ under their name, and one
            // never set reads as NIL.
            for (const char* name : {"controller", "preBlock", "postBlock", "GetEnd"})
                c.member(
                    name, [name](C& b) { return b.extra(name); }, [name](C& b, const Value& v) { b.extra(name) = v; });
            c.member("changed", [](C& b) { return Value(b.isChanged()); },
                     [](C& b, const Value& v) { b.setChanged(v.toBool()); });
            c.method("SetData", [](C& b, Args) { b.setData(); return Value(b.self()); });
            c.method("GetData", [](C& b, Args) { return b.getData(); });
            c.method("Undo", [](C& b, Args) { b.undo(); return Value(b.self()); });
            c.method("Clear", [](C& b, Args) { b.setEditBuffer(""); return Value(true); });
            // Without a post block the entry passes.
            c.method("postValidate", [](C& b, Args) {
                const Value& pb = b.extra("postBlock");
                return pb.isBlock() ? Value(xb::evalBlockWith(pb, Value(b.self())).toBool()) : Value(true);
            });
            // The old list goes first, so an argument that is no array leaves the box empty.
            c.method("setItems", [](C& b, Args a) {
                b.clear();
                if (arg(a, 0).isArray())
                    for (const Value& v : arg(a, 0).asArray().items)
                        b.addItem(v.toStr());
                return Value(b.self());
            });
            return c;
        }();
        return t;
    }
    // Hands out a reference into the map, so callers can assign through it; asking for an unknown
    // name creates a NIL entry.
    Value& extra(const std::string& name) { return extra_[name]; }
    // Keys go to the column first, as from every cell editor: Esc and PgDn alone, the others with the
    // verdict of the post block.
    Value keyboard(int key) override
    {
        const Value ctrl = extra("controller");
        const Value& pb = extra("postBlock");
        std::vector<Value> args{Value(key)};
        // For Esc and PgDn keyBoard() evaluates the post block itself; evaluated here as well, the
        // check would run twice for one key.
        if (key != xbe::K_ESC && key != xbe::K_PGDN)
            args.emplace_back(pb.isBlock() ? xb::evalBlockWith(pb, Value(self())).toBool() : true);
        // True means that the column has used the key up. On false the combo box handles it as its
        // own input.
        if (xb::sendMethod(ctrl, "keyboard", std::move(args)).toBool())
            return Value(self());
        return XbpComboBox::keyboard(key);
    }

private:
    std::map<std::string, Value> extra_;
};

// The check box of a check-box column: a platform check box with its controller.
class CellCheckBox : public xbp::PartClass<CellCheckBox, xbp::XbpCheckBox> {
public:
    std::string className() const override { return "XbpchkBox"; }
    static const xb::ClassTable<CellCheckBox>& classTable()
    {
        static const xb::ClassTable<CellCheckBox> t = [] {
            xb::ClassTable<CellCheckBox> c;
            c.member("controller", [](CellCheckBox& b) { return b.controller; },
                     [](CellCheckBox& b, const Value& v) { b.controller = v; });
            return c;
        }();
        return t;
    }
    // The column that made the box. The column holds the box in turn, so release() clears this
    // link before it lets go of the box.
    Value controller;
};

// Each browse gets one change hook: it keeps the open editor of its get columns over the cursor cell
// when the page scrolls or the window is resized.
void followCursor(xbp::XbpBrowse& b)
{
    // The hook is stored in the browse itself: a strong pointer in it would keep the browse alive
    // for good.
    std::weak_ptr<xbp::XbpBrowse> weak = std::static_pointer_cast<xbp::XbpBrowse>(b.self());
    b.setChangeHook([weak] {
        auto browse = weak.lock();
        if (!browse)
            return;
        // The columns are looked up at each run, so the hook also serves columns added after it
        // was set, and it does not matter which column set it.
        for (int c = 1; c <= browse->colCount(); ++c)
            if (auto col = std::dynamic_pointer_cast<XbpGetColumn>(browse->getColumn(c)))
                col->settle();
    });
}

// Decides whether a write is needed at all. Trailing blanks of texts do not count, as a field is
// padded to its width: stored "AB   " equals typed "AB", but " AB" differs from it. Other types
// must match exactly.
bool sameStored(const Value& stored, const Value& typed)
{
    if (stored.isString() && typed.isString())
        return xb::rtrim(stored.asStr()) == xb::rtrim(typed.asStr());
    return xb::valuesExactEqual(stored, typed);
}

}  // namespace

// ---- XbpGetColumn ----

XbpGetColumn::XbpGetColumn() { IsGetColumn = Value(true); }

XbpGetColumn::~XbpGetColumn() = default;

std::shared_ptr<XbpGetColumn> XbpGetColumn::activeColumn() { return g_active.lock(); }

// True only while the open editor belongs to this very browse; an editor open in another window
// does not count.
bool XbpGetColumn::editingIn(const xbp::XbpBrowse& browse)
{
    auto col = activeColumn();
    return col && col->isOpen() && col->browser().get() == &browse;
}

// Visibility alone is not enough: after a move the editor may still be visible while it waits to
// be hidden, and hiliteRow() has then already set openRow_ to 0.
bool XbpGetColumn::isOpen() const { return active_ && editor_ && editor_->isVisible() && openRow_ > 0; }

// Looks for the browse in three steps: the one already known, then the parents up to the desktop,
// then the browse the column was added to. A column without any of them cannot edit, so an error
// is raised.
void XbpGetColumn::findBrowser()
{
    if (browser())
        return;
    for (PartRef p = parent(); p; p = p->parent()) {
        if (p == xbp::appDesktop())
            break;
        if (auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(p)) {
            browser_ = b;
            return;
        }
    }
    if (auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(browse() ? browse()->self() : nullptr)) {
        browser_ = b;
        return;
    }
    xb::raiseError(xb::makeError(0, 0, "XbpGetColumn:create", "Illegal parent defined for " + className(),
                                 Value::array({Value(parent())})));
}

// Takes a browse given as parent before the base class creates the column, then searches for one
// if needed. The slots and the hook capture weak pointers, so they do not keep the column alive.
bool XbpGetColumn::create()
{
    if (auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(parent()))
        browser_ = b;
    XbpColumn::create();
    findBrowser();
    std::weak_ptr<XbpGetColumn> weak = std::static_pointer_cast<XbpGetColumn>(self());
    // The row number arrives in the second parameter when it is numeric; otherwise the first one
    // holds the mouse position, and lbDown() works the row out from it.
    dataArea()->setSlot("lbDown", [weak](const Value& mp1, const Value& mp2, xbp::XbpPart&) {
        if (auto c = weak.lock())
            c->lbDown(mp2.isNumeric() ? mp2 : mp1);
        return Value();
    });
    // The column never keeps the focus: it passes it on to its browse.
    setSlot("setInputFocus", [weak](const Value&, const Value&, xbp::XbpPart&) {
        if (auto c = weak.lock(); c && c->browser())
            xbp::setAppFocus(c->browser());
        return Value();
    });
    // The default for Enter comes in two parts that keyBoard() runs one after the other: this one
    // moves down a row, and once the browse is stable the second one posts Enter to the browse.
    // From row 3 the cursor goes to row 4, and the posted Enter then arrives with the cursor
    // there.
    ReturnActiveBlock = Value(xb::makeBlock([](Args a) {
        if (auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(xbp::partFromValue(arg(a, 0))))
            b->down();
        return Value();
    }));
    Return2ActiveBlock = Value(xb::makeBlock([](Args a) {
        if (auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(xbp::partFromValue(arg(a, 0)))) {
            xbp::setAppFocus(b);
            // Posted and not called, so it is handled only after the present key is done.
            xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_ENTER), Value(), b);
        }
        return Value();
    }));
    if (auto b = browser())
        followCursor(*b);
    return true;
}

// Builds the entry field, replacing an earlier one. It stays hidden until read() places and shows
// it.
void XbpGetColumn::createXbp(const Value& column)
{
    if (editor_) {
        // The link back to the column is cut before the old editor is destroyed, so nothing it
        // does while closing reaches the column.
        editor_->setMember("controller", Value());
        editor_->destroy();
    }
    auto get = std::make_shared<XbpGet>();
    get->configure(dataArea(), dataArea(), {}, {}, {}, false);
    get->m(GM::controller) = Value(self());
    // Editor and column share the data link: SetData loads the cell through it and GetData writes
    // through it.
    get->dataLink = dataLink;
    get->m(GM::HelpModus) = Value(false);
    get->m(GM::PostModus) = Value(false);
    if (bufferLength.isNumeric())
        get->bufferLength = int(bufferLength.asNum());
    int align = 1;  // 2: right
    // Picture, alignment and OrgField come from the column passed in. Without one, as when read()
    // calls this, the field has no picture and is aligned left.
    if (auto col = std::dynamic_pointer_cast<XbpZemColumn>(xbp::partFromValue(column))) {
        if (!col->picture.empty())
            get->setPicture(Value(col->picture));
        if (col->OrgField.isString() && !xb::alltrim(col->OrgField.asStr()).empty()) {
            // The type is found by evaluating the field expression: a numeric result is aligned
            // right. An empty OrgField is not evaluated.
            if (xb::evalTextSafely(col->OrgField.asStr()).value.isNumeric())
                align = 2;
        }
        get->m(GM::OrgField) = col->OrgField;
    }
    get->align = align == 2 ? xbe::so::RIGHT : xbe::so::LEFT;
    get->create();
    get->m(GM::changed) = Value(false);
    editor_ = get;
}

// Lays a control over the cell of a row and extends it downward by "below". Coordinates count from
// the bottom: for a cell {10, 100, 90, 120} and 80 below, the control starts at {10, 20} with size
// {80, 100}, so its top edge stays at 120. A row without a rectangle leaves the control where it
// is.
void XbpGetColumn::placeOnCell(const PartRef& control, int row, int below)
{
    if (!control)
        return;
    Value r = dataArea()->cellRect(row);
    if (!r.isArray() || r.arrayLen() < 4)
        return;
    const int x1 = int(r[0].toNum()), y1 = int(r[1].toNum()), x2 = int(r[2].toNum()), y2 = int(r[3].toNum());
    control->setPosAndSize({x1, y1 - below}, {x2 - x1, y2 - y1 + below});
}

void XbpGetColumn::setPosAndSize(int row) { placeOnCell(editor_, row); }

// True means that nothing is left to save, also when nothing was changed. On false the typed text
// is still in the editor, so a caller about to move must stay. Pass validate as false where the
// post block's verdict is already known, as in keyBoard().
bool XbpGetColumn::saveChanged(bool validate)
{
    if (!editor_ || !member(editor_, "changed").toBool())
        return true;
    if (validate && !call(editor_, "postValidate", {Value(editor_)}).toBool())
        return false;
    // GetData does not tell whether the write went through, so the count of failed writes is
    // compared around it.
    const int failed = g_failedWrites;
    call(editor_, "GetData", {Value(true)});
    if (g_failedWrites != failed) {
        // The edit stays in the editor, marked as changed, for the user to correct or undo.
        editor_->setMember("changed", Value(true));
        return false;
    }
    return true;
}

// Opens the editor on a row, the cursor row when row is 0 or less. A NIL firstKey shows the stored
// value for editing; a numeric one replaces the value and becomes the first character. The steps
// keep their order: settle the other column's editor, ask the pre block, then place, load and show
// this one.
void XbpGetColumn::read(int row, const Value& firstKey)
{
    auto b = browser();
    if (!b)
        return;
    if (row <= 0)
        row = b->rowPos();
    auto me = std::static_pointer_cast<XbpGetColumn>(self());
    if (auto other = activeColumn(); other && other != me && !(other->browser() && other->browser()->isCreated())) {
        // Its window closed with the editor open: nothing of it is left to save or to draw.
        other->active_ = other->hidePending_ = false;
        other->openRow_ = 0;
        g_active.reset();
    }
    if (auto other = activeColumn(); other && other != me) {
        // A changed value of the other editor is saved first; when it cannot be, this one stays shut.
        if (!other->saveChanged(true))
            return;
        // The other browse redraws its row with the value just saved before its editor is taken
        // away.
        if (auto ob = other->browser())
            ob->refreshCurrent();
        // This gives the focus to the other browse, so it has to come before this editor takes the
        // focus below.
        other->killRead();
    }
    if (isOpen() && openRow_ == row && firstKey.isNil()) {
        // A redraw of the page while editing keeps what is typed.
        setPosAndSize(row);
        return;
    }
    // After a move within the column the editor is still visible and focused, as hiliteRow() only
    // marked it for hiding. It is then set on the new cell without a hide, a show or a change of
    // focus.
    const bool reuse = hidePending_ && editor_ && editor_->isVisible() && editor_->hasInputFocus();
    hidePending_ = false;
    if (editor_) {
        const Value pre = member(editor_, "preBlock");
        // When the pre block refuses, the cell stays closed. A reused editor must be hidden here,
        // because hidePending_ has just been cleared and settle() would no longer do it.
        if (pre.isBlock() && !xb::evalBlockWith(pre, Value(editor_)).toBool()) {
            if (reuse)
                editor_->hide();
            return;
        }
    }
    g_active = me;
    if (!editor_)
        createXbp();
    active_ = true;
    setHome = true;
    setPosAndSize(row);
    openRow_ = row;
    call(editor_, "SetData");
    // Cleared after the load, so only what is typed from here on counts as a change.
    editor_->setMember("changed", Value(false));
    if (reuse) {
        call(editor_, "home");
    } else {
        editor_->show();
        xbp::setAppFocus(editor_);
    }
    if (auto sle = std::dynamic_pointer_cast<xbp::XbpSle>(editor_))
        sle->setMarked(1, 1);
    // Opened by Enter the stored text is marked whole: typing replaces it, a cursor key edits it.
    if (auto get = std::dynamic_pointer_cast<XbpGet>(editor_))
        get->markWholeUntilKey(firstKey.isNil());
    if (firstKey.isNumeric()) {
        // The focus builds the editor's buffer from the value: built now, the clearing holds for the key.
        if (auto get = std::dynamic_pointer_cast<XbpGet>(editor_); get && !get->editing())
            get->onSetInputFocus();
        // Emptied before the key arrives: typing "A" on a cell holding "XYZ" gives "A" and not a
        // mix of both. The key is posted, so the editor handles it like any other.
        call(editor_, "Clear");
        editor_->post(xbe::P_Keyboard, firstKey);
    }
}

// The end of a move, called by the browse's change hook. An editor still waiting to be hidden was
// not reopened by read() in the meantime and is hidden now; an open one is put back over the
// cursor cell.
void XbpGetColumn::settle()
{
    if (hidePending_ && editor_) {
        hidePending_ = false;
        editor_->hide();
    }
    if (isOpen())
        resize();
}

// Closes the editor without saving; callers that want to keep the entry call saveChanged() first.
// A column that is not active returns at once, so XbpGetColEnd() can send this to every get column
// without moving the focus.
void XbpGetColumn::killRead()
{
    if (!active_)
        return;
    if (editor_)
        editor_->hide();
    active_ = hidePending_ = false;
    openRow_ = 0;
    if (activeColumn().get() == this)
        g_active.reset();
    // Without this the focus would stay with a hidden editor and the next keys would not reach the
    // browse.
    if (auto b = browser())
        xbp::setAppFocus(b);
}

// Sends the key to the browse and not to the editor, to be handled once the present key is
// finished.
void XbpGetColumn::post(int key)
{
    if (auto b = browser())
        xbp::postAppEvent(xbe::P_Keyboard, Value(key), Value(), b);
}

// Handles a key coming from the editor, or from the browse while no editor is active. True means
// that the key is used up; false leaves it to the caller. A missing verdict counts as valid, and
// any other value than a logical true as invalid.
bool XbpGetColumn::keyBoard(int key, const Value& validArg)
{
    bool valid = validArg.isNil() ? true : validArg.isLogical() && validArg.asBool();
    auto b = browser();
    if (!b)
        return false;
    using Move = std::function<void(xbp::XbpBrowse&)>;
    // The first is the move itself, the second what follows once the browse is stable. Both stay
    // empty for a key that moves nothing.
    Move block, second;
    const Move postEnter = [this](xbp::XbpBrowse&) { post(xbe::K_ENTER); };
    // Tested before everything else, so an invalid entry does not keep the window from getting its
    // close request.
    if (key == xbe::alt(xbe::fkey(4))) {
        if (auto w = std::dynamic_pointer_cast<xbp::XbpPart>(xbp::appWindow()))
            w->post(xbe::P_Close);
        return true;
    }
    if (!active_) {
        // Enter opens the editor with the stored text; a code from 32 to 255 is a character and
        // starts a new text. Other keys leave the column closed.
        if (key == xbe::K_ENTER)
            read(b->rowPos());
        else if (key >= 32 && key <= 255)
            read(b->rowPos(), Value(key));
        return false;
    }
    // Needed for Esc and PgDn, which arrive without a verdict. Without a post block the present
    // verdict stands.
    auto postBlockVerdict = [&] {
        const Value pb = member(editor_, "postBlock");
        if (pb.isBlock())
            valid = xb::evalBlockWith(pb, Value(editor_)).toBool();
    };
    switch (key) {
    case xbe::K_ENTER:
        if (!ReturnActiveBlock.isNil()) {
            // Both blocks are copied before the first one runs, so a block that assigns new ones
            // to the column does not change the step under way.
            const Value r1 = ReturnActiveBlock, r2 = Return2ActiveBlock;
            block = [r1](xbp::XbpBrowse& br) { xb::evalBlockWith(r1, Value(br.self())); };
            if (!r2.isNil())
                second = [r2](xbp::XbpBrowse& br) { xb::evalBlockWith(r2, Value(br.self())); };
        }
        break;
    // The editor is closed here at once and the refresh follows as the "move". If the post block
    // refuses, no move is set and the key goes back to the editor as not handled.
    case xbe::K_ESC:
        postBlockVerdict();
        if (valid) {
            call(editor_, "Undo");
            killRead();
            block = [](xbp::XbpBrowse& br) { br.refreshCurrent(); };
        }
        break;
    // In the last column the cursor wraps to the first column of the next row: with 5 columns,
    // from column 5 to column 1 one row down. The Enter posted afterwards goes to the browse at
    // the new cell.
    case xbe::K_TAB:
        if (b->colPos() == b->colCount())
            block = [](xbp::XbpBrowse& br) { br.firstCol(); br.down(); };
        else
            block = [](xbp::XbpBrowse& br) { br.right(); };
        second = postEnter;
        break;
    // The mirror of Tab: from column 1 to the last column of the row above.
    case xbe::K_SH_TAB:
        if (b->colPos() == 1)
            block = [](xbp::XbpBrowse& br) { br.up(); br.lastCol(); };
        else
            block = [](xbp::XbpBrowse& br) { br.left(); };
        second = postEnter;
        break;
    case xbe::K_DOWN: block = [](xbp::XbpBrowse& br) { br.down(); }; break;
    case xbe::K_UP: block = [](xbp::XbpBrowse& br) { br.up(); }; break;
    case xbe::K_PGDN:
        postBlockVerdict();
        block = [](xbp::XbpBrowse& br) { br.pageDown(); };
        break;
    case xbe::K_PGUP: block = [](xbp::XbpBrowse& br) { br.pageUp(); }; break;
    case xbe::ctrl(xbe::K_PGDN): block = [](xbp::XbpBrowse& br) { br.goBottom(); }; break;
    case xbe::ctrl(xbe::K_PGUP): block = [](xbp::XbpBrowse& br) { br.goTop(); }; break;
    default: return toWindowTrap(key, valid);
    }
    if (!block)
        return false;
    // The key is swallowed: neither the cursor nor the editor moves until the entry is valid.
    if (!valid)
        return true;
    // A move by key writes first: when the write fails the cursor stays and the edit is kept.
    if (key != xbe::K_ESC && editor_ && member(editor_, "changed").toBool()) {
        // No second check: the verdict was tested just above.
        if (!saveChanged(false))
            return true;
        b->refreshCurrent();
    }
    block(*b);
    // The browse has to settle on its new row and column before the second step, which relies on
    // the cursor position.
    b->forceStable();
    if (second)
        second(*b);
    return true;
}

// Offers a key that moves nothing to the dialog around the browse. Only when ZemChkKeys answers
// with a block does the window have a use for it; otherwise false sends the key back to the editor
// as input.
bool XbpGetColumn::toWindowTrap(int key, bool valid)
{
    xbp::PartRef window = browser();
    while (window && !std::dynamic_pointer_cast<xbp::XbpDialog>(window))
        window = window->parent();
    if (!window || !xb::sendMethod(Value(window), "ZemChkKeys", {Value(key)}).isBlock())
        return false;
    // With an invalid entry the window does not get its key, and the editor stays open.
    if (!valid)
        return true;
    // The window's key ("Neu" by Alt+N) acts as its button does: the cell's edit is saved first, as a move
    // saves it, and the editor closes before the window takes the key.
    if (editor_ && member(editor_, "changed").toBool()) {
        if (!saveChanged(false))
            return true;
        if (auto b = browser())
            b->refreshCurrent();
    }
    killRead();
    window->post(xbe::P_Keyboard, Value(key));
    return true;
}

// Enter on the browse: an editor already open on the cursor row only gets the focus back, so what
// is typed is kept. Otherwise the cell is opened with its stored text.
void XbpGetColumn::enterFromBrowse()
{
    auto b = browser();
    if (!b)
        return;
    if (isOpen() && openRow_ == b->rowPos()) {
        if (!editor_->hasInputFocus())
            xbp::setAppFocus(editor_);
        return;
    }
    read(b->rowPos());
}

// The browse's highlight calls drive the editor. While the column is active, "on" opens the editor
// on that row instead of drawing the highlight, and "off" saves a changed value and marks the
// editor for hiding. This is how a cursor move takes editing along from cell to cell.
void XbpGetColumn::hiliteRow(int row, bool on, bool frame, bool repaint)
{
    if (active_ && on) {
        read(row);
        return;
    }
    if (active_ && editor_) {
        if (member(editor_, "changed").toBool()) {
            saveChanged(false);
            if (auto b = browser())
                b->refreshRows(row, row);
        }
        // Hidden once the move is over: reopened on the new cell meanwhile, it keeps the focus (hiding
        // a focused editor would send it a lost-focus report that arrives after it reopened).
        hidePending_ = true;
        // Makes isOpen() false at once, so the next read() does not take the editor for one still
        // open on its row.
        openRow_ = 0;
    }
    XbpColumn::hiliteRow(row, on, frame, repaint);
}

// Takes a row number or a mouse position. On the cursor row the editor opens directly. For another
// row only active_ is set, so that the highlight call of the coming cursor move opens it there.
void XbpGetColumn::lbDown(const Value& pos)
{
    auto b = browser();
    if (!b)
        return;
    const int row = pos.isNumeric() ? int(pos.asNum()) : dataArea()->cellFromPos(xbp::pointFromValue(pos));
    active_ = true;
    if (auto zb = std::dynamic_pointer_cast<XbpZemBrowse>(b))
        zb->m(TB::TbNewModus) = Value(false);
    if (row == b->rowPos())
        read(row);
}

// Puts an open editor over the row the cursor is on now, which may differ from the one it was
// opened on after scrolling. With no open editor it does nothing.
void XbpGetColumn::resize()
{
    auto b = browser();
    if (!isOpen() || !b)
        return;
    openRow_ = b->rowPos();
    setPosAndSize(openRow_);
    editor_->show();
    if (!editor_->hasInputFocus())
        xbp::setAppFocus(editor_);
}

// Destroys the editor and gives up the active place if this column holds it. It leaves active_ and
// openRow_ alone; destroyColumn() resets those itself.
void XbpGetColumn::dropEditor()
{
    if (activeColumn().get() == this)
        g_active.reset();
    if (editor_) {
        editor_->setMember("controller", Value());
        editor_->destroy();
        editor_.reset();
    }
}

// The editor goes first, as it is a child of the column's data area, which must still exist while
// the editor is destroyed.
void XbpGetColumn::destroyColumn()
{
    dropEditor();
    active_ = false;
    openRow_ = 0;
    browser_.reset();
    destroy();
}

// Lets go of what the column refers to without destroying the column itself. The stored blocks are
// set to NIL so that whatever they captured is no longer kept alive through the column.
void XbpGetColumn::release()
{
    XbpZemColumn::release();
    dropEditor();
    for (Value* v : {&OrgBuffer, &Postblock, &OrgCode, &Rights, &Orgmaske, &HelpRootMaske, &ReturnActiveBlock,
                     &Return2ActiveBlock})
        *v = Value();
}

// Makes the column reachable by name from macro code. Members registered with a getter alone, such
// as active and browser, can be read but not assigned.
const xb::ClassTable<XbpGetColumn>& XbpGetColumn::classTable()
{
    using C = XbpGetColumn;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
// The name serves both as the member's name for macro code and as the C++ field, so the two have
// to be spelled alike.
#define GETCOLUMN_MEMBER(name) \
    c.member(#name, [](C& col) { return col.name; }, [](C& col, const Value& v) { col.name = v; });
        GETCOLUMN_MEMBER(bufferLength)
        GETCOLUMN_MEMBER(OrgBuffer)
        GETCOLUMN_MEMBER(Postblock)
        GETCOLUMN_MEMBER(OrgCode)
        GETCOLUMN_MEMBER(Rights)
        GETCOLUMN_MEMBER(Orgmaske)
        GETCOLUMN_MEMBER(HelpRootMaske)
        GETCOLUMN_MEMBER(ReturnActiveBlock)
        GETCOLUMN_MEMBER(Return2ActiveBlock)
#undef GETCOLUMN_MEMBER
        c.member("setHome", [](C& col) { return Value(col.setHome); },
                 [](C& col, const Value& v) { col.setHome = v.toBool(); });
        // An editor assigned here is used by read() as it is; createXbp() runs there only while
        // the column has none.
        c.member("xbpGet", [](C& col) { return col.editor_ ? Value(col.editor_) : Value(); },
                 [](C& col, const Value& v) { col.editor_ = xbp::partFromValue(v); });
        c.member("active", [](C& col) { return Value(col.active_); });
        c.member("browser", [](C& col) { return col.browser() ? Value(col.browser()) : Value(); });
        c.member("activeColumn", [](C&) { return activeColumn() ? Value(activeColumn()) : Value(); });
        auto self = [](C& col) { return Value(col.self()); };
        c.method("init", [self](C& col, Args a) {
            col.XbpZemColumn::init(a);
            col.IsGetColumn = Value(true);
            col.active_ = false;
            col.setHome = true;
            if (auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(col.parent()))
                col.browser_ = b;
            return self(col);
        });
        c.method("new", [self](C& col, Args a) {
            Value r;
            col.callMethod("init", a, r);
            return self(col);
        });
        // Arguments configure the column first; without any, the configuration it already has is
        // kept.
        c.method("create", [self](C& col, Args a) {
            if (!a.empty())
                xbp::configureFromArgs(col, a);
            col.create();
            return self(col);
        });
        c.method("createXbp", [self](C& col, Args a) {
            col.createXbp(arg(a, 0));
            return self(col);
        });
        c.method("setPosAndSize", [self](C& col, Args a) {
            col.setPosAndSize(int(arg(a, 0).toNum()));
            return self(col);
        });
        // The column itself has no objection to an entry: the real checks are the pre and post
        // blocks of its editor.
        c.method("preValidate", [](C&, Args) { return Value(true); });
        c.method("postValidate", [](C&, Args) { return Value(true); });
        c.method("read", [self](C& col, Args a) {
            col.read(int(arg(a, 0).toNum()), arg(a, 1));
            return self(col);
        });
        c.method("killRead", [self](C& col, Args) {
            col.killRead();
            return self(col);
        });
        c.method("keyBoard", [](C& col, Args a) { return Value(col.keyBoard(int(arg(a, 0).toNum()), arg(a, 1))); });
        c.method("hiliteRow", [self](C& col, Args a) {
            // A missing second argument means "on".
            col.hiliteRow(int(arg(a, 0).toNum()), arg(a, 1).isNil() || arg(a, 1).toBool(), arg(a, 2).toBool(),
                          arg(a, 3).toBool());
            return self(col);
        });
        c.method("_LbDown", [self](C& col, Args a) {
            col.lbDown(arg(a, 0));
            return self(col);
        });
        c.method("resize", [self](C& col, Args) {
            col.resize();
            return self(col);
        });
        c.method("destroy", [self](C& col, Args) {
            col.destroyColumn();
            return self(col);
        });
        return c;
    }();
    return t;
}

// ---- XbpComboboxColumn ----

void XbpComboboxColumn::createXbp(const Value&)
{
    // Replaces an earlier combo box in the same order as the entry field: the link to the column
    // is cut, then the box is destroyed.
    if (auto old = editor()) {
        old->setMember("controller", Value());
        old->destroy();
    }
    auto combo = std::make_shared<CellComboBox>();
    combo->configure(dataArea(), dataArea(), {}, {}, {}, false);
    combo->extra("controller") = Value(self());
    combo->type = comboType;
    combo->dataLink = dataLink;
    if (bufferLength.isNumeric())
        combo->bufferLength = int(bufferLength.asNum());
    combo->create();
    // Has to come before setItems(), which hands the list to the editor the column holds at that
    // moment.
    setEditor(combo);
    // The list is passed as a new array because setItems() empties items_ before it reads its
    // argument.
    setItems(Value::array([&] {
        std::vector<Value> v;
        for (auto& s : items_)
            v.emplace_back(s);
        return v;
    }()));
}

// Keeps the texts in the column as well, so a list set before the first editing is there when
// createXbp() builds the box. An argument that is no array empties the list.
void XbpComboboxColumn::setItems(const Value& items)
{
    items_.clear();
    if (items.isArray())
        for (const Value& v : items.asArray().items)
            items_.push_back(v.toStr());
    if (auto e = editor()) {
        std::vector<Value> copy;
        for (auto& s : items_)
            copy.emplace_back(s);
        call(e, "setItems", {Value::array(std::move(copy))});
    }
}

// The box is made taller than its cell by comboHeight, and the extra height hangs below the cell
// as room for the drop-down list.
void XbpComboboxColumn::setPosAndSize(int row) { placeOnCell(editor(), row, comboHeight); }

const xb::ClassTable<XbpComboboxColumn>& XbpComboboxColumn::classTable()
{
    using C = XbpComboboxColumn;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
        c.member("comboType", [](C& col) { return Value(col.comboType); },
                 [](C& col, const Value& v) { col.comboType = int(v.toNum()); });
        c.member("comboHeight", [](C& col) { return Value(col.comboHeight); },
                 [](C& col, const Value& v) { col.comboHeight = int(v.toNum()); });
        c.member("comboBox", [](C& col) { return col.editor() ? Value(col.editor()) : Value(); });
        c.method("createXbp", [](C& col, Args) {
            col.createXbp();
            return Value(col.self());
        });
        c.method("setItems", [](C& col, Args a) {
            col.setItems(arg(a, 0));
            return Value(col.self());
        });
        // The kept texts are dropped along with the box, so a column created again starts with an
        // empty list.
        c.method("destroy", [](C& col, Args) {
            col.items_.clear();
            col.destroyColumn();
            return Value(col.self());
        });
        return c;
    }();
    return t;
}

// ---- XbpChkboxColumn ----

void XbpChkboxColumn::createXbp()
{
    // The box gets the column's data link and a link back to the column; setPosAndSize() lays it
    // over a cell.
    auto box = std::make_shared<CellCheckBox>();
    box->configure(dataArea(), dataArea(), {}, {}, {}, false);
    box->controller = Value(self());
    box->dataLink = dataLink;
    box->create();
    checkbox_ = box;
}

void XbpChkboxColumn::release()
{
    XbpZemColumn::release();
    // checkbox_ is held as a more general part, hence the cast to reach the controller. The link
    // is cut before the box is destroyed.
    if (auto box = std::dynamic_pointer_cast<CellCheckBox>(checkbox_))
        box->controller = Value();
    if (checkbox_)
        checkbox_->destroy();
    checkbox_.reset();
    for (Value* v : {&Orgcode, &Postblock, &Controller, &Getend})
        *v = Value();
}

// The box covers exactly the cell: {10, 100, 90, 120} gives position {10, 100} and size {80, 20}.
// Without a box or a cell rectangle nothing happens.
void XbpChkboxColumn::setPosAndSize(int row)
{
    Value r = dataArea()->cellRect(row);
    if (!checkbox_ || !r.isArray() || r.arrayLen() < 4)
        return;
    const int x1 = int(r[0].toNum()), y1 = int(r[1].toNum());
    checkbox_->setPosAndSize({x1, y1}, {int(r[2].toNum()) - x1, int(r[3].toNum()) - y1});
}

const xb::ClassTable<XbpChkboxColumn>& XbpChkboxColumn::classTable()
{
    using C = XbpChkboxColumn;
    static const xb::ClassTable<C> t = [] {
        xb::ClassTable<C> c;
#define CHKCOLUMN_MEMBER(name) \
    c.member(#name, [](C& col) { return col.name; }, [](C& col, const Value& v) { col.name = v; });
        CHKCOLUMN_MEMBER(Orgcode)
        CHKCOLUMN_MEMBER(Postblock)
        CHKCOLUMN_MEMBER(Controller)
        CHKCOLUMN_MEMBER(Getend)
#undef CHKCOLUMN_MEMBER
        c.member("checkbox", [](C& col) { return col.checkbox_ ? Value(col.checkbox_) : Value(); });
        c.method("createXbp", [](C& col, Args) {
            col.createXbp();
            return Value(col.self());
        });
        c.method("setPosAndSize", [](C& col, Args a) {
            col.setPosAndSize(int(arg(a, 0).toNum()));
            return Value(col.self());
        });
        return c;
    }();
    return t;
}

// ---- Write-back and end of editing ----

bool XbpGetColWriteData(const Value& field, const Value& value, const Value& aliasArg, const Value&)
{
    // NIL is not a write: the answer is false, but without a message and without counting as a
    // failed write.
    if (value.isNil())
        return false;
    // A missing or blank alias means the work area selected at the moment.
    const std::string alias = aliasArg.isString() && !xb::alltrim(aliasArg.asStr()).empty()
                                  ? std::string(xb::alltrim(aliasArg.asStr()))
                                  : dbe::Alias();
    // These live outside the block below, so that lock, rollback and message are still settled
    // correctly when an error ends the block halfway.
    bool locked = false, refused = false, uncommitted = false;
    bool failed = !runUnderZemBreak([&] {
        const std::string expr = field.toStr();
        const Value stored = xb::macroEval(expr);
        // The stored value decides the type: for a number field the typed value is converted
        // first, so that the comparison and the assignment work on the same type.
        const Value fresh = stored.isNumeric() ? ZemGetEdit_N_buffer(Value(), value) : value;
        // An unchanged value ends here as a success, with no lock, no change stamp and no commit.
        if (sameStored(stored, fresh))
            return;
        // A refused lock is reported by the lock itself (message 102): one box says why.
        locked = NeRLock(Value(alias));
        if (!locked) {
            refused = true;
            return;
        }
        // The value is passed as the parameter L_value and never becomes part of the compiled
        // text, so quotes or other characters typed by the user do not affect the expression.
        auto assign = xb::compileExpression(expr + " := L_value", {"L_value"});
        if (!assign.ok())
            xb::raiseError(assign.error);
        xb::evalBlockWith(assign.block, fresh);
        // Stamped after the assignment and before the commit, so that the stamp is stored together
        // with the new value.
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias))
            StampChange(*wa);
        uncommitted = !NeCommit(Value(alias));
    });
    failed = failed || refused || uncommitted;
    if (failed) {
        // Nothing half-written stays behind: the buffer goes back to the stored record.
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias))
            wa->rollback();
        // This is what saveChanged() looks at: with the count raised, it keeps the edit open and
        // marks it as changed again.
        ++g_failedWrites;
        if (!refused)
            Mess(Value(getmsg::WriteFailed));
    }
    // Released only after the commit or the rollback, and only if the lock was obtained here.
    if (locked)
        NeUnlock(Value(alias));
    return !failed;
}

// Ends editing in all get columns of a browse. The refresh argument switches the final redraw off
// only when it is a logical false; a missing one redraws the current row.
void XbpGetColEnd(const Value&, const Value& browseValue, const Value&, const Value& refresh)
{
    auto b = std::dynamic_pointer_cast<xbp::XbpBrowse>(xbp::partFromValue(browseValue));
    if (!b)
        return;
    for (int c = 1; c <= b->colCount(); ++c) {
        auto col = b->getColumn(c);
        Value flag;
        // Asked by member name, so any column that calls itself a get column is closed, whatever
        // its class. Saving below is limited to XbpGetColumn and what derives from it.
        if (!col || !col->getMember("IsGetColumn", flag) || !flag.toBool())
            continue;
        // What was typed is written first when it passes its check.
        if (auto get = std::dynamic_pointer_cast<XbpGetColumn>(col); get && get->isOpen())
            get->saveChanged(true);
        Value r;
        col->callMethod("killRead", {}, r);
    }
    if (!(refresh.isLogical() && !refresh.asBool()))
        b->refreshCurrent();
}

// Makes the three column classes and the two editing functions known to macro code. There is one
// class object per class, made on the first call, and its function hands out that same object each
// time.
void registerGetColumnFunctions()
{
    static Value get{xb::ObjectRef(std::make_shared<ColumnClassObject<XbpGetColumn>>("XbpGetColumn"))};
    static Value combo{
        xb::ObjectRef(std::make_shared<ColumnClassObject<XbpComboboxColumn>>("XbpComboboxColumn"))};
    static Value check{xb::ObjectRef(std::make_shared<ColumnClassObject<XbpChkboxColumn>>("XbpChkboxColumn"))};
    xb::registerFunction("XbpGetColumn", [](Args) { return get; });
    xb::registerFunction("XbpComboboxColumn", [](Args) { return combo; });
    xb::registerFunction("XbpChkboxColumn", [](Args) { return check; });
    xb::registerFunction("XbpGetColWriteData", [](Args a) {
        return Value(XbpGetColWriteData(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)));
    });
    xb::registerFunction("XbpGetColEnd", [](Args a) {
        XbpGetColEnd(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
}

}  // namespace zem
