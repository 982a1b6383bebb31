/*
 * Gives a runtime window part its Qt widget and carries events between the two. configure() stores
 * the settings, create() builds the widget on the GUI thread and destroy() takes it down; setters
 * called before create() just store their value. An event filter turns Qt key and mouse events
 * into runtime events on the part's queue and holds them back from the widget. handleEvent() later
 * runs the program's callback and then replays the input to the widget. g_passingInput marks such
 * a replay, so that the filter does not queue it again. Stored texts reach parts by name through
 * the table and slots at the end.
 */
#include "platform/xbp/part.h"

#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/dragdrop.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/keyboardreturn.h"
#include "platform/xbp/helplabel.h"
#include "platform/xbp/keys.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/partclass.h"
#include "platform/xbp/placement.h"
#include "platform/xbp/qtconvert.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <deque>

namespace xb::xbp {

// Watches the widgets of one part. It only forwards to its part, which decides.
class PartEventFilter : public QObject {
public:
    explicit PartEventFilter(XbpPart* part) : part_(part) {}
    bool eventFilter(QObject* watched, QEvent* e) override { return part_->widgetEvent(watched, e); }

private:
    // Not owning: the part creates this filter and deletes it along with its widget.
    XbpPart* part_;
};

namespace {

// Set while the layer itself hands a key to a widget, so that the filter lets it through.
bool g_passingInput = false;
// The window that last got the display focus (GUI thread).
PartWeak g_displayFocus;

// Ties a runtime event code to the upper-case slot name under which setSlot() files its callback.
struct EventSlot {
    int event;
    const char* slot;
};
// handleEvent() takes the first row whose event matches. P_ItemSelected and P_ComboSelect share a
// name, so one ITEMSELECTED callback serves both. The WHEEL row makes the name known to
// isSlotName(); dispatch of the wheel has its own branch in handleEvent(). An event added here
// needs no other change to be callable and settable by name.
constexpr EventSlot kEventSlots[] = {
    {xbe::P_Activate, "ACTIVATE"},
    {xbe::P_Close, "CLOSE"},
    {xbe::P_Move, "MOVE"},
    {xbe::P_Resize, "RESIZE"},
    {xbe::P_Paint, "PAINT"},
    {xbe::P_ItemMarked, "ITEMMARKED"},
    {xbe::P_ItemSelected, "ITEMSELECTED"},
    {xbe::P_ComboSelect, "ITEMSELECTED"},
    {xbe::P_Selected, "SELECTED"},
    {xbe::P_TabActivate, "TABACTIVATE"},
    {xbe::P_SetInputFocus, "SETINPUTFOCUS"},
    {xbe::P_KillInputFocus, "KILLINPUTFOCUS"},
    {xbe::P_SetDisplayFocus, "SETDISPLAYFOCUS"},
    {xbe::P_KillDisplayFocus, "KILLDISPLAYFOCUS"},
    {xbe::P_MeasureItem, "MEASUREITEM"},
    {xbe::P_DrawItem, "DRAWITEM"},
    {xbe::P_Quit, "QUIT"},
    {xbe::M_LbDown, "LBDOWN"},
    {xbe::M_LbUp, "LBUP"},
    {xbe::M_LbClick, "LBCLICK"},
    {xbe::M_LbDblClick, "LBDBLCLICK"},
    {xbe::M_RbDown, "RBDOWN"},
    {xbe::M_RbUp, "RBUP"},
    {xbe::M_RbClick, "RBCLICK"},
    {xbe::M_Motion, "MOTION"},
    {xbe::M_Wheel, "WHEEL"},
    {xbe::M_Enter, "ENTER"},
    {xbe::M_Leave, "LEAVE"},
    {xbe::P_DragEnter, "DRAGENTER"},
    {xbe::P_DragLeave, "DRAGLEAVE"},
    {xbe::P_DragDrop, "DRAGDROP"},
};

// The comparison is exact, so callers must pass the key through upperAscii() first.
bool isSlotName(const std::string& key)
{
    // KEYBOARD has no row in the table because handleEvent() sends P_Keyboard to keyboard(), which
    // runs that slot itself.
    if (key == "KEYBOARD")
        return true;
    return std::any_of(std::begin(kEventSlots), std::end(kEventSlots),
                       [&](const EventSlot& s) { return key == s.slot; });
}

}  // namespace

// A C++ function wins over a block, though setSlot() clears one when it sets the other. The block
// gets the part as its third argument; an empty callback yields nil.
Value Callback::call(const Value& mp1, const Value& mp2, XbpPart& self) const
{
    if (fn)
        return fn(mp1, mp2, self);
    if (block.isBlock())
        return evalBlockWith(block, mp1, mp2, Value(self.self()));
    return {};
}

// A block, or the empty value of an unset slot, is handed out as it is; a C++ function has to be
// wrapped first.
Value Callback::asValue() const
{
    if (block.isBlock() || !fn)
        return block;
    // A stored text reading a slot set from C++ gets a block that calls the function.
    auto f = fn;
    // The block holds its own copy of the function, so it keeps working after the slot has been
    // given another callback.
    return Value(makeBlock([f](Args a) -> Value {
        auto part = a.size() > 2 ? partFromValue(a[2]) : nullptr;
        // The part is expected as the third argument, as call() passes it. Requiring more than two
        // arguments also makes a[0] and a[1] valid below; evaluated with just two, the block
        // returns nil.
        if (!part)
            return {};
        return f(a[0], a[1], *part);
    }));
}

// Qt mouse events waiting for this part's default handling, oldest first.
struct XbpPart::MouseBacklog {
    // One held-back Qt event. The key is the array that also travels in the posted runtime event,
    // which is how passMouseToWidget() finds the entry again. The target turns null by itself if
    // the widget is deleted while the event waits.
    struct Pending {
        ArrayRef key;
        QPointer<QWidget> target;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Pending> items;
};

// MouseBacklog is complete only in this source file, and unique_ptr needs the complete type to
// delete it, so constructor and destructor must stay below its definition.
XbpPart::XbpPart() : mouse_(std::make_unique<MouseBacklog>()) {}

// Also covers a part dropped without destroy(). markDestroyed() reports the end of a created part
// to its queue, and partReleases() gives back the hold that create() took with partHolds().
XbpPart::~XbpPart()
{
    markDestroyed();
    if (queue_)
        queue_->partReleases();
    // Without an application object there is no GUI left to delete the widget on, so it is then
    // left alone.
    if ((widget_ || filter_) && QCoreApplication::instance()) {
        // The pointers are copied out and the members cleared first, so the deletion depends on
        // nothing inside the part that is going away.
        QWidget* w = widget_;
        QObject* f = filter_;
        widget_ = nullptr;
        filter_ = nullptr;
        onGui([w, f] {
            delete w;
            delete f;
        });
    }
}

namespace {

// A menu's keys are Qt's, as its clicks are. Keys typed ahead while the program is busy all reach a menu
// before the program takes its next event: queued, they would all go back to the menu that took them, not
// through the menus the first ones open.
bool leavesKeysToQt(const XbpPart& p) { return dynamic_cast<const XbpMenuBase*>(&p) != nullptr; }

// A popup (a menu) is a window only while it is popped up: shown any other way it would sit mapped at the
// screen's corner, invisible under other windows, and hold the popup grab that swallows the next clicks.
bool isPopup(const QWidget* w) { return w->windowType() == Qt::Popup; }

// The cursor a widget showed before a wait pointer, kept on the widget, so that "no pointer" after the wait
// gives it back: an entry field its text cursor, a lookup field its own pointer.
constexpr char kBeforeWait[] = "oxaBeforeWait";

// Shows a pointer on a widget and remembers what it showed before a wait. An entry field with a
// text cursor has that cursor saved by PTR_WAIT and set again by pointer 0. A widget without a
// cursor of its own has false saved, and pointer 0 then unsets the wait cursor.
void showPointer(QWidget* w, int pointer)
{
    const QVariant before = w->property(kBeforeWait);
    if (pointer == xbe::PTR_WAIT) {
        // Saved on the first wait only: a second PTR_WAIT would otherwise store the wait cursor as
        // the widget's own, and it would stay after the wait.
        if (!before.isValid())
            w->setProperty(kBeforeWait, w->testAttribute(Qt::WA_SetCursor) ? QVariant(w->cursor()) : QVariant(false));
        w->setCursor(cursorOfPointer(pointer));
        return;
    }
    // An invalid QVariant removes the property, so whatever pointer follows ends the wait. After
    // wait, then another pointer, then 0, nothing is saved any more and that other pointer stays.
    w->setProperty(kBeforeWait, QVariant());
    if (pointer)
        w->setCursor(cursorOfPointer(pointer));
    else if (before.typeId() == QMetaType::QCursor)
        w->setCursor(before.value<QCursor>());
    else if (before.isValid())
        w->unsetCursor();
}

}  // namespace

// Stores the settings without touching the widget. Called on a part that already exists, it
// changes nothing on the screen until something applies the values again. Without an owner the
// parent becomes the owner.
XbpPart& XbpPart::configure(PartRef parent, PartRef owner, XbPoint pos, XbSize size, Value presParams, bool visible)
{
    std::lock_guard lock(stateMu_);
    // The part refers to its parent weakly, while the parent's children_ holds the part strongly;
    // strong references both ways would keep the two alive for good.
    parent_ = parent;
    owner_ = owner ? owner : parent;
    pos_ = pos;
    size_ = size;
    presParams_ = std::move(presParams);
    visible_ = visible;
    return *this;
}

// Refuses a part that is already created or whose parent is not. A false return leaves the part
// without a widget of its own making, and the stored settings remain for a later attempt.
bool XbpPart::create()
{
    if (status_ == PartStatus::Created)
        return false;
    auto par = parent_.lock();
    if (!par) {
        // Without a parent a part is a window on the desktop, as in the runtime.
        par = appDesktop();
        // Recording the desktop as parent enters the part in the desktop's child list further
        // down, which is the list topLevelParts() returns.
        parent_ = par;
        if (!owner_.lock())
            owner_ = par;
    }
    // The new widget is built inside the parent's container, which exists only once the parent has
    // been created.
    if (!par->isCreated())
        return false;
    // The part takes one hold on its queue. If the current queue differs from an earlier one, the
    // old hold is given back before the new one is taken; with the same queue no second hold is
    // added, so the destructor's single release balances it.
    if (EventQueueRef q = currentEventQueue(); q != queue_) {
        if (queue_)
            queue_->partReleases();
        queue_ = std::move(q);
        queue_->partHolds();
    }
    // Paired with partGone(), which markDestroyed() calls when this created part ends.
    queue_->partCreated();
    onGui([&] {
        QWidget* container = par ? par->childContainer() : nullptr;
        widget_ = createWidget(container);
        // The way back from a widget to its part: partOf() reads this address while walking up
        // from any inner widget.
        widget_->setProperty("xbpPart", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
        // A widget Qt deletes with an ancestor's (a cell editor inside a grid whose window closed) leaves
        // its XbpPart destroyed: an event still queued for it must not reach the deleted widget.
        std::weak_ptr<XbpPart> weak = std::static_pointer_cast<XbpPart>(weak_from_this().lock());
        // Comparing with w keeps a late signal of a former widget from clearing a newer one. The
        // handler also runs inside the delete in destroy(), where widget_ is still set; it then
        // marks the part destroyed itself and the later markDestroyed() does nothing.
        QObject::connect(widget_, &QObject::destroyed, [weak, w = widget_] {
            if (auto p = weak.lock(); p && p->widget_ == w) {
                p->widget_ = nullptr;
                p->markDestroyed();
            }
        });
        filter_ = new PartEventFilter(this);
        watch(widget_);
        // A compound widget may take its keys in an inner widget, whose events would not pass a
        // filter on the outer one.
        if (QWidget* k = keyTarget(); k && k != widget_)
            watch(k);
        // Lists and multi-line fields take the mouse in their viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_))
            watch(area->viewport());
        // Without tabStop the widget keeps the focus policy its own class gave it, rather than
        // losing focus altogether.
        widget_->setFocusPolicy(tabStop ? Qt::StrongFocus : widget_->focusPolicy());
        // Motion without a pressed button is an event of the runtime too (tool tips watch it).
        widget_->setMouseTracking(true);
        // Contents, colours, font and place are set before setVisible(), so the widget first
        // appears in its final state.
        syncWidget();
        applyPresentation();
        applyGeometry();
        widget_->setEnabled(enabled_);
        widget_->setVisible(visible_ && !isPopup(widget_));
        if (dropZone)
            installDropTarget(*this);
    });
    // Set once the widget is complete: until then isCreated() is false, and the setters store
    // their values without going to the GUI.
    status_ = PartStatus::Created;
    std::lock_guard lock(par->stateMu_);
    par->children_.push_back(self());
    return true;
}

// Takes the part down from the inside out: children, then keyboard and modal registration, then
// the widget, and last the entry in the parent's list. A part not in the Created state is left
// alone, so a repeated call does nothing.
void XbpPart::destroy()
{
    if (status_ != PartStatus::Created)
        return;
    // childList() returns a copy, which this loop needs: the child's own destroy() removes it from
    // children_ while the loop runs.
    for (auto& child : childList())
        child->destroy();
    onGui([&] {
        // The keyboard goes back while the window still exists, as in hide(). aboutToDestroy() and
        // unregisterModal() likewise need a widget that has not been deleted yet.
        if (widget_ && widget_->isWindow())
            handKeyboardBack(widget_);
        aboutToDestroy();
        mouse_->items.clear();
        unregisterModal(widget_);
        delete widget_;
        delete filter_;
        widget_ = nullptr;
        filter_ = nullptr;
    });
    markDestroyed();
    {
        std::lock_guard lock(stateMu_);
        children_.clear();
    }
    // The parent's list may hold the last reference to this part, so leaving it is the final step
    // and no member is used afterwards.
    if (auto par = parent_.lock()) {
        std::lock_guard lock(par->stateMu_);
        auto& c = par->children_;
        c.erase(std::remove_if(c.begin(), c.end(), [this](const PartRef& p) { return p.get() == this; }), c.end());
    }
}

void XbpPart::markDestroyed()
{
    // Once only, whichever comes first: destroy(), Qt deleting the widget, or the XbpPart's end.
    PartStatus was = PartStatus::Created;
    // The exchange succeeds only from Created, so a part that was never created reports nothing,
    // and two threads ending the same part cannot both call partGone().
    if (status_.compare_exchange_strong(was, PartStatus::Destroyed) && queue_)
        queue_->partGone();
}

std::vector<PartRef> topLevelParts() { return appDesktop()->childList(); }

// Refuses null and the part itself. For a part not created yet, recording the parent is enough,
// since create() enters it in the child list and builds the widget there.
bool XbpPart::setParent(const PartRef& parent)
{
    if (!parent || parent.get() == this)
        return false;
    auto old = parent_.lock();
    if (old)
        old->delChild(self());
    parent_ = parent;
    if (isCreated()) {
        {
            std::lock_guard lock(parent->stateMu_);
            parent->children_.push_back(self());
        }
        onGui([&] {
            // A popup stays one under its new parent (Qt's setParent would make it a plain child widget).
            if (isPopup(widget_))
                widget_->setParent(parent->childContainer(), widget_->windowFlags());
            else
                widget_->setParent(parent->childContainer());
            // The position counts from the bottom of the container, so the same pos_ gives another
            // Qt position in a parent of different height. Qt also hides a widget that changes its
            // parent, hence the renewed setVisible().
            applyGeometry();
            widget_->setVisible(visible_ && !isPopup(widget_));
        });
    }
    return true;
}

// Returns a copy made under the lock, so a caller may walk it while children come and go.
std::vector<PartRef> XbpPart::childList() const
{
    std::lock_guard lock(stateMu_);
    return children_;
}

// Takes the child off the list and no more: its widget and its own parent reference stay as they
// are.
void XbpPart::delChild(const PartRef& child)
{
    std::lock_guard lock(stateMu_);
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

// Brings the widget up to date after a change to the part's data. Before creation nothing is
// needed, because create() calls syncWidget() itself.
void XbpPart::changed()
{
    if (isCreated())
        onGui([this] { syncWidget(); });
}

// The wish is kept even when the result is false: a part not created yet comes up visible when
// create() runs.
bool XbpPart::show()
{
    visible_ = true;
    if (isCreated())
        onGui([this] { if (widget_ && !isPopup(widget_)) widget_->show(); });
    return isCreated();
}

bool XbpPart::hide()
{
    visible_ = false;
    if (isCreated())
        onGui([this] {
            if (!widget_)
                return;
            // A window that goes while it has the keyboard hands it back first: left to the window manager,
            // the keyboard may go to another of the program's windows (a record mask's list to the list behind
            // it), and the program's own activation afterwards comes too late.
            if (isWindow())
                handKeyboardBack(widget_);
            widget_->hide();
        });
    return isCreated();
}

bool XbpPart::enable()
{
    enabled_ = true;
    if (isCreated())
        onGui([this] { if (widget_) widget_->setEnabled(true); });
    return true;
}

bool XbpPart::disable()
{
    enabled_ = false;
    if (isCreated())
        onGui([this] { if (widget_) widget_->setEnabled(false); });
    return true;
}

// Asks Qt, so a part whose window is hidden answers false although its own visible_ is true.
bool XbpPart::isVisible() const
{
    if (!isCreated())
        return false;
    return onGuiResult([this] { return widget_ && widget_->isVisible(); });
}

// The part's own flag, not Qt's effective state: it stays true while a disabled parent keeps the
// widget from input.
bool XbpPart::isEnabled() const { return enabled_; }

bool XbpPart::setPos(XbPoint p)
{
    {
        // The lock must end before onGui(): applyGeometry() takes stateMu_ itself, and a caller
        // holding it while waiting for the GUI thread would block both.
        std::lock_guard lock(stateMu_);
        pos_ = p;
    }
    if (isCreated())
        onGui([this] { applyGeometry(); });
    return true;
}

bool XbpPart::setSize(XbSize s)
{
    {
        std::lock_guard lock(stateMu_);
        size_ = s;
    }
    if (isCreated())
        onGui([this] { applyGeometry(); });
    return true;
}

bool XbpPart::setPosAndSize(XbPoint p, XbSize s)
{
    {
        // Both values change under one lock and are applied once, so the widget does not pass
        // through a state with the new position and the old size.
        std::lock_guard lock(stateMu_);
        pos_ = p;
        size_ = s;
    }
    if (isCreated())
        onGui([this] { applyGeometry(); });
    return true;
}

XbPoint XbpPart::currentPos() const
{
    std::lock_guard lock(stateMu_);
    return pos_;
}

XbSize XbpPart::currentSize() const
{
    std::lock_guard lock(stateMu_);
    return size_;
}

namespace {
// The height against which y is turned over: the screen's for a window, the parent widget's for a
// control, 0 if there is neither.
int containerHeight(const QWidget* w)
{
    if (w->isWindow()) {
        QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        return s ? s->geometry().height() : 0;
    }
    return w->parentWidget() ? w->parentWidget()->height() : 0;
}
}  // namespace

// Turns the runtime's bottom-up position into Qt's top-down one. In a container 600 high, position
// (10, 20) with size 100 by 30 gives Qt x 10 and y 600 - 20 - 30 = 550. Widgets with the
// xbpManaged property keep the place they have.
void XbpPart::applyGeometry()
{
    checkGuiThread("applyGeometry");
    if (!widget_ || widget_->property("xbpManaged").toBool())
        return;
    XbPoint p;
    XbSize s;
    {
        std::lock_guard lock(stateMu_);
        p = pos_;
        s = size_;
    }
    const int h = containerHeight(widget_);
    // The top edge follows from s.h, while the height given to Qt is widgetHeight(s.h). Where the
    // two differ, the top stays in place and the bottom edge moves. Negative sizes become 0.
    widget_->setGeometry(p.x, h - p.y - s.h, std::max(0, s.w), std::max(0, widgetHeight(s.h)));
    // A shown window the program moves or sizes stays on the screen (one not shown yet is placed as it
    // shows).
    if (widget_->isWindow() && widget_->isVisible())
        keepOnScreen(widget_);
}

// Replaces the stored size by the widget's size hint. The position is kept, so a part that grows
// moves its top edge up.
void XbpPart::fitToContents()
{
    checkGuiThread("fitToContents");
    QSize hint = widget_->sizeHint();
    {
        std::lock_guard lock(stateMu_);
        size_ = {hint.width(), hint.height()};
    }
    applyGeometry();
}

// Needed whenever the container's height changes, since children are placed from its bottom: with
// the container growing from 600 to 700, a child at Qt y 550 has to move to 650 to keep its
// runtime position.
void XbpPart::layoutChildren()
{
    checkGuiThread("layoutChildren");
    for (auto& c : childList())
        if (c->isCreated())
            c->applyGeometry();
}

// Turns a point over within the widget: with a height of 200, Qt y 30 becomes 170. Without a
// widget y is passed on unchanged.
XbPoint XbpPart::toXbase(int qx, int qy) const { return {qx, widget_ ? widget_->height() - qy : qy}; }

// Applies colours, font, pointer and tool tip together; setters that change one of them come
// through here, except setPointer(). Colours that do not convert leave the widget's palette
// entries as they were.
void XbpPart::applyPresentation()
{
    checkGuiThread("applyPresentation");
    if (!widget_)
        return;
    // The parameters are unpacked into fg_, bg_ and font_ once and then dropped. If they were
    // kept, a colour set later with setColorFG() would be overwritten by the old one on the next
    // call.
    if (presParams_.isArray()) {
        for (size_t i = 0; i < presParams_.arrayLen(); ++i) {
            const Value& pair = presParams_[i];
            if (!pair.isArray() || pair.arrayLen() < 2)
                continue;
            int id = int(pair[0].toNum());
            if (id == xbe::PP_FGCLR && pair[1].isNumeric())
                fg_ = int(pair[1].asNum());
            else if (id == xbe::PP_BGCLR && pair[1].isNumeric())
                bg_ = int(pair[1].asNum());
            else if (id == xbe::PP_COMPOUNDNAME && pair[1].isString())
                font_ = pair[1].asStr();
            else if (id == xbe::PP_COMPOUNDNAME && pair[1].isObject()) {
                // A font object stands for its compound name.
                Value name;
                if (pair[1].asObject()->getMember("compoundName", name) && name.isString())
                    font_ = name.asStr();
            }
        }
        presParams_ = Value();
    }
    QPalette pal = widget_->palette();
    if (QColor c = colorFromXb(fg_); c.isValid()) {
        // Widget classes draw their text from different palette roles, so the three text roles get
        // the same colour; the background below is treated alike.
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
    }
    if (QColor c = colorFromXb(bg_); c.isValid()) {
        pal.setColor(QPalette::Window, c);
        pal.setColor(QPalette::Base, c);
        pal.setColor(QPalette::Button, c);
        widget_->setAutoFillBackground(true);
    }
    widget_->setPalette(pal);
    if (!font_.empty()) {
        bool ok = false;
        QFont f = fontFromCompoundName(font_, &ok);
        if (ok)
            widget_->setFont(f);
    }
    // Pointer 0 is skipped so that the widget keeps the cursor its class gave it. Applying the
    // wait pointer again is harmless, as showPointer() does not save twice.
    if (pointer_)
        showPointer(widget_, pointer_);
    widget_->setToolTip(QString::fromStdString(toolTip_));
}

bool XbpPart::setColorFG(int colour)
{
    fg_ = colour;
    if (isCreated())
        onGui([this] { applyPresentation(); });
    return true;
}

bool XbpPart::setColorBG(int colour)
{
    bg_ = colour;
    if (isCreated())
        onGui([this] { applyPresentation(); });
    return true;
}

bool XbpPart::setFontCompoundName(const std::string& name)
{
    bool ok = false;
    // The name is tried first, so one that gives no font returns false and leaves the present font
    // in place. Reading ok right afterwards relies on onGui() having finished the call when it
    // returns.
    onGui([&] { fontFromCompoundName(name, &ok); });
    if (!ok)
        return false;
    font_ = name;
    if (isCreated())
        onGui([this] { applyPresentation(); });
    return true;
}

bool XbpPart::setPointer(int id, int)
{
    pointer_ = id;
    // Only the cursor: the wait pointer walks every control of a window, often once a record, and applying
    // the colours and font again each time made a print run spend most of its time in font lookups.
    // No pointer gives the widget's own cursor back (a wait ends with setPointer()).
    if (isCreated())
        onGui([this] {
            if (widget_)
                showPointer(widget_, pointer_);
        });
    return true;
}

void XbpPart::setToolTipText(const std::string& t)
{
    toolTip_ = t;
    if (isCreated())
        onGui([this] { applyPresentation(); });
}

bool XbpPart::lockUpdate(bool lock)
{
    if (isCreated())
        onGui([&] { if (widget_) widget_->setUpdatesEnabled(!lock); });
    return isCreated();
}

bool XbpPart::invalidateRect()
{
    if (isCreated())
        onGui([this] { if (widget_) widget_->update(); });
    return isCreated();
}

bool XbpPart::setInputFocus()
{
    if (!isCreated())
        return false;
    onGui([this] {
        QWidget* k = keyTarget();
        if (!k)
            return;
        // Qt gives the keyboard to a widget only in the active window, so the window is activated
        // first. The focus reason makes the FocusIn handling clear focusByMouse_.
        k->activateWindow();
        k->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

// Counts focus in inner widgets too, so a window or group answers true while one of its controls
// has the keyboard.
bool XbpPart::hasInputFocus() const
{
    if (!isCreated())
        return false;
    return onGuiResult([this] {
        QWidget* f = QApplication::focusWidget();
        return f && widget_ && (f == widget_ || widget_->isAncestorOf(f));
    });
}

// Names match in either case, as the map is keyed in upper case. An unset slot gives a shared
// empty callback, so callers can test or call the result without a null check.
const Callback& XbpPart::slot(std::string_view name) const
{
    static const Callback empty;
    auto it = slots_.find(upperAscii(name));
    return it == slots_.end() ? empty : it->second;
}

// A value that is not a block empties the slot; assigning nil is thus the way to remove a
// callback.
void XbpPart::setSlot(std::string_view name, Value block)
{
    const std::string key = upperAscii(name);
    auto& s = slots_[key];
    s.block = block.isBlock() ? std::move(block) : Value();
    s.fn = nullptr;
    slotChanged(key);
}

// Clears the block so that asValue(), which looks at the block first, does not hand out the former
// callback.
void XbpPart::setSlot(std::string_view name, NativeCallback fn)
{
    const std::string key = upperAscii(name);
    auto& s = slots_[key];
    s.block = Value();
    s.fn = std::move(fn);
    slotChanged(key);
}

Value XbpPart::callSlot(std::string_view name, const Value& mp1, const Value& mp2)
{
    Callback c = slot(name);  // a copy: the callback may replace its own slot
    return c.call(mp1, mp2, *this);
}

// Runs the callback for the event, then the part's default handling. The program therefore sees a
// mouse event before the widget reacts to it.
void XbpPart::handleEvent(int event, const Value& mp1, const Value& mp2)
{
    // Events posted earlier may still arrive after the part is gone, as the queue keeps a
    // reference to it.
    if (status_ == PartStatus::Destroyed)
        return;
    if (event == xbe::P_Keyboard) {
        keyboard(int(mp1.toNum()));
        return;
    }
    if (event == xbe::M_Wheel) {
        // A part without a wheel callback leaves the wheel to the nearest parent that has one.
        for (PartRef p = self(); p; p = p->parent())
            if (!p->slot("WHEEL").empty()) {
                p->callSlot("WHEEL", mp1, mp2);
                break;
            }
    } else {
        for (const auto& s : kEventSlots)
            if (s.event == event) {
                callSlot(s.slot, mp1, mp2);
                break;
            }
    }
    // These came from Qt and wait in the backlog. Clicks are missing because queueMouse() adds
    // them as extra runtime events after the release, with no Qt event behind them.
    switch (event) {
    case xbe::M_LbDown:
    case xbe::M_LbUp:
    case xbe::M_RbDown:
    case xbe::M_RbUp:
    case xbe::M_LbDblClick:
    case xbe::M_Motion:
    case xbe::M_Wheel: passMouseToWidget(mp1, mp2); break;
    default: break;
    }
}

// Offers the key to the KEYBOARD callback, whose true result ends the matter. Otherwise a holder
// hands it to its parent, where the same steps run again, and other parts give it to their widget.
Value XbpPart::keyboard(int key)
{
    Value taken = callSlot("KEYBOARD", Value(key), Value());
    if (taken.toBool())
        return Value(self());
    // A part that only holds others (frame, group, page, client area) does nothing with a key: it goes on
    // to the parent, so that the window's own key handling sees what its controls leave.
    const bool holder = dynamic_cast<XbpStatic*>(this) || dynamic_cast<XbpTabPage*>(this) ||
                        dynamic_cast<XbpIWindow*>(this);
    // The climb ends below the desktop: a holder directly on it passes the key to its own widget
    // instead.
    if (PartRef p = parent(); holder && p && p != appDesktop())
        p->keyboard(key);
    else
        passKeyToWidget(key);
    return Value(self());
}

// Replays a runtime key code as a Qt press and release. Returns whether the widget accepted the
// press; a code with no Qt counterpart, or a part without a widget, gives false.
bool XbpPart::passKeyToWidget(int key)
{
    if (!isCreated())
        return false;
    QtKeyStroke ks;
    if (!qtFromKeyCode(key, ks))
        return false;
    bool used = false;
    onGui([&] {
        QWidget* target = keyTarget();
        if (!target)
            return;
        QString text = ks.ch ? QString(QChar(char16_t(ks.ch))) : QString();
        // Return arrives here without a character, while Qt's own Return events carry a carriage
        // return as text.
        if (!ks.ch && ks.key == Qt::Key_Return)
            text = QStringLiteral("\r");
        auto mods = Qt::KeyboardModifiers(ks.modifiers);
        QKeyEvent press(QEvent::KeyPress, ks.key, mods, text);
        QKeyEvent release(QEvent::KeyRelease, ks.key, mods, text);
        // Without the flag the filter on the target would post the key again, and it would go
        // round through the queue instead of reaching the widget.
        g_passingInput = true;
        used = QApplication::sendEvent(target, &press) && press.isAccepted();
        QApplication::sendEvent(target, &release);
        g_passingInput = false;
    });
    return used;
}

EventQueueRef XbpPart::eventQueue() const { return queue_; }

QWidget* XbpPart::widget() const
{
    checkGuiThread("widget");
    return widget_;
}

QWidget* XbpPart::childContainer() const { return widget(); }
QWidget* XbpPart::keyTarget() const { return widget_; }

// Walks up the Qt parents to the nearest widget that carries a part's address, so a viewport or
// inner editor leads to the part around it; null if there is none.
XbpPart* XbpPart::partOf(const QObject* w)
{
    for (; w; w = w->parent()) {
        QVariant v = w->property("xbpPart");
        if (v.isValid())
            return reinterpret_cast<XbpPart*>(v.value<quintptr>());
    }
    return nullptr;
}

void XbpPart::watch(QWidget* w)
{
    w->installEventFilter(filter_);
}

// The posted event carries a strong reference, which keeps the part alive until the event is
// handled. A part no longer held by a shared pointer, or without a queue, posts nothing.
void XbpPart::post(int event, Value mp1, Value mp2)
{
    auto me = weak_from_this().lock();
    if (!me || !queue_)
        return;
    queue_->post({event, std::move(mp1), std::move(mp2), std::move(me)});
}

// As post(), with the state of the modifier keys at the time of the input; a negative state is
// stored as 0.
void XbpPart::postInput(int event, Value mp1, Value mp2, int keyState)
{
    auto me = weak_from_this().lock();
    if (!me || !queue_)
        return;
    queue_->post({event, std::move(mp1), std::move(mp2), std::move(me), std::max(0, keyState)});
}

// Decides for each Qt event of the watched widgets whether it is swallowed (true) or goes on to
// the widget (false). Keys and mouse events that are queued return true, and the widget gets them
// later from passKeyToWidget() or passMouseToWidget().
bool XbpPart::widgetEvent(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        // Checked before the modal test, so a replayed key reaches its widget even if a modal
        // window has opened since it was typed.
        if (g_passingInput)
            return false;
        if (isBlockedByModal(w))
            return true;
        if (leavesKeysToQt(*this))
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        QString t = k->text();
        QtKeyStroke ks{k->key(), int(k->modifiers()), t.isEmpty() ? U'\0' : char32_t(t.at(0).unicode())};
        int code = keyCodeFromQt(ks);
        // Keys the runtime has no code for stay with Qt.
        if (!code)
            return false;
        postInput(xbe::P_Keyboard, Value(code), Value(), keyStateFromQt(int(k->modifiers())));
        return true;
    }
    case QEvent::KeyRelease: {
        if (g_passingInput || leavesKeysToQt(*this))
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Swallows the releases of keys whose press was queued, because passKeyToWidget() sends a
        // release of its own after the press.
        return keyCodeFromQt({k->key(), int(k->modifiers()), 0}) != 0 || !k->text().isEmpty();
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
        if (g_passingInput)
            return false;
        // Motion is exempt, so a window behind a modal one still reports the mouse moving over it.
        if (isBlockedByModal(w) && e->type() != QEvent::MouseMove)
            return true;
        return queueMouse(w, e);
    }
    case QEvent::Enter:
        // The filter also sits on the viewport and the key target; without this test, moving
        // between them would report entering the same part again.
        if (w == widget_)
            post(xbe::M_Enter);
        return false;
    case QEvent::Leave:
        if (w == widget_)
            post(xbe::M_Leave);
        return false;
    case QEvent::WindowActivate:
        if (w == widget_ && isWindow()) {
            // Qt may activate the new window before it deactivates the old one; the program expects
            // the old window to lose the display focus first.
            auto old = g_displayFocus.lock();
            if (old.get() != this) {
                if (old)
                    old->post(xbe::P_KillDisplayFocus);
                g_displayFocus = std::static_pointer_cast<XbpPart>(weak_from_this().lock());
                post(xbe::P_SetDisplayFocus);
            }
        }
        return false;
    case QEvent::WindowDeactivate:
        // If another window has already taken the display focus, this one was told then and is not
        // told twice. Going from A to B with B's activation first, A gets its P_KillDisplayFocus
        // there, and A's own deactivation finds B as the holder.
        if (w == widget_ && isWindow() && g_displayFocus.lock().get() == this) {
            g_displayFocus.reset();
            post(xbe::P_KillDisplayFocus);
        }
        return false;
    case QEvent::FocusIn:
        focusByMouse_ = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
        post(xbe::P_SetInputFocus);
        return false;
    case QEvent::FocusOut:
        post(xbe::P_KillInputFocus);
        return false;
    case QEvent::Resize:
        // The container may be an inner widget with a height of its own, so its resize counts as
        // well as the part's.
        if (w == widget_ || w == childContainer())
            layoutChildren();
        return false;
    case QEvent::ToolTip: {
        if (!hoverTips())
            return true;  // the program shows tips of its own
        const std::string text = tipTextFor(std::static_pointer_cast<XbpPart>(weak_from_this().lock()));
        // A drawing area without a tip of its own is the empty area of its window: Qt hands the
        // question on to the parent widget. Other parts without a tip show none.
        if (text.empty())
            return dynamic_cast<XbpIWindow*>(this) == nullptr;
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), QString::fromStdString(text), w);
        return true;
    }
    default: return false;
    }
}

// Posts the runtime event and keeps a copy of the Qt event for the replay. Returns false, leaving
// the event to Qt, for buttons without a runtime event, such as the middle one, and for parts that
// do not queue the mouse.
bool XbpPart::queueMouse(QWidget* w, QEvent* e)
{
    const bool wheel = e->type() == QEvent::Wheel;
    auto* m = static_cast<QSinglePointEvent*>(e);
    // Events from a viewport or inner widget count from that widget's corner, so the point is
    // moved into the part's widget before y is turned over.
    QPoint at = w == widget_ ? m->position().toPoint() : w->mapTo(widget_, m->position().toPoint());
    Value pos = pointValue(toXbase(at.x(), at.y()));
    int event = 0;
    const Qt::MouseButton button = m->button();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        event = button == Qt::LeftButton ? xbe::M_LbDown : button == Qt::RightButton ? xbe::M_RbDown : 0;
        break;
    case QEvent::MouseButtonRelease:
        event = button == Qt::LeftButton ? xbe::M_LbUp : button == Qt::RightButton ? xbe::M_RbUp : 0;
        break;
    case QEvent::MouseButtonDblClick: event = button == Qt::LeftButton ? xbe::M_LbDblClick : 0; break;
    case QEvent::MouseMove: event = xbe::M_Motion; break;
    default: event = xbe::M_Wheel; break;
    }
    if (!event || !queuesMouse())
        return false;
    // The Qt event waits beside the queue until this part's default handling gives it to the widget; the
    // event's position array identifies it.
    Value key = wheel ? Value::array({Value(0), Value(static_cast<QWheelEvent*>(e)->angleDelta().y())}) : pos;
    // When the oldest entry is dropped, its runtime event still reaches the program;
    // passMouseToWidget() then finds no match and the widget does not see it.
    auto& backlog = mouse_->items;
    if (backlog.size() >= 256)  // a program that never passes them on must not grow this
        backlog.pop_front();
    // The event belongs to Qt and ends when the filter returns, so a clone is kept. The key shares
    // its array with the event posted below.
    backlog.push_back({key.arrayRef(), QPointer<QWidget>(w), std::unique_ptr<QEvent>(e->clone())});
    const int keyState = keyStateFromQt(int(m->modifiers()));
    if (wheel)
        postInput(event, pos, key, keyState);  // mp2 {key state, rotation}; positive turned away from the user
    else
        postInput(event, pos, Value(), keyState);
    // A click follows its release in the queue, and only if the button came up inside the widget:
    // pressing and then dragging off gives a release without a click.
    if (e->type() == QEvent::MouseButtonRelease && widget_->rect().contains(at))
        postInput(button == Qt::LeftButton ? xbe::M_LbClick : xbe::M_RbClick, pos, Value(), keyState);
    return true;
}

// Default handling for a queued mouse event: finds the waiting Qt event by the array in mp1, or
// for the wheel in mp2, and sends it to the widget it was meant for.
void XbpPart::passMouseToWidget(const Value& mp1, const Value& mp2)
{
    if ((!mp1.isArray() && !mp2.isArray()) || !isCreated())
        return;
    onGui([&] {
        auto& backlog = mouse_->items;
        auto it = std::find_if(backlog.begin(), backlog.end(), [&](const MouseBacklog::Pending& p) {
            return (mp1.isArray() && p.key == mp1.arrayRef()) || (mp2.isArray() && p.key == mp2.arrayRef());
        });
        // Nothing waits for an event the program made up itself, one already replayed or one
        // dropped from a full backlog.
        if (it == backlog.end())
            return;
        // Taken out of the backlog before it is sent: the widget's reaction may run program code
        // or further events that change the deque, which would invalidate the iterator.
        MouseBacklog::Pending p = std::move(*it);
        backlog.erase(it);
        if (!p.target)
            return;
        g_passingInput = true;
        QApplication::sendEvent(p.target, p.event.get());
        g_passingInput = false;
    });
}

// Anything but an array of at least two elements gives the default. The setPos method passes the
// current position there, so a call without a usable argument moves nothing.
XbPoint pointFromValue(const Value& v, XbPoint dflt)
{
    if (!v.isArray() || v.arrayLen() < 2)
        return dflt;
    return {int(v[0].toNum()), int(v[1].toNum())};
}

XbSize sizeFromValue(const Value& v, XbSize dflt)
{
    if (!v.isArray() || v.arrayLen() < 2)
        return dflt;
    return {int(v[0].toNum()), int(v[1].toNum())};
}

Value pointValue(XbPoint p) { return Value::array({Value(p.x), Value(p.y)}); }
Value sizeValue(XbSize s) { return Value::array({Value(s.w), Value(s.h)}); }

// Null both for values that are no object and for objects that are not a part.
PartRef partFromValue(const Value& v)
{
    if (!v.isObject())
        return nullptr;
    return std::dynamic_pointer_cast<XbpPart>(v.asObject());
}

// Reads the arguments in the order parent, owner, position, size, presentation parameters,
// visible. Nil for one of the first four keeps what the part has, so create() with just a position
// leaves the size given to new() in place.
void configureFromArgs(XbpPart& part, Args args)
{
    auto a = [&](size_t i) -> const Value& {
        static const Value nil;
        return i < args.size() ? args[i] : nil;
    };
    PartRef parent = a(0).isNil() ? part.parent() : partFromValue(a(0));
    PartRef owner = a(1).isNil() ? part.owner() : partFromValue(a(1));
    XbPoint pos = pointFromValue(a(2), part.currentPos());
    XbSize size = sizeFromValue(a(3), part.currentSize());
    Value pp = a(4);
    // Only a logical counts as an answer here; otherwise a created part keeps its present
    // visibility and a new one starts visible.
    bool visible = a(5).isLogical() ? a(5).asBool() : part.isCreated() ? part.isVisible() : true;
    part.configure(parent, owner, pos, size, pp, visible);
}

// Members and methods every part answers to from a stored text.
const ClassTable<XbpPart>& partTable()
{
    // Built once, on first use, and shared by the parts; the lambdas hold no state and get the
    // part as an argument.
    static const ClassTable<XbpPart> t = [] {
        ClassTable<XbpPart> c;
        c.member("cargo", [](XbpPart& p) { return p.cargo; }, [](XbpPart& p, const Value& v) { p.cargo = v; })
            .member("helpLink", [](XbpPart& p) { return p.helpLink; }, [](XbpPart& p, const Value& v) { p.helpLink = v; })
            .member("tabStop", [](XbpPart& p) { return Value(p.tabStop); },
                    [](XbpPart& p, const Value& v) { p.tabStop = v.toBool(); })
            .member("dropZone", [](XbpPart& p) { return Value(p.dropZone); },
                    [](XbpPart& p, const Value& v) { setDropZone(p, v.toBool()); })
            .method("lockPS", [](XbpPart& p, Args) {
                auto ps = lockPresSpace(p);
                return ps ? Value(ps) : Value();
            })
            .method("unlockPS", [](XbpPart&, Args) { return Value(true); })
            .method("presSpace", [](XbpPart& p, Args) {
                auto ps = lockPresSpace(p);
                return ps ? Value(ps) : Value();
            })
            // The device a presentation space is created on: this part itself stands for it.
            .method("winDevice", [](XbpPart& p, Args) { return Value(p.self()); })
            .member("group", [](XbpPart& p) { return Value(p.group); },
                    [](XbpPart& p, const Value& v) { p.group = int(v.toNum()); })
            .member("toolTipText", [](XbpPart& p) { return Value(p.toolTipText()); },
                    [](XbpPart& p, const Value& v) { p.setToolTipText(v.toStr()); })
            .member("status", [](XbpPart& p) { return Value(p.status() == PartStatus::Destroyed ? 0 : int(p.status())); })
            .method("new", [](XbpPart& p, Args a) { configureFromArgs(p, a); return Value(p.self()); })
            .method("create", [](XbpPart& p, Args a) {
                // Without arguments the settings from an earlier new() stand; configuring from an
                // empty list is skipped.
                if (!a.empty())
                    configureFromArgs(p, a);
                p.create();
                return Value(p.self());
            })
            .method("destroy", [](XbpPart& p, Args) { p.destroy(); return Value(p.self()); })
            .method("show", [](XbpPart& p, Args) { return Value(p.show()); })
            .method("hide", [](XbpPart& p, Args) { return Value(p.hide()); })
            .method("enable", [](XbpPart& p, Args) { return Value(p.enable()); })
            .method("disable", [](XbpPart& p, Args) { return Value(p.disable()); })
            .method("isVisible", [](XbpPart& p, Args) { return Value(p.isVisible()); })
            .method("isEnabled", [](XbpPart& p, Args) { return Value(p.isEnabled()); })
            .method("setParent", [](XbpPart& p, Args a) {
                // Read before the change, as the method answers with the former parent, or nil if
                // there was none.
                auto old = p.parent();
                if (!a.empty())
                    p.setParent(partFromValue(a[0]));
                return old ? Value(old) : Value();
            })
            .method("setOwner", [](XbpPart& p, Args a) {
                auto old = p.owner();
                // An argument that is not a part leaves the owner as it was. configure() sets
                // everything at once, so the parent, position and size are passed back in
                // unchanged.
                if (!a.empty() && partFromValue(a[0]))
                    p.configure(p.parent(), partFromValue(a[0]), p.currentPos(), p.currentSize(), {}, true);
                return old ? Value(old) : Value();
            })
            .method("setName", [](XbpPart& p, Args a) {
                int old = p.name();
                if (!a.empty())
                    p.setName(int(a[0].toNum()));
                return Value(old);
            })
            .method("getName", [](XbpPart& p, Args) { return Value(p.name()); })
            .method("setPos", [](XbpPart& p, Args a) { return Value(p.setPos(pointFromValue(arg(a, 0), p.currentPos()))); })
            .method("setSize", [](XbpPart& p, Args a) { return Value(p.setSize(sizeFromValue(arg(a, 0), p.currentSize()))); })
            .method("setPosAndSize", [](XbpPart& p, Args a) {
                return Value(p.setPosAndSize(pointFromValue(arg(a, 0), p.currentPos()),
                                             sizeFromValue(arg(a, 1), p.currentSize())));
            })
            .method("currentPos", [](XbpPart& p, Args) { return pointValue(p.currentPos()); })
            .method("currentSize", [](XbpPart& p, Args) { return sizeValue(p.currentSize()); })
            .method("childList", [](XbpPart& p, Args) {
                std::vector<Value> items;
                for (auto& c : p.childList())
                    items.emplace_back(c);
                return Value::array(std::move(items));
            })
            .method("delChild", [](XbpPart& p, Args a) { p.delChild(partFromValue(arg(a, 0))); return Value(p.self()); })
            .method("setColorFG", [](XbpPart& p, Args a) { return Value(p.setColorFG(int(arg(a, 0).toNum()))); })
            .method("setColorBG", [](XbpPart& p, Args a) { return Value(p.setColorBG(int(arg(a, 0).toNum()))); })
            .method("setFontCompoundName", [](XbpPart& p, Args a) {
                std::string old = p.fontCompoundName();
                if (arg(a, 0).isString())
                    p.setFontCompoundName(arg(a, 0).asStr());
                return Value(old);
            })
            .method("setPointer", [](XbpPart& p, Args a) {
                return Value(p.setPointer(int(arg(a, 1).toNum()), int(arg(a, 2).isNil() ? 1 : arg(a, 2).toNum())));
            })
            .method("lockUpdate", [](XbpPart& p, Args a) { return Value(p.lockUpdate(arg(a, 0).isNil() || arg(a, 0).toBool())); })
            .method("invalidateRect", [](XbpPart& p, Args) { return Value(p.invalidateRect()); })
            .method("setInputFocus", [](XbpPart& p, Args a) {
                if (arg(a, 0).isBlock()) {
                    p.setSlot("setInputFocus", arg(a, 0));
                    return Value(p.self());
                }
                return p.callSlot("setInputFocus", arg(a, 0), arg(a, 1));
            })
            .method("hasInputFocus", [](XbpPart& p, Args) { return Value(p.hasInputFocus()); })
            .method("handleEvent", [](XbpPart& p, Args a) {
                p.handleEvent(int(arg(a, 0).toNum()), arg(a, 1), arg(a, 2));
                return Value(p.self());
            })
            .method("keyboard", [](XbpPart& p, Args a) {
                // Listed in the table although KEYBOARD is a slot name: called with a key code it
                // must run keyboard() with its default handling, where the general slot path in
                // callMethod() would run just the callback.
                if (arg(a, 0).isBlock()) {
                    p.setSlot("keyboard", arg(a, 0));
                    return Value(p.self());
                }
                return p.keyboard(int(arg(a, 0).toNum()));
            });
        return c;
    }();
    return t;
}

// The table is asked before the slots, so a member named there hides a slot of the same name.
// False means the name is neither.
bool XbpPart::getMember(std::string_view name, Value& out)
{
    if (partTable().get(*this, name, out))
        return true;
    std::string key = upperAscii(name);
    if (isSlotName(key)) {
        out = slot(key).asValue();
        return true;
    }
    return false;
}

bool XbpPart::setMember(std::string_view name, const Value& v)
{
    if (partTable().set(*this, name, v))
        return true;
    std::string key = upperAscii(name);
    if (isSlotName(key)) {
        // Goes through setSlot(), so assigning something other than a block removes the callback.
        setSlot(key, v);
        return true;
    }
    return false;
}

// Same order as getMember(): a method in the table, such as keyboard or setInputFocus, is taken
// before the slot of that name. The result is set only when the name was found.
bool XbpPart::callMethod(std::string_view name, Args args, Value& result)
{
    if (partTable().call(*this, name, args, result))
        return true;
    std::string key = upperAscii(name);
    if (isSlotName(key)) {
        // o:activate(bBlock) fills the slot; o:activate(mp1, mp2) runs the callback.
        if (args.size() == 1 && args[0].isBlock()) {
            setSlot(key, args[0]);
            result = Value(self());
        } else {
            result = callSlot(key, arg(args, 0), arg(args, 1));
        }
        return true;
    }
    return false;
}

}  // namespace xb::xbp
