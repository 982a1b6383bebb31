// The mask window: the dialog of every screen, with the state the framework keeps per window (alias,
// mask name, titles, restored profile values, status row, footer, pick list, menus, hook blocks).
// Windows are made by GuiStdOPen (opening.h); every member is public and reachable by name from
// stored texts (o:ZemMaske), as are the methods. GUI thread only.
#pragma once

#include "platform/xbp/dialog.h"

#include <cstdint>
#include <map>
#include <string>

namespace zem {

using xb::Value;

// Members in declaration order, with the names stored texts use.
#define ZEMDIALOG_MEMBERS(X)                                                                                  \
    X(MainTitle) X(IndexTitle) X(IndexDef) X(Indexscope) X(ZemThreads) X(ZemTHreadClose) X(ZemDesignfunc)     \
    X(ZemSelectFunc) X(ZemHelpObjects) X(ObjAlias) X(ZemMaske) X(ZemTbObject) X(ZemHelpobj) X(ZemDispFunc)   \
    X(ZemResizeFunc) X(ZemPrintFunc) X(ZemColorBG) X(ZemPicklistArr) X(ZemPickListobj) X(ZemPicklistArrEnd)  \
    X(ZemPickListFunc) X(ZemPicklistStart) X(ZemPickListGet) X(ZemPickListChoose) X(ZemPicklistCheckBox)     \
    X(INdeXFilter) X(DruckMenue) X(OptionsMenue) X(ZemWindowFooter) X(ZemWindowFooterRec)                   \
    X(ZemWindowFooterobj) X(ZemWindowFooterBlock) X(ZemWindowStatus) X(ZemCloseWindow) X(ZemSynchAlias)      \
    X(ZemGotopBlock) X(ZemGoBottBlock) X(ZemSkipBackBlock) X(ZemSkipAheadBlock) X(ZemStatusrowInsert)        \
    X(ZemStatusrowFilter) X(ZemStatusrowMArk) X(ZemStatusRowRecords) X(ZemStatusRowChange)                   \
    X(ZemStatusRowEdit) X(ZemStatusRowDataRef) X(ZemStatusRowThreads) X(ZemStatusRowIndex)                   \
    X(ZemStatusRowProgress) X(ZemStatusRowScene) X(ZemStatusErgebnis) X(ZemFilterFunc) X(ZemMaskBlock)       \
    X(ZemAddiMAsks) X(ZemRefreshTableBlock) X(ZemSaveBlocK) X(RootObject) X(ZemPossibleGets)                 \
    X(ZemPossibleGetPostBlocks) X(ZemLastPushPos) X(ZemAufgaben) X(ZemSpecialCol) X(ZemTbAutostart)          \
    X(ZemNoCopy) X(ZemTbdescend) X(ZEMLAstCols) X(ZEMShortcuts) X(ZEMRealShortcuts) X(zemModalCounter)      \
    X(Zemtbfont) X(ZemtbfontSize) X(ZemtbfontBold) X(ZemtbfontItalic) X(ZemWordApplication)                 \
    X(ZemWordApplicationBlock) X(Zemseekadvice) X(ZemCounterSysTAsk) X(ZemDummy) X(ZEMTBDbe)                \
    X(ZEMTBfileExtdir) X(zemTBzwobjArr) X(zemTBzwCodeblocks) X(zemTBzwobj)

enum class ZM {
#define ZEMDIALOG_ENUM(name) name,
    ZEMDIALOG_MEMBERS(ZEMDIALOG_ENUM)
#undef ZEMDIALOG_ENUM
        Count
};

// Key codes that move a window by one pixel.
namespace keys {
constexpr int CtrlRight = 589863;
constexpr int CtrlLeft = 589861;
constexpr int CtrlUp = 589862;
constexpr int CtrlDown = 589864;
}  // namespace keys

class XbpZemDialog : public xb::xbp::PartClass<XbpZemDialog, xb::xbp::XbpDialog> {
public:
    // The initialiser: member start values, no moving with the owner, icon 1, the focus hand-off
    // (unless the test-window flag is set) and the application's default font.
    XbpZemDialog();
    std::string className() const override { return "XbpZemDialog"; }
    static const xb::ClassTable<XbpZemDialog>& classTable();
    static std::shared_ptr<XbpZemDialog> of(const Value& v);

    Value& m(ZM member) { return members_[size_t(member)]; }
    const Value& m(ZM member) const { return members_[size_t(member)]; }
    static const char* memberName(ZM member);
    std::string maske() const { return m(ZM::ZemMaske).toStr(); }

    // Raises the root window when minimised, then brings this window's drawing area to the front with
    // the focus, or the open message box when there is one. Returns the window.
    void ZemShowWindow();
    // Normal frame state and shown.
    void ZemShowMask();
    // Title := MainTitle, with " (Auswahl)" unless choose is .F. (NIL counts as .T.).
    void ZemChangeMainTitle(const Value& choose = Value());
    // Ctrl+arrow keys move the window by one pixel; other keys change nothing.
    void ZemSetPos(int key);
    // Writes pending changes when alias names an open table (the result of ZemWriteData), then hides
    // the mask through the registry; .T. when nothing was to be written.
    Value ZemHide(const Value& alias = Value());
    // Hides the mask through the registry (itself without one), with no check and no write.
    void hideMask();
    // Saves the window and browse profile, then (unless hide) frees what the window holds and destroys it.
    void Destroy(const Value& profile = Value(), const Value& browse = Value(), const Value& hide = Value());
    // Stores the geometry into the current, locked record of the UserDef area alias; hide defaults to .T.
    void ZemDispSaveParam(const std::string& alias, const Value& hide = Value());

    // The root window's window menu and the quick starts of print, options and tab menus.
    void ZemMenueAddWindow();
    void ZemMenueDelWindow();
    bool ZemCheckSceneRec(const Value& menu = Value(), const Value& autoItem = Value(),
                          const Value& fixItem = Value());
    void ZemMenuePrnQuickStart(const Value& button);
    void ZemMenueOptQuickStart(const Value& button);
    void ZemMenueTabQuickStart(const Value& menu);

    // The mask's keys (recordmask.h), else the dialog's own handling.
    xb::Value keyboard(int key) override;

    // Whether the window's profile was read or made at opening; without one the close saves nothing.
    bool hasProfile() const { return hasProfile_; }
    void setHasProfile(bool on) { hasProfile_ = on; }

    // The record each table's controls were last read from (binding.h): a save writes there, wherever
    // the table stands by then. Keyed by the alias in upper case.
    struct ShownRecord {
        uint32_t recno = 0;
        bool deleted = false;  // deleted already when read: a save is no news to anyone
    };
    std::map<std::string, ShownRecord>& shownRecords() { return shownRecords_; }

private:
    // The saving steps of Destroy (profile.cpp).
    void saveProfile(const Value& profile, const Value& browse, bool hide);

    Value members_[size_t(ZM::Count)];
    bool hasProfile_ = false;
    std::map<std::string, ShownRecord> shownRecords_;
};

}  // namespace zem
