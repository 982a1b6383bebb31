// desktop_probe PID: what the X screen shows of the program PID, for the desktop test. It runs beside the
// test as one process and answers commands read from standard input, one a line, so that a step asks all
// its facts at once and waits on the window system's events instead of polling with a process per fact:
//   snap                 the state now
//   change SECONDS       the state once the window system reports a change (at once when one came since
//                        the last answer), or after SECONDS
//   settle MS SECONDS    the state once the program's windows stayed the same set for MS milliseconds
//   activate WINDOW      asks the window manager to activate the window; then the state
//   grab FILE X Y W H    saves that rectangle of the screen as a PNG picture; answers "ok" or "failed"
// A state is the lines "active ID", "area X Y W H" (the available screen: the work area the window manager
// leaves beside its panels, the whole screen without one), then "win ID X Y W H IX IY IW IH MAXIMIZED TITLE" for each managed
// window of the program, bottom to top (its frame, title bar included, then its inside), then "popup ID X Y W H" for
// each popup window it shows (menus, not tool tips). Every answer ends with a line ".".
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* conn = nullptr;
xcb_window_t root = 0;
uint32_t pid = 0;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Atoms {
    xcb_atom_t stacking, active, name, utf8, wmPid, extents, type, tooltip, state, maxVert, workArea;
} A;

// The values of a property as 32-bit items (windows, cardinals, atoms).
std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t prop)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, XCB_ATOM_ANY, 0, 4096), nullptr), &std::free);
    std::vector<uint32_t> out;
    if (r && r->format == 32) {
        auto* v = static_cast<uint32_t*>(xcb_get_property_value(r.get()));
        out.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    return out;
}

std::string text(xcb_window_t w, xcb_atom_t prop)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, XCB_ATOM_ANY, 0, 4096), nullptr), &std::free);
    if (!r || r->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       size_t(xcb_get_property_value_length(r.get())));
}

bool ours(xcb_window_t w)
{
    const auto p = cardinals(w, A.wmPid);
    return !p.empty() && p[0] == pid;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Rect inside(xcb_window_t w)
{
    Rect r;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, w, root, 0, 0), nullptr), &std::free);
    if (g && t)
        r = {t->dst_x, t->dst_y, g->width, g->height};
    return r;
}

struct Window {
    xcb_window_t id;
    Rect frame, inner;
    bool maximized;
    std::string title;
};

struct State {
    xcb_window_t active = 0;
    Rect area;
    std::vector<Window> windows;  // bottom to top
    std::vector<std::pair<xcb_window_t, Rect>> popups;
};

std::set<xcb_window_t> watched;

State state()
{
    State s;
    if (const auto a = cardinals(root, A.active); !a.empty())
        s.active = a[0];
    // The first desktop's work area; the whole screen where the window manager names none.
    if (const auto a = cardinals(root, A.workArea); a.size() >= 4) {
        s.area = {int(a[0]), int(a[1]), int(a[2]), int(a[3])};
    } else if (const xcb_screen_t* scr = xcb_setup_roots_iterator(xcb_get_setup(conn)).data) {
        s.area = {0, 0, scr->width_in_pixels, scr->height_in_pixels};
    }
    for (xcb_window_t w : cardinals(root, A.stacking)) {
        if (!ours(w))
            continue;
        // Its title and state changes are events too.
        if (watched.insert(w).second) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(conn, w, XCB_CW_EVENT_MASK, &mask);
        }
        const Rect r = inside(w);
        Window win{w, r, r, false, text(w, A.name)};
        if (const auto e = cardinals(w, A.extents); e.size() == 4)  // left, right, top, bottom
            win.frame = {r.x - int(e[0]), r.y - int(e[2]), r.w + int(e[0] + e[1]), r.h + int(e[2] + e[3])};
        for (uint32_t st : cardinals(w, A.state))
            win.maximized = win.maximized || st == A.maxVert;
        s.windows.push_back(std::move(win));
    }
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr), &std::free);
    if (!tree)
        return s;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> at(
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, kids[i]), nullptr), &std::free);
        if (!at || !at->override_redirect || at->map_state != XCB_MAP_STATE_VIEWABLE || !ours(kids[i]))
            continue;
        bool tip = false;
        for (uint32_t t : cardinals(kids[i], A.type))
            tip = tip || t == A.tooltip;
        if (!tip)
            s.popups.emplace_back(kids[i], inside(kids[i]));
    }
    return s;
}

bool eventsCame = false;  // since the last answer

// Takes what the window system reported; true when something came.
bool drain()
{
    bool any = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
        any = true;
        std::free(e);
    }
    eventsCame = eventsCame || any;
    return any;
}

// Waits for an event until the deadline; true when one came.
bool awaitEvent(Clock::time_point until)
{
    if (drain())
        return true;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
        poll(&p, 1, int(left));
        if (drain())
            return true;
        if (xcb_connection_has_error(conn))
            std::exit(1);
    }
}

void answer(const State& s)
{
    std::ostringstream o;
    o << "active " << s.active << '\n';
    o << "area " << s.area.x << ' ' << s.area.y << ' ' << s.area.w << ' ' << s.area.h << '\n';
    for (const Window& w : s.windows)
        o << "win " << w.id << ' ' << w.frame.x << ' ' << w.frame.y << ' ' << w.frame.w << ' ' << w.frame.h << ' '
          << w.inner.x << ' ' << w.inner.y << ' ' << w.inner.w << ' ' << w.inner.h << ' ' << int(w.maximized) << ' '
          << w.title << '\n';
    for (const auto& [id, r] : s.popups)
        o << "popup " << id << ' ' << r.x << ' ' << r.y << ' ' << r.w << ' ' << r.h << '\n';
    std::cout << o.str() << ".\n" << std::flush;
}

// The state, with the events that came before it counted as seen.
State fresh()
{
    drain();
    eventsCame = false;
    return state();
}

std::set<xcb_window_t> windowSet(const State& s)
{
    std::set<xcb_window_t> out;
    for (const Window& w : s.windows)
        out.insert(w.id);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    pid = uint32_t(std::strtoul(argv[1], nullptr, 10));
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        return 1;
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    A = {atom("_NET_CLIENT_LIST_STACKING"), atom("_NET_ACTIVE_WINDOW"), atom("_NET_WM_NAME"), atom("UTF8_STRING"),
         atom("_NET_WM_PID"), atom("_NET_FRAME_EXTENTS"), atom("_NET_WM_WINDOW_TYPE"),
         atom("_NET_WM_WINDOW_TYPE_TOOLTIP"), atom("_NET_WM_STATE"), atom("_NET_WM_STATE_MAXIMIZED_VERT"),
         atom("_NET_WORKAREA")};
    // Stacking and activation are root properties; windows mapped, moved or closed show in its structure.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "snap") {
            answer(fresh());
        } else if (cmd == "change") {
            double secs = 0;
            in >> secs;
            if (!eventsCame)
                awaitEvent(Clock::now() + std::chrono::milliseconds(int(secs * 1000)));
            answer(fresh());
        } else if (cmd == "settle") {
            int ms = 0;
            double secs = 0;
            in >> ms >> secs;
            const auto end = Clock::now() + std::chrono::milliseconds(int(secs * 1000));
            State s = fresh();
            auto quietSince = Clock::now();
            while (Clock::now() < end) {
                const auto until = std::min(end, quietSince + std::chrono::milliseconds(ms));
                if (!awaitEvent(until)) {
                    if (until != end)
                        break;  // quiet long enough
                    continue;
                }
                State now = fresh();
                if (windowSet(now) != windowSet(s))
                    quietSince = Clock::now();
                s = std::move(now);
            }
            answer(s);
        } else if (cmd == "activate") {
            uint32_t w = 0;
            in >> w;
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = w;
            ev.type = A.active;
            ev.data.data32[0] = 2;  // from a pager: honoured without a user time
            ev.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(conn, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&ev));
            xcb_flush(conn);
            answer(fresh());
        } else if (cmd == "grab") {
            std::string file;
            int x = 0, y = 0, w = -1, h = -1;
            in >> file >> x >> y >> w >> h;
            QScreen* screen = QGuiApplication::primaryScreen();
            const bool ok = screen && screen->grabWindow(0, x, y, w, h).save(QString::fromStdString(file), "PNG");
            std::cout << (ok ? "ok" : "failed") << "\n.\n" << std::flush;
        } else {
            std::cout << "unknown command\n.\n" << std::flush;
        }
    }
    return 0;
}
