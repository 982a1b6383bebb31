#include "WFUNX/mask/sizing.h"

#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/placement.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace zem {

namespace xbp = xb::xbp;

namespace {

constexpr double kComboExtra = 15;     // width added to a combo box when measuring
constexpr double kButtonExtra = 25;    // width added to a check box or push button; width allowance
constexpr double kFrameOffset = 25;    // room above a group for the button row
constexpr double kTabFrameOffset = 65;
constexpr double kHeightFactor = 2.5;  // times the height allowance
constexpr int kCheckBoxLift = 2;
constexpr int kTabPageWidthCut = 10;
constexpr int kTabPageHeightCut = 60;
constexpr int kCutMargin = 10;         // a cut control ends this far inside its group
constexpr int kHideMargin = 10;        // a control this close to the group's top is hidden
constexpr int kButtonRow = 25;

double margin() { return ZemDef().fs(fs::Margin).toNum(); }
double heightAllowance() { return ZemDef().fs(fs::SizeAllowance).toNum(); }
std::string upperClass(const xbp::PartRef& p) { return xb::upperAscii(p->className()); }
bool isTabPage(const xbp::PartRef& p)
{
    const std::string c = upperClass(p);
    return c == "XBPTABPAGE" || c == "XBPZEMTABPAGE";
}
Value member(const xbp::PartRef& p, const char* name)
{
    Value v;
    if (!p->getMember(name, v))
        return Value();
    return v;
}
int rounded(double v) { return int(std::lround(v)); }

// The screen a window may fill: the size the start measured, else the desktop's.
xbp::XbSize screenSize()
{
    const Value stored = ZemGetMaxScreenSize();
    if (stored.isArray() && stored.arrayLen() >= 2 && stored[0].isNumeric() && stored[1].isNumeric())
        return {rounded(stored[0].asNum()), rounded(stored[1].asNum())};
    return xbp::appDesktop()->currentSize();
}

}  // namespace

XbpZemDialog& ZemSizeWindow(XbpZemDialog& window)
{
    xbp::XbSize size = window.currentSize();
    auto area = window.drawingArea();
    double ex = 0, ey = 0;
    int groupsRight = 0;  // right edge of the measured groups' boxes in the drawing area
    int groups = 1;
    bool tab = false;
    // The width of a group's widest row; its top raises ey.
    const auto measure = [&](const xbp::PartRef& child) {
        std::vector<xbp::PartRef> controls;
        if (XbpZemStatic::of(Value(child)))
            controls = child->childList();
        else if (XbpZemRadioGroup::of(Value(child)))
            controls = {child};
        else
            return -1.0;
        groupsRight = std::max(groupsRight, child->currentPos().x + child->currentSize().w);
        std::map<int, double> rows;
        double top = 0;
        for (const auto& c : controls) {
            xbp::XbPoint p = c->currentPos();
            double w = c->currentSize().w, h = c->currentSize().h;
            const std::string cls = upperClass(c);
            if (cls == "XBPGETCOMBOBOX") {
                const Value pos = member(c, "OrgPos"), sz = member(c, "OrgSize");
                if (pos.isArray() && sz.isArray()) {
                    p = xbp::pointFromValue(pos);
                    w = sz[0].toNum() + kComboExtra;
                    h = sz[1].toNum();
                }
            }
            top = std::max(top, p.y + h);
            if (cls == "XBPCHKBOX" || cls == "XBPCHECKBOX") {
                p.y -= kCheckBoxLift;
                w += kButtonExtra;
            } else if (cls == "XBPPUSHBUTTON") {
                w += kButtonExtra;
            }
            rows[p.y] += w;
        }
        double widest = 0;
        for (const auto& [y, w] : rows)
            widest = std::max(widest, w);
        ey = std::max(ey, top);
        return widest;
    };
    // Tab pages lie over each other: the widest page counts, with the groups side by side on it.
    double widestPage = 0;
    int pageGroups = 0;
    for (const xbp::PartRef& child : area ? area->childList() : std::vector<xbp::PartRef>{}) {
        if (upperClass(child) == "XBPZEMTABPAGE") {
            tab = true;
            double width = 0;
            int count = 0;
            for (const xbp::PartRef& inside : child->childList())
                if (const double w = measure(inside); w >= 0) {
                    width += w;
                    ++count;
                }
            if (width + margin() * count > widestPage + margin() * pageGroups) {
                widestPage = width;
                pageGroups = count;
            }
        } else if (const double w = measure(child); w >= 0) {
            ex += w;
            ++groups;
        }
    }
    ex += widestPage;
    groups += pageGroups;
    const double h = heightAllowance();
    ey += kHeightFactor * h;
    ex += margin() * groups + kButtonExtra;
    if (ex != 0 && ey != 0) {
        if (tab)
            ey += h;
        // Shrunk to the extent, or grown as far as the screen allows when the window is smaller than its
        // content: lower than the extent it hides the top rows (rows stack upward from the bottom),
        // narrower than its groups' boxes it cuts them off. The width grows no further than the boxes:
        // the rows' widths are measured before the resize cuts long fields to their group, and a wider
        // window would leave empty room beside groups that do not follow it.
        const xbp::XbSize screen = screenSize();
        const int frameW = area ? std::max(0, size.w - area->currentSize().w) : 0;
        // Never beyond the screen, also when the window was opened larger than it.
        const auto fit = [](int now, double extent, double needed, int limit) {
            if (now > extent)
                return std::min(rounded(extent), limit);
            return std::min(std::max(now, std::min(rounded(std::min(needed, extent)), limit)), limit);
        };
        const double neededW = groupsRight + margin() + frameW;
        const xbp::XbSize fitted{fit(size.w, ex, neededW, screen.w), fit(size.h, ey, ey, screen.h)};
        // A grown window keeps its lower left corner; the window system's placement keeps it on the screen.
        if (!(fitted == size))
            window.setSize(fitted);
        window.maxSize = {rounded(ex), rounded(ey)};
        // More than the screen holds with the window's frame: the window is not made smaller than its
        // content (lower it would hide its top rows, narrower cut its groups); the content scrolls inside
        // the window the screen leaves. Boxes laid to the drawing area's width follow the window (the
        // resize shares its width out): they ask nothing of it, else a mask made at the width it was left
        // at, the screen's, would ask its margin more and scroll where the same mask made narrower fits.
        const bool boxesBeyond = area && groupsRight > area->currentSize().w;
        const xbp::XbSize need{boxesBeyond ? rounded(std::min(neededW, ex)) : 0, rounded(ey)};
        const QSize room = xbp::onGuiResult([&window] { return xbp::roomOnScreen(window.widget()); });
        xbp::XbSize least = window.minSize;
        if (need.w > room.width())
            least.w = std::max(least.w, need.w);
        if (need.h > room.height())
            least.h = std::max(least.h, need.h);
        if (!(least == window.minSize))
            window.setMember("minSize", xbp::sizeValue(least));
        window.applyWindowFlags();
    }
    return window;
}

void ZemWindowFrameSize(XbpZemDialog& window, const xbp::PartRef& group, bool tab)
{
    if (!group)
        return;
    const xbp::XbSize outer = window.currentSize();
    auto area = window.drawingArea();
    const xbp::XbSize d = area ? area->currentSize() : outer;
    const xbp::XbPoint a = area ? area->currentPos() : xbp::XbPoint{};
    const double m = margin();
    const double r = tab ? kTabFrameOffset : kFrameOffset;
    const double px = member(group, "Proz_X").toNum(), py = member(group, "Proz_y").toNum();
    xbp::XbSize size = group->currentSize();
    xbp::XbPoint pos = a;
    if (px != 0)
        size.w = rounded((outer.w - 2 * m) / 100 * px - m);
    if (py != 0)
        size.h = rounded(d.h / 100.0 * py - m - r);
    const std::string align = member(group, "Ausrichtung").toStr();
    if (align == "L") {
        pos = {rounded(m), rounded(m)};
    } else if (align == "M") {
        if (px != 0)
            pos.x = rounded(outer.w - (outer.w - (m - 10)) / 100 * px);
        pos.y = rounded(m);
    }
    group->setPosAndSize(pos, {std::max(0, size.w), std::max(0, size.h)});
    if (tab && area)
        for (const auto& c : area->childList())
            if (isTabPage(c))
                c->setSize({outer.w - kTabPageWidthCut, outer.h - kTabPageHeightCut});
}

void ZemDialogStatResize(XbpZemDialog& window, bool tab)
{
    auto rec = ZemMasken::find(window.m(ZM::ZemMaske));
    if (!rec)
        return;
    // The gap the layout leaves between a field and its lookup button.
    const int buttonGap = rounded(ZemDef().fs(fs::FieldGap).toNum()) + 5;
    for (const Value& entry : rec->items(MK::ZemStats)) {
        auto grp = XbpZemStatic::of(entry);
        if (!grp)
            continue;
        const auto children = grp->childList();
        ZemWindowFrameSize(window, grp, tab);
        const xbp::XbSize g = grp->currentSize();
        if (g.h != 0)
            for (const auto& c : children) {
                if (upperClass(c) == "XBPPUSHBUTTON")
                    continue;
                const xbp::XbSize s = c->currentSize();
                const xbp::XbPoint q = c->currentPos();
                auto button = xbp::partFromValue(member(c, "HelpButton"));
                const Value sx = member(c, "SXpos"), sy = member(c, "SYpos");
                if (sx.isNumeric()) {
                    // The field and its button together keep the laid-out width; cut, both end inside the group.
                    const int room = button ? button->currentSize().w + buttonGap : 0;
                    int w = rounded(sx.asNum());
                    if (q.x + w + room >= g.w)
                        w = g.w - q.x - kCutMargin - room;
                    w = std::max(0, w);
                    if (button)
                        button->setPos({q.x + w + buttonGap, q.y});
                    c->setSize({w, s.h});
                }
                if (sy.isNumeric()) {
                    const bool hide = q.y + sy.asNum() >= g.h - kHideMargin;
                    for (const auto& p : {c, button})
                        if (p)
                            hide ? p->hide() : p->show();
                }
            }
        ZemWindowFrameSize(window, grp, tab);
    }
}

void ZemDialogResize(XbpZemDialog& window, const Value& buttons, bool tab)
{
    window.invalidateRect();
    auto area = window.drawingArea();
    if (area && buttons.isArray())
        TbSetIcon(Value(area->currentSize().w), area->currentSize().h - kButtonRow, buttons);
    ZemDialogStatResize(window, tab);
    if (tab && area)
        for (const auto& c : area->childList())
            if (isTabPage(c) && !member(c, "minimized").toBool()) {
                c->invalidateRect();
                c->show();
            }
    if (window.m(ZM::ZemResizeFunc).isBlock())
        xb::evalBlock(window.m(ZM::ZemResizeFunc));
}

}  // namespace zem
