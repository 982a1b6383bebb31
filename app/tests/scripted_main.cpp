// oxa under a script, for the start-up tests (never waits for a person). OXA_SCRIPT holds words:
//   user=NAME      typed into the user field      password=TEXT   typed into the password field
//   esc            Esc instead of Enter           wait            nothing typed: the login waits
//   cancel         "Abbruch" pressed              close           the dialog's close box
//   shots=DIR      login.png and root.png saved there (and the update window's start_update.png)
//   keys=F3,F2     change keys pressed in the main window (Alt+F3 client, Alt+F2 user), one each time the
//                  main loop waits, before the program is quit
//   info           the help menu's first item chosen once; the window it opens is reported
//                  ("info: title | text | text …")
//   request=REF    the address list's stored selection REF is started from its task list as a clerk does
//                  (Alt+A in the list, the row chosen by arrow keys, a click on "Aufgabe starten"), then
//                  the program is quit ("request: started REF", or "request: no task REF")
//   list=FUNC:MASK the list FUNC opens (mask MASK) worked in as a clerk does: rows stepped down and up by
//                  keys, a letter searched in the search window (Alt+S, "search: MASKS"), Enter opens the
//                  record mask ("mask: MASKM"), Esc closes it; then the program is quit ("list: MASK worked",
//                  or "list: MASK not opened")
//   serve          the data server is left running: once its window shows it is saved as
//                  dataserver_window.png (with shots=DIR) after the port its listener took is written to
//                  DIR/port (it binds one the system picks), the data server is started a second time, and
//                  as soon as the file DIR/stop exists and the test task runs, the window's stop button
//                  is clicked with the mouse over a modal progress window ("server: window",
//                  "server: stop over TITLE" with the innermost modal window's title)
//   updates        what the window of an installation update shows is reported, each text once as it is
//                  painted ("update: TITLE | TEXT")
// Every message box is reported on standard output ("box: text") and answered with its first button.
// Each time the main loop waits, the root window's title, menu, font and the country list are printed
// ("title: …", "menu: …", "font: …", "countries: …");
// when no change key is left, the root window's close box ends the program (AppQuit, whose question is
// answered "Ja").
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/dataserver.h"
#include "app/oxastart.h"
#include "app/tests/loginscript.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/modal.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QPixmap>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Script {
    std::string user, password, shots, request, list;
    bool esc = false, wait = false, cancel = false, close = false, info = false, serve = false, updates = false;
    std::vector<int> keys;
};

Script readScript()
{
    Script s;
    const char* env = std::getenv("OXA_SCRIPT");
    std::istringstream words(env ? env : "");
    for (std::string w; words >> w;) {
        if (w.starts_with("user="))
            s.user = w.substr(5);
        else if (w.starts_with("password="))
            s.password = w.substr(9);
        else if (w.starts_with("request="))
            s.request = w.substr(8);
        else if (w.starts_with("list="))
            s.list = w.substr(5);
        else if (w.starts_with("shots="))
            s.shots = w.substr(6);
        else if (w.starts_with("keys=")) {
            std::istringstream list(w.substr(5));
            for (std::string k; std::getline(list, k, ',');)
                s.keys.push_back(xb::xbe::alt(xb::xbe::fkey(k == "F3" ? 3 : 2)));
        } else if (w == "esc")
            s.esc = true;
        else if (w == "cancel")
            s.cancel = true;
        else if (w == "close")
            s.close = true;
        else if (w == "wait")
            s.wait = true;
        else if (w == "info")
            s.info = true;
        else if (w == "serve")
            s.serve = true;
        else if (w == "updates")
            s.updates = true;
    }
    return s;
}

void shot(const xb::xbp::PartRef& window, const std::string& dir, const char* name)
{
    if (dir.empty() || !window || !window->widget())
        return;
    QApplication::processEvents();  // lays out what was just added (the menu bar)
    window->widget()->grab().save(QString::fromStdString(dir + "/" + name));
}

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Reports the texts of the installation update's window as they are painted (the update runs on the GUI
// thread: what is painted is what the user sees).
class UpdateWindowWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* label = e->type() == QEvent::Paint ? qobject_cast<QLabel*>(o) : nullptr;
        if (label && label->window()->windowTitle() == QStringLiteral("Aktualisierung der Installation") &&
            label->text() != last_) {
            last_ = label->text();
            say("update: " + label->window()->windowTitle().toStdString() + " | " + last_.toStdString());
            // Its picture once, after the paint that showed the first text.
            if (!shots_.empty() && !pictured_) {
                pictured_ = true;
                QTimer::singleShot(0, label->window(), [w = label->window(), dir = shots_] {
                    w->grab().save(QString::fromStdString(dir + "/start_update.png"));
                });
            }
        }
        return false;
    }
    explicit UpdateWindowWatch(std::string shots) : shots_(std::move(shots)) {}

private:
    QString last_;
    std::string shots_;
    bool pictured_ = false;
};

void watchUpdates()
{
    if (const Script script = readScript(); script.updates)
        qApp->installEventFilter(new UpdateWindowWatch(script.shots));
}
Q_COREAPP_STARTUP_FUNCTION(watchUpdates)

// Chooses the first item of the menu bar's submenu "~?" and reports the window that opened (the about
// box, mask "001") with its texts.
void chooseInfo(const std::shared_ptr<xb::xbp::XbpMenuBase>& bar)
{
    for (int i = 1; bar && i <= bar->numItems(); ++i) {
        const xb::Value item = bar->getItem(i);
        auto sub = item[0].isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(item[0].asObject()) : nullptr;
        if (!sub || sub->title != "~?" || sub->numItems() < 1)
            continue;
        xb::evalBlock(sub->getItem(1)[1]);
        std::string line = "info: ";
        if (auto box = zem::XbpZemDialog::of(zem::MskGet(xb::Value("001")))) {
            line += box->getTitle();
            for (const auto& c : box->drawingArea()->childList())
                if (auto t = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(c); t && t->caption.isString() &&
                                                                               !t->caption.asStr().empty())
                    line += " | " + t->caption.asStr();
        }
        say(line);
        return;
    }
    say("info: no help menu");
}

std::shared_ptr<xb::xbp::XbpDialog> serverWindow()
{
    const xb::Value w = zem::dataServerWindow();
    return w.isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpDialog>(w.asObject()) : nullptr;
}

// Drives the data server as its operator would, from a thread of its own (the GUI thread runs the program).
void watchServer(const std::string& dir)
{
    using namespace std::chrono_literals;
    std::thread([dir] {
        std::shared_ptr<xb::xbp::XbpDialog> window;
        while (!(window = serverWindow()) || !window->isVisible())
            std::this_thread::sleep_for(50ms);
        if (!dir.empty()) {
            // Written whole before the window's picture, which the test waits for.
            std::FILE* f = std::fopen((dir + "/port.part").c_str(), "w");
            if (f) {
                std::fprintf(f, "%d\n", zem::dataServerPort());
                std::fclose(f);
                std::filesystem::rename(dir + "/port.part", dir + "/port");
            }
        }
        xb::xbp::onGui([&] { shot(window, dir, "dataserver_window.png"); });
        xb::xbp::onGui([] { zem::ZemInitDataServer(); });
        say("server: window");
        while (!std::filesystem::exists(dir + "/stop") || zem::ZemThread::GetPointer(xb::Value("0000000001")) == 0)
            std::this_thread::sleep_for(50ms);
        // A modal progress window of this thread, as a reorganising task shows one: the button stays usable.
        const xb::Value progress = zem::ZemDispMess(xb::Value("Dateien Reorg "));
        say("server: stop over " + xb::xbp::onGuiResult([] {
                QWidget* modal = xb::xbp::currentModalWindow();
                return modal ? modal->windowTitle().toStdString() : std::string("no modal window");
            }));
        for (const auto& c : window->drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(c))
                xb::xbp::onGui([&] {
                    // A real click on the window, as the operator's mouse gives it.
                    QWidget* w = b->widget();
                    QWidget* top = w->window();
                    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
                });
        zem::ZemDispMessClose(progress);
    }).detach();
}


// Waits on a thread of its own until done() holds on the GUI thread, at most 30 s; whether it held.
bool until(const std::function<bool()>& done)
{
    for (int i = 0; i < 600; ++i) {
        if (xb::xbp::onGuiResult(done))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::shared_ptr<zem::XbpZemBrowse> browse(const std::string& mask)
{
    return zem::XbpZemBrowse::of(zem::MskGetTb(xb::Value(mask)));
}

// A key typed into the window of part, part having the focus.
void key(const xb::xbp::PartRef& part, Qt::Key k, Qt::KeyboardModifiers mods = {})
{
    xb::xbp::onGui([&] {
        if (!part || !part->widget())
            return;
        xb::xbp::setAppFocus(part);
        QTest::keyClick(part->widget()->window()->windowHandle(), k, mods);
    });
}

// Starts the address list's stored selection ref from its task list by keys and a click, from a thread of its
// own (the GUI thread runs the program), then quits.
void startRequest(const std::string& ref)
{
    using namespace std::chrono_literals;
    std::thread([ref] {
        const auto current = [&] {
            auto list = browse("2000TASK");
            xb::dbe::WorkArea* wa = list ? xb::dbe::areaByAlias(list->alias()) : nullptr;
            return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) : std::string();
        };
        xb::xbp::onGui([] { xb::callFunction("Adressen", xb::Args()); });
        bool found = until([&] { return browse("2000") != nullptr; });
        if (found) {
            key(browse("2000"), Qt::Key_A, Qt::AltModifier);
            found = until([&] { return browse("2000TASK") != nullptr && !current().empty(); });
        }
        for (int i = 0; found && i < 20 && xb::xbp::onGuiResult(current) != ref; ++i) {
            key(browse("2000TASK"), Qt::Key_Down);
            std::this_thread::sleep_for(100ms);
        }
        found = found && xb::xbp::onGuiResult(current) == ref;
        if (found)
            found = xb::xbp::onGuiResult([] {
                auto list = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::MskGet(xb::Value("2000TASK"))));
                for (const auto& c : list ? list->drawingArea()->childList() : std::vector<xb::xbp::PartRef>{})
                    if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(c); b && b->toolTipText() == "Aufgabe starten") {
                        QWidget* top = b->widget()->window();
                        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                                          b->widget()->mapTo(top, b->widget()->rect().center()));
                        return true;
                    }
                return false;
            });
        say((found ? "request: started " : "request: no task ") + ref);
        // Behind the button's own event: the start is done before the program ends.
        xb::xbp::onGui([] { xb::xbp::postAppEvent(xb::xbe::P_Close, xb::Value(), xb::Value(), xb::xbp::partFromValue(zem::RootWindow())); });
    }).detach();
}

// Opens the list named "FUNC:MASK" and works in it by keys from a thread of its own (the GUI thread runs
// the program), then quits.
void workList(const std::string& named)
{
    using namespace std::chrono_literals;
    std::thread([named] {
        const std::string function = named.substr(0, named.find(':'));
        const std::string mask = named.find(':') == std::string::npos ? function : named.substr(named.find(':') + 1);
        xb::xbp::onGui([&] { xb::callFunction(function, xb::Args()); });
        const bool opened = until([&] { return browse(mask) != nullptr; });
        if (opened) {
            for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home}) {
                key(browse(mask), k);
                std::this_thread::sleep_for(100ms);
            }
            // The search window (Alt+S): a letter searched in its first entry, then the window closed.
            key(browse(mask), Qt::Key_S, Qt::AltModifier);
            if (until([&] { return zem::MskGet(xb::Value(mask + "S")).isObject(); })) {
                std::this_thread::sleep_for(300ms);
                xb::xbp::onGui([] {
                    if (QWidget* field = QApplication::focusWidget()) {
                        QTest::keyClicks(field, "a");
                        QTest::keyClick(field, Qt::Key_Return);
                    }
                });
                std::this_thread::sleep_for(300ms);
                if (const xb::Value w = zem::MskGet(xb::Value(mask + "S")); w.isObject())
                    xb::xbp::onGui([&] { xb::xbp::postAppEvent(xb::xbe::P_Close, xb::Value(), xb::Value(), xb::xbp::partFromValue(w)); });
                say("search: " + mask + "S");
            }
            key(browse(mask), Qt::Key_Return);
            if (until([&] { return zem::MskGet(xb::Value(mask + "M")).isObject(); })) {
                say("mask: " + mask + "M");
                std::this_thread::sleep_for(300ms);
                key(xb::xbp::partFromValue(zem::MskGet(xb::Value(mask + "M"))), Qt::Key_Escape);
                std::this_thread::sleep_for(300ms);
            }
        }
        say("list: " + mask + (opened ? " worked" : " not opened"));
        xb::xbp::onGui([] { xb::xbp::postAppEvent(xb::xbe::P_Close, xb::Value(), xb::Value(), xb::xbp::partFromValue(zem::RootWindow())); });
    }).detach();
}

}  // namespace

int main(int argc, char** argv)
{
    static const Script script = readScript();
    static size_t nextKey = 0;
    // The test's port probed free could be taken by another process before the data server binds it.
    if (script.serve)
        zem::setDataServerBindPort(0);
    zem::setLoginHook([](const zem::LoginView& v) {
        say(std::string("login: ") + (v.password ? "user and password" : "user"));
        shot(v.window, script.shots, "start_login.png");
        if (script.cancel)
            xb::xbp::postAppEvent(xb::xbe::P_Activate, xb::Value(), xb::Value(), v.cancel);
        else if (script.close)
            xb::xbp::postAppEvent(xb::xbe::P_Close, xb::Value(), xb::Value(), v.window);
        else if (!script.wait)
            oxatest::answerLogin(v, script.user, script.password, script.esc);
    });
    zem::setAlertBoxHook([](const zem::AlertBoxView& box) {
        say("box: " + oxatest::boxText(box));
        oxatest::answerFirst(box);
    });
    zem::setClientLoopHook([] {
        auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
        if (!root)
            return;
        say("title: " + root->getTitle());
        std::string menu;
        if (auto bar = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(zem::AppMenu())))
            for (int i = 1; i <= bar->numItems(); ++i) {
                const xb::Value item = bar->getItem(i);
                auto sub = item[0].isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(item[0].asObject())
                                              : nullptr;
                menu += (menu.empty() ? "" : "|") + (sub ? sub->title : item[0].toStr());
            }
        say("menu: " + menu);
        static bool infoShown = false;
        if (script.info && !infoShown) {
            infoShown = true;
            chooseInfo(std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(zem::AppMenu())));
        }
        // What the login set up: the root window's font and the country list of the initialisation.
        say("font: " + root->fontCompoundName());
        std::string countries;
        if (const xb::Value list = zem::ZemDef().get(zem::ZD::LaenderCodes); list.isArray())
            for (const xb::Value& e : list.asArray().items)
                countries += (countries.empty() ? "" : "|") + std::string(xb::rtrim(e.toStr()));
        say("countries: " + countries);
        shot(root, script.shots, "start_root.png");
        if (!script.request.empty()) {
            static bool requested = false;
            if (!requested)
                startRequest(script.request);
            requested = true;
            return;
        }
        if (!script.list.empty()) {
            static bool listed = false;
            if (!listed)
                workList(script.list);
            listed = true;
            return;
        }
        if (script.serve) {
            static bool watching = false;
            if (!watching)
                watchServer(script.shots);
            watching = true;
            return;
        }
        if (nextKey < script.keys.size()) {
            xb::xbp::postAppEvent(xb::xbe::P_Keyboard, xb::Value(script.keys[nextKey++]), xb::Value(), root);
            return;
        }
        xb::xbp::postAppEvent(xb::xbe::P_Close, xb::Value(), xb::Value(), root);
    });
    return oxa::runOxa(argc, argv);
}
