/*
 * Keeps the process-wide settings as an array of values indexed by ZD, and serves them to C++
 * callers by enum and to stored texts by name. Calls by name end in the same typed methods, which
 * take the recursive mutex_ for one access at a time; a sequence that must hold together belongs
 * in locked(). One member, ZemThreadContainer, is a list of {key, object} pairs with its own
 * search, add and remove methods. The rest works on windows: a recursive walk that sets or resets
 * the wait pointer, and helpers that take events from the thread's queue and pass them to their
 * windows.
 */
#include "WFUNX/shell/zemdef.h"

#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"
#include "platform/xbp/eventqueue.h"

#include <sys/utsname.h>

#include <algorithm>

namespace zem {

using xb::Value;

namespace {

// Generated from the same list as ZD, so position i holds the text of ZD(i): User is index 1 in
// both. A member added to ZEMDEF_MEMBERS appears here by itself, but starts as NIL unless
// Initclass gives it a value.
const char* const kMemberNames[] = {
#define ZEMDEF_NAME(name) #name,
    ZEMDEF_MEMBERS(ZEMDEF_NAME)
#undef ZEMDEF_NAME
};

std::string upper(std::string_view s) { return xb::upperAscii(s); }

// Linear search with both sides folded to upper case, so a stored text may write USER or user; -1
// means no such member.
int memberIndex(std::string_view name)
{
    std::string key = upper(name);
    for (int i = 0; i < int(ZD::Count); ++i)
        if (upper(kMemberNames[i]) == key)
            return i;
    return -1;
}

// Builds a new array on each call, so two members never start out with the same one.
Value emptyArray() { return Value::array(0); }

// The text the runtime's OS() gives for the system version.
std::string osVersionText()
{
    struct utsname u {};
    if (uname(&u) != 0)
        return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

// A static inside the function exists from its first use, even if another unit's static
// initialiser calls setMaskWalk. Touch it only while holding g_maskWalkMutex.
ZemDefClass::MaskWalk& maskWalk()
{
    static ZemDefClass::MaskWalk walk;
    return walk;
}
// Separate from mutex_, so setMaskWalk can register its function without creating the context.
std::mutex g_maskWalkMutex;

}  // namespace

ZemDefClass::ZemDefClass() { Initclass(); }

ZemDefClass& ZemDefClass::instance() { return *object(); }

std::shared_ptr<ZemDefClass> ZemDefClass::object()
{
    // The constructor is private, hence new instead of make_shared. The language runs this
    // initialiser once even when several threads arrive together, and the shared owner is what
    // lets callMethod use shared_from_this.
    static std::shared_ptr<ZemDefClass> ctx(new ZemDefClass());
    return ctx;
}

// ZD::Count is not a valid argument: it is one past the last name.
const char* ZemDefClass::memberName(ZD member) { return kMemberNames[size_t(member)]; }

// Clears every member to NIL and then sets the start values, so members not named below, such as
// DacSession, ZemMainDialog and BackClr, stay NIL. Calling it later discards registry entries,
// user data and settings alike.
void ZemDefClass::Initclass()
{
    std::lock_guard lock(mutex_);
    for (auto& m : members_)
        m = Value();
    // Hides the member function set and writes straight into members_, under the lock taken above.
    auto set = [&](ZD m, Value v) { members_[size_t(m)] = std::move(v); };

    set(ZD::ZemThreadContainer, emptyArray());
    set(ZD::User, std::string(20, ' '));
    set(ZD::UserNr, "");
    set(ZD::UserGrps, "");
    for (ZD m : {ZD::TableUp, ZD::Negativ, ZD::Zebra, ZD::IsAdmin, ZD::DoTracking, ZD::IsDataServer,
                 ZD::Direktdruck, ZD::Zentral, ZD::Autostart, ZD::UmsatzPreview, ZD::TelefonUseTapi,
                 ZD::ZemTEstWindow, ZD::ZemAutoUSer, ZD::ZemAutoMandant, ZD::ZemGfGruppe, ZD::ZemChartGruppe,
                 ZD::ZemAlertmsgopen, ZD::ZEMAnsi})
        set(m, false);
    for (ZD m : {ZD::DoDbhistorie, ZD::DoDelhistorie, ZD::Confirm, ZD::EnterUp})
        set(m, true);
    for (ZD m : {ZD::FileDir, ZD::USrTasks, ZD::SysTAsks, ZD::AutoArr, ZD::Xfinderarr, ZD::ScreenMaxSize,
                 ZD::VersandArten, ZD::Lieferarten, ZD::Zahlungsarten, ZD::LaenderCodes, ZD::SprachCodes,
                 ZD::TBsearchgetHistory, ZD::ZemRootWindowArr})
        set(m, emptyArray());
    for (ZD m : {ZD::PAth, ZD::Email, ZD::Mandant, ZD::Name, ZD::Zusatz, ZD::Strasse, ZD::plzort, ZD::AkSprache,
                 ZD::AkSub, ZD::TelefonWahl, ZD::USerVerNr, ZD::Izeichen, ZD::Iname, ZD::ZemAutoMandantNr})
        set(m, "");
    set(ZD::MAndNr, "M0001");
    set(ZD::Gruppe, "M0001");
    set(ZD::StationId, "000000000000");
    set(ZD::NetDelay, 10);
    set(ZD::XBPID, 1);
    set(ZD::Version, "Oxa v2.9a (Vista)");
    set(ZD::FontB, 0);
    set(ZD::FontH, 0);
    set(ZD::TelefonDelay, 200000);
    set(ZD::TelefonPort, 1);
    set(ZD::Telefonspeed, 9600);
    set(ZD::DacSessionCounter, 0);
    set(ZD::ZemTrefresh, 0);
    set(ZD::ZEMAdvicetips, 8);

    // Holds 28 separate arrays, so each code list can be filled on its own.
    std::vector<Value> codeLists;
    for (int i = 0; i < 28; ++i)
        codeLists.push_back(emptyArray());
    set(ZD::ZemAppArray, Value::array(std::move(codeLists)));

    std::string os = osVersionText();
    set(ZD::ZemOsversion, os);
    set(ZD::ZEMVista, os.find("6.0") != std::string::npos);

    // The double-line frame of code page 850 (corners and sides clockwise from the top left, then the fill).
    std::string frame = xb::toUtf8(std::string{char(201), char(205), char(187), char(186), char(188), char(205),
                                               char(200), char(186), ' '},
                                   xb::CodePage::CP850);
    // Position is meaning in the list below: value n is what fs(n) returns, so the 27th, 6.5, is
    // fs::PixelsPerChar and the 35th, "\\SYSTEM", is fs::DirSystem. Inserting or removing a value
    // shifts everything after it away from the constants in the header; a new one belongs at the
    // end, with fs::Count raised.
    Value none;
    // Element 2 held the login's master password, which this system does not have.
    std::vector<Value> f = {20,    std::string(6, ' '), 25,       32,       false,    none,     false,
                            "",    8,                   none,     5,        200,      60,       20,
                            50,    10,                  60,       20,       15,       65,       10,
                            10,    40,                  10,       40,       40,       Value(6.5, 3, 1),
                            true,  none,                frame,    true,     10,       1,        8,
                            "\\SYSTEM", "\\CONFIG",     "\\DATA", "\\GLOBAL", "\\TMP", ".dbf",  ".ctl",
                            ".par", ".pro",             none,     ".cdx",   ".fpt",   ".mem",   ".hlp",
                            ".txt"};
    set(ZD::FS, Value::array(std::move(f)));
}

Value ZemDefClass::get(ZD member) const
{
    std::lock_guard lock(mutex_);
    return members_[size_t(member)];
}

void ZemDefClass::set(ZD member, Value v)
{
    std::lock_guard lock(mutex_);
    members_[size_t(member)] = std::move(v);
}

void ZemDefClass::locked(const std::function<void()>& fn)
{
    // The mutex is recursive, so fn can call get, set or fs on this thread without deadlock. Other
    // threads wait for the context until fn returns, so keep fn short.
    std::lock_guard lock(mutex_);
    fn();
}

// Each typed read locks for itself, so two in a row may straddle another thread's set; use
// locked() when the values must match.
std::string ZemDefClass::getStr(ZD member) const { return get(member).toStr(); }
double ZemDefClass::getNum(ZD member) const { return get(member).toNum(); }
bool ZemDefClass::getBool(ZD member) const { return get(member).toBool(); }

Value ZemDefClass::fs(int i) const
{
    std::lock_guard lock(mutex_);
    const Value& f = members_[size_t(ZD::FS)];
    // Converts the 1-based index and also covers an FS replaced through set by something that is
    // no array. With the 49 start values, fs(0) and fs(50) give NIL.
    if (!f.isArray() || i < 1 || size_t(i) > f.arrayLen())
        return Value();
    return f[size_t(i - 1)];
}

std::string ZemDefClass::fsText(int i) const
{
    return xb::trimBlanks(fs(i).toStr());
}

void ZemDefClass::setFs(int i, Value v)
{
    std::lock_guard lock(mutex_);
    Value& f = members_[size_t(ZD::FS)];
    // An index out of range is ignored without notice; FS never grows here.
    if (f.isArray() && i >= 1 && size_t(i) <= f.arrayLen())
        f[size_t(i - 1)] = std::move(v);
}

// Counts up and reads back under one lock, so two threads cannot get the same number. The counter
// starts at 1, so the first call returns 2.
int ZemDefClass::GetXbpId()
{
    std::lock_guard lock(mutex_);
    Value& id = members_[size_t(ZD::XBPID)];
    id = Value(id.toNum() + 1, Value::kNoWidth, 0);
    return int(id.asNum());
}

// Returns the 1-based position of the first entry whose key matches exactly, or 0. Another
// thread's Delobj can shift the position once the lock is released; use objectOf to get the object
// itself.
int ZemDefClass::GetPointer(const Value& key) const
{
    std::lock_guard lock(mutex_);
    const auto& items = members_[size_t(ZD::ZemThreadContainer)].asArray().items;
    for (size_t i = 0; i < items.size(); ++i) {
        const Value& entry = items[i];
        if (entry.isArray() && entry.arrayLen() >= 1 && xb::valuesExactEqual(entry[0], key))
            return int(i + 1);
    }
    return 0;
}

// Replaces an existing entry only. The result is the number of entries, not the index: with three
// entries, index 5 changes nothing and returns 3.
int ZemDefClass::SetObj(int index, const Value& entry)
{
    std::lock_guard lock(mutex_);
    auto& items = members_[size_t(ZD::ZemThreadContainer)].asArray().items;
    if (index >= 1 && size_t(index) <= items.size())
        items[size_t(index - 1)] = entry;
    return int(items.size());
}

// Appends without looking for an entry with the same key; later duplicates stay hidden from
// GetPointer and objectOf, which stop at the first match. The new count is also the position of
// the new entry.
int ZemDefClass::NewPointer(const Value& entry)
{
    std::lock_guard lock(mutex_);
    auto& items = members_[size_t(ZD::ZemThreadContainer)].asArray().items;
    items.push_back(entry);
    return int(items.size());
}

Value ZemDefClass::Getobj(int index) const
{
    std::lock_guard lock(mutex_);
    const auto& items = members_[size_t(ZD::ZemThreadContainer)].asArray().items;
    // Index 0, the not-found result of GetPointer, gives NIL like any other index out of range.
    if (index < 1 || size_t(index) > items.size())
        return Value();
    return items[size_t(index - 1)];
}

bool ZemDefClass::objectOf(const Value& key, Value& object) const
{
    std::lock_guard lock(mutex_);
    for (const Value& entry : members_[size_t(ZD::ZemThreadContainer)].asArray().items)
        if (entry.isArray() && entry.arrayLen() >= 1 && xb::valuesExactEqual(entry[0], key)) {
            // A pair without a second element still counts as found and yields NIL. When no key
            // matches, object keeps the value the caller gave it.
            object = entry.arrayLen() >= 2 ? entry[1] : Value();
            return true;
        }
    return false;
}

Value ZemDefClass::GetThreadArr() const { return get(ZD::ZemThreadContainer); }

void ZemDefClass::Delobj(const Value& key) { Delobj(key, nullptr); }

// Removes the first matching pair at most. A null object matches by key alone; otherwise the pair
// must hold that very object, so with pairs {k, A} and {k, B} a call for B passes over the first
// and removes the second.
void ZemDefClass::Delobj(const Value& key, const xb::ObjectRef& object)
{
    std::lock_guard lock(mutex_);
    auto& items = members_[size_t(ZD::ZemThreadContainer)].asArray().items;
    int pos = 0;
    for (size_t i = 0; i < items.size() && pos == 0; ++i) {
        const Value& entry = items[i];
        if (entry.isArray() && entry.arrayLen() >= 1 && xb::valuesExactEqual(entry[0], key) &&
            (!object || (entry.arrayLen() >= 2 && entry[1].isObject() && entry[1].asObject() == object)))
            pos = int(i + 1);
    }
    if (pos > 0 && size_t(pos) <= items.size()) {
        // The pair is shared: whoever still holds it sees the entry emptied.
        Value& entry = items[size_t(pos - 1)];
        if (entry.isArray())
            for (size_t i = 0; i < entry.arrayLen() && i < 2; ++i)
                entry[i] = Value();
        // Entries behind the removed one move down by one, which makes positions fetched earlier
        // stale.
        items.erase(items.begin() + (pos - 1));
    }
}

void ZemDefClass::ZemEndDacSession()
{
    Value session;
    {
        std::lock_guard lock(mutex_);
        Value& counter = members_[size_t(ZD::DacSessionCounter)];
        // The count drops on each call: from 2 to 1 the session stays, from 1 to 0 it goes on to
        // the disconnect.
        counter = Value(counter.toNum() - 1, Value::kNoWidth, 0);
        if (counter.asNum() > 0 || !members_[size_t(ZD::DacSession)].isObject())
            return;
        // Taking the session out and clearing the member in the same locked step means only one
        // thread can reach the disconnect for it.
        session = members_[size_t(ZD::DacSession)];
        members_[size_t(ZD::DacSession)] = Value();
    }
    // Disconnect outside the lock: the connection may take its time.
    Value ignored;
    session.asObject()->callMethod("disconnect", {}, ignored);
}

namespace {

// A window's member or method result, NIL when the object has neither.
Value send(const Value& obj, std::string_view name, xb::Args args = {})
{
    Value result;
    if (!obj.isObject())
        return result;
    // The method is tried first; the member is read only when callMethod reports that it does not
    // know the name. This lets childList be either one.
    if (!obj.asObject()->callMethod(name, args, result))
        obj.asObject()->getMember(name, result);
    return result;
}

bool isMaskWindow(const Value& window)
{
    if (!window.isObject())
        return false;
    std::string cls = upper(window.asObject()->className());
    // Compares only the start of the name, so classes whose names continue after XBPZEMDIALOG
    // count too.
    return cls.rfind("XBPZEMDIALOG", 0) == 0;
}

void setPointer(const Value& window, bool wait)
{
    if (wait) {
        Value args[] = {Value(), Value(3), Value(2)};
        send(window, "setPointer", xb::Args(args));
    } else {
        send(window, "setPointer");
    }
}

}  // namespace

void ZemDefClass::setMaskWalk(MaskWalk walk)
{
    std::lock_guard lock(g_maskWalkMutex);
    maskWalk() = std::move(walk);
}

// Sets the pointer on the window, then on everything below it through childList. The starting
// call, depth 0, also follows the mask registry: from the root window to the other registered
// masks, from a mask window to its child masks. Those are walked at depth 1 and so do not consult
// the registry again.
void ZemDefClass::walkPointer(const Value& window, bool wait, int depth)
{
    // Mask windows list each other as children; the depth bound stops a cycle.
    if (!window.isObject() || depth > 16)
        return;
    setPointer(window, wait);
    Value children = send(window, "childList");
    if (children.isArray()) {
        for (const Value& child : children.asArray().items) {
            // A child with children of its own gets its pointer from the recursive call; a leaf is
            // set directly.
            Value grandChildren = send(child, "childList");
            if (grandChildren.isArray() && grandChildren.arrayLen() > 0)
                walkPointer(child, wait, depth + 1);
            else
                setPointer(child, wait);
        }
    }
    // Without this return each nested control would run the registry walk again.
    if (depth > 0)
        return;

    MaskWalk walk;
    {
        std::lock_guard lock(g_maskWalkMutex);
        // Copied under the lock and called after its release, so the registered function may take
        // locks of its own or call setMaskWalk without deadlock.
        walk = maskWalk();
    }
    if (!walk)
        return;
    Value root = get(ZD::ZemMainDialog);
    // With no main dialog set, root is NIL and the window can only be treated as a mask.
    bool isRoot = root.isObject() && window.identical(root);
    for (const MaskWindows& mask : walk()) {
        if (isRoot) {
            if (mask.window.isObject() && !mask.window.identical(root))
                walkPointer(mask.window, wait, depth + 1);
        } else if (isMaskWindow(window) && mask.window.identical(window)) {
            // The window itself is skipped in its own child list, since it was handled at the
            // start.
            for (const Value& child : mask.children)
                if (child.isObject() && !child.identical(window))
                    walkPointer(child, wait, depth + 1);
        }
    }
}

void ZemDefClass::ZemStartWait(const Value& window)
{
    // With neither a window nor a main dialog the walk returns at once. No nesting is counted
    // here: one ZemEndWait resets the pointer after any number of starts.
    walkPointer(window.isNil() ? get(ZD::ZemMainDialog) : window, true, 0);
}

void ZemDefClass::ZemEndWait(const Value& window)
{
    walkPointer(window.isNil() ? get(ZD::ZemMainDialog) : window, false, 0);
}

namespace {

// The next event of the thread's queue as {event, mp1, mp2, obj}; timeout in seconds.
Value appEvent(const Value& timeout)
{
    Value mp1, mp2;
    xb::ObjectRef obj;
    int event = xb::xbp::appEvent(mp1, mp2, obj, timeout.toNum());
    // The four positions are fixed, as dispatch and the event methods read them by index; an event
    // without a window has NIL at position 3.
    return Value::array({Value(event), mp1, mp2, obj ? Value(obj) : Value()});
}

void dispatch(const Value& ev)
{
    Value window = ev[3];
    Value args[] = {ev[0], ev[1], ev[2]};
    send(window, "handleEvent", xb::Args(args));
}

}  // namespace

// Events that a handler posts during dispatch are taken by the same loop, which ends when the
// queue is empty.
void ZemDefClass::ZemClearEvent(bool doDispatch)
{
    while (xb::xbp::nextAppEvent() != 0) {
        Value ev = appEvent(Value(0.01, Value::kNoWidth, 2));
        // Nothing was fetched although an event seemed pending; leaving here keeps the loop from
        // spinning.
        if (ev[0].toNum() == 0)
            break;
        if (doDispatch && ev[3].isObject())
            dispatch(ev);
    }
}

// Takes at most one event. When none arrives the result is still a four-element array, with 0 as
// its event.
Value ZemDefClass::ZemSimpleEvent(const Value& timeout)
{
    Value ev = appEvent(timeout.isNil() ? Value(0.01, Value::kNoWidth, 2) : timeout);
    // An event without a window has nobody to hand it to; it still comes back to the caller.
    if (ev[0].toNum() != 0 && ev[3].isObject())
        dispatch(ev);
    return ev;
}

bool ZemDefClass::getMember(std::string_view name, Value& out)
{
    // The object registry is protected: only its methods reach it.
    int i = memberIndex(name);
    if (i < 0 || ZD(i) == ZD::ZemThreadContainer)
        return false;
    out = get(ZD(i));
    return true;
}

bool ZemDefClass::setMember(std::string_view name, const Value& v)
{
    // Same limits as getMember: an unknown name or the object registry returns false and changes
    // nothing.
    int i = memberIndex(name);
    if (i < 0 || ZD(i) == ZD::ZemThreadContainer)
        return false;
    set(ZD(i), v);
    return true;
}

// Entry point for calls by name, in any case. False means the name is no method here, which lets a
// caller such as send go on to getMember. Methods that return nothing leave result NIL, and DELOBJ
// reaches only the form that matches by key.
bool ZemDefClass::callMethod(std::string_view name, xb::Args args, Value& result)
{
    std::string m = upper(name);
    auto a = [&](size_t i) { return xb::arg(args, i); };
    result = Value();
    if (m == "INITCLASS") Initclass();
    else if (m == "INIT") result = Value(shared_from_this());
    else if (m == "ZEMSTARTWAIT") ZemStartWait(a(0));
    else if (m == "ZEMENDWAIT") ZemEndWait(a(0));
    else if (m == "GETXBPID") result = Value(GetXbpId());
    else if (m == "ZEMCLEAREVENT") ZemClearEvent(a(0).toBool());
    else if (m == "ZEMSIMPLEEVENT") result = ZemSimpleEvent(a(0));
    else if (m == "GETPOINTER") result = Value(GetPointer(a(0)));
    else if (m == "SETOBJ") result = Value(SetObj(int(a(0).toNum()), a(1)));
    else if (m == "NEWPOINTER") result = Value(NewPointer(a(0)));
    else if (m == "GETOBJ") result = Getobj(int(a(0).toNum()));
    else if (m == "GETTHREADARR") result = GetThreadArr();
    else if (m == "DELOBJ") Delobj(a(0));
    else if (m == "ZEMENDDACSESSION") ZemEndDacSession();
    else return false;
    return true;
}

void registerZemDefFunctions()
{
    // Each call returns the same context, so ZemDefClass():User in a stored text goes through
    // getMember to the shared value.
    xb::registerFunction("ZemDefClass", [](xb::Args) { return Value(xb::ObjectRef(ZemDefClass::object())); });
}

}  // namespace zem
