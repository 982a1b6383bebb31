// The controller's form-wide operations not covered elsewhere: disabling every edit control for a user
// without the edit right, and leaving a field unchecked while its window is minimized.
#include "WFUNX/controls/tests/formfixture.h"

namespace formtest {
namespace {

using zem::GM;

class FormStateTest : public FormFixture {};

TEST_F(FormStateTest, DeactgetsDisablesEveryEditControl)
{
    auto d = makeMask();
    auto area = d->drawingArea();
    auto name = field(area, "NAME", 200);
    auto price = field(area, "PREIS", 160, "@Z 9,999,999.99");
    auto save = button(area, "Speichern", 20);
    auto ctrl = controllerFor(d);
    activate(d);
    ASSERT_TRUE(name->isEnabled());
    ctrl->Deactgets();
    pump();
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(price->isEnabled());
    EXPECT_TRUE(save->isEnabled());  // only the edit list is disabled
}

TEST_F(FormStateTest, MinimizedWindowSkipsTheExitCheckUnlessItCloses)
{
    auto d = makeMask();
    auto area = d->drawingArea();
    auto name = field(area, "NAME", 200);
    field(area, "PREIS", 160, "@Z 9,999,999.99");
    bool allow = false;
    name->m(GM::postBlock) = Value(xb::makeBlock([&](xb::Args) { return Value(allow); }));
    auto ctrl = controllerFor(d);
    activate(d);
    d->setFrameState(xbe::FRAMESTATE_MINIMIZED);
    pump();
    ASSERT_EQ(d->getFrameState(), xbe::FRAMESTATE_MINIMIZED);
    ctrl->exitState = Value(zem::exitstate::Down);
    EXPECT_TRUE(ctrl->postValidate(name));  // minimized: not checked
    d->setFrameState(xbe::FRAMESTATE_NORMAL);
    pump();
    ctrl->exitState = Value(zem::exitstate::Down);
    EXPECT_FALSE(ctrl->postValidate(name));  // shown again: the failing check counts
    EXPECT_EQ(int(ctrl->exitState.toNum()), zem::exitstate::Invalid);
}

}  // namespace
}  // namespace formtest
