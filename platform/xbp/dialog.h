// Windows: the dialog with its drawing area, the drawing area itself and the desktop.
#pragma once

#include "platform/xbp/part.h"
#include "platform/xbp/partclass.h"

namespace xb::xbp {

class XbpMenuBar;

// The client area of a dialog; its children are the dialog's controls.
// Its size follows the dialog; a change is reported to its resize callback.
class XbpIWindow : public PartClass<XbpIWindow, XbpPart> {
public:
    std::string className() const override { return "XbpIWindow"; }
    static const ClassTable<XbpIWindow>& classTable();
    XbSize currentSize() const override;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    bool widgetEvent(QObject* watched, QEvent* e) override;

private:
    XbSize reported_;  // GUI thread: the size last reported
};

class XbpDialog : public PartClass<XbpDialog, XbpPart> {
public:
    std::string className() const override { return "XbpDialog"; }
    static const ClassTable<XbpDialog>& classTable();

    // Configuration read at create (and applied at once when changed afterwards).
    std::string title;
    int border = 2;
    bool sysMenu = true;
    bool minButton = true;
    bool maxButton = true;
    bool taskList = true;
    bool alwaysOnTop = false;
    bool moveWithOwner = true;
    XbSize minSize;
    XbSize maxSize;
    int icon = 0;  // resource number of the window icon

    // The position of the drawing area's bottom-left corner on the screen.
    XbPoint origin() const;

    PartRef drawingArea() const { return drawingArea_; }
    void setTitle(const std::string& t);
    std::string getTitle() const { return title; }
    // 1 modeless, 2 application modal: input to every other window is dropped.
    bool setModalState(int state);
    int getModalState() const { return modalState_; }
    // 1 minimised, 2 maximised, 3 normal.
    bool setFrameState(int state);
    int getFrameState() const;
    bool toFront();
    bool toBack();
    // The client rectangle {x, y, w, h} of a frame rectangle, or the reverse.
    Value calcFrameRect(const Value& rect, bool clientToFrame) const;
    // The menu bar, made on first use.
    std::shared_ptr<XbpMenuBar> menuBar();
    void applyWindowFlags();

    QWidget* childContainer() const override;
    // GUI thread: the window was moved or resized by the user or the window system.
    void windowMoved();
    void windowResized();
    // GUI thread: the minimum and maximum size on the window; a minimum beyond the screen is left to the
    // drawing area, which then scrolls inside the window.
    void applySizeLimits();

    bool create() override;

protected:
    QWidget* createWidget(QWidget* parentWidget) override;
    void syncWidget() override;
    bool isWindow() const override { return true; }

private:
    PartRef drawingArea_;
    std::shared_ptr<XbpMenuBar> menuBar_;
    int modalState_ = 1;
    XbSize windowSize_;  // the size last reported by a resize event
};

// The screen: parent of top-level windows. It has no widget of its own.
class XbpDesktop : public PartClass<XbpDesktop, XbpPart> {
public:
    XbpDesktop();
    std::string className() const override { return "XbpDesktop"; }
    static const ClassTable<XbpDesktop>& classTable();
    QWidget* childContainer() const override { return nullptr; }

protected:
    QWidget* createWidget(QWidget*) override { return nullptr; }
};

PartRef appDesktop();
// SetAppFocus: gives the input focus to a part; returns the one that had it.
PartRef setAppFocus(const PartRef& part);
PartRef appFocus();

}  // namespace xb::xbp
