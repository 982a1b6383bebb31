/*
 * Checks drawing functions, resource images, bitmap files and file drops by the pixels, sizes and
 * callback data they produce. In the fixture, call runs a function by its registered name with the
 * locked space as first argument, and at reads one pixel of the rendered static. Both count points
 * from the bottom left, so a test draws and checks with the same numbers. Attributes stay set
 * between calls, which makes the order of the calls matter.
 */
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/bitmap.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dragdrop.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/resources.h"
#include "platform/xbp/tests/guienv.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace xb::xbp::test {
namespace {

Value pt(double x, double y) { return Value::array({Value(x), Value(y)}); }

class GraphicsTest : public GuiTest {
protected:
    // A 100 x 80 static on a dialog and its locked presentation space.
    void SetUp() override
    {
        GuiTest::SetUp();
        auto d = makeDialog({200, 150});
        canvas = make<XbpStatic>(d->drawingArea(), {10, 10}, {100, 80});
        ps = lockPresSpace(*canvas);
        // A fatal failure here makes GoogleTest skip the test body, so the tests may use ps and
        // psv without checking them.
        ASSERT_TRUE(ps);
        psv = Value(ps);
    }
    // The pixel at a bottom-left point of the static.
    QColor at(int x, int y)
    {
        // grab renders the static anew on each call, so the result shows what a repaint brings
        // back at that moment. Image rows count from the top: with a height of 80, y 0 reads row
        // 79 and y 79 reads row 0.
        QImage img = canvas->widget()->grab().toImage();
        return img.pixelColor(x, img.height() - 1 - y);
    }
    Value call(const char* fn, std::vector<Value> args)
    {
        // The space goes in before Args is built, because the insertion may move the vector's
        // storage and Args gets a pointer into it.
        args.insert(args.begin(), psv);
        return callFunction(fn, Args(args.data(), args.size()));
    }
    std::shared_ptr<XbpStatic> canvas;
    std::shared_ptr<XbpPresSpace> ps;
    Value psv;
};

TEST_F(GraphicsTest, DrawingComparedByPixels)
{
    // Taken before anything is drawn, since the colour of an empty static depends on the widget
    // style.
    const QColor background = at(50, 40);
    call("GraSetAttrArea", {Value::array({Value(xbe::clr::RED)})});
    call("GraSetAttrLine", {Value::array({Value(xbe::clr::BLUE)})});
    // Both corners belong to the box: 10 to 29 and 10 to 19 make 20 x 10 pixels. The tables below
    // therefore expect red at (29, 19) and background at (30, 15) and (20, 20), one pixel further
    // out.
    EXPECT_TRUE(call("GraBox", {pt(10, 10), pt(29, 19), Value(gra::FILL)}).toBool());
    EXPECT_TRUE(call("GraBox", {pt(40, 10), pt(59, 19), Value(gra::OUTLINE)}).toBool());
    EXPECT_TRUE(call("GraLine", {pt(0, 50), pt(99, 50)}).toBool());
    call("GraSetAttrMarker", {Value::array({Value(xbe::clr::GREEN), {}, {}, {}, {}, Value(gra::MARKER_SOLIDSQUARE)})});
    EXPECT_TRUE(call("GraMarker", {pt(80, 30)}).toBool());

    const struct {
        const char* what;
        int x, y;
        QColor expect;
    } cases[] = {
        {"filled box, lower left corner", 10, 10, Qt::red},
        {"filled box, upper right corner", 29, 19, Qt::red},
        {"filled box, inside", 20, 15, Qt::red},
        {"outline box edge", 40, 15, Qt::blue},
        {"line", 50, 50, Qt::blue},
        {"line start", 0, 50, Qt::blue},
        {"marker centre", 80, 30, Qt::green},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.expect) << c.what;
    const struct {
        const char* what;
        int x, y;
    } untouched[] = {{"beside the filled box", 30, 15}, {"above it", 20, 20}, {"inside the outline", 50, 15},
                     {"below the line", 50, 49}};
    for (const auto& c : untouched)
        EXPECT_EQ(at(c.x, c.y), background) << c.what;
}

TEST_F(GraphicsTest, DashedLinesTextAngleAndTextBox)
{
    call("GraSetAttrLine", {Value::array({Value(xbe::clr::BLACK), {}, {}, Value(gra::LINETYPE_SHORTDASH)})});
    call("GraLine", {pt(0, 5), pt(99, 5)});
    int drawn = 0;
    for (int x = 0; x < 100; ++x)
        drawn += at(x, 5) == QColor(Qt::black);
    EXPECT_GT(drawn, 30);
    EXPECT_LT(drawn, 70);  // gaps between the dashes

    // The text box of "0": upper left, lower left, upper right, lower right, concatenation point.
    Value box = call("GraQueryTextBox", {Value("0")});
    ASSERT_EQ(box.arrayLen(), 5u);
    const double w = box[2][0].toNum() - box[0][0].toNum();
    const double h = box[2][1].toNum() - box[1][1].toNum();
    EXPECT_GT(w, 3);
    EXPECT_GT(h, w);
    // A string that follows would start at this point: on the baseline, y 0, and at the right edge
    // of the text.
    EXPECT_EQ(box[4][1].toNum(), 0);
    EXPECT_EQ(box[4][0].toNum(), box[2][0].toNum());
    Value wide = call("GraQueryTextBox", {Value("0000")});
    EXPECT_NEAR(wide[2][0].toNum(), 4 * w, 2);

    // Text upwards (angle {0, 10}) is taller than wide.
    call("GraSetAttrString", {Value::array({Value(xbe::clr::RED), {}, {}, {}, {}, pt(0, 10)})});
    call("GraStringAt", {pt(50, 20), Value("WWWW")});
    // The limits start inverted, so the first hit sets all four, and a text that drew nothing
    // leaves maxX at -1 for the ASSERT below.
    int minX = 100, maxX = -1, minY = 100, maxY = -1;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 80; ++y) {
            QColor c = at(x, y);
            // Counts clearly red pixels only: a light background such as (240, 240, 240) passes
            // the red test but fails the green one, and so does an edge half blended with it,
            // (247, 120, 120).
            if (c.red() > 150 && c.green() < 100) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(maxY - minY, maxX - minX);
    EXPECT_GE(minY, 19);  // it starts at the point and runs upwards
}

TEST_F(GraphicsTest, SegmentsDrawOnlyWhenDrawnAndColoursFollowThePalette)
{
    const QColor background = at(20, 20);
    // Drawing calls up to GraSegClose are recorded under this id; GraSegDraw replays them, and
    // returns false once the segment is destroyed.
    int id = call("GraSegOpen", {}).toNum();
    ASSERT_GT(id, 0);
    call("GraSetAttrArea", {Value::array({Value(xbe::clr::rgb(10, 200, 30))})});
    call("GraBox", {pt(15, 15), pt(25, 25), Value(gra::FILL)});
    EXPECT_TRUE(call("GraSegClose", {}).toBool());
    EXPECT_EQ(at(20, 20), background);  // kept, not shown
    EXPECT_TRUE(call("GraSegDraw", {Value(id)}).toBool());
    EXPECT_EQ(at(20, 20), QColor(10, 200, 30));
    EXPECT_TRUE(call("GraSegDestroy", {Value(id)}).toBool());
    EXPECT_FALSE(call("GraSegDraw", {Value(id)}).toBool());

    const struct {
        int colour;
        QColor expect;
    } colours[] = {{xbe::clr::WHITE, Qt::white}, {xbe::clr::BLACK, Qt::black}, {xbe::clr::RED, Qt::red},
                   {xbe::clr::CYAN, Qt::cyan}, {xbe::clr::PINK, Qt::magenta}};
    int x = 0;
    // GraSetColor alone has to set the fill colour here, as no area attribute is set in between.
    // Boxes are 6 pixels wide and start 10 apart, so x + 2 lies inside the box just drawn.
    for (auto c : colours) {
        call("GraSetColor", {Value(c.colour)});
        call("GraBox", {pt(x, 60), pt(x + 5, 70), Value(gra::FILL)});
        EXPECT_EQ(at(x + 2, 65), c.expect) << c.colour;
        x += 10;
    }
    // Bad input: no presentation space, no points.
    EXPECT_FALSE(callFunction("GraBox", {}).toBool());
    std::vector<Value> noPoints{psv};
    EXPECT_FALSE(callFunction("GraLine", Args(noPoints.data(), noPoints.size())).toBool());
}

TEST(ResourceImages, EveryNumberResolvesAndUnknownOnesShowAPlaceholder)
{
    // Numbers the program's screens name, and a few more of the table.
    for (int n : {1, 10, 12, 13, 14, 17, 18, 22, 23, 24, 25, 26, 27, 28, 47, 48, 49, 50, 52, 61, 62, 63, 66, 67, 68})
        EXPECT_TRUE(resourceKnown(n)) << n;
    for (int n : resourceNumbers()) {
        QImage img = resourceImage(n, 16);
        EXPECT_EQ(img.size(), QSize(16, 16)) << n;
        EXPECT_NE(resourceSource(n), "placeholder") << n;
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                opaque += qAlpha(img.pixel(x, y)) > 0;
        // Out of 256 pixels, more than 10 that are not fully transparent rule out an empty image.
        EXPECT_GT(opaque, 10) << n;
    }
    EXPECT_FALSE(resourceKnown(999));
    EXPECT_EQ(resourceSource(999), "placeholder");
    EXPECT_FALSE(resourceImage(999, 16).isNull());
    EXPECT_NE(resourceImage(999, 16), resourceImage(998, 16));  // the number is written in it
}

TEST_F(GraphicsTest, BitmapsLoadFromFilesAndDrawScaled)
{
    // Width and height differ so that swapping them would show. The files are checked by size
    // only, as jpg does not keep colours exactly.
    QImage src(8, 4, QImage::Format_RGB32);
    src.fill(QColor(0, 0, 255));
    oxa::test::TempDir dir("oxa-bitmaps");
    for (const char* ext : {"png", "bmp", "jpg"}) {
        QString path = QString::fromStdString(dir.file(std::string("bitmap.") + ext));
        ASSERT_TRUE(src.save(path)) << ext;
        XbpBitmap bmp;
        EXPECT_TRUE(bmp.loadFile(path.toStdString())) << ext;
        EXPECT_EQ(bmp.xSize(), 8) << ext;
        EXPECT_EQ(bmp.ySize(), 4) << ext;
    }
    QString bad = QString::fromStdString(dir.file("bad.png"));
    {
        // The inner block closes the file, and so writes its text out, before loadFile reads it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    XbpBitmap broken;
    EXPECT_FALSE(broken.loadFile(bad.toStdString()));
    EXPECT_EQ(broken.xSize(), 0);

    XbpBitmap bmp;
    bmp.setImage(src);
    // The corners are inclusive here too: 60 to 91 and 10 to 25 make 32 x 16 pixels, the 8 x 4
    // image enlarged four times, so x 92 is already outside.
    EXPECT_TRUE(bmp.draw(*ps, Value::array({Value(60), Value(10), Value(91), Value(25)})));
    EXPECT_EQ(at(60, 10), QColor(0, 0, 255));
    EXPECT_EQ(at(91, 25), QColor(0, 0, 255));
    EXPECT_NE(at(92, 25), QColor(0, 0, 255));
    XbpBitmap check;
    EXPECT_TRUE(check.load(13));
    EXPECT_EQ(check.xSize(), 16);
}

TEST_F(GraphicsTest, DroppedFilesReachTheDragDropCallback)
{
    canvas->dropZone = false;
    setDropZone(*canvas, true);
    Value files;
    canvas->setSlot("dragDrop", [&](const Value&, const Value& data, XbpPart&) {
        auto d = std::dynamic_pointer_cast<XbpDragDropData>(data.asObject());
        files = d ? d->getData(CLPBRD_FILELIST) : Value();
        return Value();
    });
    QMimeData mime;
    // The space in the first name checks that the path comes back decoded and not with %20. The
    // events hold only a pointer to mime, which has to live until both are handled.
    mime.setUrls({QUrl::fromLocalFile("/tmp/a b.pdf"), QUrl::fromLocalFile("/tmp/c.txt")});
    // Qt hands a drop only to a widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->widget(), &drop);
    // The callback may come through the event queue, after sendEvent has returned, so the test
    // pumps until files is an array.
    ASSERT_TRUE(pumpUntil([&] { return files.isArray(); }));
    ASSERT_EQ(files.arrayLen(), 2u);
    EXPECT_EQ(files[0].toStr(), "/tmp/a b.pdf");
    EXPECT_EQ(files[1].toStr(), "/tmp/c.txt");
}

}  // namespace
}  // namespace xb::xbp::test
