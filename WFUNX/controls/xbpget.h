// The data-bound edit field: a single-line entry field that shows its value through a picture, edits it
// in an invisible Get engine, keeps the value it last read (original) for change detection and undo, and
// asks its form controller before it may be entered or left. Every member and method is reachable by
// name from stored texts. GUI thread only.
#pragma once

#include "platform/tools/get.h"
#include "platform/xbp/controls.h"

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
    bool badDate() const;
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
    // Keys reach the form controller first; keys it does not take edit the engine's buffer.
    Value keyboard(int key) override;

private:
    std::string displayText() const;
    void markAtCursor();
    // After an edit: the buffer is shown, the value follows it and changed is measured against original.
    void afterEdit();

    Value members_[size_t(GM::Count)];
    std::shared_ptr<InvisibleGet> get_;
};

}  // namespace zem
