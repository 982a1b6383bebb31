// The status row of a list window: ten recessed fields along the bottom of the drawing area.
#include "WFUNX/mask/statusrow.h"

#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/menu.h"

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::Args;

namespace {

// Font for the whole row, set on the group once when it is first built; a rebuild reuses the group
// and does not set it again.
constexpr const char* kRowFont = "8.Helv.normal";
constexpr int kWhite = -2;
constexpr int kSystemText = -46;
// Foreground of the scene field when ZemCheckSceneRec returns true; otherwise the field takes
// kSystemText.
constexpr int kSceneStored = 12;
constexpr int kHandPointer = 32;
constexpr int kPointerResource = 3;
// Positions in the scene menu count from one and include the separators: Aufnahme 1, Stop 2,
// separator 3, Abspielen 4, Autostart 5, separator 6, Scene fixieren 7. An item inserted before
// these two moves both numbers, which also stand in the block texts.
constexpr int kAutostartItem = 5;
constexpr int kFixItem = 7;

// One entry of the table in ZemGenStatusRow. A field is a recessed frame with a text control
// inside it; textPos is relative to that frame, and member names the window member that receives
// the text control.
struct Field {
    ZM member;
    double frameWidth;
    xbp::XbPoint textPos;
    double textWidth;
    // nullptr asks for the record count of the window's table; an empty string is a real caption
    // and leaves the field blank.
    const char* caption;
    const char* tip;
    std::optional<int> colour;
    // Pixels between the previous frame's right edge and this one. The first entry's gap is not
    // used, because the row starts at a fixed x.
    int gapBefore;
};

// A setting that is missing, not numeric, zero or negative gives the default, so the row cannot
// collapse to fields without width or height.
double fsOr(int i, double dflt)
{
    const Value v = ZemDef().fs(i);
    return v.isNumeric() && v.asNum() > 0 ? v.asNum() : dflt;
}

// An alias that is no string or has no open work area gives "0". The count is taken when the row
// is built; a later append does not change it from here.
std::string recordCount(const Value& alias)
{
    xb::dbe::WorkArea* wa = alias.isString() ? xb::dbe::areaByAlias(xb::trimBlanks(alias.asStr())) : nullptr;
    return std::to_string(wa ? wa->lastRec() : 0u);
}

// Only configures the control: the caller sets caption, options and colour and then calls
// create(). Fractions of a pixel are cut off, so a width of 36.5 becomes 36.
std::shared_ptr<XbpGetText> makeText(const xbp::PartRef& parent, xbp::XbPoint pos, double w, double h, int type)
{
    auto t = std::make_shared<XbpGetText>();
    t->configure(parent, nullptr, pos, {int(w), int(h)}, {}, true);
    t->type = type;
    return t;
}

using WindowWeak = std::weak_ptr<XbpZemDialog>;

// The slot keeps a copy of fn as long as the part has it. A function that needs the window must
// therefore hold it weakly, or the window's own child would keep it alive.
void onDoubleClick(const xbp::PartRef& part, const std::function<void()>& fn)
{
    part->setSlot("lbDblClick", [fn](const Value&, const Value&, xbp::XbpPart&) {
        fn();
        return Value();
    });
}

// The scene menu of the scene field; its index items look the browse up when chosen.
std::shared_ptr<xbp::XbpMenu> sceneMenu(const xbp::PartRef& frame, const WindowWeak& window, const Value& browseNr)
{
    auto menu = std::make_shared<xbp::XbpMenu>();
    menu->configure(frame, nullptr, {}, {}, {}, true);
    menu->create();
    // Wraps an action so that it runs only while the window still exists; after that the menu item
    // does nothing. The text is the block's source form.
    auto withWindow = [window](std::function<void(XbpZemDialog&)> fn, const char* text) {
        return Value(xb::makeBlock(
            [window, fn = std::move(fn)](Args) {
                if (auto w = window.lock())
                    fn(*w);
                return Value();
            },
            text));
    };
    // The block keeps the bare pointer to the method name, so callers must pass a string literal
    // or something else that outlives the menu.
    auto withBrowse = [browseNr](const char* method, const char* text) {
        return Value(xb::makeBlock(
            [browseNr, method](Args) {
                sendTo(browseOf(browseNr), method);
                return Value();
            },
            text));
    };
    // The menu holds these blocks through its items; a strong pointer in them would make the menu
    // own itself.
    std::weak_ptr<xbp::XbpMenu> weakMenu = menu;
    auto menuValue = [weakMenu] { return Value(weakMenu.lock()); };
    const Value separator = Value::array({Value(), Value(xb::makeBlock([](Args) { return Value(); })), Value(xbe::MIS_SEPARATOR)});
    const std::vector<Value> items = {
        Value::array({Value("Aufnahme"), withWindow([](XbpZemDialog& w) { MnStartSceneRec(Value(w.self())); },
                                                    "{|| MnStartSceneRec(oDlg)}")}),
        Value::array({Value("Stop"), withWindow([](XbpZemDialog& w) { MnStopSceneRec(Value(w.self())); },
                                                "{|| MnStopSceneRec(oDlg)}")}),
        separator,
        Value::array({Value("Abspielen"), withWindow([](XbpZemDialog& w) { MnRunSceneRec(w.maske()); },
                                                     "{|| MnRunSceneRec(oDlg:ZemMaske)}")}),
        Value::array({Value("Autostart"),
                      withWindow([menuValue](XbpZemDialog& w) { MnSetSceneAuto(w.maske(), menuValue(), kAutostartItem); },
                                 "{|| MnSetSceneAuto(oDlg:ZemMaske, oMenu, 5)}")}),
        separator,
        Value::array({Value("Scene fixieren"),
                      withWindow([menuValue](XbpZemDialog& w) { MnSetSceneFix(w.maske(), menuValue(), kFixItem); },
                                 "{|| MnSetSceneFix(oDlg:ZemMaske, oMenu, 7)}")}),
        separator,
        Value::array({Value("ShortCuts löchen"), withWindow([](XbpZemDialog& w) { MnDelShortCuts(w.maske()); },
                                                            "{|| MnDelShortCuts(oDlg:ZemMaske)}")}),
        separator,
        Value::array({Value("Start Index"), withBrowse("TBSetStdIndex", "{|| Tbget(nTbNr):TbSetStdIndex()}")}),
        Value::array({Value("Zurücksetzen"), withBrowse("TBResetStdIndex", "{|| Tbget(nTbNr):TbResetStdIndex()}")}),
    };
    menu->addItems(items);
    return menu;
}

}  // namespace

// Each field is built from one table entry, left to right. A window without a drawing area gets no
// row and NIL is returned. On a rebuild the group stays and only its children are replaced, so a
// reference to the group remains usable while references to the old fields do not.
Value ZemGenStatusRow(XbpZemDialog& d, const Value& browseNr)
{
    OXA_PROC("ZEMGENSTATUSROW");
    const xbp::PartRef area = d.drawingArea();
    if (!area)
        return Value();
    const double lx = fsOr(fs::PixelsPerChar, 6.5);
    const double ly = fsOr(fs::LabelHeight, 20);
    const double u = 5 * lx;
    const int width = area->currentSize().w;

    std::shared_ptr<XbpZemStatic> group = XbpZemStatic::of(d.m(ZM::ZemWindowStatus));
    if (!group) {
        GroupArgs g;
        g.owner = Value(area);
        g.x = Value(0);
        g.y = Value(0);
        // The group opens over the full height of the drawing area and is cut to the height of the
        // row at the end.
        g.lx = Value(width);
        g.ly = Value(area->currentSize().h);
        g.titel = Value("");
        g.maske = d.m(ZM::ZemMaske);
        g.rahmen = Value(false);
        g.ap = Value::array({Value::array({Value(xbe::PP_BGCLR), Value(kWhite)})});
        group = GrpStdOPen(g);
        group->Proz_X = Value(100);
        group->setFontCompoundName(kRowFont);
    } else {
        DelChildList(Value(group));
    }

    // The order of the entries is the order on the screen. With the default sizes lx is 6.5 and u
    // is 32.5, so the first frame is 17 wide and the second 36.5, cut to 36.
    const Field fields[] = {
        {ZM::ZemStatusrowInsert, 2 * lx + 4, {3, 1}, 2 * lx, "ÜB", "", std::nullopt, 1},
        {ZM::ZemStatusRowRecords, 5 * lx + 4, {3, 1}, 5 * lx, nullptr, "Record", kSystemText, 1},
        {ZM::ZemStatusrowMArk, 5 * lx + 4, {3, 1}, 5 * lx, "", "Markierte Sätze", std::nullopt, 1},
        {ZM::ZemStatusRowScene, u + 2, {1, 1}, u, "Scene", "Scene", std::nullopt, 1},
        {ZM::ZemStatusRowChange, 3 * u + 2, {1, 1}, 3 * u, "", "letzte Änderung", kSystemText, 1},
        {ZM::ZemStatusRowThreads, 2 * u + 4, {2, 1}, 2 * u, "", "Aufgabenstatus", std::nullopt, 1},
        {ZM::ZemStatusRowProgress, u + 4, {3, 1}, u, "", "", std::nullopt, 1},
        {ZM::ZemStatusErgebnis, 3 * u + 2, {1, 1}, 3 * u, "", "Aufgabe", kSystemText, 1},
        {ZM::ZemStatusrowFilter, u + 2, {2, 2}, u - 2, "Filter", "Filter", std::nullopt, 1},
        {ZM::ZemStatusRowDataRef, 25 + u + 2, {1, 1}, 25 + u, "", "Datenreferenz", kSystemText, 2},
    };
    const WindowWeak window = std::static_pointer_cast<XbpZemDialog>(d.self());
    const Value number = browseNr;
    const auto insertToggle = [] { ZemChangeInsert(); };
    // ZemFilterFunc is looked up at the double click, so a block assigned after the row was built
    // is used as well.
    const auto filterAction = [window, number] {
        auto w = window.lock();
        if (!w)
            return;
        if (const Value own = w->m(ZM::ZemFilterFunc); own.isBlock()) {
            xb::evalBlock(own);
        } else {
            // The filter dialog belongs to the browse tools.
            upcalls::tbStartFilterStatus(Value(w->self()), number);
        }
    };

    double x = 2;
    std::shared_ptr<XbpGetText> previous;
    for (const Field& f : fields) {
        // Placed from the real frame before it, since makeText cuts widths to whole pixels. With
        // the defaults the frames start at 2, then 2 + 17 + 1 = 20, then 20 + 36 + 1 = 57.
        if (previous)
            x = previous->currentPos().x + previous->currentSize().w + f.gapBefore;
        auto frame = makeText(group, {int(x), 0}, f.frameWidth, ly + 2, xbe::st::RECESSEDBOX);
        frame->create();
        std::shared_ptr<xbp::XbpMenu> menu;
        if (f.member == ZM::ZemStatusRowScene)
            menu = sceneMenu(frame, window, number);
        auto text = makeText(frame, f.textPos, f.textWidth, ly - 2, xbe::st::TEXT);
        text->caption = Value(f.caption ? std::string(f.caption) : recordCount(d.m(ZM::ObjAlias)));
        text->options = xbe::so::CENTER | xbe::so::VCENTER;
        if (f.colour)
            text->setColorFG(*f.colour);
        if (f.member == ZM::ZemStatusrowFilter)
            text->setPointer(kHandPointer, kPointerResource);
        text->create();
        text->setToolTipText(f.tip);
        // The window member holds the inner text and not its frame, so a caption or colour set
        // through it lands on the visible text.
        d.m(f.member) = Value(text);

        if (f.member == ZM::ZemStatusrowInsert) {
            onDoubleClick(frame, insertToggle);
            onDoubleClick(text, insertToggle);
        } else if (f.member == ZM::ZemStatusRowScene) {
            std::weak_ptr<XbpGetText> weakText = text;
            // The slot belongs to the text, so it holds the text weakly to avoid a cycle, while
            // its copy of the menu keeps the menu alive for the next right click.
            text->setSlot("rbDown", [menu, weakText](const Value& pos, const Value&, xbp::XbpPart&) {
                if (auto t = weakText.lock())
                    menu->popUp(t, xbp::pointFromValue(pos));
                return Value();
            });
            text->setColorFG(d.ZemCheckSceneRec(Value(menu), Value(kAutostartItem), Value(kFixItem)) ? kSceneStored
                                                                                                   : kSystemText);
        } else if (f.member == ZM::ZemStatusrowFilter) {
            onDoubleClick(frame, filterAction);
            onDoubleClick(text, filterAction);
            text->setColorFG(kSystemText);
        }
        previous = frame;
    }
    // The frames are ly + 2 high; one pixel more gives a height of 23 with the default ly of 20.
    group->setSize({width, int(ly + 3)});
    d.m(ZM::ZemWindowStatus) = Value(group);
    return Value(group);
}

}  // namespace zem
