// The owner-drawn print and options popups: measurements, drawing checked at a few pixels, the menu-bar
// callbacks, and the print popup of a mask as a picture (registry_print_popup.png).
#include "WFUNX/registry/tests/menufixture.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/presspace.h"
#include "platform/xbp/qtconvert.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace regtest {
namespace {

using xb::xbp::XbSize;
namespace xbe = xb::xbe;

int textWidth(const QString& text) { return QFontMetrics(QApplication::font()).horizontalAdvance(text); }

std::shared_ptr<XbpImageMenu> imageMenu(const std::string& barText)
{
    auto m = std::make_shared<XbpImageMenu>();
    m->BarText = barText;
    m->configure(nullptr, nullptr, {}, {});
    m->create();
    return m;
}

Value separator() { return Value::array({Value(), Value(), Value(xbe::MIS_SEPARATOR), Value(0)}); }

TEST_F(MenuTest, ImageMenuMeasuresItemsAsATable)
{
    for (const std::string bar : {"", "Drucken"}) {
        auto m = imageMenu(bar);
        const int bw = m->barWidth(), fw = m->fontWidth(), fh = m->fontHeight();
        EXPECT_EQ(bw > 0, !bar.empty()) << "a bar only with a label";
        EXPECT_GT(fw, 3);
        EXPECT_GT(fh, 5);
        const int start = bar.empty() ? 0 : bw + textWidth(QString::fromStdString(bar)) + fw * 8 + 15;
        EXPECT_NEAR(m->itemWidth(), start, 1) << bar;

        // Items added one at a time; after each the platform measures them all, as it does when it lays
        // out the popup. A separator measured before a wider item is narrower than after it.
        auto sub = SubMenuNew(nullptr, "~Weitere");
        const int tab = bw + textWidth("ListeSTRG+F3") + fw * 8 + 20;
        const int title = bw + textWidth("Weitere") + fw * 8 + 20;
        const int wide = bw + textWidth("Etiketten mit einer sehr langen Beschriftung") + fw * 8 + 20;
        struct Case {
            const char* what;
            Value add;
            int item;
            int width;
            int height;
        } cases[] = {
            {"separator before any item", separator(), 1, start, 5},
            {"caption with ~ and tab: one run", Value::array({Value("~Liste\tSTRG+F3"), Value()}), 2, tab, fh + 10},
            {"submenu title", Value::array({Value(sub), Value()}), 3, title, fh + 10},
            {"the widest item", Value::array({Value("Etiketten mit einer sehr langen Beschriftung"), Value()}), 4,
             wide, fh + 10},
            {"separator after it", separator(), 1, std::max(start, wide), 5},
            {"no caption", Value::array({Value(), Value()}), 6, bw + std::max(start, wide) + 20 + fw * 8, fh + 10},
        };
        for (const auto& c : cases) {
            m->AddItem(c.add);
            for (int i = 1; i <= m->numItems(); ++i)
                if (i != c.item)
                    m->measureItem(i);
            const XbSize s = m->measureItem(c.item);
            EXPECT_NEAR(s.w, c.width, 1) << c.what << " / bar \"" << bar << "\"";
            EXPECT_EQ(s.h, c.height) << c.what;
        }
        // The stored-text method fills the dimensions passed in.
        Value dims = Value::array({Value(0), Value(0)});
        Value args[] = {Value(2), dims};
        Value r;
        ASSERT_TRUE(m->callMethod("MeasureItem", xb::Args(args, 2), r));
        EXPECT_EQ(int(dims[1].toNum()), fh + 10);
    }
}

// Paints items of a menu on a page of its own and returns it.
QImage paintItems(XbpImageMenu& m, int width, int height, const std::vector<Value>& infos)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::magenta);
    QPainter p(&page);
    for (const Value& info : infos) {
        // Each item paints only its own part of the page, as in a popup.
        const Value& r = info[3];
        p.setClipRect(int(r[0].toNum()), height - int(r[3].toNum()), int(r[2].toNum() - r[0].toNum()),
                      int(r[3].toNum() - r[1].toNum()));
        xb::xbp::LentPresSpace ps(p, height, width);
        EXPECT_TRUE(m.drawItem(ps.value(), info));
    }
    p.end();
    return page;
}

Value info(int item, int action, int state, int left, int bottom, int right, int top)
{
    return Value::array({Value(item), Value(action), Value(state),
                         Value::array({Value(left), Value(bottom), Value(right), Value(top)})});
}

TEST_F(MenuTest, ImageMenuDrawsBarHighlightImageFrameAndSeparator)
{
    auto m = imageMenu("Drucken");
    ASSERT_EQ(m->AddItem(Value::array({Value("~Liste\tF3"), Value()}), 21), 1);   // print picture
    ASSERT_EQ(m->AddItem(Value::array({Value("~Etiketten"), Value()}), 99999), 2);  // unknown: no picture
    m->AddItem(separator());
    const int bw = m->barWidth();
    const int W = 260, H = 200;
    // Item 1 selected at the top, item 2 selected below it, the separator below that (y upwards).
    const QImage page = paintItems(*m, W, H, {info(1, 1, 1, 0, 170, W, 200), info(2, 2, 1, 0, 140, W, 170),
                                              info(3, 1, 1, 0, 130, W, 135)});
    auto at = [&](int x, int y) { return page.pixel(x, H - 1 - y); };
    const QRgb frame = qRgb(124, 124, 255), fill = qRgb(220, 220, 255);
    const QRgb bar = xb::xbp::colorFromXb(-34).rgb(), background = xb::xbp::colorFromXb(xbe::clr::BACKGROUND).rgb();

    // The side bar along every drawn item (the label starts at the bottom of the page, far below).
    EXPECT_EQ(at(1, 195), bar);
    EXPECT_EQ(at(bw - 1, 132), bar) << "beside the separator";
    EXPECT_EQ(at(bw - 1, 150), qRgb(255, 0, 255)) << "a selection change alone draws no bar";
    EXPECT_EQ(at(bw + 2, 195), background) << "right of the bar the page is erased";
    // Item 1 has a picture: a frame around it, and the highlight box starts 26 further right.
    const int light = bw + 5;
    EXPECT_EQ(at(light, 180), frame) << "image frame, left edge";
    EXPECT_EQ(at(light + 26, 180), frame) << "highlight box frame after the image";
    EXPECT_EQ(at(light + 100, 185), fill) << "selected fill";
    EXPECT_NE(at(light + 12, 185), fill) << "the picture's box is not filled";
    // Item 2 could not load its picture: the highlight box starts at once.
    EXPECT_EQ(at(light, 155), frame);
    EXPECT_EQ(at(light + 12, 155), fill);
    // The separator: a line across the middle, never a highlight.
    EXPECT_EQ(at(light + 40, 132), frame);
    EXPECT_NE(at(light + 40, 134), fill);

    // Not selected: the selection is erased to the background, the image frame too.
    const QImage plain = paintItems(*m, W, H, {info(1, 2, 0, 0, 170, W, 200)});
    auto at2 = [&](int x, int y) { return plain.pixel(x, H - 1 - y); };
    EXPECT_EQ(at2(light + 100, 185), background);
    EXPECT_EQ(at2(light, 180), background);
    EXPECT_EQ(at2(1, 195), qRgb(255, 0, 255)) << "a selection change alone leaves the bar";

    // Without a label there is no bar: the text starts 31 from the item's left edge.
    auto noBar = imageMenu("");
    EXPECT_EQ(noBar->barWidth(), 0);
    noBar->AddItem(Value::array({Value("~Liste"), Value()}));
    const QImage nb = paintItems(*noBar, W, 40, {info(1, 1, 1, 0, 0, W, 30)});
    EXPECT_EQ(nb.pixel(5, 39 - 10), frame) << "highlight box at 5";
    EXPECT_EQ(nb.pixel(2, 39 - 10), background);
}

TEST_F(MenuTest, MenuBarCallbacksMeasureAndDrawTheTitles)
{
    auto b = bar();
    auto pull = SubMenuNew(b, "~Bearbeiten");
    b->addItem(Value::array({Value(pull)}));
    Value dims = Value::array({Value(-1), Value(-1)});
    MeasureMenubarItem(Value(b), 2, dims);  // beyond the bar's items
    MeasureMenubarItem(Value("kein Menü"), 1, dims);
    EXPECT_EQ(dims[0].toNum(), -1) << "left untouched";
    EXPECT_EQ(dims[1].toNum(), -1);
    MeasureMenubarItem(Value(b), 1, dims);
    EXPECT_NEAR(dims[0].toNum(), textWidth("Bearbeiten") + 10, 1);
    EXPECT_NEAR(dims[1].toNum(), QFontMetrics(QApplication::font()).height() + 10, 1);

    QImage page(120, 30, QImage::Format_RGB32);
    page.fill(Qt::magenta);
    {
        QPainter p(&page);
        xb::xbp::LentPresSpace ps(p, 30, 120);
        EXPECT_TRUE(DrawMenubarItem(Value(b), ps.value(), info(1, 1, 1, 0, 0, 100, 30)));
    }
    EXPECT_EQ(page.pixel(2, 2), xb::xbp::colorFromXb(-20).rgb()) << "selected item";
    EXPECT_EQ(page.pixel(110, 2), qRgb(255, 0, 255)) << "outside the item";
    {
        QPainter p(&page);
        xb::xbp::LentPresSpace ps(p, 30, 120);
        DrawMenubarItem(Value(b), ps.value(), info(1, 1, 0, 0, 0, 100, 30));
    }
    EXPECT_EQ(page.pixel(2, 2), xb::xbp::colorFromXb(-53).rgb());
}

// The print popup a mask gets from its menu head "Druck", opened with its first item under the mouse.
TEST_F(MenuTest, PrintHeadOfAMaskIsAnImageMenuWithASideBar)
{
    menuRows({
        {"705", "\\Druck", "", kAll, "!"},
        {"70501", "\\Formulare", "TestCall(\"formulare\")", kAll, "!"},
        {"70502", "Adress\\liste", "TestCall(\"liste\")", kAll, "!"},
        {"70503", "-", "", kAll, "!"},
        {"70504", "\\Etiketten", "TestCall(\"etiketten\")", kAll, "!"},
        {"706", "\\Optionen", "", kAll, "!"},
        {"70601", "\\Spalten", "TestCall(\"spalten\")", kAll, "!"},
    }, {"1", "11", "12   ", "13", "14", "15", "16"});
    auto mask = std::make_shared<MenuMask>("551");
    mask->members["ZEMSHORTCUTS"] = Value::array({Value::array({Value("12   "), Value(65650)})});
    auto b = bar();
    for (const char* head : {"705", "706"}) {
        MenuBuild mb;
        mb.menuBar = b;
        mb.mask = mask;
        mb.head = head;
        MenuCreate(mb);
    }
    auto print = std::dynamic_pointer_cast<XbpImageMenu>(mask->members["DRUCKMENUE"].asObject());
    auto options = std::dynamic_pointer_cast<XbpImageMenu>(mask->members["OPTIONSMENUE"].asObject());
    ASSERT_TRUE(print);
    ASSERT_TRUE(options);
    EXPECT_EQ(print->BarText, "Drucken");
    EXPECT_EQ(print->title, "Drucken");
    EXPECT_EQ(options->BarText, "Optionen");
    EXPECT_EQ(print->getItem(2)[0].toStr(), "Adress~liste\tF3");
    EXPECT_FALSE(b->slot("drawItem").empty()) << "the mask's menu bar draws its items";
    EXPECT_FALSE(b->slot("measureItem").empty());

    menuWindow->show();
    ASSERT_TRUE(print->popUp(menuWindow, {20, 150}));
    auto* q = qobject_cast<QMenu*>(print->widget());
    ASSERT_TRUE(q);
    q->adjustSize();
    // The mouse over the second item: its box is drawn selected.
    if (QWidget* item = q->childAt(q->actionGeometry(q->actions()[1]).center())) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(item, &enter);
    }
    const QImage shot = q->grab().toImage();
    EXPECT_TRUE(shot.save((QString(REGISTRY_GALLERY_DIR) + QStringLiteral("/registry_print_popup.png"))));
    // The bar runs down the whole popup.
    const int bw = print->barWidth();
    const QRgb bar = xb::xbp::colorFromXb(-34).rgb();
    int barRows = 0;
    for (int y = 0; y < shot.height(); ++y)
        barRows += shot.pixel(std::max(2, bw / 2 - 4), y) == bar;
    EXPECT_GT(barRows, shot.height() / 3);
    q->close();
}

}  // namespace
}  // namespace regtest
