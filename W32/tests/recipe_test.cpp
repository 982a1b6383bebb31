// The recipe of W32/README.md, compiled from the README itself: its list opens with its record mask on a
// new installation, and F1 in the mask's language field chooses from the language list.
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace w32example {
void registerExample();
}

namespace {

using xb::Value;
using Recipe = w32test::Session;

TEST_F(Recipe, TheReadmeListOpensWithItsMaskAndItsLookup)
{
    // One country to show in the mask.
    ASSERT_TRUE(zem::NeUse(Value("ALcodes"), Value("FILL"), Value("D")));
    ASSERT_TRUE(zem::NeAppend(Value("FILL")));
    xb::dbe::FieldPut("LCODE", Value("AT"));
    xb::dbe::FieldPut("LAND", Value("Österreich"));
    EXPECT_TRUE(zem::NeCommit(Value("FILL")));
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
