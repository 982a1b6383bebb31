// The tools popup of a list window: font steps of its browse, a keyboard shortcut for the window, the
// change history of the current record and the deletion log of the table.
#include "WFUNX/browsetools/tools.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/extarray.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/shortcuts.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

namespace pic {
constexpr int Shortcut = 64, Tracking = 30, DeleteLog = 38;
}  // namespace pic

// Added to the list's mask name to form the popup's own, which limits each list window to one
// tools popup.
constexpr const char* kSuffix = "TOOLS";
constexpr int kStep = 25;
// Room kept to the right, measured from the place after the last button.
constexpr double kRightRoom = 135;

// Reads a font measure from the program context. A value that is not numeric, zero or negative
// gives the default, so the geometry never collapses.
double fsOr(int i, double dflt)
{
    const Value v = ZemDef().fs(i);
    return v.isNumeric() && v.asNum() > 0 ? v.asNum() : dflt;
}

}  // namespace

// Derives the measures from the character width and label height. With the defaults 6.5 and 20 the
// font block is 5 * 6.5 + 85 = 117.5 wide, a cell 23.5, the first button stands at 132.5 and the
// height is 60.
ToolsGeometry toolsGeometry()
{
    ToolsGeometry g;
    g.lx = fsOr(fs::PixelsPerChar, 6.5);
    g.ly = fsOr(fs::LabelHeight, 20);
    g.fontWidth = 5 * g.lx + 85;
    g.cellWidth = g.fontWidth / 5;
    g.firstButtonX = g.fontWidth + 15;
    g.height = 3 * g.ly;
    return g;
}

void TbTools(const Value& window, const Value& browser, const Value& alias, const Value& button,
             const Value& deleteHistory, const Value& tracking, const Value& fileArg)
{
    auto w = XbpZemDialog::of(window);
    auto b = XbpZemBrowse::of(browser);
    // Without a live window and browse there is nothing to attach the popup to, so the call ends
    // silently.
    if (!w || !b)
        return;
    const Value name(w->maske() + kSuffix);
    if (ZemMasken::GetPointer(name) != 0) {
        const Value open = MskGet(name);
        sendTo(open, "setInputFocus");
        sendTo(open, "show");
        return;
    }
    const ToolsGeometry g = toolsGeometry();
    const xbp::PartRef tools = xbp::partFromValue(button);
    // Without a tools button the popup still opens, placed as if the button stood at the window's
    // origin.
    const xbp::XbPoint buttonAt = tools ? tools->currentPos() : xbp::XbPoint{0, 0};
    const xbp::XbPoint windowAt = w->currentPos();
    const Value file = fileArg.isNil() ? b->m(TB::TBSearchFile) : fileArg;
    const int number = b->proNr();

    GuiOpen o;
    o.titel = Value("Werkzeuge");
    o.task = Value(false);
    o.disp = Value(true);
    o.profil = name;
    o.pobj = window;
    o.fenster = Value(true);
    // Provisional size and place; the final width is known only once the buttons have been added,
    // and both are set again at the end.
    o.statASize = Value::array({Value(255), Value(g.height)});
    o.statPos = Value::array({Value(buttonAt.x), Value(buttonAt.y + windowAt.y)});
    const std::shared_ptr<XbpZemDialog> popup = GuiStdOPen(o);
    // The slot belongs to the popup itself, so a shared pointer in it would keep the popup alive
    // for good.
    std::weak_ptr<XbpZemDialog> weakPopup = popup;
    popup->setSlot("close", [weakPopup](const Value&, const Value&, xbp::XbpPart&) {
        if (auto p = weakPopup.lock())
            ZemClose(*p);
        return Value();
    });

    const xbp::PartRef area = popup->drawingArea();
    GroupArgs ga;
    ga.owner = Value(area->self());
    ga.x = Value(0);
    ga.y = Value(0);
    ga.lx = Value(area->currentSize().w + 75);
    ga.ly = Value(area->currentSize().h);
    ga.rahmen = Value(false);
    auto group = GrpStdOPen(ga);
    group->Proz_X = Value(100);

    std::weak_ptr<XbpZemBrowse> wb = b;
    // With an application font set, the cells are left out but their room stays, since the buttons
    // still begin at firstButtonX.
    if (Deffont().isNil()) {
        auto frame = std::make_shared<XbpGetText>();
        frame->type = xbe::st::RECESSEDBOX;
        frame->configure(group, nullptr, {4, 0}, {int(g.fontWidth + 2), int(g.ly + 2)}, {}, true);
        frame->create();
        frame->setToolTipText("Schrift");
        struct Cell {
            const char* caption;
            const char* font;
            std::function<void(XbpZemBrowse&)> action;
        };
        const Cell cells[] = {
            {" + ", nullptr, [](XbpZemBrowse& br) { br.TbSetFontSize(Value(true)); }},
            {" Aa ", nullptr, [](XbpZemBrowse& br) { br.TbSetFontSize(Value(), Value(true)); }},
            {" - ", nullptr, [](XbpZemBrowse& br) { br.TbSetFontSize(Value(false)); }},
            {" F ", "8.Helv Bold",
             [](XbpZemBrowse& br) {
                 // The flag is reversed before the call, so that TbSetFontSize already finds the
                 // new value.
                 br.m(TB::TbfontBold) = Value(!br.m(TB::TbfontBold).toBool());
                 br.TbSetFontSize(Value(), Value(), Value(true));
             }},
            {" I ", "8.Helv Italic",
             [](XbpZemBrowse& br) {
                 br.m(TB::TbfontItalic) = Value(!br.m(TB::TbfontItalic).toBool());
                 br.TbSetFontSize(Value(), Value(), Value(true));
             }},
        };
        int k = 0;
        for (const Cell& c : cells) {
            auto cell = std::make_shared<XbpGetText>();
            cell->type = xbe::st::TEXT;
            cell->options = xbe::so::CENTER | xbe::so::VCENTER;
            cell->caption = Value(c.caption);
            // The first cell starts at 1 to clear the frame's edge. The others are cut to whole
            // pixels: a cell width of 23.5 gives 1, 23, 47, 70 and 94.
            const int x = k == 0 ? 1 : int(k * g.cellWidth);
            cell->configure(frame, nullptr, {x, 1}, {int(g.cellWidth), int(g.ly - 2)}, {}, true);
            cell->create();
            if (c.font)
                cell->setFontCompoundName(c.font);
            // The table of cells is local to this block, so the slot needs its own copy of the
            // action.
            auto action = c.action;
            cell->setSlot("lbDblClick", [wb, action](const Value&, const Value&, xbp::XbpPart&) {
                // The browse is held weakly, so a double click after it has gone does nothing.
                if (auto br = wb.lock())
                    action(*br);
                return Value();
            });
            ++k;
        }
    }

    double x = g.firstButtonX;
    // Places a button at x and then moves x on by one step. A button that is not offered never
    // gets here and so leaves no gap.
    auto add = [&](int picture, const char* tip, std::function<void()> action) {
        auto p = std::make_shared<xbp::XbpPushButton>();
        // The caption is a picture number, which leaves the tooltip as the button's only text.
        p->caption = Value(picture);
        p->autoSize = true;
        p->group = 3;
        p->configure(group, nullptr, {int(x), 2}, {}, {}, true);
        p->create();
        p->setToolTipText(tip);
        p->setSlot("activate", [action](const Value&, const Value&, xbp::XbpPart&) {
            action();
            return Value();
        });
        x += kStep;
    };
    std::weak_ptr<XbpZemDialog> ww = w;
    add(pic::Shortcut, "Shortcut anlegen", [ww] {
        if (auto win = ww.lock())
            MnMakeShortcut(Value(win->self()));
    });
    // The caller's flag and the check by browse number and alias must both agree.
    if (tracking.toBool() && trackingOffered(number, alias))
        add(pic::Tracking, "Tracking", [ww, alias] {
            if (auto win = ww.lock())
            {
                std::vector<Value> args{alias, Value(win->self()), win->m(ZM::ZemMaske)};
                // Called by name through the registry, so the button has no effect if no such
                // function is registered.
                xb::callIfRegistered("TbTrackobj", Args(args));
            }
        });
    if (deleteHistory.toBool() && deleteLogOffered(number, file, true))
        add(pic::DeleteLog, "Löschprotokoll", [ww, wb, alias, file] {
            auto win = ww.lock();
            auto br = wb.lock();
            if (win && br)
                TbExtDelhistorie(Value(br->self()), alias, Value(win->self()), win->m(ZM::ZemMaske), file);
        });

    // Three buttons from 132.5 leave x at 207.5, which with the right-hand room gives a width of
    // 342. Minimum and maximum are set to the same size, which fixes the popup's size.
    const xbp::XbSize size{int(x + kRightRoom), int(g.height)};
    popup->setMember("minSize", xbp::sizeValue(size));
    popup->setMember("maxSize", xbp::sizeValue(size));
    popup->setSize(size);
    // The right edge lands 25 past the button's left edge. For a button at 400 in a window at 100,
    // a width of 342 gives x = 183 and a right edge at 525.
    popup->setPos({int(buttonAt.x + windowAt.x - size.w + 25), int(buttonAt.y + windowAt.y - g.height)});
    ZemMskNew(*popup, Value(), Value(), Value(), Value(), Value(), window);
}

void registerToolsFunctions()
{
    xb::registerFunction("TbTools", [](Args a) {
        // The arguments are positional: deletion history is the fifth and tracking the sixth, so
        // callers by name must keep that order.
        TbTools(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
        return Value();
    });
}

}  // namespace zem
