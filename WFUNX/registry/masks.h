// The registry of open masks: one record per mask name, holding the mask's window, form controller,
// browser, rights, display blocks, children, first control, new-record blocks and its count of running
// background threads. Code anywhere finds an open mask by its name alone.
//
// Names are compared exactly (case and trailing blanks count). "000" is the root window; a name with a
// capital "M" is a record mask that closes with its list mask.
//
// Threads: the registry and every record member are guarded by one mutex; a name lookup and the change
// after it happen in one locked step, and no index is kept across calls. Windows, controllers and code
// blocks are called outside the lock. Masks are registered, changed and removed on the GUI thread;
// background threads change only their mask's thread count (AddThreadRef, DelThreadRef).
//
// Windows are reached by method name (ZemDispRootDetails, ZemMenueDelWindow, Destroy, ZemWriteData,
// ZemShowMask, ZemPickShow, hide, handleEvent, setModalState, member close), so any object that answers
// them can be registered; a method a window lacks is skipped.
#pragma once

#include "platform/value/object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zem {

using xb::Value;

namespace msg {
constexpr int ThreadsRunning = 2100;  // MskThreadActivity: threads still run, close anyway?
}  // namespace msg

// The members of a record, in declaration order; the names are the ones stored texts use.
#define ZEMMASKEN_MEMBERS(X)                                                                               \
    X(ZemMaske) X(ZemDialog) X(ZemGetController) X(ZemGenButtons) X(ZemBrowser) X(ZemRights) X(ZemAlias)     \
    X(ZemDispCodeblocks) X(ZemNewAlternativeFunc) X(ZemChilds) X(ZemParentMAske) X(ZemThreads) X(ZemFirstGet) \
    X(ZemNewFunc) X(ZemkeyTraps) X(ZemStats) X(ZemShortcutAktiv) X(ZemShortcutKey)

enum class MK {
#define ZEMMASKEN_ENUM(name) name,
    ZEMMASKEN_MEMBERS(ZEMMASKEN_ENUM)
#undef ZEMMASKEN_ENUM
        Count
};

// What a window's registration writes into its record (ZemMskNew of the mask window).
struct MaskRegistration {
    Value window;      // ZemDialog
    Value controller;  // ZemGetController
    Value genButtons;  // ZemGenButtons
    Value browser;     // ZemBrowser
    Value alias;       // ZemAlias
    Value rights;      // ZemRights ("" when none)
    Value keyTraps;    // ZemkeyTraps: pairs {key code, block}
    Value parentName;  // ZemParentMAske; NIL when the mask was not opened from a registered mask
};

class ZemMasken : public xb::Object {
public:
    // A record with the start values (ZemThreads 0, the arrays empty, ZemShortcutAktiv false). It is not
    // registered; the class methods below create registered records.
    explicit ZemMasken(std::string name);

    Value get(MK member) const;
    void set(MK member, Value v);
    std::string name() const;
    // The elements of an array member as they stand now (a copy taken under the lock).
    std::vector<Value> items(MK member) const;
    static const char* memberName(MK member);

    // Class methods; each looks the name up under the registry's lock.
    // Index (1-based) of the record of that name, 0 when none. With append and no such record, a new
    // record is appended and its index (the new count) returned. A name that is not text is never found.
    static int GetPointer(const Value& name, bool append = false);
    static int GetNumberMasks();
    // The record at index, nullptr outside 1 … count. The index is valid only until the next removal.
    static std::shared_ptr<ZemMasken> Getobj(int index);
    // The record of that name, nullptr when none (the lookup to use instead of GetPointer + Getobj).
    static std::shared_ptr<ZemMasken> find(const Value& name);
    // The records in registration order, as they stand now (a copy of the list, not the registry).
    static std::vector<std::shared_ptr<ZemMasken>> GetMAskArr();
    // Removes the record at index (ignored outside 1 … count); later records move down.
    static void DelObj(int index);
    // The mask window's ZemWriteData(alias) for an open mask with a window; false otherwise, and false
    // without a write while the current control fails its check (see setSaveMaskCheck).
    static bool SaveMAsk(const Value& name, const Value& alias);
    // True when SaveMAsk would refuse because the window's current control fails its check.
    static bool SaveMAskRefused(const Value& name);
    // The running-thread count of a mask: +1 when a thread starts, -1 when it ends (never below 0).
    // Unregistered names are ignored. Safe from any thread.
    static void AddThreadRef(const Value& name);
    static void DelThreadRef(const Value& name);
    // Shows an open mask (ZemShowMask, the application focus with focus, then ZemPickShow); hides one
    // (hide, and its pick-list window when it has one).
    static void Showmask(const Value& name, bool focus = false);
    static void HideMask(const Value& name);

    // Evaluates the display blocks in list order (a pair whose first element is no block is skipped).
    void ZemExeDispCodeBlocks();
    // Sends ZemDispRootDetails to every child window in list order.
    void ZemExedispChilds();
    // Makes the mask and its children inaccessible (true) or accessible again; done by the modality
    // module through setZemModal, nothing until it installs itself.
    void ZemModal(bool modal = true);

    std::string className() const override { return "ZemMasken"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

private:
    Value members_[size_t(MK::Count)];
};

using ZemMaskenRef = std::shared_ptr<ZemMasken>;

// The registry's class object, ZemMasken() in stored texts: GetPointer, GetNumberMasks, Getobj, GetMAskArr,
// DelObj, SaveMAsk, AddThreadRef, DelThreadRef, Showmask, HideMask, New (finds or creates the record of a name).
Value ZemMaskenClass();

// Registration by the mask window: finds or creates the record of name and writes the fields of reg in
// one step; with a parent name it also appends the window to the parent's ZemChilds (unless a child of
// that name is there already). Returns the record.
ZemMaskenRef MskRegister(const std::string& name, const MaskRegistration& reg);
// A group box of a mask being laid out: appended to ZemStats of the record of name (created when the
// mask has not registered yet).
void MskAddStat(const std::string& name, const Value& groupBox);

// The functions of the registry; name is the mask name, NIL or an unregistered name does nothing
// (getters give NIL, MskGetChilds a new empty array).
Value MskNew(const Value& name, const Value& window, const Value& controls, const Value& controller,
             const Value& newMask, const Value& rights, const Value& alias, const Value& browse,
             const Value& object, const Value& file = Value(), const Value& focus = Value(),
             const Value& scroll = Value(), const Value& tab = Value());
void MskNewFunc(const Value& name, const Value& block);
void MskNewAlterFunc(const Value& name, const Value& block);
Value MskGetNewAlterFunc(const Value& name);
Value MskGet(const Value& name);
Value MskGetTb(const Value& name);
Value MskGetChilds(const Value& name);
// The control a mask starts at when it is read: a control, or a block giving it for the record shown.
void MskSetFirstget(const Value& name, const Value& control);
Value MskGetFirstget(const Value& name);
// Appends {block, subMask} to the display blocks; subMask defaults to the mask name.
void MskSetCodeblock(const Value& name, const Value& block, const Value& subMask = Value());
// Removes every display pair tagged subMask (default: the mask name); the changed list, NIL when the
// mask is not open.
Value MskDelCodeblock(const Value& name, const Value& subMask = Value());
// ZemDispRootDetails(browse) of the mask's window; the window argument is not used. Always true.
bool MskDisp(const Value& name, const Value& window = Value(), const Value& browse = Value());
// Closes the mask's registration: its display blocks on the parent, Killread, the window menu entry, the
// record, the parent's child entry, the alias group of browseNr, modeless, and with destroy (default
// true) the window's Destroy(name, browseNr, false). Always true.
bool Mskdel(const Value& name, const Value& browseNr = Value(), const Value& destroy = Value());
// With threads running for the mask asks message 2100 and returns the negated answer; otherwise false.
bool MskThreadActivity(const Value& name);
// Closes every mask but "000" and record masks, last to first; a close block answering false stops the
// walk (root window's Cargo false, result false). Otherwise writes the user's call stack into
// User.Laststart under its record lock and gives the focus to the root window.
bool MskCloseAll();
// ZemSetShortcut's work: the key trap {key, action, the mask's window} added to the mask's record unless
// it has one for that key already (the first registration of a key wins); nothing for an unregistered mask.
void MskAddKeyTrap(const Value& name, const Value& key, const Value& action);

// A field of the logged-in user's record of table User (opened for the call): NIL when the table or the
// record is missing; the write happens under the record's lock and is false when nothing was written.
Value readUserField(const char* field);
bool writeUserField(const char* field, const Value& value);

// Hooks of later modules.
// The modality module's ZemModal of one record.
void setZemModal(std::function<void(ZemMasken& record, bool modal)> fn);
// The form controller's check of the current control of a window: false while it fails, so that the
// idle refresh does not write data that have not passed. Without a check SaveMAsk writes.
void setSaveMaskCheck(std::function<bool(const Value& window)> fn);

// Empties the registry (tests; the program never empties it).
void MskResetRegistry();

void registerMaskRegistryFunctions();

}  // namespace zem

// The open masks (name, window title, shown, disable count) and the program's call stack, one line each, for a
// debugger to print from a hung desk (thread 1, cast as oxaInputState is).
extern "C" const char* oxaMaskState();
