// The form controller of a window: collects the window's controls once (an edit list of data controls and
// a focus list), takes over four handler slots of the window and the keyboard slot of each focus control,
// turns navigation keys into focus moves, checks a control before it is entered and before it is left,
// writes the mask's record when the window loses the display focus, and gives every handler back when it
// is destroyed. Reachable by name from stored texts. GUI thread only.
#pragma once

#include "platform/xbp/part.h"

#include <array>
#include <vector>

namespace zem {

using xb::Value;

// Exit states: how the current control is being left.
namespace exitstate {
constexpr int Key = 0;
constexpr int Up = 1;
constexpr int Down = 2;
constexpr int First = 3;
constexpr int Last = 4;
constexpr int Left = 6;      // left without a movement key (the window lost the display focus)
constexpr int Refused = 8;   // a control refused entry
constexpr int Invalid = 10;  // a control failed its check (also as the window lost the display focus)
}  // namespace exitstate

// The handler slots the controller exchanges (indexes into its accessor and forwarder tables).
enum class CtlSlot { Close, SetInputFocus, SetDisplayFocus, KillDisplayFocus, Keyboard, TabActivate, Count };

// Whether a part is of the class (or derived from it); name in upper case ("XBPGET", "XBPDIALOG", …).
bool isXbpClass(const xb::xbp::XbpPart& part, std::string_view upperName);

class XbpGetController : public xb::Object {
public:
    XbpGetController() = default;
    ~XbpGetController() override = default;
    std::string className() const override { return "XbpGetController"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

    // new(window) and create([window]).
    void init(const xb::xbp::PartRef& window);
    void create(const xb::xbp::PartRef& window = nullptr);
    void destroy();

    // Window handlers.
    void setInputFocus();
    void setDisplayFocus();
    void killDisplayFocus();
    void close();
    Value tabActivate(const Value& mp1, const Value& mp2, const xb::xbp::PartRef& tab);
    // Puts the controller's tab-page handler into a tab page's tabActivate slot (done by the mask layout).
    void installTabActivate(const xb::xbp::PartRef& tab);

    // Keys the controls hand over; true when an action was found and run.
    bool keyboard(int key, const xb::xbp::PartRef& from = nullptr);
    xb::xbp::PartRef first();
    xb::xbp::PartRef last();
    xb::xbp::PartRef up();
    xb::xbp::PartRef down();
    xb::xbp::PartRef activate();
    Value getActive(const xb::xbp::PartRef& control);
    bool preValidate(xb::xbp::PartRef control = nullptr);
    bool postValidate(xb::xbp::PartRef control = nullptr);
    void clearEventLoop();

    void read(int nPos = 1, bool modal = true, xb::xbp::PartRef dialog = nullptr,
              xb::xbp::PartRef firstGet = nullptr);
    void killRead(const Value& dialog = Value());
    std::vector<xb::xbp::PartRef> getList() const { return getList_; }
    const std::vector<xb::xbp::PartRef>& focusList() const { return controls_; }
    void setData();
    void getData();
    void Deactgets();

    // The check of the current control without tone, message or focus move: false while its date is
    // invalid or its post block refuses. The implicit record writes ask it first.
    bool currentControlValid() const;

    // Members the mask sets and the controls read.
    bool doPostValidate = true;
    Value exitState;
    bool setHome = false;
    bool TabConverted = true;
    Value Rights, zwObj, Rootmaske, Screenmaske;
    bool NoAlias = false;
    bool UpDownAllowed = true;
    xb::xbp::PartRef lastXbp;
    xb::xbp::PartRef thisXbp;
    int nCurrent = 1;
    Value readExit;
    // The window's own close decides about input a check refuses (a record mask asks whether to close
    // without it): the controller passes the close on unchecked, and goes on reading a window kept open.
    bool closeDecidesInput = false;
    xb::xbp::PartRef window() const { return window_; }

    // The controller of a window, when it has a live one.
    static std::shared_ptr<XbpGetController> ofWindow(const Value& window);

private:
    struct Saved {
        CtlSlot slot;
        xb::xbp::PartRef object;
        xb::xbp::Callback former;
    };
    void collect(const xb::xbp::PartRef& part);
    void addEditControl(const xb::xbp::PartRef& part);
    void addFocusControl(const xb::xbp::PartRef& part);
    void saveCallBack(const xb::xbp::PartRef& part, CtlSlot slot, bool installOwn);
    const xb::xbp::Callback* getCallback(const xb::xbp::XbpPart* part, CtlSlot slot) const;
    void restCallBack();
    xb::xbp::NativeCallback forwarder(CtlSlot slot);
    int focusPos(const xb::xbp::PartRef& part) const;
    bool visibleAt(int pos) const;
    int exit() const { return exitState.isNumeric() ? int(exitState.asNum()) : -1; }
    void setExit(int e) { exitState = Value(e); }
    void callFormer(const xb::xbp::XbpPart* part, CtlSlot slot, const Value& mp1, const Value& mp2);

    xb::xbp::PartRef window_;
    std::vector<xb::xbp::PartRef> controls_;  // the focus list
    std::vector<xb::xbp::PartRef> getList_;   // the edit list
    std::vector<Saved> callbacks_;
    bool live_ = false;  // the handler tables are built (create until destroy)
};

void registerGetControllerFunctions();

}  // namespace zem
