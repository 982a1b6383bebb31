// The recipe of W32/README.md, compiled from the README itself: its list opens with its record mask on a
// new installation, and F1 in the mask's language field chooses from the language list.
#include "W32/registerw32.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/browsemask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/installation.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace w32example {
void registerExample();
}

namespace {

using xb::Value;

class Recipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        zem::ZemDef().Initclass();
        zem::MskResetRegistry();
        zem::XbpZemBrowse::resetRegistry();
        oxa::test::installation(temp.path());
        oxa::registerAllFunctions();
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        paramtest::startDemoSession(temp.path());
        if (HasFatalFailure())
            return;
        paramtest::buildMainMenu();
    }
    void TearDown() override
    {
        paramtest::endDemoSession(temp.path(), drain);
        zem::setMessageBoxFn(previousBox);
    }
    static void drain()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            xb::xbp::dispatchPendingEvents();
        }
    }
    static std::shared_ptr<zem::XbpZemDialog> window(const char* mask)
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    }
    static std::shared_ptr<zem::XbpGet> field(xb::xbp::XbpPart& part, const std::string& name)
    {
        for (const auto& c : part.childList()) {
            if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c); g && g->m(zem::GM::OrgField).toStr().ends_with(name))
                return g;
            if (auto inner = field(*c, name))
                return inner;
        }
        return nullptr;
    }

    oxa::test::TempDir temp{"oxa-w32"};
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

TEST_F(Recipe, TheReadmeListOpensWithItsMaskAndItsLookup)
{
    // One country to show in the mask.
    ASSERT_TRUE(zem::NeUse(Value("ALcodes"), Value("FILL"), Value("D")));
    ASSERT_TRUE(zem::NeAppend(Value("FILL")));
    xb::dbe::FieldPut("LCODE", Value("AT"));
    xb::dbe::FieldPut("LAND", Value("Österreich"));
    zem::NeCommit(Value("FILL"));
    zem::NeUnlock(Value("FILL"));
    zem::NeUse(Value(), Value("FILL"));
    w32example::registerExample();
    xb::callFunction("BspLaender", xb::Args());
    drain();
    auto list = window("9109");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getTitle(), "Länder (Beispiel)");
    auto mask = window("9109M");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->title, "Maske Länder (Beispiel)");
    for (const char* name : {"LCODE", "LAND"})
        EXPECT_TRUE(field(*mask->drawingArea(), name)) << name;
    auto language = field(*mask->drawingArea(), "SPRACHE");
    ASSERT_TRUE(language);
    EXPECT_EQ(language->m(zem::GM::HelpFunc).isNil(), false) << "the language field has its lookup";

    // F1 in the language field: the language list in choose mode; Enter on its first row hands it back.
    // The record mask as the list shows it (Alt+M).
    list->keyboard(zem::barkey::AltM);
    drain();
    ASSERT_TRUE(mask->isVisible());
    xb::xbp::setAppFocus(language);
    xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(xb::xbe::K_F1), Value(), language);
    drain();
    auto languages = window("108");
    ASSERT_TRUE(languages) << "the language list opened for the lookup" << (shown.empty() ? 0 : shown.front());
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("108")));
    ASSERT_TRUE(b);
    b->TBGOTop();
    const std::string first = xb::trimBlanks(xb::dbe::areaByAlias(b->alias())->fieldGet(1).toStr());
    xb::xbp::setAppFocus(b);
    xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(xb::xbe::K_ENTER), Value(), b);
    drain();
    drain();
    EXPECT_FALSE(window("108"));
    EXPECT_EQ(xb::trimBlanks(language->m(zem::GM::value).toStr()), first);
    EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace
