/*
 * Runs one login from the first table read to the filled application context. PassWord reads Param
 * and opens User, puts the proposed name into the context, builds the dialog from it and waits for
 * OK or Enter. The name is then looked up in User and, where a password is asked, checked through
 * the installed check, with the brake file read before that and written after it. User data enter
 * the context once the name is found, client data only after acceptance. The password check, the
 * dialog hook and the brake's clock are module-wide and outlast a single login.
 */
#include "WFUNX/shell/login.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/userparams.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::Value;

namespace {

xb::Hook<bool(const std::string&, const std::string&)> g_passwordCheck;
xb::Hook<void(const LoginView&)> g_loginHook;

constexpr const char* kLoginFont = "8.Helv.normal";
constexpr int kPasswordFlagPos = 21;  // 1-based character of Param._ISPASS

// An FS element as a number, or the default while the element is not set.
int fsOr(int index, int fallback)
{
    const Value v = ZemDef().fs(index);
    return v.isNumeric() ? int(v.asNum()) : fallback;
}

// Only a "J" at that position asks for passwords. The length test comes first, so a flag text
// shorter than 21 characters means no password and index 20 is never read past its end.
bool passwordsRequired(const ShellTable& param)
{
    const std::string flag = param.get("_ISPASS").toStr();
    return flag.size() >= kPasswordFlagPos && flag[kPasswordFlagPos - 1] == 'J';
}

// Created at once, because nothing more is set on a label; entry and button only configure, so
// that the caller can still set properties or slots before create().
std::shared_ptr<xbp::XbpStatic> label(const xbp::PartRef& area, xbp::XbPoint pos, const char* text)
{
    auto s = std::make_shared<xbp::XbpStatic>();
    s->caption = Value(text);
    s->options = xbe::so::RIGHT;
    s->configure(area, nullptr, pos, {80, 20}, {}, true);
    s->create();
    return s;
}

// The caller may pass its own field object, as nameEntry does; the size and buffer length are then
// set on that one.
std::shared_ptr<xbp::XbpSle> entry(const xbp::PartRef& area, xbp::XbPoint pos, int length,
                                   std::shared_ptr<xbp::XbpSle> e = std::make_shared<xbp::XbpSle>())
{
    e->bufferLength = length;
    e->configure(area, nullptr, pos, {116, 22}, {}, true);
    return e;
}

// The name field is the edit field of every mask (plain where the controls are not there): entered by Tab
// or Shift+Tab its text is marked, and a name typed replaces the proposed one.
std::shared_ptr<xbp::XbpSle> nameEntry(const xbp::PartRef& area, xbp::XbPoint pos)
{
    // The cast gives null when XbpGet is not registered or yields no edit field, and the plain
    // entry is used instead.
    auto field = std::dynamic_pointer_cast<xbp::XbpSle>(xbp::partFromValue(xb::callIfRegistered("XbpGet")));
    if (!field)
        return entry(area, pos, kUserNameLength);
    // Shared, because the block below keeps using the value after this function has returned.
    auto name = std::make_shared<Value>(Value(xb::padR(ZemDef().getStr(ZD::User), kUserNameLength)));
    field->dataLink = Value(xb::makeBlock([name](xb::Args a) {
        // Called with a text the block stores it; called with nothing or another type it only
        // hands back the current one.
        if (!a.empty() && a[0].isString())
            *name = a[0];
        return *name;
    }));
    return entry(area, pos, kUserNameLength, field);
}

std::shared_ptr<xbp::XbpPushButton> button(const xbp::PartRef& area, xbp::XbPoint pos, xbp::XbSize size,
                                           const char* caption)
{
    auto b = std::make_shared<xbp::XbpPushButton>();
    b->caption = Value(caption);
    b->group = 2;
    b->configure(area, nullptr, pos, size, {}, true);
    return b;
}

// Overwrites a text that held a password before it is freed.
void wipe(std::string& s)
{
    // Written through a volatile pointer so that the compiler may not drop the writes as useless.
    // It must happen before clear(), which sets the size to 0.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// The parts of one login dialog. password stays null when none is asked, and controller need not
// be an object, so both are tested before use.
struct LoginDialog {
    std::shared_ptr<xbp::XbpDialog> window;
    std::shared_ptr<xbp::XbpSle> user, password;
    std::shared_ptr<xbp::XbpPushButton> ok, cancel;
    Value controller;
};

// Builds the dialog hidden; the caller shows it. The window is created before its parts, since
// they are placed in its drawing area, and the controller comes last, when the fields exist.
// ZD::User must already hold the proposed name.
LoginDialog buildDialog(bool askPassword)
{
    LoginDialog d;
    const xbp::PartRef root = xbp::partFromValue(ZemDef().get(ZD::ZemMainDialog));
    d.window = upcalls::newMaskWindow();
    if (!d.window)
        d.window = std::make_shared<xbp::XbpDialog>();
    const xbp::XbSize size{250, 150};
    xbp::XbPoint pos{0, 0};
    xbp::PartRef parent = xbp::appDesktop();
    // Without a root dialog the window stays at 0,0 on the desktop.
    if (auto rootDialog = std::dynamic_pointer_cast<xbp::XbpDialog>(root)) {
        const Value centred =
            CenterPos(xbp::sizeValue(size), xbp::sizeValue(rootDialog->drawingArea()->currentSize()));
        pos = xbp::pointFromValue(centred);
        // Centred over the root window's drawing area, which is where the user looks.
        const xbp::XbPoint origin = rootDialog->origin();
        // CenterPos worked within the root's drawing area, so the root's own origin is added: a
        // centred position of 300,200 with the root at 50,40 gives 350,240. That point counts in
        // the coordinates of the root's parent, which therefore becomes the parent here too.
        pos = {origin.x + pos.x, origin.y + pos.y};
        if (auto p = root->parent())
            parent = p;
    }
    d.window->configure(parent, root, pos, size, {}, false);
    d.window->title = "Benutzereingabe";
    d.window->border = xbe::bd::DLGBORDER;
    d.window->sysMenu = false;
    d.window->minButton = false;
    d.window->maxButton = false;
    d.window->taskList = false;
    d.window->setSlot("close", [](const Value&, const Value&, xbp::XbpPart&) {
        progend();
        return Value();
    });
    d.window->create();
    d.window->setFontCompoundName(kLoginFont);
    const xbp::PartRef area = d.window->drawingArea();
    area->setFontCompoundName(kLoginFont);
    area->setColorBG(xbe::clr::PALEGRAY);

    // With the defaults OK runs from x 15 to 75 and "Abbruch" starts at 15 + 65 = 80, which leaves
    // a gap of 5. A step smaller than the width would make the buttons overlap.
    const int bx = fsOr(19, 15), by = fsOr(16, 10), bw = fsOr(17, 60), bh = fsOr(18, 20), step = fsOr(20, 65);
    d.ok = button(area, {bx, by}, {bw, bh}, "OK");
    d.cancel = button(area, {bx + step, by}, {bw, bh}, "Abbruch");
    d.cancel->setSlot("activate", [](const Value&, const Value&, xbp::XbpPart&) {
        progend();
        return Value();
    });
    d.ok->create();
    d.cancel->create();

    label(area, {8, 64}, "Benutzer :");
    d.user = nameEntry(area, {101, 63});
    d.user->autoTab = true;
    d.user->create();
    // Sets the proposed name directly, so a plain field, which has no data link, shows it as well.
    d.user->setEditBuffer(xb::padR(ZemDef().getStr(ZD::User), kUserNameLength));
    if (askPassword) {
        label(area, {8, 45}, "Passwort :");
        d.password = entry(area, {101, 46}, kPasswordLength);
        // Set before create(), like autoTab above.
        d.password->unReadable = true;
        d.password->create();
    }
    d.controller = upcalls::newGetController();
    if (d.controller.isObject())
        xb::sendMethod(d.controller, "create", {Value(d.window)});
    return d;
}

// Makes the root window the application window again before the dialog goes, and destroys the
// controller while the window it was created with still exists.
void closeDialog(LoginDialog& d)
{
    if (const Value root = ZemDef().get(ZD::ZemMainDialog); root.isObject())
        xbp::setAppWindow(root.asObject());
    if (d.controller.isObject())
        xb::sendMethod(d.controller, "destroy");
    d.window->hide();
    d.window->destroy();
}

// Runs the dialog until OK or Enter; Esc, "Abbruch" and the close box end the program through progend.
void waitForInput(const LoginDialog& d)
{
    // Shared with the slot, which stays on the button after this function has returned and would
    // otherwise write to a dead variable.
    auto done = std::make_shared<bool>(false);
    d.ok->setSlot("activate", [done](const Value&, const Value&, xbp::XbpPart&) {
        *done = true;
        return Value();
    });
    while (!*done) {
        xbp::AppEventRec ev;
        ev.event = xbp::appEvent(ev.mp1, ev.mp2, ev.obj, 0);
        if (ev.event == xbe::P_Keyboard && ev.mp1.isNumeric()) {
            const int key = int(ev.mp1.asNum());
            // Enter ends the loop before the event is dispatched, so no field or button handles
            // that key.
            if (key == xbe::K_ENTER)
                break;
            if (key == xbe::K_ESC)
                progend();  // returns only when a mask refused to close
        }
        xbp::dispatchAppEvent(ev);
    }
}

// The user's temporary directory below "temp" in the working directory (the error protocol writes there).
// A name that is no plain folder name gets none: the protocol then writes to "temp" itself.
void makeTempDirectory(const std::string& user)
{
    if (!isPlainFolderName(user))
        return;
    // With the error code the call does not throw; a directory that cannot be made does not stop
    // the login.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path("temp") / xb::trimBlanks(user), ec);
}

// --- The login brake ------------------------------------------------------------------------------

LoginBrakeClock g_brakeClock;

double brakeNow()
{
    if (g_brakeClock.now)
        return g_brakeClock.now();
    using namespace std::chrono;
    // Wall-clock time, because it is stored in the brake file and compared in later runs and by
    // other stations; a steady clock has no common starting point for that.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void brakeWait(double seconds)
{
    if (seconds <= 0)
        return;
    if (g_brakeClock.wait)
        g_brakeClock.wait(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// One line per name and station: name, station, failures in a row, time of the last (seconds).
struct BrakeFile {
    // Stays -1 when the file cannot be opened; lines is then empty and put writes nothing.
    int fd = -1;
    std::vector<std::string> lines;
    BrakeFile()
    {
        const std::string path = xb::resolvePath(GenFname("Loginbrk.txt", Value("C")));
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd < 0)
            return;
        ::flock(fd, LOCK_EX);  // stations log in one at a time here
        std::string text;
        char buf[4096];
        // Each read starts where the collected text ends and the loop stops at the end of the file
        // or at an error.
        for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, off_t(text.size()))) > 0;)
            text.append(buf, size_t(n));
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            // Empty lines are dropped here and so vanish at the next put.
            if (end > at)
                lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    // Closing the descriptor also releases the lock. An object therefore holds the file for its
    // whole life, and what it read stays true until its own put.
    ~BrakeFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // The closing tab makes the prefix comparison exact: the key for station PC1 does not match a
    // line for PC10. A line break within a name becomes a blank, since it would split the entry in
    // two.
    static std::string key(const std::string& user, const std::string& station)
    {
        std::string k = user + "\t" + station + "\t";
        for (char& c : k)
            if (c == '\n')
                c = ' ';
        return k;
    }
    // Takes the first line that starts with the key and has both numbers behind it; a line lacking
    // one of them does not count as found.
    bool find(const std::string& k, int& failures, double& last) const
    {
        for (const std::string& l : lines)
            if (l.compare(0, k.size(), k) == 0 && std::sscanf(l.c_str() + k.size(), "%d\t%lf", &failures, &last) == 2)
                return true;
        return false;
    }
    void put(const std::string& k, int failures, double last)
    {
        // The old entry goes first, so a key has at most one line afterwards; with failures at 0
        // none is added, which clears the count.
        std::erase_if(lines, [&](const std::string& l) { return l.compare(0, k.size(), k) == 0; });
        if (failures > 0) {
            char tail[64];
            std::snprintf(tail, sizeof tail, "%d\t%.3f", failures, last);
            lines.push_back(k + tail);
        }
        // The whole file is rewritten from lines, the entries of other names and stations
        // included.
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        // A short write leaves a cut last line, which the next reader skips.
        if (fd >= 0 && ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) < 0)
            lines.clear();
    }
};

// Waits what is left of the brake of this name at this station.
void waitForBrake(const std::string& user, const std::string& station)
{
    int failures = 0;
    double last = 0;
    {
        // The inner block closes the file before the wait; otherwise the lock would hold up the
        // logins of all stations for as long as this one waits.
        BrakeFile f;
        if (!f.find(BrakeFile::key(user, station), failures, last))
            return;
    }
    // Three failures give 4 s: with the last at 100.0 and the time now 101.5 it waits 2.5 s. Once
    // the delay has passed the value is negative and there is no wait. Should the clock have been
    // set back, the minimum keeps the wait at 4 s.
    brakeWait(std::min(loginBrakeDelay(failures), last + loginBrakeDelay(failures) - brakeNow()));
}

// Reads and writes under one lock, so that two stations cannot overwrite each other's entries.
void noteLogin(const std::string& user, const std::string& station, bool accepted)
{
    BrakeFile f;
    const std::string k = BrakeFile::key(user, station);
    int failures = 0;
    double last = 0;
    f.find(k, failures, last);
    // The usual good login has no entry to clear and leaves the file unwritten.
    if (accepted && failures == 0)
        return;
    f.put(k, accepted ? 0 : failures + 1, brakeNow());
}

void logRejected()
{
    RunErrorRow row;
    row.durchf = "Login gescheitert";
    row.info = xb::os::osText();
    // The entered password is never written anywhere.
    row.beschreib = "Passwort abgelehnt";
    appendRunError(row);
}

}  // namespace

void startFailed(const std::string& what)
{
    MessShow("E", Value(msg::StartFailed), false, false, Value(what));
    ZemQuit(1);
}

void setPasswordCheck(PasswordCheck check) { g_passwordCheck.set(std::move(check)); }

void setLoginBrakeClock(LoginBrakeClock clock) { g_brakeClock = std::move(clock); }

double loginBrakeDelay(int failures)
{
    // Doubles from one second: 1 failure gives 1, 3 give 4, 5 give 16, and 6 would give 32 but are
    // cut to 30. Limiting the count to 16 keeps the exponent small however long the series gets.
    return failures <= 0 ? 0.0 : std::min(30.0, std::ldexp(1.0, std::min(failures, 16) - 1));
}

LoginHook setLoginHook(LoginHook hook) { return g_loginHook.set(std::move(hook)); }

// The order of the steps matters: the name enters the context before the dialog is built, the
// brake runs before any answer, and the client is chosen only after acceptance.
bool PassWord(const std::string& given)
{
    OXA_PROC("PASSWORD");
    ZemDefClass& ctx = ZemDef();
    const bool dataServer = ctx.getBool(ZD::IsDataServer);
    bool askPassword = false;
    {
        ShellTable param("Param", "LOGINPAR", "C", "P");
        if (!param.ok())
            startFailed("die Tabelle Param kann nicht gelesen werden.");
        askPassword = passwordsRequired(param);
    }
    ShellTable users("User", "LOGINUSR", "C", "C");
    if (!users.ok())
        startFailed("die Tabelle User kann nicht gelesen werden.");

    std::string name = xb::trimBlanks(given);
    // Without a given name the network name is proposed.
    if (name.empty())
        name = xb::trimBlanks(NetName());
    ctx.set(ZD::User, Value(xb::padR(name, kUserNameLength)));

    if (const Value root = ctx.get(ZD::ZemMainDialog); root.isObject())
        xbp::setAppFocus(xbp::partFromValue(root));
    // A data server gets no password field, since it does not wait for input either.
    const bool showPassword = askPassword && !dataServer;
    LoginDialog dialog = buildDialog(showPassword);
    dialog.window->show();
    if (showPassword) {
        xbp::setAppFocus(dialog.password);
        // Switched off so that the test below does wait for input; a login with a password is not
        // taken over automatically.
        ctx.set(ZD::ZemAutoUSer, Value(false));
    } else {
        // The proposed name is marked as in a field entered by Tab: the name typed replaces it.
        if (dialog.controller.isObject())
            dialog.controller.asObject()->setMember("setHome", Value(true));
        xbp::setAppFocus(dialog.user);
    }
    // Counted in characters, not bytes, so that umlauts do not shift the end: a buffer of 20
    // characters is marked from 1 to 21.
    dialog.user->setMarked(1, int(xb::utf8Length(dialog.user->editBuffer())) + 1);
    if (auto hook = g_loginHook.get())
        hook({dialog.window, dialog.user, dialog.password, dialog.ok, dialog.cancel});

    std::string entered;
    if (!dataServer && !ctx.getBool(ZD::ZemAutoUSer)) {
        waitForInput(dialog);
        if (askPassword && dialog.password)
            entered = xb::trimBlanks(dialog.password->editBuffer());
    } else {
        // Nobody has typed anything, so the proposed name is taken as it stands and the password
        // steps further down are skipped.
        askPassword = false;
    }
    // Trimmed and in capitals, so the table search, the brake's key and the temporary directory
    // all use one spelling.
    const std::string user = xb::upperUtf8(xb::trimBlanks(dialog.user->editBuffer()));
    if (dialog.password)
        dialog.password->setEditBuffer("");
    ctx.set(ZD::User, Value(user));

    const std::string station = xb::upperUtf8(xb::trimBlanks(NetName()));
    if (askPassword)
        waitForBrake(user, station);
    // Padded to the field length for the search. When it succeeds, the reads below, down to
    // PASSWORT, take their values from the row found, so nothing may move the table in between.
    if (!users.seek(Value(xb::padR(user, kUserNameLength)))) {
        // Answered as a wrong password would be: a password is checked (against another user's hash,
        // which it cannot match), and the failure counts for the brake.
        if (askPassword) {
            std::string decoy;
            // Takes the first password hash that is not empty; if no user has one, no check is
            // run.
            users.forEach([&] {
                if (decoy.empty())
                    decoy = xb::trimBlanks(users.get("PASSWORT").toStr());
            });
            if (auto check = g_passwordCheck.get(); check && !decoy.empty())
                check(decoy, entered + std::string(1, '\x01'));
            noteLogin(user, station, false);
        }
        wipe(entered);
        closeDialog(dialog);
        // Where a password was asked, the text is that of a wrong password: a guesser must not learn
        // which names exist. Without passwords the name is all there is to get right.
        ErrMess(Value(askPassword ? msg::WrongPassword : msg::UnknownUser));
        ZemQuit(1);
    }
    ctx.set(ZD::UserNr, users.get("USERNR"));
    ctx.set(ZD::UserGrps, Value(xb::trimBlanks(users.get("USERGRPS").toStr())));
    ctx.set(ZD::StationId, Value(xb::upperUtf8(xb::trimBlanks(NetName()))));
    Value autostart = MemotoA(users.get("AUTOSTART").toStr());
    // A memo that does not yield an array becomes an empty one, so AutoArr always gets an array
    // here.
    ctx.set(ZD::AutoArr, autostart.isArray() ? autostart : Value::array());
    UtGetFont();
    ZemGetUSrParameter();

    bool accepted = true;
    if (askPassword) {
        const std::string stored = xb::trimBlanks(users.get("PASSWORT").toStr());
        auto check = g_passwordCheck.get();
        // With no check installed this is false, so the login is rejected.
        accepted = check && check(stored, entered);
    }
    wipe(entered);
    // Noted before the message appears, so the failure already counts if the program is ended
    // while the message is showing.
    if (askPassword)
        noteLogin(user, station, accepted);
    if (!accepted) {
        ErrMess(Value(msg::WrongPassword));
        logRejected();
    }
    closeDialog(dialog);

    if (accepted) {
        // Comes before MValues is opened, because those values belong to the chosen client.
        if (!upcalls::chooseClient(false))
            startFailed("es ist kein Mandant angelegt oder die Tabelle Mandant kann nicht gelesen werden.");
        ctx.set(ZD::ZemAutoMandant, Value(false));
        {
            ShellTable values("MValues", "LOGINMVL", "M");
            if (!values.ok())
                startFailed("die Mandantenparameter (MValues) können nicht gelesen werden.");
            ctx.set(ZD::DoDbhistorie, Value(xb::trimBlanks(values.get("DBHISTORIE").toStr()) == "J"));
        }
        makeTempDirectory(user);
    }
    ctx.ZemClearEvent();
    return accepted;
}

void registerLoginFunctions()
{
    xb::registerFunction("PassWord", [](xb::Args a) { return Value(PassWord(xb::arg(a, 0).toStr())); });
}

}  // namespace zem
