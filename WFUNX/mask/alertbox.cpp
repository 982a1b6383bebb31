#include "WFUNX/mask/alertbox.h"

#include "WFUNX/controls/progressbar.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;
using xbp::XbPoint;
using xbp::XbSize;

namespace {

constexpr int kDefaultId = 2;
constexpr size_t kMaxButtons = 4;
constexpr const char* kDefaultCaption = "~Ok";
constexpr int kOkPicture = 13;  // bitmap resource: the green check mark
constexpr double kIconSide = 30;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
// Keys past the character codes (function and cursor keys, modified keys) never match a trap.
constexpr int kLastCharacterKey = 255;

xb::Hook<void(const AlertBoxView&)> g_hook;

// The boxes open now, innermost last (GUI thread only): a box opened in another's loop keeps the
// outer one's state, and only the last to close enables the root window and clears the context.
std::vector<std::weak_ptr<XbpZemDialog>> g_open;
// Set while a box opens its window: a message raised by the opening itself (its profile table cannot
// be read) shows in the plain box instead of opening another box that would fail the same way.
int g_opening = 0;

// The text prepared for drawing (the Part's aText): shared by the call and the paint callback.
struct PreparedText {
    std::shared_ptr<xbp::XbpPresSpace> ps;
    int segment = 0;
    std::vector<AlertLine> lines;
    Value attrs;
};

// What the buttons' and the window's callbacks leave for the loop.
struct LoopState {
    int select = 0;
    bool exit = false;
};

bool isBlank(std::string_view s) { return xb::trimSpace(s).empty(); }

XbPoint at(double x, double y) { return {int(std::lround(x)), int(std::lround(y))}; }
XbSize sized(double w, double h) { return {int(std::lround(w)), int(std::lround(h))}; }
Value pair(double a, double b) { return Value::array({Value(a), Value(b)}); }
bool isPair(const Value& v) { return v.isArray() && v.arrayLen() >= 2; }
double centred(double size, double reference) { return CenterPos(pair(size, 0), pair(reference, 0))[0].toNum(); }

// {width, height} of a text's box in the space's font.
std::pair<double, double> textBox(const xbp::XbpPresSpace& ps, const std::string& text)
{
    const Value box = ps.queryTextBox(text);
    return {box[2][0].toNum() - box[0][0].toNum(), box[0][1].toNum() - box[1][1].toNum()};
}

// The part of cString before the first cut; cString keeps what follows it (empty when there is none).
std::string CutStr(const std::string& cut, std::string& cString)
{
    const size_t pos = cString.find(cut);
    std::string before = cString.substr(0, pos);
    cString = pos == std::string::npos ? std::string() : cString.substr(pos + cut.size());
    return before;
}

// Splits the message at ";" into measured lines; returns {greatest width, total height}.
std::pair<double, double> PrepareText(const std::shared_ptr<xbp::XbpPresSpace>& ps, PreparedText& aText,
                                      std::string message)
{
    std::vector<AlertLine> lines;
    double width = 0, height = 0;
    std::vector<Value> attrs(size_t(xbp::gra::AS_COUNT));
    attrs[xbp::gra::AS_COLOR - 1] = Value(xbe::clr::RED);
    const Value aAttr = Value::array(std::move(attrs));
    ps->setAttrString(aAttr);
    while (!isBlank(message)) {
        std::string line = CutStr(";", message);
        if (isBlank(line))
            line = " ";
        const auto [w, h] = textBox(*ps, line);
        lines.push_back({0, 0, line, w, h});
        width = std::max(width, w);
        height += h + 2;
    }
    aText = {ps, 0, std::move(lines), aAttr};
    return {width, height};
}

// Places the lines of the block whose lower left corner is {x0, y0}: left aligned beside an icon,
// else each centred in the block.
void AdjustPos(double x0, double y0, double blockW, double blockH, PreparedText& aText, bool icon)
{
    int i = 0;
    for (AlertLine& line : aText.lines) {
        ++i;
        line.y = y0 + blockH - i * (line.height + 2);
        line.x = icon ? x0 : x0 + (blockW - line.width) / 2;
    }
}

// The drawing area's paint: the lines are drawn once into a retained segment, later paints draw it.
void Repaint(PreparedText& aText)
{
    aText.ps->setAttrString(aText.attrs);
    if (aText.segment == 0) {
        aText.segment = aText.ps->segOpen();
        for (const AlertLine& line : aText.lines)
            aText.ps->stringAt({line.x, line.y}, line.text);
        aText.ps->segClose();
    }
    aText.ps->segDraw(aText.segment);
}

// The position of the k-th trap whose first character is the typed key, upper-cased; 0 for none. Alt with
// a letter or digit counts as that character, as a button's letter is pressed at every desktop.
int trapIndex(const std::vector<std::string>& traps, int key)
{
    if (const int plain = key - xbe::K_Alt; (plain >= xbe::vk('A') && plain <= xbe::vk('Z')) ||
                                            (plain >= xbe::vk('0') && plain <= xbe::vk('9')))
        key = plain - xbe::K_VirtualBase;
    if (key <= 0 || key > kLastCharacterKey)
        return 0;
    std::string typed;
    xb::appendUtf8(typed, char32_t(key));
    typed = xb::upperUtf8(typed);
    size_t len = 0;
    const char32_t code = xb::decodeUtf8(typed, 0, &len);
    for (size_t k = 0; k < traps.size(); ++k)
        if (!traps[k].empty() && xb::decodeUtf8(traps[k], 0, &len) == code)
            return int(k + 1);
    return 0;
}

bool belongsTo(const Value& obj, const xbp::PartRef& window)
{
    for (auto p = xbp::partFromValue(obj); p; p = p->parent())
        if (p == window)
            return true;
    return false;
}

// The window a part lies in (the part itself for a window).
xbp::PartRef windowOf(xbp::PartRef p)
{
    while (p && !std::dynamic_pointer_cast<xbp::XbpDialog>(p))
        p = p->parent();
    return p;
}

// The program's window in front, or null (GUI thread).
xbp::PartRef activeWindowPart()
{
    xbp::XbpPart* p = xbp::XbpPart::partOf(QApplication::activeWindow());
    return p ? p->self() : nullptr;
}

std::vector<std::string> textsOf(const Value& v)
{
    std::vector<std::string> out;
    if (v.isArray())
        for (const Value& item : v.asArray().items)
            out.push_back(item.toStr());
    return out;
}

// The innermost open box, after dropping those that are gone.
std::shared_ptr<XbpZemDialog> innermostBox()
{
    std::erase_if(g_open, [](const std::weak_ptr<XbpZemDialog>& w) { return w.expired(); });
    return g_open.empty() ? nullptr : g_open.back().lock();
}

void boxOpened(const std::shared_ptr<XbpZemDialog>& window)
{
    // The outer box waits for this one as the masks do.
    if (auto outer = innermostBox())
        outer->disable();
    g_open.push_back(window);
    ZemDef().set(ZD::ZemAlertmsgopen, Value(true));
    ZemDef().set(ZD::ZemAlertmsgobj, Value(window));
}

void boxClosed(const std::shared_ptr<XbpZemDialog>& window)
{
    std::erase_if(g_open, [&](const std::weak_ptr<XbpZemDialog>& w) { return w.lock() == window; });
    if (auto outer = innermostBox()) {
        outer->enable();
        ZemDef().set(ZD::ZemAlertmsgobj, Value(outer));
        return;
    }
    ZemDef().set(ZD::ZemAlertmsgopen, Value(false));
    ZemDef().set(ZD::ZemAlertmsgobj, Value());
    if (auto root = rootWindowPart())
        root->enable();
}

std::string joinedLines(const PreparedText& aText)
{
    std::string out;
    for (const AlertLine& line : aText.lines)
        out += (out.empty() ? "" : "\n") + std::string(xb::rtrim(line.text));
    return out;
}

}  // namespace

AlertBoxHook setAlertBoxHook(AlertBoxHook hook) { return g_hook.set(std::move(hook)); }

int AlertBox(const Value& messId, const Value& owner, const Value& text, const Value& captions, const Value& sysIcon,
             const Value& title, const Value& keytraps)
{
    if (!xbp::isGuiThread())
        return xbp::onGuiResult([&] { return AlertBox(messId, owner, text, captions, sysIcon, title, keytraps); });
    OXA_PROC("ALERTBOX");
    const xbp::PartRef focus = xbp::appFocus();

    const int id = messId.isNumeric() ? int(messId.asNum()) : kDefaultId;
    const std::string message = text.isString() ? text.asStr() : std::string();
    std::vector<std::string> caps = textsOf(captions);
    if (caps.empty())
        caps = {kDefaultCaption};
    const size_t n = std::min(kMaxButtons, caps.size());
    const bool hasIcon = sysIcon.isNumeric();
    std::vector<std::string> traps = keytraps.isArray() ? textsOf(keytraps) : std::vector<std::string>{"\r"};

    MskModalAll(Value(), true);

    GuiOpen o;
    o.titel = title.isString() ? title : Value(" ");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value("PM" + std::to_string(id));
    o.wait = Value(false);
    ++g_opening;
    const std::shared_ptr<XbpZemDialog> window = GuiStdOPen(o);
    --g_opening;

    auto state = std::make_shared<LoopState>();
    window->alwaysOnTop = true;
    window->minButton = false;
    window->maxButton = false;
    window->border = xbe::bd::RAISEDBORDERTHICK;
    window->setSlot("close", [state](const Value&, const Value&, xbp::XbpPart& self) {
        self.hide();
        state->exit = true;
        state->select = -1;
        return Value();
    });
    window->refresh();

    const xbp::PartRef area = window->drawingArea();
    area->setFontCompoundName(kDialogFont);
    auto aText = std::make_shared<PreparedText>();
    area->setSlot("paint", [aText](const Value&, const Value&, xbp::XbpPart&) {
        if (aText->ps)
            Repaint(*aText);
        return Value();
    });

    const Value screen = ZemGetMaxScreenSize();
    if (isPair(screen)) {
        const XbPoint pos = window->currentPos();
        const XbSize size = window->currentSize();
        if (pos.y + size.h > screen[1].toNum())
            window->setPos(xbp::pointFromValue(CenterPos(xbp::sizeValue(size), screen)));
    }

    std::shared_ptr<xbp::XbpStatic> icon;
    double iw = 0, ih = 0;
    if (hasIcon) {
        icon = std::make_shared<xbp::XbpStatic>();
        icon->type = xbe::st::SYSICON;
        icon->caption = sysIcon;
        icon->configure(area, nullptr, {0, 0}, sized(kIconSide, kIconSide), {}, true);
        icon->create();
        const XbSize actual = icon->currentSize();
        iw = actual.w, ih = actual.h;
    }

    auto ps = std::make_shared<xbp::XbpPresSpace>();
    ps->create(area);
    ps->setFont(kDialogFont);

    // The buttons: the longest caption (in characters; "~" counts) at button scale.
    size_t longest = 0;
    for (size_t k = 1; k < n; ++k)
        if (xb::utf8Length(caps[k]) > xb::utf8Length(caps[longest]))
            longest = k;
    const auto [w0, h0] = textBox(*ps, caps[longest]);
    const double bw = 1.5 * w0, bh = 2 * h0;
    const double gap = bw / double(std::max<size_t>(1, xb::utf8Length(caps[longest])));
    const double rowW = double(n) * (bw + gap);

    ps->setFont(kMessageFont);
    const auto [textW, textH] = PrepareText(ps, *aText, message);

    const double areaW = std::max(rowW + 20, textW + 20) + 1.5 * iw;
    const double areaH = textH + 2 * bh + 10;
    const Value frame = window->calcFrameRect(Value::array({Value(0), Value(0), Value(std::lround(areaW)),
                                                            Value(std::lround(areaH))}),
                                              true);
    const XbSize frameSize{int(frame[2].toNum()), int(frame[3].toNum())};
    window->minSize = window->maxSize = frameSize;
    window->setSize(frameSize);
    window->refresh();
    const XbSize actualArea = area->currentSize();
    const double ax = actualArea.w, ay = actualArea.h;

    const double x0 = hasIcon ? 1.75 * iw : centred(textW, ax);
    AdjustPos(x0, 2.25 * bh, textW, textH, *aText, hasIcon);
    if (icon)
        icon->setPos(at(iw / 3, ay - 1.5 * ih));

    double x = !hasIcon          ? centred(rowW, ax) + gap / 2
               : rowW < textW    ? centred(rowW, textW) + 1.5 * iw + gap / 2
                                 : 1.75 * iw;
    std::vector<std::shared_ptr<xbp::XbpPushButton>> buttons;
    for (size_t k = 1; k <= n; ++k) {
        auto b = std::make_shared<xbp::XbpPushButton>();
        const std::string& caption = caps[k - 1];
        const bool picture = xb::trimBlanks(caption) == "OK";
        b->caption = picture ? Value(kOkPicture) : Value(caption);
        b->autoSize = picture;
        b->isDefault = b->preSelect = k == 1;
        b->cargo = Value(int(k));
        b->tabStop = true;
        b->setSlot("activate", [state](const Value&, const Value&, xbp::XbpPart& self) {
            state->select = int(self.cargo.toNum());
            state->exit = true;
            return Value();
        });
        b->setSlot("keyboard", [](const Value& key, const Value&, xbp::XbpPart& self) {
            if (key.toNum() != kEnter)
                return Value();
            self.post(xbe::P_Activate);
            return Value(true);
        });
        if (n > 1)
            b->group = k == 1 ? xbe::GROUP_BEGIN : k == n ? xbe::GROUP_END : xbe::GROUP_WITHIN;
        b->configure(area, nullptr, at(x, bh / 2), picture ? XbSize{} : sized(bw, bh), {}, true);
        b->create();
        buttons.push_back(b);
        x += bw + gap;
    }

    // Over the owner's window unless every box stands in the middle of the screen; without one (no field had
    // the focus, or its window has gone) over the window in front, else over the main window.
    const bool central = ZemDef().getBool(ZD::Zentral);
    const auto usable = [&window](const xbp::PartRef& w) { return w && w != window && w->isCreated() && w->isVisible(); };
    xbp::PartRef over = windowOf(xbp::partFromValue(owner));
    if (!usable(over))
        over = windowOf(activeWindowPart());
    if (!usable(over))
        over = rootWindowPart();
    if (!central && usable(over)) {
        const XbPoint origin = over->currentPos();
        const Value offset = CenterPos(xbp::sizeValue(window->currentSize()), xbp::sizeValue(over->currentSize()));
        window->setPos({origin.x + int(offset[0].toNum()), origin.y + int(offset[1].toNum())});
    }
    if (central && isPair(screen))
        window->setPos(xbp::pointFromValue(CenterPos(xbp::sizeValue(window->currentSize()), screen)));

    window->toFront();
    if (auto root = rootWindowPart())
        root->disable();
    window->show();
    buttons.front()->setInputFocus();
    boxOpened(window);
    Repaint(*aText);

    if (auto hook = g_hook.get())
        hook({window, buttons, icon, aText->lines});
    xbp::onGui([&] {
        QWidget* w = window->widget();
        w->setProperty("xbpMessageText", QString::fromStdString(joinedLines(*aText)));
        xbp::offerToStandardDialogHook(w);
    });

    while (!state->exit) {
        if (!window->isCreated()) {
            state->select = -1;
            break;
        }
        const Value ev = ZemDef().ZemSimpleEvent(Value(0));
        // A worker's end block taken here runs as the main loop would run it, instead of being lost.
        if (const double e = ev[0].toNum(); e == xbe::U_TaskEnd || e == xbe::U_BrowseEnd)
            xb::evalBlockWith(ev[1], ev[3]);
        // Only keys typed into this box answer it (not those of an outer box or type-ahead elsewhere).
        if (ev[0].toNum() != xbe::P_Keyboard || !belongsTo(ev[3], window))
            continue;
        const int key = int(ev[1].toNum());
        if (key == kEsc) {
            state->select = -1;
            break;
        }
        if (const int k = trapIndex(traps, key)) {
            state->select = k;
            break;
        }
        // Enter and Space that reach the box but no button (a box over a run's modal progress window,
        // which keeps the keyboard focus) answer with the preselected button.
        const xbp::PartRef to = xbp::partFromValue(ev[3]);
        if ((key == kEnter || key == ' ') &&
            std::none_of(buttons.begin(), buttons.end(), [&to](const auto& b) { return b == to; })) {
            state->select = 1;
            break;
        }
    }

    boxClosed(window);
    MskModalAll(Value(), false);
    if (aText->segment)
        ps->segDestroy(aText->segment);
    window->toBack();
    xb::sendMethod(Value(window), "ZemClose");
    window->hide();
    window->destroy();
    if (focus && focus->isCreated())
        xbp::setAppFocus(focus);
    return state->select;
}

int AlertBoxMessage(const MessageBox& box)
{
    auto* app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication") || g_opening > 0)
        return plainMessageBox(box);
    std::vector<Value> captions, traps;
    for (const std::string& c : box.captions)
        captions.emplace_back(c);
    for (size_t i = 0; i < box.hotKeys.size(); ++i)
        traps.emplace_back(box.hotKeys.substr(i, 1));
    const int chosen = AlertBox(Value(box.id), box.owner, Value(box.text), Value::array(std::move(captions)),
                                Value(box.icon), box.heading, traps.empty() ? Value() : Value::array(std::move(traps)));
    return std::max(0, chosen);
}

void registerAlertBoxFunctions()
{
    xb::registerFunction("AlertBox", [](Args a) {
        return Value(AlertBox(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6)));
    });
    setMessageBoxFn(AlertBoxMessage);
}

}  // namespace zem
