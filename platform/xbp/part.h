// The base of every GUI part: two-stage creation, geometry with the origin at the parent's bottom left,
// callback slots, presentation parameters and the default event handling.
#pragma once

#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class QWidget;
class QObject;
class QEvent;

namespace xb::xbp {

struct XbPoint {
    int x = 0;
    int y = 0;
    bool operator==(const XbPoint&) const = default;
};
struct XbSize {
    int w = 0;
    int h = 0;
    bool operator==(const XbSize&) const = default;
};

class XbpPart;
using PartRef = std::shared_ptr<XbpPart>;
using PartWeak = std::weak_ptr<XbpPart>;

// A callback slot holds a code block (set by a stored text) or a C++ function (set by the system's
// code), called with (mp1, mp2, this part).
using NativeCallback = std::function<Value(const Value& mp1, const Value& mp2, XbpPart& self)>;
struct Callback {
    Value block;
    NativeCallback fn;
    bool empty() const { return !fn && !block.isBlock(); }
    Value call(const Value& mp1, const Value& mp2, XbpPart& self) const;
    // The slot as a stored text sees it: the block, or a block around the C++ function, or NIL.
    Value asValue() const;
};

// As stored texts read it (o:status): 0 not created (new or destroyed), 1 created. The runtime's
// failure status 2 does not occur: a part whose parent is not created stays new.
enum class PartStatus { New = 0, Created = 1, Destroyed = 3 };

class XbpPart : public Object {
public:
    XbpPart();
    ~XbpPart() override;
    XbpPart(const XbpPart&) = delete;
    XbpPart& operator=(const XbpPart&) = delete;

    std::string className() const override { return "XbpPart"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, Args args, Value& result) override;

    // new(parent, owner, pos, size, presParams, visible): stores the configuration; nothing is shown.
    XbpPart& configure(PartRef parent, PartRef owner, XbPoint pos, XbSize size, Value presParams = {},
                       bool visible = true);
    // create(): builds the Qt widget on the GUI thread. Its events go to the queue of the
    // calling thread from now on. False when the parent is not created or the widget already is. A destroyed
    // part may be created again.
    virtual bool create();
    // destroy(): children first, then the widget; this part stays an object but no longer shows.
    void destroy();
    PartStatus status() const { return status_; }
    bool isCreated() const { return status_ == PartStatus::Created; }

    PartRef parent() const { return parent_.lock(); }
    PartRef owner() const { return owner_.lock(); }
    bool setParent(const PartRef& parent);
    std::vector<PartRef> childList() const;
    // Removes a child from the child list (it is not destroyed).
    void delChild(const PartRef& child);

    bool show();
    bool hide();
    bool enable();
    bool disable();
    bool isVisible() const;
    bool isEnabled() const;

    bool setPos(XbPoint p);
    bool setSize(XbSize s);
    bool setPosAndSize(XbPoint p, XbSize s);
    virtual XbPoint currentPos() const;
    virtual XbSize currentSize() const;

    // Colours are palette indexes or RGB values (appevent.h, clr).
    bool setColorFG(int colour);
    bool setColorBG(int colour);
    // "8.Helv.normal", "10.Arial Bold": point size, family, optional style words.
    bool setFontCompoundName(const std::string& name);
    std::string fontCompoundName() const { return font_; }
    // A system pointer (kind PTR_SYSTEM with id PTR_WAIT, PTR_HAND, PTR_MOVE, PTR_ARROW).
    bool setPointer(int id, int kind = 1);
    bool lockUpdate(bool lock);
    bool invalidateRect();
    virtual bool setInputFocus();
    bool hasInputFocus() const;
    // The last input focus this part took came from a mouse click (not from a key or the program).
    bool focusByMouse() const { return focusByMouse_.load(); }

    std::string toolTipText() const { return toolTip_; }
    void setToolTipText(const std::string& t);
    int name() const { return name_; }
    void setName(int n) { name_ = n; }
    Value cargo;
    Value helpLink;  // a help label object (tool tips and help read it)
    bool tabStop = false;
    bool dropZone = false;  // accepts dropped files (dragdrop.h)
    int group = 0;

    // Callback slots by name ("activate", "keyboard", "close", …); case insensitive.
    const Callback& slot(std::string_view name) const;
    void setSlot(std::string_view name, Value block);
    void setSlot(std::string_view name, NativeCallback fn);
    Value callSlot(std::string_view name, const Value& mp1 = {}, const Value& mp2 = {});

    // The default event handling: keys go through keyboard(), every other event to its callback slot;
    // mouse and wheel events then go on to the widget.
    virtual void handleEvent(int event, const Value& mp1, const Value& mp2);
    // The default key handling: the keyboard slot first; when it did not return true, the Qt widget
    // gets the key. Subclasses override this to take keys before the control.
    virtual Value keyboard(int key);
    // Gives a key to the Qt widget as if typed (the GUI thread does it).
    // Whether the widget (or a widget above it) used the key.
    bool passKeyToWidget(int key);
    // Gives a queued mouse or wheel event (identified by its position array) to the widget it was meant for.
    void passMouseToWidget(const Value& mp1, const Value& mp2);

    EventQueueRef eventQueue() const;

    // GUI thread only: the widget, the widget children are placed in, and the owning part of a widget.
    QWidget* widget() const;
    virtual QWidget* childContainer() const;
    static XbpPart* partOf(const QObject* widget);
    // Positions every child part again after the container changed its height.
    void layoutChildren();

    // Shows a changed configuration (members set after create).
    void refresh() { changed(); }
    // Posts an event for this part to its owner thread's queue (any thread).
    void post(int event, Value mp1 = {}, Value mp2 = {});
    // Posts a key or mouse event with the modifier keys held (xbe::K_Shift + K_Alt + K_Ctrl).
    void postInput(int event, Value mp1, Value mp2, int keyState);
    // The pointer for Value members and the class table.
    PartRef self() { return std::static_pointer_cast<XbpPart>(shared_from_this()); }

protected:
    // GUI thread: builds the widget; parentWidget is the parent's container or null for a window.
    virtual QWidget* createWidget(QWidget* parentWidget) = 0;
    // GUI thread: applies the stored configuration to the widget (called after create and on change).
    virtual void syncWidget() {}
    // GUI thread: the widget whose key events are queued; default the widget itself.
    virtual QWidget* keyTarget() const;
    // GUI thread: a Qt event of this part's widget; true swallows it. The default queues key, mouse
    // and wheel input (swallowed until handleEvent passes it on) and reports focus, enter/leave and
    // window activation.
    virtual bool widgetEvent(QObject* watched, QEvent* e);
    // Watches a widget for its part (keys, mouse, focus).
    void watch(QWidget* w);
    // Mouse input is queued before the widget sees it; menus leave it to Qt.
    virtual bool queuesMouse() const { return true; }
    // Applies the configuration on the GUI thread when this part is created; does nothing before.
    void changed();
    // Top-level parts are placed relative to the screen.
    virtual bool isWindow() const { return false; }
    // Called before the widget is deleted (GUI thread).
    virtual void aboutToDestroy() {}
    // Called after a callback slot was set (key in upper case).
    virtual void slotChanged(const std::string& /*key*/) {}
    // For parts that stand for something Qt draws itself (the desktop).
    void markCreatedWithoutWidget() { status_ = PartStatus::Created; }

    std::recursive_mutex& stateMutex() const { return stateMu_; }
    XbPoint pos_;
    XbSize size_;
    Value presParams_;
    bool visible_ = true;
    bool enabled_ = true;

    // GUI thread: places the widget from pos_ / size_; fitToContents takes the widget's preferred size.
    void applyGeometry();
    // GUI thread: the height the widget takes at the top of a part of this height (a drop-down combo box's
    // size includes its open list).
    virtual int widgetHeight(int height) const { return height; }
    void fitToContents();

private:
    friend class PartEventFilter;
    bool queueMouse(QWidget* w, QEvent* e);
    struct MouseBacklog;
    std::unique_ptr<MouseBacklog> mouse_;  // GUI thread only

    void applyPresentation();
    XbPoint toXbase(int qx, int qy) const;
    // Created → Destroyed, leaving the event queue's count of live parts.
    void markDestroyed();

    PartWeak parent_;
    PartWeak owner_;
    std::vector<PartRef> children_;
    std::atomic<PartStatus> status_{PartStatus::New};
    EventQueueRef queue_;
    QWidget* widget_ = nullptr;
    QObject* filter_ = nullptr;
    std::map<std::string, Callback> slots_;
    std::string toolTip_;
    std::string font_;
    std::atomic<bool> focusByMouse_{false};
    int fg_ = xbe::clr::DEFAULT;
    int bg_ = xbe::clr::DEFAULT;
    int pointer_ = 0;
    int name_ = 0;
    mutable std::recursive_mutex stateMu_;
};

// The windows on the desktop (created, not destroyed); the desktop keeps them alive, as windows are.
std::vector<PartRef> topLevelParts();

// Position and size values as stored texts pass them: {x, y} / {w, h} arrays.
XbPoint pointFromValue(const Value& v, XbPoint dflt = {});
XbSize sizeFromValue(const Value& v, XbSize dflt = {});
Value pointValue(XbPoint p);
Value sizeValue(XbSize s);
PartRef partFromValue(const Value& v);

// Stored texts' new(parent, owner, pos, size, pp, visible) and create(…): the given arguments replace
// the stored ones.
void configureFromArgs(XbpPart& part, Args args);

}  // namespace xb::xbp
