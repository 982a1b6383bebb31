// Window sizing: ZemSizeWindow on masks of one group, two side by side, a check-box row and none, on a
// window smaller than its content and one wider than the screen; a mask taller than the screen, which
// scrolls inside its window; the resize placing groups by their percentages and cutting, hiding and
// restoring their controls.
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/mask/tests/layoutfixture.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/value/block.h"
#include "platform/xbp/eventqueue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace layouttest {
namespace {

using zem::GM;

class Sizing : public LayoutFixture {
public:
    using LayoutFixture::group;
    // A group of the mask holding one control of the given width at y 10.
    std::shared_ptr<zem::XbpZemStatic> groupWith(const std::shared_ptr<zem::XbpZemDialog>& d, int width)
    {
        auto g = group(d, 10, 200, "700M");
        g->GrpField({.x = 10, .y = 10, .lx = width});
        return g;
    }
    static std::string size(const xbp::PartRef& p)
    {
        return std::to_string(p->currentSize().w) + "x" + std::to_string(p->currentSize().h);
    }
};

TEST_F(Sizing, SizeWindowMeasuresTheGroups)
{
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<zem::XbpZemDialog>&, Sizing&)> build;
        const char* size;  // window size afterwards = its maximum size
    } cases[] = {
        {"none: 35 x 100", [](const auto&, Sizing&) {}, "35x100"},
        {"one group: 200 + 10 * 2 + 25",
         [](const auto& d, Sizing& t) { t.groupWith(d, 200); }, "245x130"},
        {"two side by side: 200 + 250 + 10 * 3 + 25",
         [](const auto& d, Sizing& t) {
             t.groupWith(d, 200);
             t.groupWith(d, 250);
         },
         "505x130"},
        {"a label and a check box 2 higher share a row: 70 + 7.5 + 25 + 10 * 2 + 25",
         [](const auto& d, Sizing& t) {
             auto g = t.group(d, 10, 200, "700M");
             g->Grptxt({.titel = "Aktiv", .y = 10});
             g->GrpCbox({.field = "KUNDEN->AKTIV", .y = 10});
         },
         "148x130"},
    };
    for (const auto& c : cases) {
        auto d = window("700M", {800, 500});
        c.build(d, *this);
        zem::ZemSizeWindow(*d);
        EXPECT_EQ(size(d), c.size) << c.what;
        EXPECT_EQ(std::to_string(d->maxSize.w) + "x" + std::to_string(d->maxSize.h), c.size) << c.what;
        d->destroy();
        zem::MskResetRegistry();
    }
    // A window smaller than its content grows to it (no row or field stays hidden), as far as the screen
    // allows; a larger one shrinks in place. The maximum is the extent. Shown, a window grown beyond the
    // screen's edge lies wholly on the screen (the window system's placement moves it back).
    zem::ZemSetMaxScreenSize(xbp::sizeValue({600, 400}));
    constexpr xbp::XbPoint kMovedOnto{-1, -1};
    struct Growth {
        const char* what;
        xbp::XbSize opened;
        xbp::XbPoint at;
        int content;
        const char* size;
        xbp::XbPoint after;
        xbp::XbSize max;
    } growths[] = {
        {"smaller: grows", {150, 90}, {40, 40}, 200, "245x130", {40, 40}, {245, 130}},
        {"wider than the screen: to its edge", {150, 90}, {500, 350}, 900, "600x130", kMovedOnto, {945, 130}},
        {"larger: shrinks in place", {500, 300}, {20, 30}, 200, "245x130", {20, 30}, {245, 130}},
        {"opened wider than the screen and its content: to the screen", {900, 300}, {0, 0}, 900, "600x130", kMovedOnto,
         {945, 130}},
        {"opened wider than the screen, content smaller: shrinks", {900, 300}, {0, 0}, 200, "245x130", kMovedOnto,
         {245, 130}},
    };
    for (const auto& g : growths) {
        auto d = window("700M", g.opened);
        d->setPos(g.at);
        groupWith(d, g.content);
        zem::ZemSizeWindow(*d);
        EXPECT_EQ(size(d), g.size) << g.what;
        d->show();
        QCoreApplication::processEvents();
        xbp::dispatchPendingEvents();
        const QWidget* w = d->widget();
        EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry())) << g.what;
        if (!(g.after == kMovedOnto)) {
            EXPECT_EQ(d->currentPos(), g.after) << g.what;
        }
        EXPECT_EQ(d->maxSize, g.max) << g.what;
        d->destroy();
        zem::MskResetRegistry();
    }
    zem::ZemSetMaxScreenSize(Value());
}

// A mask taller than the screen: its window lies wholly on the screen, its content keeps its height and
// scrolls inside the window. The program sees the whole content: the resize hides no row, and a field
// that gets the focus comes into sight.
TEST_F(Sizing, MaskTallerThanTheScreenScrollsInside)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const int tall = avail.height() + 100;
    auto d = window("700M", {400, 300});
    auto g = group(d, 10, tall + 100, "700M");
    g->GrpField({.x = 10, .y = 10, .lx = 100});
    auto top = g->GrpField({.x = 10, .y = double(tall), .lx = 100});
    ASSERT_TRUE(top);
    zem::ZemSizeWindow(*d);
    d->show();
    drain();
    zem::ZemDialogStatResize(*d);
    drain();
    QWidget* w = d->widget();
    EXPECT_TRUE(avail.contains(w->frameGeometry())) << "at " << w->frameGeometry().x() << ","
                                                    << w->frameGeometry().y() << " " << w->frameGeometry().width()
                                                    << "x" << w->frameGeometry().height();
    EXPECT_GT(d->currentSize().h, tall) << "the window's content has its height";
    EXPECT_TRUE(top->isVisible()) << "the top row is not hidden";
    auto* scroll = qobject_cast<QScrollArea*>(static_cast<QMainWindow*>(w)->centralWidget());
    ASSERT_TRUE(scroll && scroll->widget());
    EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "it scrolls";
    QWidget* field = top->widget();
    field->setFocus();
    drain();
    EXPECT_TRUE(scroll->viewport()->rect().intersects(QRect(field->mapTo(scroll->viewport(), QPoint()), field->size())))
        << "the focused field is out of sight";
}

TEST_F(Sizing, ResizePlacesGroupsAndCutsHidesAndRestoresControls)
{
    static int extra = 0;
    extra = 0;
    xb::registerFunction("LAYOUTLOOKUP", [](xb::Args) { return Value(true); });
    auto d = window("700M", {640, 420});
    d->m(zem::ZM::ZemResizeFunc) = Value(xb::makeBlock([](xb::Args) {
        ++extra;
        return Value();
    }));
    auto g = group(d, 10, 300, "700M");
    auto right = group(d, 10, 300, "700M");
    right->Proz_X = Value(50);
    right->Proz_y = Value(0);
    right->Ausrichtung = Value("M");
    cursor->V_y = Value(10);
    auto name = zem::GrpFieldPos(*g, {.field = "KUNDEN->NAME", .x = 80, .help = "LayoutLookup"});
    auto button = std::dynamic_pointer_cast<xbp::XbpPart>(name->m(GM::HelpButton).asObject());
    cursor->V_y = Value(200);
    auto high = zem::GrpFieldPos(*g, {.field = "KUNDEN->LAND", .x = 80, .len = 3});
    const xbp::XbPoint buttonAt = button->currentPos();
    ASSERT_EQ(buttonAt.x, 220);

    auto resize = [&](xbp::XbSize s) {
        d->setSize(s);
        drain();
        zem::ZemDialogResize(*d);
    };
    resize({640, 420});
    const auto area = d->drawingArea()->currentSize();
    EXPECT_EQ(g->currentPos(), (xbp::XbPoint{10, 10}));
    EXPECT_EQ(g->currentSize().w, 640 - 20 - 10);
    EXPECT_EQ(g->currentSize().h, area.h - 10 - 25);
    EXPECT_EQ(right->currentPos(), (xbp::XbPoint{320, 10})) << "\"M\" at 50 percent starts at half the width";
    EXPECT_EQ(right->currentSize().w, 300);
    EXPECT_EQ(right->currentSize().h, 300) << "Proz_y 0 keeps the height";
    EXPECT_EQ(name->currentSize().w, 130);
    EXPECT_EQ(button->currentPos(), buttonAt);
    EXPECT_TRUE(high->isVisible());
    EXPECT_EQ(extra, 1);

    // Narrow and low: the field is cut to end inside the group with its button; the high row is hidden.
    resize({200, 220});
    const int gw = g->currentSize().w;
    EXPECT_EQ(gw, 170);
    EXPECT_EQ(name->currentSize().w, gw - 80 - 10 - button->currentSize().w - 10);
    EXPECT_EQ(button->currentPos().x + button->currentSize().w, gw - 10);
    EXPECT_FALSE(high->isVisible());
    EXPECT_TRUE(name->isVisible());

    // Back: widths and visibility as laid out, however often.
    for (int i = 0; i < 3; ++i) {
        resize({300, 260});
        resize({640, 420});
    }
    EXPECT_EQ(name->currentSize().w, 130);
    EXPECT_EQ(button->currentPos(), buttonAt);
    EXPECT_TRUE(high->isVisible());
    EXPECT_EQ(high->currentSize().w, 20);

    // The dialog buttons keep their x and sit 25 below the drawing area's top.
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value("OK");
    ok->configure(d->drawingArea(), nullptr, {400, 5}, {80, 24});
    ASSERT_TRUE(ok->create());
    zem::ZemDialogResize(*d, Value::array({Value(ok)}));
    EXPECT_EQ(ok->currentPos(), (xbp::XbPoint{400, d->drawingArea()->currentSize().h - 25}));
    EXPECT_EQ(extra, 9) << "the window's own resize action runs each time";

    // A window whose mask is not registered is left alone.
    auto other = window("701M", {640, 420});
    auto lone = group(other, 10, 100);
    lone->Proz_X = Value(100);
    zem::ZemDialogStatResize(*other);
    EXPECT_EQ(lone->currentSize().w, 600);
}

TEST_F(Sizing, TabPagesAndOtherAlignments)
{
    // A group on a tab page is measured like one on the drawing area; the window keeps room for the tabs.
    auto d = window("700M", {800, 500});
    std::vector<std::shared_ptr<zem::XbpZemTabPage>> pages;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_shared<zem::XbpZemTabPage>();
        p->configure(d->drawingArea(), nullptr, {5, 5}, {600, 360});
        p->caption = i == 0 ? "Adresse" : "Konditionen";
        p->minimized = i != 0;
        ASSERT_TRUE(p->create());
        pages.push_back(p);
    }
    zem::GroupArgs a;
    a.owner = Value(pages[0]);
    a.y = Value(10);
    a.ly = Value(200);
    a.lx = Value(500);
    a.maske = Value("700M");
    auto g = zem::GrpStdOPen(a);
    g->GrpField({.x = 10, .y = 10, .lx = 200});
    zem::ZemSizeWindow(*d);
    EXPECT_EQ(size(d), "245x170") << "200 + 10 * 2 + 25 wide; 30 + 2.5 * 40 + 40 high";

    // The resize with tabs: pages take the window's size less 10 x 60, groups end 65 below the top, and
    // only the page in front is shown again.
    d->maxSize = {2000, 2000};
    d->applyWindowFlags();
    d->setSize({640, 420});
    drain();
    pages[0]->hide();
    pages[1]->hide();
    zem::ZemDialogResize(*d, Value(), true);
    const auto area = d->drawingArea()->currentSize();
    for (const auto& p : pages)
        EXPECT_EQ(size(p), "630x360");
    EXPECT_EQ(g->currentSize().h, area.h - 10 - 65);
    EXPECT_EQ(g->currentSize().w, 640 - 20 - 10);
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible()) << "a page behind stays as it is";

    // An alignment other than "L" or "M" puts the group at the drawing area's own position.
    auto other = window("702M", {640, 420});
    auto lone = group(other, 50, 100, "702M");
    lone->Ausrichtung = Value("X");
    lone->Proz_X = Value(0);
    lone->Proz_y = Value(0);
    zem::ZemDialogStatResize(*other);
    EXPECT_EQ(lone->currentPos(), other->drawingArea()->currentPos());
    EXPECT_EQ(size(lone), "600x100") << "percentages 0 keep the size";
}

}  // namespace
}  // namespace layouttest
