// The program initialisation offscreen on a new installation: its window with the four status texts,
// the code lists from the installed rows, the window's profile, and the lists kept after a failed open.
#include "userdata_fixture.h"

#include "WFUNX/mask/opening.h"
#include "WFUNX/shell/proginit.h"
#include "WFUNX/shell/upcalls.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <QWidget>

namespace shelltest {
namespace {

using zem::ZD;
using zem::ZemDef;
namespace xbp = xb::xbp;

// What the window showed when the text shortcuts were loaded: each status text and its position.
struct Shown {
    bool window = false;
    std::vector<std::string> texts;
    std::vector<xbp::XbPoint> positions;
};

class ProgInitTest : public UserDataTest {
protected:
    std::vector<std::string> repositoryFiles() const override { return {}; }

    void SetUp() override
    {
        UserDataTest::SetUp();
        ASSERT_TRUE(xbp::ensureGuiApplication());
        zem::registerMaskFunctions();
        // The text shortcuts' loader stands in for the look at the window while it is open.
        current = this;
        loadShortcuts = zem::upcalls::loadTextShortcuts.set([] { current->lookAtWindow(); });
    }
    void TearDown() override
    {
        zem::upcalls::loadTextShortcuts.set(loadShortcuts);
        current = nullptr;
        UserDataTest::TearDown();
    }
    void lookAtWindow()
    {
        ++shortcutLoads;
        for (const xbp::PartRef& top : xbp::topLevelParts()) {
            auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(top);
            if (!dialog || !dialog->isVisible() || dialog->title != "Initialisierung des Programm-Systems")
                continue;
            shown.window = true;
            collect(dialog->drawingArea());
            xbp::onGui([&] { dialog->widget()->grab().save(QString(SHELL_GALLERY_DIR) + "/proginit.png"); });
        }
    }
    void collect(const xbp::PartRef& part)
    {
        for (const xbp::PartRef& child : part->childList()) {
            // Every part with a caption: the group itself has none.
            Value caption;
            if (child->getMember("caption", caption) && caption.isString() && !caption.asStr().empty()) {
                shown.texts.push_back(caption.asStr());
                shown.positions.push_back(child->currentPos());
            }
            collect(child);
        }
    }
    static std::vector<std::string> list(ZD member)
    {
        std::vector<std::string> out;
        const Value v = ZemDef().get(member);
        if (v.isArray())
            for (const Value& e : v.asArray().items)
                out.push_back(xb::trimBlanks(e.toStr()));
        return out;
    }
    static bool windowOpen()
    {
        for (const xbp::PartRef& top : xbp::topLevelParts())
            if (auto d = std::dynamic_pointer_cast<xbp::XbpDialog>(top);
                d && d->isCreated() && d->title == "Initialisierung des Programm-Systems")
                return true;
        return false;
    }

    Shown shown;
    int shortcutLoads = 0;
    decltype(zem::upcalls::loadTextShortcuts)::Fn loadShortcuts = nullptr;
    static inline ProgInitTest* current = nullptr;
};

TEST_F(ProgInitTest, TheWindowTellsEachStepAndTheListsHoldTheInstalledRows)
{
    xb::evalTextSafely("ProgInit()");
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(shown.texts, (std::vector<std::string>{"Sprachtabellen ....", "Länderdefinitionen ....",
                                                     "Konditionen ....", "Text Short Cuts ...."}));
    ASSERT_EQ(shown.positions.size(), 4u);
    for (size_t i = 1; i < shown.positions.size(); ++i) {
        EXPECT_EQ(shown.positions[i].x, shown.positions[0].x) << i;
        EXPECT_EQ(shown.positions[i].y - shown.positions[i - 1].y, ZemDef().fs(14).toNum()) << i;
    }
    EXPECT_EQ(shortcutLoads, 1);
    EXPECT_FALSE(windowOpen()) << "closed again";
    // The installation's rows: three German-speaking countries, one shipping and one delivery condition, two
    // payment conditions.
    EXPECT_EQ(list(ZD::SprachCodes),
              (std::vector<std::string>{"DEU - Deutschland", "DEU - Österreich", "DEU - Schweiz"}));
    EXPECT_EQ(list(ZD::LaenderCodes),
              (std::vector<std::string>{"A   - Österreich", "CH  - Schweiz", "D   - Deutschland"}));
    EXPECT_EQ(list(ZD::VersandArten), std::vector<std::string>{"1          - Post"});
    EXPECT_EQ(list(ZD::Lieferarten), std::vector<std::string>{"1          - frei Haus"});
    EXPECT_EQ(list(ZD::Zahlungsarten), (std::vector<std::string>{"1          - 30 Tage netto",
                                                                 "2          - 14 Tage 2 % Skonto, 30 Tage netto"}));
    // The window's profile is the user's record "000S" of UserDef.
    bool stored = false;
    for (const std::string& r : dicttest::records(dicttest::path("USERDEF", "C"), {"USER", "PROFIL", "AX"}))
        stored = stored || r.rfind("TESTER|000S|", 0) == 0;
    EXPECT_TRUE(stored);
    EXPECT_TRUE(shown.window);
}

TEST_F(ProgInitTest, AFailedProfileOpenKeepsTheLists)
{
    ZemDef().set(ZD::VersandArten, Value::array({Value("alt")}));
    ZemDef().set(ZD::SprachCodes, Value::array());
    {
        OtherStation other(dicttest::path("USERDEF", "C"), true);
        ASSERT_TRUE(other.ready());
        zem::ProgInit();
    }
    EXPECT_EQ(list(ZD::VersandArten), std::vector<std::string>{"alt"});
    EXPECT_TRUE(list(ZD::SprachCodes).empty());
    EXPECT_EQ(shortcutLoads, 0);
    EXPECT_FALSE(windowOpen());
}

}  // namespace
}  // namespace shelltest
