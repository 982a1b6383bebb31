/*
 * Builds one dialog with three progress bars at different fill levels and a button whose help tip
 * is brought up by simulated mouse motion, then saves the scene as a picture. The test itself
 * checks only that the tip is shown and the picture was saved; how the controls look is left to
 * the eye.
 */
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/tooltips.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/xbp/tests/guienv.h"

namespace zem {
namespace {

using namespace xb;
using namespace xb::xbp;

class ControlsGallery : public xb::xbp::test::GuiTest {
protected:
    std::shared_ptr<XbpStatic> caption(const PartRef& parent, XbPoint at, const std::string& text)
    {
        return make<XbpStatic>(parent, at, {200, 18}, [&](XbpStatic& s) { s.caption = Value(text); });
    }
};

// Progress bars (free-standing, in a status-row field, vertical at the right edge) and a tip shown over
// a button.
TEST_F(ControlsGallery, ProgressBarsAndATip)
{
    auto d = makeDialog({480, 300}, "Steuerelemente");
    ZemDef().set(ZD::ZemMainDialog, Value(d));
    auto area = d->drawingArea();

    caption(area, {10, 240}, "Artikel werden gelesen …");
    auto bar = std::make_shared<ProgressBar>();
    bar->init(area, d, XbPoint{10, 200}, XbSize{300, 30});
    bar->createBar();
    bar->setMaximum(Value(250));
    // 150 of a maximum of 250 is 60 percent; the other two bars stand at 40 and 70.
    bar->increment(Value(150));
    bar->display();

    caption(area, {10, 40}, "Statuszeile:");
    auto field = make<XbpStatic>(area, {120, 40}, {200, 18});
    auto row = std::make_shared<ProgressBar>();
    row->Statusbar = true;
    row->init(field);
    row->createBar();
    row->setMaximum(Value(100));
    row->increment(Value(40));
    row->display();

    auto side = NewProgBar(d);
    side->setMaximum(Value(100));
    side->increment(Value(70));
    side->display();

    auto button = make<XbpPushButton>(area, {10, 120}, {100, 26}, [](XbpPushButton& b) { b.caption = Value("Buchen"); });
    auto label = std::make_shared<MagicHelpLabel>();
    label->ChangeId(Value("Zahlungseingang buchen"));
    button->helpLink = Value(label);
    auto tips = std::make_shared<MagicHelp>();
    // The clock reads this variable by reference, so the test moves time on by assignment instead
    // of waiting. The second motion repeats the same point at 1.5, and the tip must be up by then.
    double now = 0;
    tips->setClock([&now] { return now; });
    tips->watch(xbe::M_Motion, pointValue({60, 14}), button);
    now = 1.5;
    tips->watch(xbe::M_Motion, pointValue({60, 14}), button);
    ASSERT_TRUE(tips->tipIsShown());

    // The tip is passed separately because it has a window of its own, and it must still be up
    // when grabbed.
    const QImage shot = zem::test::saveGallery(d, "progress_tips", {tips->tipWindow()});
    EXPECT_FALSE(shot.isNull());
    tips->stop();
    for (auto& b : {bar, row, side})
        b->destroy();
    // Clears the shared entry set at the start, so it no longer refers to this test's dialog.
    ZemDef().set(ZD::ZemMainDialog, Value());
}

}  // namespace
}  // namespace zem
