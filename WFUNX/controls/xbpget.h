// The data-bound edit field: a single-line entry field that shows its value through a picture, edits it
// in an invisible Get engine, keeps the value it last read (original) for change detection and undo, and
// asks its form controller before it may be entered or left. Every member and method is reachable by
// name from stored texts. GUI thread only.
#pragma once

#include "WFUNX/controls/typednumber.h"
#include "platform/tools/get.h"
#include "platform/xbp/controls.h"

namespace xb::xbp {
class XbpMenu;
}

namespace zem {

using xb::Value;

// The engine of an edit field: a Get that never draws (our Get draws nothing anyway).
class InvisibleGet : public xb::Get {
public:
    using xb::Get::Get;
    std::string className() const override { return "InvisibleGet"; }
};

// Members in declaration order, with the names stored texts use (value, changed and original keep their
// lower-case spelling).
#define XBPGET_MEMBERS(X)                                                                                     \
    X(value) X(changed) X(Picture) X(preBlock) X(postBlock) X(CalcBlock) X(PostSaveBlock) X(PreSaveBlock)     \
    X(PostModus) X(controller) X(GetEnd) X(Help) X(FuncVar) X(LenGet) X(HelpFunc) X(HelpButton) X(HelpModus)  \
    X(EnterFunc) X(EveryKeyFunc) X(EveryKeyFuncBuffer) X(EveryKeyNoHandle) X(Ownerobj) X(Dispobj) X(Ypos)     \
    X(Xpos) X(TbObject) X(SYpos) X(SXpos) X(original) X(originalBevorHelp) X(originalCol) X(OrgFieldCol)     \
    X(OrgField) X(FilterEin) X(FilterArr) X(HelpBlock)

enum class GM {
#define XBPGET_ENUM(name) name,
    XBPGET_MEMBERS(XBPGET_ENUM)
#undef XBPGET_ENUM
        Count
};

// Messages the edit field shows.
namespace getmsg {
constexpr int InvalidDate = 2050;  // an invalid date was left
constexpr int NoEditRight = 2051;  // typing or a lookup without the edit right "K"
constexpr int WriteFailed = 2052;  // the value could not be written through the data link
constexpr int NotAsTyped = 2707;   // a number the field cannot hold as typed (the field's label, why)
}  // namespace getmsg

class XbpGet : public xb::xbp::PartClass<XbpGet, xb::xbp::XbpSle> {
public:
    // Init: tabStop, HelpModus, PostModus, FilterEin false, FilterArr and EveryKeyFunc empty lists.
    XbpGet();
    std::string className() const override { return "XbpGet"; }
    static const xb::ClassTable<XbpGet>& classTable();
    static std::shared_ptr<XbpGet> of(const Value& v);

    Value& m(GM member) { return members_[size_t(member)]; }
    const Value& m(GM member) const { return members_[size_t(member)]; }
    static const char* memberName(GM member);

    // Create: reads the data link into value, original and originalCol, makes the engine and sizes the
    // entry field's buffer to the engine's buffer, then creates the window.
    bool create() override;

    // SetData with the stored texts' arguments: one argument sets the value, none or two re-read the
    // data link; the second (default .T.) makes the value the original.
    void SetData(xb::Args args);
    void SetData() { SetData(xb::Args()); }
    void SetData(const Value& x);
    // Writes the value through the data link (message 2052 when that fails: original and changed stay).
    Value GetData(bool setOriginal = true);
    void Undo();
    // Shows a text without touching the value; NIL changes nothing.
    void SetEditBuffer(const Value& buffer);
    bool Clear();
    void home();
    // The focus handlers (the platform calls them on the focus events).
    void onSetInputFocus(bool noMark = false);
    void onKillInputFocus();
    bool preValidate();
    bool postValidate();
    // The last check refused the value the field holds: it is not to be written. Typing, SetData and Undo
    // end it.
    bool refused() const { return refused_; }
    bool badDate() const;
    // A number field holds what the clerk typed as typed: digits its picture cuts off, decimals it drops or
    // its table field rounds away, a date typed into it are refused with message 2707, a value too large
    // for its table field with 2705, each naming the field by its label; then false, and the field counts
    // as refused. A number typed with thousands points (1.000) is taken as a German reads it. True for
    // every other field.
    bool holdsAsTyped();
    void ChgData(bool flag = true, std::optional<Value> original = std::nullopt);
    bool Changed() const { return m(GM::changed).toBool(); }
    // Bound to a table that is not open or stands at its end.
    bool Chkeof() const;
    Value Funktion(const Value& buffer);
    // Rootmaske / Screenmaske of the controller, "" without one.
    std::string ZemGetRootMaske() const;
    std::string ZemGetScreenMaske() const;
    // The picture property: a text is given to the engine too (which resets); anything else is ignored.
    void setPicture(const Value& pict);

    std::shared_ptr<InvisibleGet> engine() const { return get_; }
    bool editing() const { return get_ && get_->hasFocus(); }
    // The form controller that collected the field, or none.
    xb::ObjectRef controllerObject() const;

    void handleEvent(int event, const Value& mp1, const Value& mp2) override;
    // Every key of the field: F1 lookup, selection, movement, clipboard, deletion and date keys, typing
    // through the picture; the rest goes to the controller (or the browse column of a cell editor), and
    // what that does not take to the entry field itself. Returns the field, or the entry field's answer.
    Value keyboard(int key) override;
    // The left button released: the engine's cursor follows the caret the click placed.
    void LbUp(const Value& mp1, const Value& mp2);
    // The right button: the press gives a field without the focus the focus; the release opens the
    // shared context menu "Eingabe" for this field.
    void RbDown(const Value& mp1, const Value& mp2);
    void RbUp(const Value& mp1);
    // Clipboard and deletion on the marked range, through the engine.
    void CutMarked();
    void PasteMarked();
    void DeleteMarked();
    // Carries out item n of the context menu on this field (shortcut items from 13 on).
    void itemSelected(int item);

    // The shared context menu, built once (initClass), and its enabled states for one field.
    static void initClass();
    static void enableMenuItems(XbpGet& field);
    static std::shared_ptr<xb::xbp::XbpMenu> contextMenu();
    // Menu number just before the first shortcut item (12 once the menu exists, 0 before).
    static int shortCutOffset();
    // The text marked whole until the next key, also when the focus arrives later: a typed character
    // then replaces it (a cell opened by Enter).
    void markWholeUntilKey(bool on);

protected:
    QWidget* createWidget(QWidget* parentWidget) override;

private:
    bool markWhole_ = false;
    bool refused_ = false;
    TypedNumber typed_;
    std::string displayText() const;
    void markAtCursor();
    // The synchronisation after a key or menu item: when the entry field does not show the engine's
    // buffer, it shows it (a number without trailing blanks), the value follows it and changed is measured
    // against original. True when it had to.
    bool synchronize();
    // A cell editor: its controller is a browse column ("XBPGETCOLUMN").
    bool isCellEditor() const;
    // The controller's rights hold "K" (or it has none); false also shows message 2051.
    bool mayEdit(bool tell) const;
    // Hands a key to the controller's keyboard; a cell editor's column also gets valid when given.
    bool handToController(int key, const Value* valid = nullptr);
    void lookup();
    void typeChar(int key, std::pair<int, int> marked);
    void otherKey(int key);
    void enter(const std::string& text, std::pair<int, int> marked);

    Value members_[size_t(GM::Count)];
    std::shared_ptr<InvisibleGet> get_;
};

// Whether a control taking the focus now was entered by a key of its form controller (Tab, Enter, the
// arrows) rather than by a click or by the program; asking uses the controller's mark up.
bool enteredByKey(const Value& controller, const xb::xbp::XbpPart& control);

// Every-key functions of a control: each block runs with the control's current text and the control; an
// entry {block, key} only for that key.
void runEveryKeyFunctions(const Value& funcs, int key, const std::function<Value()>& text, const Value& control);

// The text shortcut list of the process: entries {caption, text, key name}. XbpSaveShCuts makes the
// given array the list (the array itself); the menu items and the shortcut keys are taken from the list
// as it is when the menu opens and when a key arrives.
void XbpSaveShCuts(const Value& list);
const Value& textShortcuts();
// Position (1-based) of the first shortcut whose key name stands for key (TxtHetShortCutId), 0 for none.
int shortcutForKey(int key);
// Puts the current shortcut captions into a menu behind its first fixedItems items (a separator first;
// nothing for an empty list); rebuilds only when they differ.
void refreshShortcutItems(xb::xbp::XbpMenu& menu, int fixedItems);

// What the edit and memo fields' menus share: items 1 to 9 ("~Prüfen" … "Alles ~markieren"); their
// enabled states (all on, then "~Rückgängig" off when unchanged, cut, copy and delete off with nothing
// marked, "Alles ~markieren" off when as much is marked as the text is long, paste off with an empty
// clipboard); making a destroyed menu again; the popup whose choice goes to one field.
std::vector<Value> textEditItems();
void enableTextEditItems(xb::xbp::XbpMenu& menu, bool changed, std::pair<int, int> marked, int textLength);
void ensureMenuCreated(xb::xbp::XbpMenu& menu);
void popUpFor(xb::xbp::XbpMenu& menu, xb::xbp::XbpPart& over, const Value& pos, std::function<void(int item)> chosen);

}  // namespace zem
