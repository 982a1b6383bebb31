/*
 * Keeps the registry of masks: one shared record per mask name, in the order of registration, in a
 * container guarded by one recursive mutex. MskRegister fills a record and links its window to the
 * parent, the functions taking a name look the record up and read or change a member, and Mskdel
 * takes it out again. Values are copied out under the lock, and windows, blocks and installed
 * checks are called after it is released, so a callback may come back into the registry. The rest
 * reads and writes the logged-in user's record, registers the functions for stored texts and
 * prints the registry's state as text.
 */
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/maskinput.h"

#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/session.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/hook.h"
#include "platform/xbp/part.h"

#include <algorithm>
#include <mutex>

namespace zem {

using xb::arg;
using xb::Args;

namespace {

constexpr int kCloseEvent = 1048632;  // xbeP_Close
constexpr const char* kRootMask = "000";
constexpr const char* kUserAlias = "MSKUSER";  // private alias: a caller may hold User open itself
constexpr int kUserKeyWidth = 20;

// Guards the container and every member of every record; recursive because a record's own accessors
// take it inside the registry's steps.
std::recursive_mutex g_mutex;
// Kept in order of registration, which MskCloseAll walks backwards. A record taken from here lives
// on after its removal for as long as someone holds the reference.
std::vector<ZemMaskenRef> g_container;

// Filled through the setters further down. An empty hook is allowed: ZemModal then does nothing,
// and both checks count as passed.
xb::Hook<void(ZemMasken&, bool)> g_zemModal;
xb::Hook<bool(const Value&)> g_saveCheck;
xb::Hook<bool(const Value&)> g_inputCheck;

// Made from the same member list macro and used with the MK value as index, so the order of the
// names must be that of MK.
const char* const kMemberNames[] = {
#define ZEMMASKEN_NAME(name) #name,
    ZEMMASKEN_MEMBERS(ZEMMASKEN_NAME)
#undef ZEMMASKEN_NAME
};

// An exact comparison, upper and lower case being different; a name that is no string matches no
// record.
bool sameName(const Value& name, const ZemMaskenRef& rec)
{
    return name.isString() && rec->get(MK::ZemMaske).isString() && rec->get(MK::ZemMaske).asStr() == name.asStr();
}

// Position (0-based) of the record of name, or -1; the caller holds g_mutex.
long indexOfLocked(const Value& name)
{
    if (!name.isString())
        return -1;
    for (size_t i = 0; i < g_container.size(); ++i)
        if (sameName(name, g_container[i]))
            return long(i);
    return -1;
}

// Compares the record itself and not its name, so a mask registered anew under the same name does
// not count as the old one.
bool stillRegistered(const ZemMaskenRef& rec)
{
    std::lock_guard lock(g_mutex);
    return std::find(g_container.begin(), g_container.end(), rec) != g_container.end();
}

// Runs fn on the record of name inside one locked step; false when no record has that name.
bool withMask(const Value& name, const std::function<void(ZemMasken&)>& fn)
{
    // The lock is held while fn runs. The functions passed in only touch the record; calling a
    // window or a block from one would hold up every other user of the registry.
    std::lock_guard lock(g_mutex);
    long i = indexOfLocked(name);
    if (i < 0)
        return false;
    fn(*g_container[size_t(i)]);
    return true;
}

// NIL stands both for an unknown mask and for a member not set, so callers test the value they get
// and not whether the mask exists.
Value memberOf(const Value& name, MK member)
{
    Value out;
    withMask(name, [&](ZemMasken& rec) { out = rec.get(member); });
    return out;
}

// A method of a window, controller or pick list; NIL when the object lacks it.
Value send(const Value& obj, std::string_view method, Args args = {})
{
    Value result;
    if (obj.isObject())
        obj.asObject()->callMethod(method, args, result);
    return result;
}

Value memberOfObject(const Value& obj, std::string_view member)
{
    Value out;
    if (obj.isObject())
        obj.asObject()->getMember(member, out);
    return out;
}

// A copy of the elements, so that a loop over it goes on undisturbed when a called window or block
// changes the list.
std::vector<Value> itemsOf(const Value& array)
{
    return array.isArray() ? array.asArray().items : std::vector<Value>();
}

// The child windows of the mask of name, copied under the lock.
std::vector<Value> childrenOf(const Value& name)
{
    std::vector<Value> out;
    withMask(name, [&](ZemMasken& rec) { out = rec.items(MK::ZemChilds); });
    return out;
}

// One capital M anywhere in the name is enough: "12M7" is a record mask, "12m7" is not.
// MskCloseAll leaves such masks alone.
bool isRecordMask(const std::string& name) { return name.find('M') != std::string::npos; }

// Writes the recorded calls of this login into the user's Laststart.
void saveLaststart()
{
    Value calls = xb::callIfRegistered("MngetCallstack");
    // Without a recorded call list an empty one is written, so an older Laststart does not stay in
    // the user's record.
    if (!calls.isArray())
        calls = Value::array();
    writeUserField("LASTSTART", Value(AtoMemo(calls)));
}

// The class object ZemMasken() of stored texts.
class ZemMaskenClassObject : public xb::Object {
public:
    std::string className() const override { return "ZemMasken"; }
    bool callMethod(std::string_view name, Args a, Value& result) override;
};

Value recordValue(const ZemMaskenRef& rec) { return rec ? Value(xb::ObjectRef(rec)) : Value(); }

// Compares the name in upper case, so stored texts may write it in any case. Returns false for an
// unknown method and leaves result as it was; methods without a value of their own give NIL.
bool callClassMethod(std::string_view method, Args a, Value& result)
{
    std::string m = xb::upperUtf8(std::string(method));
    if (m == "INITCLASS") {
        result = Value();
    } else if (m == "GETPOINTER") {
        result = Value(ZemMasken::GetPointer(arg(a, 0), arg(a, 1).toBool()));
    } else if (m == "GETNUMBERMASKS") {
        result = Value(ZemMasken::GetNumberMasks());
    } else if (m == "GETOBJ") {
        result = recordValue(ZemMasken::Getobj(int(arg(a, 0).toNum())));
    } else if (m == "GETMASKARR") {
        Value list = Value::array();
        for (const ZemMaskenRef& rec : ZemMasken::GetMAskArr())
            list.asArray().items.push_back(recordValue(rec));
        result = list;
    } else if (m == "DELOBJ") {
        ZemMasken::DelObj(int(arg(a, 0).toNum()));
        result = Value();
    } else if (m == "SAVEMASK") {
        result = Value(ZemMasken::SaveMAsk(arg(a, 0), arg(a, 1)));
    } else if (m == "ADDTHREADREF") {
        ZemMasken::AddThreadRef(arg(a, 0));
        result = Value();
    } else if (m == "DELTHREADREF") {
        ZemMasken::DelThreadRef(arg(a, 0));
        result = Value();
    } else if (m == "SHOWMASK") {
        ZemMasken::Showmask(arg(a, 0), arg(a, 1).toBool());
        result = Value();
    } else if (m == "HIDEMASK") {
        ZemMasken::HideMask(arg(a, 0));
        result = Value();
    } else if (m == "NEW") {
        // Finds the record first, so that a name never gets two records.
        int i = ZemMasken::GetPointer(arg(a, 0), true);
        result = recordValue(ZemMasken::Getobj(i));
    } else {
        return false;
    }
    return true;
}

bool ZemMaskenClassObject::callMethod(std::string_view name, Args a, Value& result)
{
    return callClassMethod(name, a, result);
}

}  // namespace

// The list members start as empty arrays and the thread count as 0, so that later steps can append
// and count at once. A member not set here stays as Value makes it by default.
ZemMasken::ZemMasken(std::string name)
{
    members_[size_t(MK::ZemMaske)] = Value(std::move(name));
    members_[size_t(MK::ZemDispCodeblocks)] = Value::array();
    members_[size_t(MK::ZemChilds)] = Value::array();
    members_[size_t(MK::ZemThreads)] = Value(0);
    members_[size_t(MK::ZemkeyTraps)] = Value::array();
    members_[size_t(MK::ZemStats)] = Value::array();
    members_[size_t(MK::ZemShortcutAktiv)] = Value(false);
}

Value ZemMasken::get(MK member) const
{
    std::lock_guard lock(g_mutex);
    return members_[size_t(member)];
}

// Locks for this one assignment only. A change that depends on the old value, such as the thread
// count, has to hold the lock around both get and set; the recursive mutex allows that.
void ZemMasken::set(MK member, Value v)
{
    std::lock_guard lock(g_mutex);
    members_[size_t(member)] = std::move(v);
}

std::string ZemMasken::name() const { return get(MK::ZemMaske).toStr(); }

std::vector<Value> ZemMasken::items(MK member) const
{
    std::lock_guard lock(g_mutex);
    return itemsOf(members_[size_t(member)]);
}

const char* ZemMasken::memberName(MK member) { return kMemberNames[size_t(member)]; }

// Positions count from 1, and 0 means not found. A position holds only until an earlier record
// goes: after DelObj(1) the mask that was at 2 is found at 1. To combine it with an access to the
// container, hold the lock over both, as MskRegister does.
int ZemMasken::GetPointer(const Value& name, bool append)
{
    std::lock_guard lock(g_mutex);
    long i = indexOfLocked(name);
    if (i >= 0)
        return int(i + 1);
    // Only a string can become a new name; with anything else append has no effect.
    if (!append || !name.isString())
        return 0;
    g_container.push_back(std::make_shared<ZemMasken>(name.asStr()));
    return int(g_container.size());
}

int ZemMasken::GetNumberMasks()
{
    std::lock_guard lock(g_mutex);
    return int(g_container.size());
}

ZemMaskenRef ZemMasken::Getobj(int index)
{
    std::lock_guard lock(g_mutex);
    // The range check also covers the 0 that GetPointer gives for an unknown name, which leads to
    // a null reference.
    if (index < 1 || size_t(index) > g_container.size())
        return nullptr;
    return g_container[size_t(index - 1)];
}

ZemMaskenRef ZemMasken::find(const Value& name)
{
    std::lock_guard lock(g_mutex);
    long i = indexOfLocked(name);
    return i < 0 ? nullptr : g_container[size_t(i)];
}

// The vector is copied but the records are shared: a walk is not disturbed by masks coming and
// going, yet it can meet a record that has been removed meanwhile.
std::vector<ZemMaskenRef> ZemMasken::GetMAskArr()
{
    std::lock_guard lock(g_mutex);
    return g_container;
}

// Takes out the record alone; its window, its parent's lists and its controller are left
// untouched, which is the work of Mskdel. An index out of range is ignored.
void ZemMasken::DelObj(int index)
{
    std::lock_guard lock(g_mutex);
    if (index >= 1 && size_t(index) <= g_container.size())
        g_container.erase(g_container.begin() + (index - 1));
}

// True only when an installed check rejects the window. False therefore does not mean that a save
// is possible: an empty name or a mask without a window gives false as well.
bool ZemMasken::SaveMAskRefused(const Value& name)
{
    if (!name.isString() || name.asStr().empty())
        return false;
    Value window = memberOf(name, MK::ZemDialog);
    if (!window.isObject())
        return false;
    std::function<bool(const Value&)> check = g_saveCheck.get();
    return check && !check(window);
}

bool ZemMasken::SaveMAsk(const Value& name, const Value& alias)
{
    // An alias is required, and its absence counts as not saved, the same answer as for a missing
    // window or a refused check.
    if (!name.isString() || name.asStr().empty() || alias.isNil())
        return false;
    Value window = memberOf(name, MK::ZemDialog);
    if (!window.isObject())
        return false;
    // An implicit write (the idle refresh) must not store a value that has not passed its check.
    if (SaveMAskRefused(name))
        return false;
    Value args[] = {alias};
    return send(window, "ZemWriteData", Args(args)).toBool();
}

void ZemMasken::AddThreadRef(const Value& name)
{
    // Reading and writing the count are one locked step, so two threads starting together count as
    // 2 and not as 1.
    withMask(name, [](ZemMasken& rec) { rec.set(MK::ZemThreads, Value(rec.get(MK::ZemThreads).toNum() + 1)); });
}

void ZemMasken::DelThreadRef(const Value& name)
{
    withMask(name, [](ZemMasken& rec) {
        double n = rec.get(MK::ZemThreads).toNum();
        // The count stops at 0, so one release too many cannot make a later AddThreadRef come out
        // too low.
        if (n > 0)
            rec.set(MK::ZemThreads, Value(n - 1));
    });
}

void ZemMasken::Showmask(const Value& name, bool focus)
{
    Value window = memberOf(name, MK::ZemDialog);
    if (!window.isObject())
        return;
    // The window is shown before it gets the focus, and its pick list comes last.
    send(window, "ZemShowMask");
    if (focus) {
        Value args[] = {window};
        xb::callIfRegistered("SetAppFocus", Args(args));
    }
    send(window, "ZemPickShow");
}

void ZemMasken::HideMask(const Value& name)
{
    Value window = memberOf(name, MK::ZemDialog);
    if (!window.isObject())
        return;
    send(window, "hide");
    Value pickList = memberOfObject(window, "ZemPicklistArr");
    Value pickWindow = memberOfObject(window, "ZemPickListobj");
    // The pick window is hidden only when the mask has pick list entries and such a window exists.
    if (pickList.isArray() && pickList.arrayLen() > 0 && !pickWindow.isNil())
        send(pickWindow, "hide");
}

void ZemMasken::ZemExeDispCodeBlocks()
{
    // A block may register or remove display blocks itself: run over the list as it stood.
    for (const Value& pair : items(MK::ZemDispCodeblocks))
        if (pair.isArray() && pair.arrayLen() > 0 && pair.asArray().items[0].isBlock())
            xb::evalBlock(pair.asArray().items[0]);
}

void ZemMasken::ZemExedispChilds()
{
    for (const Value& child : items(MK::ZemChilds))
        send(child, "ZemDispRootDetails");
}

void ZemMasken::ZemModal(bool modal)
{
    if (auto fn = g_zemModal.get())
        fn(*this, modal);
}

bool ZemMasken::getMember(std::string_view name, Value& out)
{
    // The position of the name found is cast straight to MK. An unknown name gives false and
    // leaves out unchanged.
    for (size_t i = 0; i < size_t(MK::Count); ++i)
        if (xb::upperUtf8(std::string(name)) == xb::upperUtf8(kMemberNames[i])) {
            out = get(MK(i));
            return true;
        }
    return false;
}

bool ZemMasken::setMember(std::string_view name, const Value& v)
{
    for (size_t i = 0; i < size_t(MK::Count); ++i)
        if (xb::upperUtf8(std::string(name)) == xb::upperUtf8(kMemberNames[i])) {
            set(MK(i), v);
            return true;
        }
    return false;
}

bool ZemMasken::callMethod(std::string_view name, Args a, Value& result)
{
    std::string m = xb::upperUtf8(std::string(name));
    // shared_from_this needs a record owned by a shared pointer, so records are created with
    // make_shared, as GetPointer does.
    Value self{xb::ObjectRef(shared_from_this())};
    if (m == "ZEMEXEDISPCODEBLOCKS") {
        ZemExeDispCodeBlocks();
    } else if (m == "ZEMEXEDISPCHILDS") {
        ZemExedispChilds();
    } else if (m == "ZEMMODAL") {
        // A missing argument means modal; only an explicit logical false releases the mask.
        ZemModal(!(arg(a, 0).isLogical() && !arg(a, 0).asBool()));
    } else {
        // Class methods answer on a record too.
        return callClassMethod(name, a, result);
    }
    // The three methods above return the record itself, so calls on it can be chained.
    result = self;
    return true;
}

Value ZemMaskenClass()
{
    static Value cls{xb::ObjectRef(std::make_shared<ZemMaskenClassObject>())};
    return cls;
}

// Registers the mask under its name or fills the record that is there already. Members not named
// in the step below, such as display blocks, group boxes and the thread count, survive a second
// registration.
ZemMaskenRef MskRegister(const std::string& name, const MaskRegistration& reg)
{
    ZemMaskenRef rec;
    {
        // One lock over the search and all the settings: the position stays right for the access
        // to the container, and no other thread sees a half-filled record.
        std::lock_guard lock(g_mutex);
        int i = ZemMasken::GetPointer(Value(name), true);
        rec = g_container[size_t(i - 1)];
        rec->set(MK::ZemDialog, reg.window);
        rec->set(MK::ZemGetController, reg.controller);
        rec->set(MK::ZemGenButtons, reg.genButtons);
        rec->set(MK::ZemBrowser, reg.browser);
        rec->set(MK::ZemAlias, reg.alias);
        rec->set(MK::ZemRights, reg.rights.isNil() ? Value("") : reg.rights);
        rec->set(MK::ZemkeyTraps, reg.keyTraps.isArray() ? reg.keyTraps : Value::array());
        rec->set(MK::ZemParentMAske, reg.parentName);
    }
    // A mask without a parent or without a window is not entered as anyone's child.
    if (reg.parentName.isNil() || !reg.window.isObject())
        return rec;
    // The children's names are read from their windows outside the lock; the append is one step.
    for (const Value& child : childrenOf(reg.parentName))
        if (memberOfObject(child, "ZemMaske").toStr() == name)
            return rec;
    // A parent that is not registered is passed over silently; the new mask is registered all the
    // same.
    withMask(reg.parentName, [&](ZemMasken& parent) {
        Value list = parent.get(MK::ZemChilds);
        if (!list.isArray()) {
            list = Value::array();
            parent.set(MK::ZemChilds, list);
        }
        list.asArray().items.push_back(reg.window);
    });
    return rec;
}

void MskAddStat(const std::string& name, const Value& groupBox)
{
    std::lock_guard lock(g_mutex);
    // Creates the record when there is none, so group boxes may be added before MskRegister, which
    // leaves this list alone.
    int i = ZemMasken::GetPointer(Value(name), true);
    ZemMasken& rec = *g_container[size_t(i - 1)];
    Value list = rec.get(MK::ZemStats);
    if (!list.isArray()) {
        list = Value::array();
        rec.set(MK::ZemStats, list);
    }
    list.asArray().items.push_back(groupBox);
}

Value MskNew(const Value&, const Value& window, const Value&, const Value& controller, const Value& newMask,
             const Value& rights, const Value& alias, const Value& browse, const Value& object, const Value&,
             const Value&, const Value&, const Value& tab)
{
    OXA_PROC("MSKNEW");
    // The window knows its own name; the mask name given here has no effect.
    Value args[] = {controller, newMask, rights, alias, browse, object, tab};
    Value result = send(window, "ZemMskNew", Args(args));
    // The window's method may return another object, which then takes the window's place for the
    // caller; any other result gives the window passed in.
    return result.isObject() ? result : window;
}

void MskNewFunc(const Value& name, const Value& block)
{
    withMask(name, [&](ZemMasken& rec) { rec.set(MK::ZemNewFunc, block); });
}

void MskNewAlterFunc(const Value& name, const Value& block)
{
    withMask(name, [&](ZemMasken& rec) { rec.set(MK::ZemNewAlternativeFunc, block); });
}

Value MskGetNewAlterFunc(const Value& name) { return memberOf(name, MK::ZemNewAlternativeFunc); }
Value MskGet(const Value& name) { return memberOf(name, MK::ZemDialog); }
Value MskGetTb(const Value& name) { return memberOf(name, MK::ZemBrowser); }

// Always an array, so a caller can loop over it without a test, even for an unknown mask.
Value MskGetChilds(const Value& name)
{
    Value childs = memberOf(name, MK::ZemChilds);
    return childs.isArray() ? childs : Value::array();
}

void MskSetFirstget(const Value& name, const Value& control)
{
    withMask(name, [&](ZemMasken& rec) { rec.set(MK::ZemFirstGet, control); });
}

Value MskGetFirstget(const Value& name)
{
    // A mask whose first control depends on the record shown names it by a block.
    const Value first = memberOf(name, MK::ZemFirstGet);
    // The block is evaluated after the lock has been released, at each call, and so names the
    // control that fits the record shown now.
    return first.isBlock() ? xb::evalBlock(first) : first;
}

void MskSetCodeblock(const Value& name, const Value& block, const Value& subMask)
{
    withMask(name, [&](ZemMasken& rec) {
        Value list = rec.get(MK::ZemDispCodeblocks);
        if (!list.isArray()) {
            list = Value::array();
            rec.set(MK::ZemDispCodeblocks, list);
        }
        // The second element is the tag by which MskDelCodeblock finds the pair. A block that mask
        // "110" sets on "100" is kept as {block, "110"} and goes when "110" is deleted.
        list.asArray().items.push_back(Value::array({block, subMask.isNil() ? name : subMask}));
    });
}

// Removes every pair with the tag, not just the first, and returns the record's list as it is
// afterwards, or NIL for an unknown mask. Without a sub mask it removes the blocks the mask set
// for itself.
Value MskDelCodeblock(const Value& name, const Value& subMask)
{
    const Value tag = subMask.isNil() ? name : subMask;
    Value result;
    withMask(name, [&](ZemMasken& rec) {
        result = rec.get(MK::ZemDispCodeblocks);
        if (!result.isArray())
            return;
        auto& items = result.asArray().items;
        std::erase_if(items, [&](const Value& pair) {
            if (!pair.isArray() || pair.arrayLen() < 2)
                return false;
            const Value& t = pair.asArray().items[1];
            return t.isString() && tag.isString() && t.asStr() == tag.asStr();
        });
    });
    return result;
}

bool MskDisp(const Value& name, const Value&, const Value& browse)
{
    // Without a window nothing is sent, and the answer is true all the same.
    Value window = memberOf(name, MK::ZemDialog);
    Value args[] = {browse};
    send(window, "ZemDispRootDetails", Args(args));
    return true;
}

// Takes the mask out of the registry and its parent, then destroys the window unless destroy is an
// explicit logical false. The record goes before the window does, so a call for the same name that
// comes from the window's destruction finds nothing and ends at once with true.
bool Mskdel(const Value& name, const Value& browseNr, const Value& destroy)
{
    OXA_PROC("MSKDEL");
    const bool destroying = !(destroy.isLogical() && !destroy.asBool());
    ZemMaskenRef rec = ZemMasken::find(name);
    if (!rec)
        return true;
    Value window = rec->get(MK::ZemDialog);
    Value parent = rec->get(MK::ZemParentMAske);
    // Done first, so that the parent no longer runs display blocks belonging to a mask that is
    // being taken down.
    if (!parent.isNil())
        MskDelCodeblock(parent, name);
    Value controller = rec->get(MK::ZemGetController);
    if (controller.isObject()) {
        Value args[] = {window};
        // The controller has to let go of the window while the window still exists.
        send(controller, "Killread", Args(args));
    }
    if (window.isObject())
        send(window, "ZemMenueDelWindow");
    {
        std::lock_guard lock(g_mutex);
        // New arrays are set instead of emptying the old ones, so a list that someone fetched
        // earlier keeps its elements.
        for (MK m : {MK::ZemStats, MK::ZemChilds, MK::ZemkeyTraps, MK::ZemDispCodeblocks})
            rec->set(m, Value::array());
        std::erase(g_container, rec);
    }
    if (!parent.isNil()) {
        for (const Value& child : childrenOf(parent))
            if (memberOfObject(child, "ZemMaske").toStr() == name.toStr()) {
                // The child was found by its name outside the lock, and the list may have changed
                // since; it is therefore sought again by identity before it is erased.
                withMask(parent, [&](ZemMasken& p) {
                    Value list = p.get(MK::ZemChilds);
                    if (!list.isArray())
                        return;
                    auto& items = list.asArray().items;
                    auto it = std::find_if(items.begin(), items.end(),
                                           [&](const Value& v) { return v.identical(child); });
                    if (it != items.end())
                        items.erase(it);
                });
                break;
            }
    }
    if (!browseNr.isNil())
        ZemAliasDelObj(browseNr);
    if (window.isObject()) {
        Value modeless[] = {Value(1)};
        // The modal state is set for a window that is kept as well, before a possible Destroy.
        send(window, "setModalState", Args(modeless));
        if (destroying) {
            Value args[] = {name, browseNr, Value(false)};
            send(window, "Destroy", Args(args));
        }
    }
    return true;
}

// True means that the mask is to stay: threads are counted on it and the question was not answered
// with yes. With a count of 0 nobody is asked.
bool MskThreadActivity(const Value& name)
{
    if (memberOf(name, MK::ZemThreads).toNum() <= 0)
        return false;
    return !Mess_Jn(Value(msg::ThreadsRunning));
}

bool MskCloseAll()
{
    OXA_PROC("MSKCLOSEALL");
    // Works on a copy, since every close takes records out of the container. The latest registered
    // mask is closed first.
    std::vector<ZemMaskenRef> masks = ZemMasken::GetMAskArr();
    for (auto it = masks.rbegin(); it != masks.rend(); ++it) {
        const ZemMaskenRef& rec = *it;
        // A mask that closed with an earlier one is no longer there.
        if (!stillRegistered(rec))
            continue;
        Value name = rec->get(MK::ZemMaske);
        if (!name.isString() || name.asStr() == kRootMask || isRecordMask(name.asStr()))
            continue;
        Value window = rec->get(MK::ZemDialog);
        Value closeBlock = memberOfObject(window, "close");
        if (window.isObject() && closeBlock.isBlock()) {
            Value result = xb::evalBlockWith(closeBlock, Value(), Value(), window);
            // Only a logical false counts as a refusal; NIL or any other result lets the walk go
            // on. Masks closed before the refusal stay closed, and Laststart is not written.
            if (result.isLogical() && !result.asBool()) {
                setClosingAllowed(false);
                return false;
            }
        } else if (window.isObject()) {
            Value args[] = {Value(kCloseEvent), Value(), Value()};
            // A window without a close block gets the close event instead, and its answer is not
            // looked at.
            send(window, "handleEvent", Args(args));
        }
    }
    saveLaststart();
    Value root = ZemDef().get(ZD::ZemMainDialog);
    if (root.isObject()) {
        Value args[] = {root};
        xb::callIfRegistered("SetAppFocus", Args(args));
    }
    return true;
}

// The first action for a key stays; a later one for the same key is ignored. The mask must be
// registered, and MskRegister replaces the whole list, so traps added before a new registration
// are lost.
void MskAddKeyTrap(const Value& name, const Value& key, const Value& action)
{
    const ZemMaskenRef rec = ZemMasken::find(name);
    if (!rec)
        return;
    const Value traps = rec->get(MK::ZemkeyTraps);
    if (!traps.isArray())
        return;
    for (const Value& trap : traps.asArray().items)
        if (trap.isArray() && trap.arrayLen() > 0 && xb::valuesExactEqual(trap[0], key))
            return;
    // A new list is set, so that the record changes under its own lock.
    std::vector<Value> items = traps.asArray().items;
    items.push_back(Value::array({key, action, rec->get(MK::ZemDialog)}));
    rec->set(MK::ZemkeyTraps, Value::array(std::move(items)));
}

// The three setters let other modules install their part without this one knowing them. The save
// check guards SaveMAsk, while the input check answers MskInputValid; installing one does not
// affect the other.
void setZemModal(std::function<void(ZemMasken&, bool)> fn) { g_zemModal.set(std::move(fn)); }

void setSaveMaskCheck(std::function<bool(const Value&)> fn) { g_saveCheck.set(std::move(fn)); }

void setMaskInputCheck(std::function<bool(const Value&)> fn) { g_inputCheck.set(std::move(fn)); }

bool MskInputValid(const Value& window)
{
    std::function<bool(const Value&)> check = g_inputCheck.get();
    return !check || !window.isObject() || check(window);
}

bool MskInputValidOf(const Value& maskName)
{
    if (!maskName.isString() || maskName.asStr().empty())
        return true;
    // An unknown mask gives NIL here, which MskInputValid takes as passed.
    return MskInputValid(memberOf(maskName, MK::ZemDialog));
}

// Drops the records only. No window is closed or told, and a record still held elsewhere lives on.
void MskResetRegistry()
{
    std::lock_guard lock(g_mutex);
    g_container.clear();
}

namespace {

// Gives ZemDefClass each mask's window with its child windows. Each record is read under its own
// lock, so the result need not be the state of one single moment.
std::vector<ZemDefClass::MaskWindows> maskWalk()
{
    std::vector<ZemDefClass::MaskWindows> out;
    for (const ZemMaskenRef& rec : ZemMasken::GetMAskArr())
        out.push_back({rec->get(MK::ZemDialog), rec->items(MK::ZemChilds)});
    return out;
}

}  // namespace

namespace {

// Table User for one step, with the logged-in user's record sought (name trimmed, upper case, padded).
class UserRecord {
public:
    // The selection is the first member: it is taken before the table opens and released only
    // after the destructor has closed it, as members are destroyed after the destructor's body.
    UserRecord() : selection_(xb::dbe::Select())
    {
        open_ = NeUse(Value("User"), Value(kUserAlias), Value("C"), Value("C"));
        if (open_) {
            const std::string key = xb::upperUtf8(xb::alltrim(ZemDef().getStr(ZD::User)));
            // A login " anna " is sought as "ANNA" followed by 16 blanks, 20 characters in all.
            // When the table cannot be opened, found_ stays false.
            found_ = xb::dbe::DbSeek(Value(xb::padR(key, kUserKeyWidth)));
        }
    }
    ~UserRecord()
    {
        if (open_)
            NeUse(Value(), Value(kUserAlias));
    }
    bool found() const { return found_; }

private:
    xb::dbe::detail::SelectGuard selection_;
    bool open_ = false;
    bool found_ = false;
};

}  // namespace

Value readUserField(const char* field)
{
    UserRecord user;
    // The field is read into the return value before the destructor of user closes the table. NIL
    // stands for a missing record or a table that did not open.
    return user.found() ? xb::dbe::FieldGet(field) : Value();
}

bool writeUserField(const char* field, const Value& value)
{
    UserRecord user;
    // The record is locked only once it has been found; without the lock nothing is written.
    if (!user.found() || !NeRLock(Value(kUserAlias)))
        return false;
    xb::dbe::FieldPut(field, value);
    const bool stored = NeCommitOrLog(Value(kUserAlias), std::string("Benutzerfeld ") + field + " nicht gespeichert");
    // Runs whether or not the commit succeeded, and before user closes the table.
    NeUnlock(Value(kUserAlias));
    return stored;
}

void registerMaskRegistryFunctions()
{
    // Hands the walk over as a function, so that ZemDefClass can go through the masks without
    // access to the container.
    ZemDefClass::setMaskWalk(maskWalk);
    xb::registerFunction("ZemMasken", [](Args) { return ZemMaskenClass(); });
    xb::registerFunction("MskNew", [](Args a) {
        return MskNew(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7),
                      arg(a, 8), arg(a, 9), arg(a, 10), arg(a, 11), arg(a, 12));
    });
    xb::registerFunction("MskNewFunc", [](Args a) { MskNewFunc(arg(a, 0), arg(a, 1)); return Value(); });
    xb::registerFunction("MskNewAlterFunc", [](Args a) { MskNewAlterFunc(arg(a, 0), arg(a, 1)); return Value(); });
    xb::registerFunction("MskGetNewAlterFunc", [](Args a) { return MskGetNewAlterFunc(arg(a, 0)); });
    xb::registerFunction("MskGet", [](Args a) { return MskGet(arg(a, 0)); });
    xb::registerFunction("MskGetTb", [](Args a) { return MskGetTb(arg(a, 0)); });
    xb::registerFunction("MskGetChilds", [](Args a) { return MskGetChilds(arg(a, 0)); });
    xb::registerFunction("MskSetFirstget", [](Args a) { MskSetFirstget(arg(a, 0), arg(a, 1)); return Value(); });
    xb::registerFunction("MskGetFirstget", [](Args a) { return MskGetFirstget(arg(a, 0)); });
    xb::registerFunction("MskSetCodeblock", [](Args a) {
        MskSetCodeblock(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("MskDelCodeblock", [](Args a) { return MskDelCodeblock(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("MskDisp", [](Args a) { return Value(MskDisp(arg(a, 0), arg(a, 1), arg(a, 2))); });
    // A third argument left NIL destroys the window, since Mskdel only spares it for a logical
    // false.
    xb::registerFunction("Mskdel", [](Args a) { return Value(Mskdel(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("MskThreadActivity", [](Args a) { return Value(MskThreadActivity(arg(a, 0))); });
    xb::registerFunction("MskCloseAll", [](Args) { return Value(MskCloseAll()); });
}

}  // namespace zem

// Returns one line per mask, followed by the call stack, for example: 100 "Title" shown disabled
// 0x. The text lives in a static string, so the pointer holds only until the next call.
extern "C" const char* oxaMaskState()
{
    using namespace zem;
    static std::string s;
    s = "masks:\n";
    for (const ZemMaskenRef& rec : ZemMasken::GetMAskArr()) {
        if (!rec)
            continue;
        const Value window = rec->get(MK::ZemDialog);
        s += "  " + rec->name();
        // An object that is no XbpPart is reported like a missing window, since visibility can
        // only be asked of a part.
        if (auto part = std::dynamic_pointer_cast<xb::xbp::XbpPart>(window.isObject() ? window.asObject() : nullptr)) {
            s += " \"" + xb::readMember(window, "title").toStr() + "\"";
            s += part->isVisible() ? " shown" : " not shown";
            s += " disabled " + std::to_string(int(xb::readMember(window, "zemModalCounter").toNum())) + "x";
        } else {
            s += " without a window";
        }
        s += "\n";
    }
    s += "call stack:\n" + xb::callStackText(0) + "\n";
    return s.c_str();
}
