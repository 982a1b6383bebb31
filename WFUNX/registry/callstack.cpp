/*
 * Records menu calls as texts that can be run again, in a bounded call stack and, while recording
 * is on, in a scene list. MnsetCallstack and MnsetCallstackText push the text, run the call and
 * then offer the text to the scene through MnAddscene. MnStartSceneRec clears and arms the
 * recorder, MnStopSceneRec stores the scene or a shortcut in the mask's UserDef record, and
 * MnRunSceneRec reads the scene back and hands its lines to runCallText. Both lists live in g_rec
 * under one mutex, which is released before a call runs, because that call may itself come back to
 * the recorder.
 */
#include "WFUNX/registry/callstack.h"

#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/shortcuts.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/xbp/menu.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace zem {

using namespace xb;

namespace {

// Scene field colours of the status row: pink while recording, dark green otherwise.
constexpr int kColourRecording = 3;
constexpr int kColourIdle = 12;

// The mutex guards the other three fields. The stack holds its oldest text at the front; the scene
// grows only while active is set and keeps its lines after a stop, until the next start clears
// them.
struct Recorder {
    std::mutex mutex;
    std::deque<std::string> callStack;
    std::vector<std::string> scene;
    bool active = false;
} g_rec;

// Something that is no object gives NIL, so callers need to test only the result.
Value member(const Value& obj, const char* name)
{
    Value v;
    if (obj.isObject())
        obj.asObject()->getMember(name, v);
    return v;
}

void setSceneField(const Value& window, int colour, const std::string& caption)
{
    Value field = member(window, "ZemStatusRowScene");
    if (!field.isObject())
        return;
    Value c(colour), t(caption), r;
    field.asObject()->callMethod("setColorFG", Args(&c, 1), r);
    field.asObject()->callMethod("setCaption", Args(&t, 1), r);
}

// An empty why becomes "fehlgeschlagen", so the line always ends in a reason; the same line goes
// to the event log first and then to the user.
void report(const std::string& text, const std::string& why)
{
    std::string line = "Aufruf " + text + ": " + (why.empty() ? std::string("fehlgeschlagen") : why);
    ZemWriteEp(-1, line, "Menü");
    Mess(Value(line));
}

// The mask's own UserDef record (the window profile's key), opened for one operation.
class UserDefTable {
public:
    bool ok() const { return area_.ok(); }
    bool seek(const std::string& profile) { return area_.seek(area_.windowKey(profile)); }
    bool lock() { return NeRLock(Value(area_.alias())); }
    void put(const char* field, const Value& v) { area_.put(field, v); }
    Value get(const char* field) const { return area_.get(field); }
    const std::string& alias() const { return area_.alias(); }
    void commit()
    {
        // Commit and unlock belong together: a path that has taken lock() has to end here, or the
        // record stays locked.
        NeCommitOrLog(Value(area_.alias()), "Menüeinstellung nicht gespeichert");
        NeUnlock(Value(area_.alias()));
    }

private:
    UserDefArea area_;
};

// A value that is no menu counts as unchecked, so toggling it would ask for "on".
bool itemChecked(const Value& menu, int item)
{
    auto m = std::dynamic_pointer_cast<xbp::XbpMenuBase>(menu.isObject() ? menu.asObject() : nullptr);
    return m && m->isItemChecked(item);
}

void checkItem(const Value& menu, int item, bool on)
{
    if (auto m = std::dynamic_pointer_cast<xbp::XbpMenuBase>(menu.isObject() ? menu.asObject() : nullptr))
        m->checkItem(item, on);
}

}  // namespace

bool runCallBlock(const Value& block, const std::string& text)
{
    std::string why;
    // The lambda answers true whatever the block returns, so ok tells only of a run-time error and
    // not of a block that returned false.
    bool ok = xb::runGuarded([&] {
        evalBlock(block);
        return true;
    }, &why);
    if (!ok)
        report(text, why);
    return ok;
}

bool runCallText(const std::string& text)
{
    // The text is compiled as it stands, never spliced into other program text.
    auto compiled = compileExpression(text);
    if (!compiled.ok()) {
        report(text, compiled.error ? compiled.error->message() : std::string());
        return false;
    }
    return runCallBlock(compiled.block, text);
}

// Returns a copy made under the lock, oldest call first, so later pushes do not change what the
// caller holds.
Value MngetCallstack()
{
    std::lock_guard lock(g_rec.mutex);
    std::vector<Value> out(g_rec.callStack.begin(), g_rec.callStack.end());
    return Value::array(std::move(out));
}

void MnResetCallstack()
{
    std::lock_guard lock(g_rec.mutex);
    g_rec.callStack.clear();
}

namespace {
void pushCall(const std::string& text)
{
    std::lock_guard lock(g_rec.mutex);
    g_rec.callStack.push_back(text);
    // With 100 texts stored, the next push makes 101 and one removal at the front brings it back
    // to 100, so the oldest call is lost.
    while (g_rec.callStack.size() > kCallStackSize)
        g_rec.callStack.pop_front();
}
}  // namespace

// The text is on the stack before the action starts, but reaches the scene only after it has
// returned. The action runs unguarded: an error that leaves it skips MnAddscene. Lines recorded by
// the action itself stand before its own text in the scene.
void MnsetCallstack(const Value& action, const std::string& text)
{
    pushCall(text);
    evalBlock(action);
    MnAddscene(text);
}

// A failing text has been reported by runCallText and is still added to a running scene; only the
// result tells the caller.
bool MnsetCallstackText(const std::string& text)
{
    pushCall(text);
    bool ok = runCallText(text);
    MnAddscene(text);
    return ok;
}

void MnAddscene(const std::string& text)
{
    std::lock_guard lock(g_rec.mutex);
    if (g_rec.active)
        g_rec.scene.push_back(text);
}

void MnRunCallstack(const Value& calls)
{
    // The stack is emptied even when calls is no array; otherwise it is refilled by the texts
    // replayed below.
    MnResetCallstack();
    if (!calls.isArray())
        return;
    for (size_t i = 0; i < calls.arrayLen(); ++i) {
        std::string text = calls[i].toStr();
        // Pushed and run without MnAddscene, so the replayed texts are not themselves added to a
        // scene. A failing one does not stop those after it.
        pushCall(text);
        runCallText(text);
    }
}

void MnStartSceneRec(const Value& window, const std::string& caption)
{
    {
        std::lock_guard lock(g_rec.mutex);
        g_rec.scene.clear();
        g_rec.active = true;
    }
    setSceneField(window, kColourRecording, caption.empty() ? "REC" : caption);
}

// Without a window object nothing is stored and the recorder keeps its state. With one, recording
// ends even if save is false or the record could not be found or locked.
void MnStopSceneRec(const Value& window, const std::string& kind, bool save, const Value& keyPair)
{
    if (!window.isObject())
        return;
    std::string profile = member(window, "ZemMaske").toStr();
    if (save) {
        UserDefTable t;
        if (t.ok() && t.seek(profile) && t.lock()) {
            std::string why;
            // Guarded so that an error while building or storing the list still reaches commit()
            // below, which releases the record lock.
            bool ok = xb::runGuarded([&] {
                // Kind "S" stores the scene and ignores keyPair; another kind without an array as
                // key pair changes no field.
                if (kind == "S") {
                    std::vector<Value> lines;
                    {
                        // Copied under the lock, each line wrapped in an array of its own: the
                        // lines a and b become {{a}, {b}}, which MnRunSceneRec unwraps again.
                        std::lock_guard lock(g_rec.mutex);
                        for (const auto& l : g_rec.scene)
                            lines.push_back(Value::array({Value(l)}));
                    }
                    t.put("SCENE", Value(AtoMemo(Value::array(std::move(lines)))));
                } else if (keyPair.isArray()) {
                    Value list = updateShortcutList(MemotoA(t.get("SHORTCUT").toStr()), keyPair);
                    t.put("SHORTCUT", Value(AtoMemo(list)));
                }
                return true;
            }, &why);
            if (!ok)
                report("Szene speichern", why);
            t.commit();
        }
    }
    setSceneField(window, kColourIdle, "Scene");
    std::lock_guard lock(g_rec.mutex);
    g_rec.active = false;
}

void MnRunSceneRec(const std::string& profile)
{
    {
        // Recording is switched off first, otherwise the replayed calls could append themselves to
        // the scene.
        std::lock_guard lock(g_rec.mutex);
        g_rec.active = false;
    }
    std::vector<std::string> lines;
    {
        UserDefTable t;
        if (!t.ok() || !t.seek(profile))
            return;
        Value scene = MemotoA(t.get("SCENE").toStr());
        for (size_t i = 0; scene.isArray() && i < scene.arrayLen(); ++i) {
            const Value& e = scene[i];
            // Takes a wrapped line as MnStopSceneRec stores it, and also a plain value.
            std::string line = e.isArray() && e.arrayLen() > 0 ? e[0].toStr() : e.toStr();
            if (!std::string(alltrim(line)).empty())
                lines.push_back(line);
        }
    }
    // Replayed after the table is closed: a replayed call may open windows that use UserDef themselves.
    for (const auto& line : lines)
        runCallText(" " + line);
}

// Builds the text that MnRecMskOpen records and a replay compiles. The number is padded to at
// least five places: mask ABC, browse 7, no search gives MnOpenMsk("ABC",     7,.f.).
std::string mnMaskOpenLine(const std::string& mask, int browseNr, bool search)
{
    // Room for the longest 32-bit int, 11 characters with its sign, and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%5d", browseNr);
    return "MnOpenMsk(\"" + mask + "\", " + number + (search ? ",.t.)" : ",.f.)");
}

void MnRecMskOpen(const std::string& mask, int browseNr, bool search)
{
    // Spares building the text when nothing records; MnAddscene tests the flag again under the
    // lock.
    if (sceneRecording())
        MnAddscene(mnMaskOpenLine(mask, browseNr, search));
}

void MnOpenMsk(const std::string& mask, int browseNr, bool search)
{
    Value window = MskGet(Value(mask));
    Value browse = upcalls::tbget(Value(browseNr));
    // A search needs only the browse, whose search block is evaluated; opening needs both the
    // window and the browse, and does nothing if either is not found.
    if (search) {
        if (browse.isObject())
            evalBlock(member(browse, "TBSearchBlock"));
        return;
    }
    if (window.isObject() && browse.isObject()) {
        Value args[] = {Value(mask), browse};
        Value r;
        window.asObject()->callMethod("ZemMskStd", Args(args, 2), r);
    }
}

void MnSetSceneAuto(const std::string& profile, const Value& menu, int item)
{
    UserDefTable t;
    if (!t.ok() || !t.seek(profile))
        return;
    if (menu.isNil() || item < 1 || !t.lock())
        return;
    // The new state is the opposite of the item's mark, not of the stored field. Field and mark
    // change only once the lock is held, so a refused lock leaves both as they were.
    bool on = !itemChecked(menu, item);
    t.put("SCENEAUTO", Value(on ? "J" : "N"));
    checkItem(menu, item, on);
    t.commit();
}

namespace {

// Sets FIX for one mask and then for its child masks, depth first. A mask without a record ends
// the descent there; a refused lock skips only that mask, and its children are still visited.
void setSubMaskFix(UserDefTable& t, const std::string& profile, bool set)
{
    Value children = MskGetChilds(Value(profile));
    if (!t.seek(profile))
        return;
    if (t.lock()) {
        Value window = set ? MskGet(Value(profile)) : Value();
        // Setting needs the mask's window: if there is none, "N" is stored even though set is
        // true.
        bool fix = set && window.isObject();
        t.put("FIX", Value(fix ? "J" : "N"));
        if (fix) {
            Value args[] = {Value(t.alias()), Value(false)};
            Value r;
            window.asObject()->callMethod("ZemDispSaveParam", Args(args, 2), r);
        }
        // Committed and unlocked before the recursion, because the children seek in the same t and
        // move it off this record.
        t.commit();
    }
    for (size_t i = 0; children.isArray() && i < children.arrayLen(); ++i)
        setSubMaskFix(t, member(children[i], "ZemMaske").toStr(), set);
}

}  // namespace

void MnSetSceneFix(const std::string& profile, const Value& menu, int item)
{
    UserDefTable t;
    if (!t.ok())
        return;
    bool found = t.seek(profile);
    if (menu.isNil() || item < 1)
        return;
    if (found)
        checkItem(menu, item, !itemChecked(menu, item));
    // Reads the mark again after the toggle, so the masks follow what the menu now shows. Without
    // a record the mark stays and setSubMaskFix returns at its own seek.
    setSubMaskFix(t, profile, itemChecked(menu, item));
}

void MnSetSubMAskFix(const std::string& profile, bool set)
{
    UserDefTable t;
    if (t.ok())
        setSubMaskFix(t, profile, set);
}

bool sceneRecording()
{
    std::lock_guard lock(g_rec.mutex);
    return g_rec.active;
}

Value currentScene()
{
    std::lock_guard lock(g_rec.mutex);
    std::vector<Value> out(g_rec.scene.begin(), g_rec.scene.end());
    return Value::array(std::move(out));
}

void MnDelShortCuts(const std::string& profile)
{
    if (!Mess_Jn(Value(msg::DeleteShortcuts)))
        return;
    {
        // The inner block ends the table's use before the closing message waits for the user. A
        // table that cannot be opened ends the method without that message.
        UserDefTable t;
        if (!t.ok())
            return;
        if (t.seek(profile) && t.lock()) {
            t.put("SHORTCUT", Value(""));
            t.commit();
        }
    }
    Mess(Value(msg::ShortcutsDeleted));
}

void registerCallStackFunctions()
{
    registerFunction("MngetCallstack", [](Args) { return MngetCallstack(); });
    registerFunction("MnSetCallStack", [](Args a) {
        MnsetCallstack(arg(a, 0), arg(a, 1).toStr());
        return Value();
    });
    registerFunction("MnAddscene", [](Args a) {
        MnAddscene(arg(a, 0).toStr());
        return Value();
    });
    registerFunction("MnRunCallstack", [](Args a) {
        MnRunCallstack(arg(a, 0));
        return Value();
    });
    registerFunction("MnStartSceneRec", [](Args a) {
        MnStartSceneRec(arg(a, 0), arg(a, 1).isString() ? arg(a, 1).asStr() : "REC");
        return Value();
    });
    registerFunction("MnStopSceneRec", [](Args a) {
        // For callers from stored texts: a kind that is no string counts as "S" and a NIL save as
        // true, matching the defaults in the header.
        MnStopSceneRec(arg(a, 0), arg(a, 1).isString() ? arg(a, 1).asStr() : "S",
                       arg(a, 2).isNil() ? true : arg(a, 2).toBool(), arg(a, 3));
        return Value();
    });
    registerFunction("MnRunSceneRec", [](Args a) {
        MnRunSceneRec(arg(a, 0).toStr());
        return Value();
    });
    registerFunction("MnRecMskOpen", [](Args a) {
        MnRecMskOpen(arg(a, 0).toStr(), int(arg(a, 1).toNum()), arg(a, 2).toBool());
        return Value();
    });
    registerFunction("MnOpenMsk", [](Args a) {
        MnOpenMsk(arg(a, 0).toStr(), int(arg(a, 1).toNum()), arg(a, 2).toBool());
        return Value();
    });
    registerFunction("MnSetSceneAuto", [](Args a) {
        MnSetSceneAuto(arg(a, 0).toStr(), arg(a, 1), int(arg(a, 2).toNum()));
        return Value();
    });
    registerFunction("MnSetSceneFix", [](Args a) {
        MnSetSceneFix(arg(a, 0).toStr(), arg(a, 1), int(arg(a, 2).toNum()));
        return Value();
    });
    registerFunction("MnSetSubMAskFix", [](Args a) {
        MnSetSubMAskFix(arg(a, 0).toStr(), arg(a, 2).toBool());
        return Value();
    });
}

}  // namespace zem
