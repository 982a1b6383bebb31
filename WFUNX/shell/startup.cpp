/*
 * Brings the program up and keeps it running: AppSys builds and registers the root window, then
 * Main logs a user in and works through one client after another. The two meet in the shared
 * context ZemDef, where AppSys leaves the root window that Main needs after the login, so AppSys
 * has to run first. Main's outer loop is one login (PassWord, afterLogin), its inner loop one
 * client (clientPass). The user-change and client-change flags, read after each client pass,
 * decide which loop goes round again.
 */
#include "WFUNX/shell/startup.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/proginit.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/userparams.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/os/instance.h"
#include "platform/os/os.h"
#include "platform/tools/files.h"
#include "platform/value/collation.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"
#include "platform/xbp/bitmap.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"

#include <filesystem>

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

// Set by setClientLoopHook and called in clientPass after the autostart entries, just before the
// event loop takes over.
xb::Hook<void()> g_clientLoopHook;

// Compared as a prefix with the upper-cased arguments, and also used as the data server's user
// name.
constexpr const char* kDataServerArg = "ZEMDS";
constexpr const char* kSupervisor = "SUPERVISOR";

// Application lists of ZemAppArray (1-based) and the Agrp codes that fill them, in filling order.
struct AgrpList {
    const char* code;
    size_t list;
};
// The list numbers are positions in ZemAppArray and need not ascend: setAppList fills gaps with
// empty lists. On a fresh array "K" (4) creates lists 2 and 3 empty, and "P" later replaces list
// 3. List 2 comes from the client's parameter record, list 8 from kCategories.
constexpr AgrpList kAgrpLists[] = {{"A", 1}, {"K", 4}, {"3", 5}, {"P", 3}};
constexpr size_t kAccountList = 2;
constexpr size_t kCategoryList = 8;
constexpr const char* kCategories[] = {
    "1 - Longseller mit kontinuierlichen Verkaufszahlen",
    "2 - Traditionsbücher",
    "3 - Bücher mit langfristigen, aber geringen Verkaufserwartung",
    "4 - Periodika",
    "5 - Verbesserte Verkaufsaussichten",
    "6 - Fehlinvestition",
    "7 - Ramsch- / Makulierungsabsicht",
};
constexpr const char* kBusinessKinds[] = {"1 - Verlag", "2 - DivEri", "3 - Druckerei", "4 - Remission"};

bool fileHere(const char* name)
{
    // With the error_code overload a file system error counts as "not there" instead of throwing
    // during the start.
    std::error_code ec;
    return std::filesystem::exists(xb::resolvePath(name), ec);
}

// Null when no root window has been stored yet or the stored value is not a dialog; callers have
// to test it.
std::shared_ptr<xbp::XbpDialog> rootDialog()
{
    return std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(ZemDef().get(ZD::ZemMainDialog)));
}

// Element list (1-based) of ZemAppArray replaced by items.
void setAppList(size_t list, std::vector<Value> items)
{
    // Reading, extending and storing form one step under the context's lock, so that two threads
    // filling different lists cannot lose each other's change.
    ZemDef().locked([&] {
        Value apps = ZemDef().get(ZD::ZemAppArray);
        if (!apps.isArray())
            apps = Value::array();
        // Pads up to the wanted position: with 5 lists present and list 8 asked for, 6, 7 and 8
        // are added empty, then index 7 receives the items.
        while (apps.arrayLen() < list)
            apps.asArray().items.push_back(Value::array());
        apps[list - 1] = Value::array(std::move(items));
        ZemDef().set(ZD::ZemAppArray, apps);
    });
}

// The copies of this program answer each other's window questions by title (FindWindowA and its family).
bool windowByTitle(const std::string& title, bool raise)
{
    // Titles must match exactly, and dialogs not yet created are passed over. With raise false
    // this only answers whether such a window exists.
    return xbp::onGuiResult([&] {
        for (const xbp::PartRef& part : xbp::topLevelParts()) {
            auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(part);
            if (!dialog || !dialog->isCreated() || dialog->getTitle() != title)
                continue;
            if (raise) {
                // A minimised window is restored first; bringing it to the front alone would leave
                // it an icon.
                if (dialog->getFrameState() == xbe::FRAMESTATE_MINIMIZED)
                    dialog->setFrameState(xbe::FRAMESTATE_NORMAL);
                dialog->show();
                dialog->toFront();
            }
            return true;
        }
        return false;
    });
}

std::shared_ptr<xbp::XbpDialog> createRootWindow()
{
    const xbp::XbSize desk = xbp::appDesktop()->currentSize();
    const Value size = xbp::sizeValue(desk);
    ZemSetMaxScreenSize(size);
    // The mask subsystem may supply its own window class; without one a plain dialog serves as the
    // root.
    auto root = upcalls::newMaskWindow();
    if (!root)
        root = std::make_shared<xbp::XbpDialog>();
    root->configure(xbp::appDesktop(), nullptr, xbp::pointFromValue(CenterPos(size, size)), desk, {}, false);
    root->title = "Programmstart ...";
    root->icon = 1;
    root->taskList = true;
    root->setMember("ZemMaske", Value(kRootMaskName));
    // The cargo is the program-wide permission to close that closingAllowed reads; a mask that
    // refuses to close sets it to false.
    root->cargo = Value(true);
    // Closing the root window goes through AppQuit, which asks first, so the window stays when the
    // user declines.
    root->setSlot("close", [](const Value&, const Value&, xbp::XbpPart&) {
        AppQuit();
        return Value();
    });
    root->setSlot("killDisplayFocus", [](const Value&, const Value&, xbp::XbpPart& self) {
        // Losing the focus to another window is no reason to act; the masks follow only when the
        // root itself was minimised.
        if (static_cast<xbp::XbpDialog&>(self).getFrameState() == xbe::FRAMESTATE_MINIMIZED)
            upcalls::masksToTaskbar();
        return Value();
    });
    root->create();
    root->setName(0);
    root->drawingArea()->setColorBG(xbe::clr::BACKGROUND);
    xbp::setAppWindow(root);
    // Shown maximised, the window manager fits it with its frame into the screen (title bar included).
    root->setFrameState(xbe::FRAMESTATE_MAXIMIZED);
    xbp::setAppFocus(root);
    return root;
}

void registerRootWindow(const std::shared_ptr<xbp::XbpDialog>& root)
{
    // The window gets the first chance to register itself; the lookup below then shows whether it
    // did, which avoids a second record for the same mask.
    xb::sendMethod(Value(root), "ZemMskNew");
    if (upcalls::maskGet(Value(kRootMaskName)).isObject())
        return;
    // Until the mask window registers itself, its record is made here.
    upcalls::registerRootMask(Value(kRootMaskName), Value(root));
}

// The main menu of a login: table Menu from "500" with the help, window, extra, reset, print and
// autostart additions, and the tool tips once per process.
void buildMainMenu(const std::shared_ptr<xbp::XbpDialog>& root)
{
    // Stored before the data server returns, so AppMenu() yields this window's menu bar there too,
    // though it stays unfilled.
    AppMenu(Value(root->menuBar()));
    if (ZemDef().getBool(ZD::IsDataServer))
        return;
    upcalls::mainMenu(AppMenu(), kMainMenuHead);
    static Value tips;
    if (tips.isNil()) {
        tips = upcalls::startToolTips();
        // A result that is no object is kept as false rather than NIL, so the test above fails at
        // later logins and the tool tips are not started again.
        if (!tips.isObject())
            tips = Value(false);
    }
}

void emptyMainMenu()
{
    auto menu = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(AppMenu()));
    if (!menu)
        return;
    // Runs from the last item down, because deleting an item moves those behind it forward: going
    // up, every second one would be skipped.
    for (int i = menu->numItems(); i >= 1; --i)
        menu->delItem(i);
}

// The steps between a successful login and the first client pass, repeated for each new login. The
// group rights are looked up afresh, since another user may have logged in.
void afterLogin(const std::shared_ptr<xbp::XbpDialog>& root)
{
    ZemDefClass& ctx = ZemDef();
    ctx.ZemStartWait();
    ctx.set(ZD::IsAdmin, Value(IsInGroup(Value("ADMIN"))));
    ctx.set(ZD::DoTracking, Value(IsInGroup(Value("TRACKING"))));
    ctx.set(ZD::ZemChartGruppe, Value(IsInGroup(Value("CHART"))));
    ProgInit();
    if (const Value back = ZemgetBAckClr(); back.isNumeric())
        root->setColorBG(int(back.asNum()));
    buildMainMenu(root);
    fillAppLists();
    upcalls::setRootTitle(false);
    xbp::setAppFocus(root);
    // Clears the request that led to this login. Left set, it would make Main leave the client
    // loop after the first pass and ask for a login again.
    setUserChangeFlag(false);
    AppsLogo();
    ctx.ZemEndWait();
    if (ctx.getBool(ZD::IsDataServer))
        upcalls::initDataServer(false);
}

// One pass of the client loop: the parameter record open while the user works with the client.
void clientPass()
{
    ZemDefClass& ctx = ZemDef();
    // Cleared before the pass, so that a set flag afterwards means a change asked for during this
    // pass.
    setClientChangeFlag(false);
    if (!NeUse(Value("MValues")))
        startFailed("die Mandantenparameter (MValues) können nicht gelesen werden.");
    // Remembered because other work areas will be selected by the time the event loop returns.
    // Aliasclose spares the alias stored in ValAlias, which keeps the record open while masks
    // close their tables.
    const std::string valAlias = xb::dbe::Alias();
    ctx.set(ZD::ValAlias, Value(valAlias));
    // Postings a crash or a stop left unfinished are completed before anyone works with the client.
    upcalls::recoverPostings();
    // accountList reads the selected work area, so MValues must still be the selected one here, as
    // for TREFRESH below.
    setAppList(kAccountList, accountList().asArray().items);
    if (xb::trimBlanks(ctx.getStr(ZD::User)) != kSupervisor && !ctx.getBool(ZD::IsDataServer))
        ctx.set(ZD::ZemTrefresh, xb::dbe::FieldGet("TREFRESH"));
    // Each autostart entry is a call text run by the call-stack runner, never spliced into other code.
    upcalls::runAutostart();
    if (auto hook = g_clientLoopHook.get())
        hook();
    // The user's work with the client happens inside this call; when it returns, the pass is over.
    ZemAppEvent(Value(), Value(), Value(false));
    // NeUse without a table name closes the area of the given alias; the next pass opens MValues
    // anew, for whichever client is then current.
    NeUse(Value(), Value(valAlias));
}

}  // namespace

// The first argument names the user, and a data server argument is recognised at any position. "d"
// gives SUPERVISOR, "test" gives TEST, "zemds2" gives the user ZEMDS2 with dataServer set. For
// "test zemds" the second argument replaces TEST by ZEMDS.
CommandLine readCommandLine(const std::vector<std::string>& args)
{
    CommandLine c;
    for (size_t n = 0; n < args.size(); ++n) {
        const std::string upper = xb::upperUtf8(args[n]);
        if (upper.starts_with(kDataServerArg)) {
            c.dataServer = true;
            c.user = kDataServerArg;
        }
        if (n == 0)
            c.user = (args[0] == "D" || args[0] == "d") ? std::string(kSupervisor) : upper;
    }
    return c;
}

void dbeSys()
{
    // The German collation and the date settings are fixed in the platform layer; only the engine
    // set-up remains, once per process.
    static bool loaded = false;
    if (loaded)
        return;
    xb::dbe::dbeSys();
    xb::dbe::dbeSetDefault("FOXCDX");
    // Set last, so a set-up that throws is tried again at the next call.
    loaded = true;
}

void AppSys()
{
    OXA_PROC("APPSYS");
    // The start marker file permits several copies side by side; without it a second copy under
    // the same executable name ends here, before any window is created.
    if (!fileHere(kStartMarker)) {
        const std::string name = xb::upperAscii(xb::os::executableName());
        if (xb::os::acquireSingleInstance(name) == xb::os::InstanceState::Other)
            ZemQuit(0);
    }
    xb::os::setWindowHandler(windowByTitle);
    xb::dbe::setDeletedHidden(true);
    auto root = createRootWindow();
    registerRootWindow(root);
    // From here on rootDialog finds the window; Main cannot carry on after the login without it.
    RootWindow(Value(root));
    if (fileHere(kPrintMarker)) {
        upcalls::llModuleInit();
        // The job stays open for the whole run and is closed by progend through the context's
        // PrintDummy, except on a data server.
        ZemDef().set(ZD::PrintDummy, upcalls::llJobOpen(Value(0)));
    }
}

void Main(const std::vector<std::string>& args)
{
    OXA_PROC("MAIN");
    ZemDefClass& ctx = ZemDef();
    upcalls::registerTasks();
    std::vector<Value> kinds;
    for (const char* k : kBusinessKinds)
        kinds.emplace_back(k);
    ctx.set(ZD::ZemDummy1, Value::array(std::move(kinds)));
    const CommandLine line = readCommandLine(args);
    if (line.dataServer)
        ctx.set(ZD::IsDataServer, Value(true));
    // Without an argument the context's user stays as it is, and PassWord receives that.
    if (!line.user.empty())
        ctx.set(ZD::User, Value(line.user));
    dbeSys();
    // There is no way out of this loop by return: the program ends inside progend, through
    // ZemQuit.
    for (;;) {
        if (!PassWord(ctx.getStr(ZD::User))) {
            // progend comes back when a mask refused to close; the loop then asks for the login
            // again.
            progend();
        } else {
            auto root = rootDialog();
            if (!root)
                startFailed("das Hauptfenster fehlt.");
            afterLogin(root);
            for (;;) {
                clientPass();
                // Tested before the client change, so when both flags are set the new login wins
                // and no client is chosen for the old user. With neither set, the next pass
                // reopens the parameters and goes on.
                if (userChangeFlagged())
                    break;
                if (clientChangeFlagged())
                    upcalls::chooseClient(false);
            }
        }
        if (userChangeFlagged())
            emptyMainMenu();
    }
}

// Reads and writes in one: NIL leaves the stored window alone, anything else replaces it, and the
// result is what is stored afterwards.
Value RootWindow(const Value& dialog)
{
    if (!dialog.isNil())
        ZemDef().set(ZD::ZemMainDialog, dialog);
    return ZemDef().get(ZD::ZemMainDialog);
}

Value AppMenu(const Value& menu)
{
    if (!menu.isNil())
        ZemDef().set(ZD::ZemMainMenu, menu);
    const Value main = ZemDef().get(ZD::ZemMainMenu);
    // Before the first login: the menu bar of the application window, as the platform gives it.
    return main.isNil() ? xbp::AppMenu() : main;
}

void AppsLogo()
{
    const std::string path = xb::resolvePath("system/" + xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)) + "/ico/Zem.jpg");
    std::error_code ec;
    auto root = rootDialog();
    if (!root || !std::filesystem::is_regular_file(path, ec))
        return;
    const xbp::PartRef area = root->drawingArea();
    // Takes away the logo of an earlier login. An object as caption marks a picture; statics with
    // a text caption stay.
    for (const xbp::PartRef& child : area->childList()) {
        auto logo = std::dynamic_pointer_cast<xbp::XbpStatic>(child);
        if (logo && logo->caption.isObject()) {
            logo->hide();
            logo->destroy();
            area->delChild(logo);
        }
    }
    auto bitmap = std::make_shared<xbp::XbpBitmap>();
    if (!bitmap->loadFile(path))
        return;
    auto logo = std::make_shared<xbp::XbpStatic>();
    logo->type = xbe::st::BITMAP;
    logo->caption = Value(bitmap);
    logo->options = xbe::so::CENTER;
    logo->autoSize = true;
    logo->configure(area, nullptr, {50, 50}, {}, {}, true);
    logo->create();
    logo->setPointer(xbe::PTR_ARROW, xbe::PTR_SYSTEM);
}

void fillAppLists()
{
    {
        ShellTable agrp("Agrp", "APPAGRP", "M");
        for (const AgrpList& l : kAgrpLists) {
            std::vector<Value> items;
            // When the table is not open or the code is not found, the list is still set, but
            // empty, so no entries of an earlier login survive.
            if (agrp.ok() && agrp.seek(Value(l.code))) {
                for (; !xb::dbe::Eof(); xb::dbe::DbSkip()) {
                    // The loop runs on to the end of the file instead of stopping at the first
                    // other code, so matching records further down are picked up as well.
                    if (!agrp.get("KENNUNG").toStr().starts_with(l.code))
                        continue;
                    // Only the description is trimmed: GRUPPE "10" with GRUPPENBEZ "Roman   "
                    // becomes "10 - Roman".
                    items.emplace_back(agrp.get("GRUPPE").toStr() + " - " +
                                       std::string(xb::rtrim(agrp.get("GRUPPENBEZ").toStr())));
                }
            }
            setAppList(l.list, std::move(items));
        }
    }
    std::vector<Value> categories;
    for (const char* c : kCategories)
        categories.emplace_back(c);
    setAppList(kCategoryList, std::move(categories));
}

// Builds ten entries from the numbered fields of the selected record. For digit 3, QUVELKTO3
// "8400" and QUVELKTOT3 "Inland  " give "3 - 8400 Inland". Blank accounts keep their entry, so the
// digit always equals the position counted from 0.
Value accountList()
{
    std::vector<Value> items;
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string d = std::to_string(digit);
        const std::string account = xb::dbe::FieldGet("QUVELKTO" + d).toStr();
        const std::string text = xb::dbe::FieldGet("QUVELKTOT" + d).toStr();
        items.emplace_back(d + " - " + account + " " + std::string(xb::rtrim(text)));
    }
    return Value::array(std::move(items));
}

ClientLoopHook setClientLoopHook(ClientLoopHook hook) { return g_clientLoopHook.set(std::move(hook)); }

void registerStartupFunctions()
{
    xb::registerFunction("RootWindow", [](xb::Args a) { return RootWindow(xb::arg(a, 0)); });
    xb::registerFunction("AppMenu", [](xb::Args a) { return AppMenu(xb::arg(a, 0)); });
    xb::registerFunction("AppsLogo", [](xb::Args) {
        AppsLogo();
        return Value();
    });
    // Login has no call of its own in registerShellFunctions; dropping this line would leave its
    // functions unknown to stored texts.
    registerLoginFunctions();
}

}  // namespace zem
