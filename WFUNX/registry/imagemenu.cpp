/*
 * Paints a popup menu by itself, with a picture beside an item, an optional side bar with an
 * upward label and a coloured selection box, and also paints the titles of a menu bar. create()
 * takes the font measures that measureItem and drawItem build on, and AddItem keeps ItemImages in
 * step with the item numbers. measureItem widens the shared ItemWidth as items are measured. These
 * shared values are read under mu_ and copied before painting. The menu bar needs no class of its
 * own: setMenubarOwnerDraw puts two free functions into the slots of an existing bar.
 */
#include "WFUNX/registry/imagemenu.h"

#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/bitmap.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/resources.h"

#include <algorithm>
#include <cmath>

namespace zem {

using namespace xb;
using namespace xb::xbp;

namespace {

// Red sits in the lowest byte, so rgb(124, 124, 255) is 0x1FF7C7C. The added bit 0x1000000 keeps
// black (0x1000000) apart from the plain colour number 0. Each part must be 0 to 255, or it spills
// into its neighbour.
constexpr int rgb(int r, int g, int b) { return 0x1000000 | (b << 16) | (g << 8) | r; }

constexpr int kFrame = rgb(124, 124, 255);         // selection frame and separator lines
constexpr int kSelectedFill = rgb(220, 220, 255);  // the selected item's box
constexpr int kBackground = xbe::clr::BACKGROUND;
constexpr int kSideBar = -34;
constexpr int kShortcutText = -17;
constexpr int kBarItemSelected = -20;
constexpr int kBarItem = -53;
constexpr const char* kBarFont = "10.Arial Bold";
constexpr int kImageBox = 26;  // the frame around an item's picture

struct TextSize {
    double width = 0;
    double height = 0;
};

// A text's extent in a font ("" the desktop's).
TextSize measure(const std::string& font, const std::string& text)
{
    // Measures in a space of its own, so the font set here does not touch one that is being
    // painted on.
    auto ps = std::make_shared<XbpPresSpace>();
    ps->create();
    ps->setFont(font);
    const Value box = ps->queryTextBox(text);
    // Width is the x of the third point, height the y of the first less that of the second: points
    // (0,12), (0,-3), (57,12) give 57 by 15.
    return {box[2][0].toNum(), box[0][1].toNum() - box[1][1].toNum()};
}

std::string without(std::string s, char c)
{
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

// Null for NIL, for a value that is no object and for an object that is no menu; callers test the
// pointer.
std::shared_ptr<XbpMenuBase> menuOf(const Value& v)
{
    return std::dynamic_pointer_cast<XbpMenuBase>(v.isObject() ? v.asObject() : nullptr);
}

// An item's caption: its text, or its submenu's title; false when it has none.
bool captionOf(const Value& item, std::string& out)
{
    if (!item.isArray() || item.arrayLen() < 1)
        return false;
    if (item[0].isString()) {
        out = item[0].asStr();
        return true;
    }
    if (auto sub = menuOf(item[0])) {
        out = sub->title;
        return true;
    }
    return false;
}

// The style is the third element of an item; a shorter item has style 0, so it is no separator.
int styleOf(const Value& item) { return item.isArray() && item.arrayLen() > 2 ? int(item[2].toNum()) : 0; }

Value one(int colour) { return Value::array({Value(colour)}); }

// Every string attribute this menu uses, set in full (a lent space starts with the defaults each paint).
void stringAttrs(XbpPresSpace& ps, int colour, double angleX, double angleY, int hAlign, int vAlign)
{
    // The AS_ constants count from 1, the vector from 0, hence the - 1. Positions not set here
    // stay NIL.
    std::vector<Value> a(size_t(gra::AS_COUNT));
    a[gra::AS_COLOR - 1] = Value(colour);
    a[gra::AS_ANGLE - 1] = Value::array({Value(angleX), Value(angleY)});
    a[gra::AS_HORIZALIGN - 1] = Value(hAlign);
    a[gra::AS_VERTALIGN - 1] = Value(vAlign);
    ps.setAttrString(Value::array(std::move(a)));
}

// Puts left-aligned, level text back after the bar label or a shortcut text, so that the next text
// on the same space does not inherit their angle or alignment.
void defaultStringAttrs(XbpPresSpace& ps) { stringAttrs(ps, xbe::clr::DEFAULT, 1, 0, gra::HALIGN_LEFT, gra::VALIGN_BASE); }

std::shared_ptr<XbpPresSpace> spaceOf(const Value& v)
{
    return std::dynamic_pointer_cast<XbpPresSpace>(v.isObject() ? v.asObject() : nullptr);
}

// A picture's own background: its lower-left pixel when that is opaque (none otherwise, so that a
// picture with transparency keeps its black pixels).
int backgroundOf(const XbpBitmap& bmp)
{
    const QImage& img = bmp.image();
    // QImage counts its rows from the top, so the last row is the lower edge.
    const QColor c = img.pixelColor(0, img.height() - 1);
    return c.alpha() == 255 ? rgb(c.red(), c.green(), c.blue()) : xbe::clr::DEFAULT;
}

}  // namespace

bool XbpImageMenu::create()
{
    const TextSize desk = measure("", "x");
    {
        // Set before XbpMenu::create(), since measureItem and drawItem compute with these values.
        // The measuring itself is done outside the lock.
        std::lock_guard lock(mu_);
        FontWidth = int(std::lround(desk.width)) + 3;
        FontHeight = int(std::lround(desk.height));
    }
    if (!BarText.empty()) {
        const int bar = int(std::lround(measure(kBarFont, "X").height));
        const double label = measure("", BarText).width;
        std::lock_guard lock(mu_);
        BarWidth = bar;
        // A first width that measureItem can only raise: bar 18, label 60 and FontWidth 9 give 18
        // + 60 + 72 + 15 = 165. Without BarText, both widths keep the values they had.
        ItemWidth = BarWidth + int(std::lround(label)) + FontWidth * 8 + 15;
    }
    return XbpMenu::create();
}

// Returns the number addItem gave, 0 when it refused the item. A resource that is unknown or does
// not load leaves the item without a picture but does not stop it being added.
int XbpImageMenu::AddItem(const Value& item, int resource)
{
    Value image;
    if (resource > 0 && resourceKnown(resource)) {
        auto bmp = std::make_shared<XbpBitmap>();
        if (bmp->load(resource) && bmp->xSize() > 0) {
            bmp->setTransparentColor(backgroundOf(*bmp));
            image = Value(bmp);
        }
    }
    {
        std::lock_guard lock(mu_);
        // Pushed before the item exists, also as NIL for no picture, so that item n finds its
        // picture at index n - 1 from the start.
        ItemImages.push_back(image);
    }
    const int n = addItem(item);
    // The refused item's entry is taken back, otherwise the pictures of later items would be
    // shifted by one.
    if (n == 0) {
        std::lock_guard lock(mu_);
        ItemImages.pop_back();
    }
    return n;
}

int XbpImageMenu::itemWidth() const
{
    std::lock_guard lock(mu_);
    return ItemWidth;
}

XbSize XbpImageMenu::measureItem(int n)
{
    const Value item = getItem(n);
    std::lock_guard lock(mu_);
    // A separator is 5 high and takes the widest width known so far, so it never widens the menu.
    if (styleOf(item) & xbe::MIS_SEPARATOR)
        return {ItemWidth, 5};
    std::string caption;
    if (!captionOf(item, caption))
        return {BarWidth + ItemWidth + 20 + FontWidth * 8, FontHeight + 10};
    // Caption and shortcut text are measured as one run, without the tab and the hot-key mark.
    const double text = measure("", without(without(caption, '~'), '\t')).width;
    // With bar 18, text 70, FontWidth 9 and FontHeight 15 an item is 18 + 70 + 72 + 20 = 180 wide
    // and 25 high.
    XbSize dims{BarWidth + int(std::lround(text)) + FontWidth * 8 + 20, FontHeight + 10};
    if (dims.w > ItemWidth)
        ItemWidth = dims.w;
    return dims;
}

// info is {item number, action bits, state bits, {left, bottom, right, top}}. False means the
// space or info was unusable and nothing was drawn. Action bit 1 asks for the whole item, bit 2
// for its selection state.
bool XbpImageMenu::drawItem(const Value& presSpace, const Value& info)
{
    auto ps = spaceOf(presSpace);
    if (!ps || !info.isArray() || info.arrayLen() < 4 || !info[3].isArray() || info[3].arrayLen() < 4)
        return false;
    const int n = int(info[0].toNum());
    int action = int(info[1].toNum());
    const Value item = getItem(n);
    const bool separator = styleOf(item) & xbe::MIS_SEPARATOR;
    const bool selected = (int(info[2].toNum()) & 1) && !separator;  // a separator is never chosen
    const double left = info[3][0].toNum(), bottom = info[3][1].toNum();
    const double right = info[3][2].toNum(), top = info[3][3].toNum();
    int barWidth;
    std::string barText;
    Value image;
    {
        // Copied so that the painting below runs without the lock; a number outside the list
        // leaves image NIL, which means no picture.
        std::lock_guard lock(mu_);
        barWidth = BarWidth;
        barText = BarText;
        if (n >= 1 && n <= int(ItemImages.size()))
            image = ItemImages[size_t(n - 1)];
    }
    // The 31 is the 5 before the picture frame plus its width of 26, so captions line up whether
    // or not an item has a picture.
    const double textLeft = left + barWidth + 31, textRight = right - 5, textTop = top - 1;
    double lightLeft = left + barWidth + 5;
    const double lightRight = right - 5;

    // A whole item drawn: the side bar behind it, and its selection state. Each item paints its own
    // part of the page, so every item draws the bar (the label is cut to the item).
    if (action & 1) {
        const auto [pageW, pageH] = ps->pageSize();
        // The order matters: the background covers the whole page, so the side bar and its label
        // have to come after it.
        ps->setAttrArea(one(kBackground));
        ps->box({0, 0}, {pageW, pageH}, gra::FILL);
        if (barWidth > 0) {
            ps->setAttrArea(one(kSideBar));
            ps->box({0, 0}, {double(barWidth - 1), pageH}, gra::FILL);
        }
        if (!barText.empty()) {
            // Reads upwards; the glyphs' tops on the bar's left edge, so that the label fills the bar.
            const std::string font = ps->font();
            ps->setFont(kBarFont);
            stringAttrs(*ps, kBackground, 0, 10, gra::HALIGN_LEFT, gra::VALIGN_TOP);
            ps->stringAt({0, 5}, barText);
            defaultStringAttrs(*ps);
            ps->setFont(font);
        }
        // The fill above also wiped the selection box, so a whole draw goes on to paint the
        // selection state.
        action |= 2;
    }

    // The picture is centred in height: an item 25 high and a picture 16 high leave 9, so it
    // starts 4 above the bottom.
    auto* bmp = image.isObject() ? dynamic_cast<XbpBitmap*>(image.asObject().get()) : nullptr;
    if (bmp)
        bmp->draw(*ps, Value::array({Value(left + barWidth + 10),
                                     Value(bottom + std::floor((top - bottom - bmp->ySize()) / 2))}));

    if (action & 2) {
        // An unselected item is painted in the background colour, frame included, which removes
        // the box of an earlier selection.
        int area = kBackground, mode = gra::FILL;
        if (selected) {
            ps->setAttrLine(one(kFrame));
            if (bmp) {
                ps->box({lightLeft, bottom}, {lightLeft + kImageBox, textTop}, gra::OUTLINE);
                // The fill starts right of the picture, or it would cover it: with left 0 and bar
                // 18 the frame runs from 23 to 49 and the fill begins at 49.
                lightLeft += kImageBox;
            }
            area = kSelectedFill;
            mode = gra::OUTLINEFILL;
        } else if (bmp) {
            ps->setAttrLine(one(kBackground));
            ps->box({lightLeft, bottom}, {lightLeft + kImageBox, textTop}, gra::OUTLINE);
            lightLeft += kImageBox;
        }
        ps->setAttrArea(one(area));
        ps->box({lightLeft, bottom}, {lightRight, textTop}, mode);
    }

    std::string caption;
    if (!separator && captionOf(item, caption)) {
        // The first tab splits the caption: in "Open\tCtrl+O" the part after it is drawn
        // right-aligned, then cut off, and "Open" is left for the caption call.
        if (const auto tab = caption.find('\t'); tab != std::string::npos) {
            stringAttrs(*ps, kShortcutText, 1, 0, gra::HALIGN_RIGHT, gra::VALIGN_HALF);
            ps->stringAt({textRight - 5, bottom + std::floor((textTop - bottom) / 2)}, caption.substr(tab + 1));
            defaultStringAttrs(*ps);
            caption.erase(tab);
        }
        ps->caption({textLeft + 5, bottom}, {textRight, textTop}, caption);
    } else {
        // Separators come here, and so do items without any caption. For a separator from 0 to 5,
        // textTop is 4 and the line lies at 2.
        ps->setAttrLine(one(kFrame));
        const double middle = bottom + std::floor((textTop - bottom) / 2);
        ps->line({lightLeft + 5, middle}, {lightRight - 10, middle});
    }
    return true;
}

// The size goes into the caller's own array dims as {width, height}. It stays untouched when the
// item number is outside the bar, the item has no caption or dims has fewer than two elements.
void MeasureMenubarItem(const Value& menuBar, int item, const Value& dims)
{
    auto bar = menuOf(menuBar);
    if (!bar || item < 1 || item > bar->numItems() || !dims.isArray() || dims.arrayLen() < 2)
        return;
    std::string title;
    if (!captionOf(bar->getItem(item), title))
        return;
    const TextSize t = measure("", without(title, '~'));
    // 5 on either side of the title, where it is drawn, so that its last letter is not cut.
    dims[0] = Value(std::lround(t.width) + 10);
    dims[1] = Value(std::lround(t.height) + 10);
}

// Answers true in every case, also when nothing could be drawn. Bit 1 of the state picks the
// selected colour, and an item without a title still gets its background.
bool DrawMenubarItem(const Value& menuBar, const Value& presSpace, const Value& info)
{
    auto ps = spaceOf(presSpace);
    auto bar = menuOf(menuBar);
    if (!ps || !bar || !info.isArray() || info.arrayLen() < 4 || !info[3].isArray() || info[3].arrayLen() < 4)
        return true;
    const double left = info[3][0].toNum(), bottom = info[3][1].toNum();
    const double right = info[3][2].toNum(), top = info[3][3].toNum();
    ps->setAttrArea(one(int(info[2].toNum()) & 1 ? kBarItemSelected : kBarItem));
    ps->box({left, bottom}, {right - 1, top - 1}, gra::FILL);
    std::string title;
    if (captionOf(bar->getItem(int(info[0].toNum())), title)) {
        defaultStringAttrs(*ps);
        ps->caption({left + 5, bottom}, {right - 1, top - 1}, title);
    }
    return true;
}

// The slots receive the bar as self and capture nothing, so the bar holds no reference to itself
// through them.
void setMenubarOwnerDraw(const PartRef& menuBar)
{
    if (!menuBar)
        return;
    menuBar->setSlot("measureItem", [](const Value& item, const Value& dims, XbpPart& self) {
        MeasureMenubarItem(Value(self.self()), int(item.toNum()), dims);
        return Value();
    });
    menuBar->setSlot("drawItem", [](const Value& ps, const Value& info, XbpPart& self) {
        return Value(DrawMenubarItem(Value(self.self()), ps, info));
    });
}

const ClassTable<XbpImageMenu>& XbpImageMenu::classTable()
{
    static const ClassTable<XbpImageMenu> t = [] {
        ClassTable<XbpImageMenu> c;
        // BarText has to be set before create(), which derives the bar's width from it.
        c.member("BarText", [](XbpImageMenu& m) { return Value(m.BarText); },
                 [](XbpImageMenu& m, const Value& v) { m.BarText = v.toStr(); })
            .method("AddItem", [](XbpImageMenu& m, Args a) {
                // AddItem(aItem, nResource) or AddItem(caption, block, style, attribute)
                if (arg(a, 0).isArray())
                    return Value(m.AddItem(arg(a, 0), int(arg(a, 1).toNum())));
                // The four-argument form is packed into one item array; it carries no resource
                // number, so such an item has no picture.
                return Value(m.AddItem(Value::array({arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)})));
            })
            .method("MeasureItem", [](XbpImageMenu& m, Args a) {
                const XbSize s = m.measureItem(int(arg(a, 0).toNum()));
                // The size is written into the array passed as second argument when it has room
                // for two values, and that same argument is returned.
                if (Value dims = arg(a, 1); dims.isArray() && dims.arrayLen() >= 2) {
                    dims[0] = Value(s.w);
                    dims[1] = Value(s.h);
                }
                return arg(a, 1);
            })
            .method("DrawItem", [](XbpImageMenu& m, Args a) { return Value(m.drawItem(arg(a, 0), arg(a, 1))); });
        return c;
    }();
    return t;
}

void registerImageMenuFunctions()
{
    // Gives a bare menu object: the caller still sets BarText if wanted and calls create() before
    // the measures are valid.
    registerFunction("XbpImageMenu", [](Args) { return Value(std::make_shared<XbpImageMenu>()); });
    registerFunction("MeasureMenubarItem", [](Args a) {
        MeasureMenubarItem(arg(a, 0), int(arg(a, 1).toNum()), arg(a, 2));
        return Value();
    });
    registerFunction("DrawMenubarItem", [](Args a) { return Value(DrawMenubarItem(arg(a, 0), arg(a, 1), arg(a, 2))); });
}

}  // namespace zem
