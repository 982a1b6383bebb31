// The tools popup of a list window: which cells and buttons it offers, its size and place under the
// tools button, the font steps of the browse and a second call fronting it; on a new installation with
// a small table of its own (WZTEST).
#include "WFUNX/browsetools/tools.h"
#include "WFUNX/browsetools/tests/profiletest.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/stddialogs.h"
#include "WFUNX/testsupport/keys.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

namespace xbp = xb::xbp;
using xb::Value;
using zem::TB;
using zem::ZD;
using zem::ZemDef;

// The table behind the lists these tests open: two fields, an index on UPPER(NAME) and two
// records.
constexpr const char* kToolsDictionary = R"(@ WZTEST | Werkzeug Probe
F NAME      C  20   | Name | Pickname=Name
F DATAREFNR N  10   | Referenz | Pickname=Referenz
I NAME | UPPER(NAME) | Name | Feldname=NAME | Feldtyp=C | Feldlaenge=20
+ NAME=Anton | DATAREFNR=1
+ NAME=Berta | DATAREFNR=2
)";

// Fixture around one table, with helpers that open the popup of a list and read back what it
// shows. The helpers find controls by tooltip, caption and mask name, so changing one of those
// texts in TbTools breaks the tests here.
class Tools : public proftest::ProfileTest {
protected:
    Tools() : ProfileTest("oxa-tools", "WZTEST.txt", kToolsDictionary) {}

    // Creates the file whose presence decides whether the deletion log button is expected. It
    // stays empty, because only its existence matters to these tests. Its directory may not exist
    // yet on a new installation, and opening a stream would not create it.
    void makeArchive()
    {
        const std::string path = zem::GenFname("WZTEST", Value("M"), Value("D"), true);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "";
    }

    // Searches the browse's added controls for the one with the tooltip "Werkzeuge". The result is
    // null when there is none, which callers must check before they use its position or widget.
    static xbp::PartRef toolsButton(const zem::XbpZemBrowse& b)
    {
        for (const Value& c : b.m(TB::TBAddArr).asArray().items)
            if (auto p = xbp::partFromValue(c); p && p->toolTipText() == "Werkzeuge")
                return p;
        return nullptr;
    }

    // Opens the popup of the list and returns it.
    std::shared_ptr<zem::XbpZemDialog> open(const std::shared_ptr<zem::XbpZemBrowse>& b, bool track = true,
                                            bool history = true)
    {
        const Value window = b->m(TB::DialogObj);
        // TbTools takes the history flag before the tracking flag, the reverse of this helper's
        // own parameters. The last argument stays Nil, so the file comes from the browse's
        // TBSearchFile.
        zem::TbTools(window, Value(b->self()), Value(b->alias()), Value(toolsButton(*b)), Value(history), Value(track),
                     Value());
        // The popup is found by its mask name, the list's mask plus "TOOLS": list "T1" gives
        // "T1TOOLS".
        return zem::XbpZemDialog::of(zem::MskGet(Value(zem::XbpZemDialog::of(window)->maske() + "TOOLS")));
    }

    // The popup's contents as "tip@x" for buttons and "caption" for font cells.
    static std::vector<std::string> contents(const zem::XbpZemDialog& popup)
    {
        std::vector<std::string> out;
        // Walks depth first and notes a part before its children, so the result follows the order
        // of the child lists. The expected lists therefore name the font cells first and the
        // buttons after them.
        std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
            for (const xbp::PartRef& c : p->childList()) {
                // Text parts without a string caption are left out, but their children are still
                // visited; the cells sit inside such a frame.
                if (auto btn = std::dynamic_pointer_cast<xbp::XbpPushButton>(c))
                    out.push_back(btn->toolTipText() + "@" + std::to_string(btn->currentPos().x));
                else if (auto t = std::dynamic_pointer_cast<zem::XbpGetText>(c); t && t->caption.isString())
                    out.push_back(t->caption.asStr());
                walk(c);
            }
        };
        walk(popup.drawingArea());
        return out;
    }
};

TEST_F(Tools, OfferedCellsAndButtons)
{
    const std::vector<std::string> cells = {" + ", " Aa ", " - ", " F ", " I "};
    struct Case {
        const char* name;
        int number;
        // doTracking goes into the program context and trackFlag into the call; the tracking
        // button needs both. The history flag is true in every case, so archive and the browse
        // number alone decide about the log button.
        bool appFont, doTracking, trackFlag, archive;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"everything", 77, false, true, true, true, {"Shortcut anlegen", "Tracking", "Löschprotokoll"}},
        {"application font: no cells", 77, true, true, true, true,
         {"Shortcut anlegen", "Tracking", "Löschprotokoll"}},
        {"no archive", 77, false, true, true, false, {"Shortcut anlegen", "Tracking"}},
        {"tracking off in the context", 77, false, false, true, true, {"Shortcut anlegen", "Löschprotokoll"}},
        {"tracking flag false", 77, false, true, false, true, {"Shortcut anlegen", "Löschprotokoll"}},
        {"browse 150", 150, false, true, true, true, {"Shortcut anlegen"}},
        {"browse 151", 151, false, true, true, true, {"Shortcut anlegen"}},
    };
    // The expected places are computed from the same geometry the popup uses, so the test checks
    // the arrangement and not fixed pixel values.
    const zem::ToolsGeometry g = zem::toolsGeometry();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A mask name of its own for each case, because TbTools would front a popup already
        // registered under the same name instead of building a new one.
        const std::string mask = "T" + std::to_string(++run);
        ZemDef().set(ZD::DoTracking, Value(c.doTracking));
        ZemDef().set(ZD::DoDelhistorie, Value(true));
        // Cleared in each round, or the application font of the second case would still hide the
        // cells in the third.
        ZemDef().set(ZD::DefFont, Value());
        if (c.appFont) {
            auto font = std::make_shared<xbp::XbpFont>();
            font->create("10.Arial");
            zem::Deffont(Value(xb::ObjectRef(font)));
        }
        // The file of an earlier case is removed first, otherwise "no archive" would still find
        // one. The arguments must match those in makeArchive.
        std::filesystem::remove(zem::GenFname("WZTEST", Value("M"), Value("D"), true));
        if (c.archive)
            makeArchive();
        auto b = openList("WZTEST", mask, c.number, false);
        ASSERT_TRUE(b);
        auto popup = open(b, c.trackFlag);
        ASSERT_TRUE(popup);
        std::vector<std::string> expected = c.appFont ? std::vector<std::string>{} : cells;
        // Each shown button takes the next step from the first button's place, a missing one none.
        double x = g.firstButtonX;
        for (const std::string& tip : c.buttons) {
            // The running place keeps its fraction and is cut only for the comparison, as in
            // TbTools. With a first place of 132.5 the buttons stand at 132, 157 and 182.
            expected.push_back(tip + "@" + std::to_string(int(x)));
            x += 25;
        }
        EXPECT_EQ(contents(*popup), expected);
        // After the loop x is the place the next button would have had. From 132.5, three buttons
        // give 207.5 + 135, cut to 342, and one button gives 292.
        const int width = int(x + 135);
        EXPECT_EQ(popup->currentSize().w, width);
        EXPECT_EQ(popup->currentSize().h, int(g.height));
        const auto button = toolsButton(*b);
        const auto list = zem::XbpZemDialog::of(b->m(TB::DialogObj));
        // The popup's right edge ends 25 past the left edge of the tools button, so a wider popup
        // grows to the left.
        EXPECT_EQ(popup->currentPos().x, button->currentPos().x + list->currentPos().x - width + 25);
        EXPECT_EQ(popup->currentPos().y, button->currentPos().y + list->currentPos().y - int(g.height));
        if (c.number == 77 && !c.appFont && c.archive && c.doTracking)
            savePicture(popup, "tools_popup");
        zem::ZemClose(*list);
    }
}

TEST_F(Tools, FontStepsAndSecondCall)
{
    ZemDef().set(ZD::DefFont, Value());
    auto b = openList("WZTEST", "W77", 77, false);
    ASSERT_TRUE(b);
    auto popup = open(b);
    ASSERT_TRUE(popup);
    // Counted while the popup is already open, so the second call must leave the number of masks
    // unchanged.
    const size_t masks = zem::ZemMasken::GetMAskArr().size();
    EXPECT_EQ(open(b), popup) << "a second call fronts the open popup";
    EXPECT_EQ(zem::ZemMasken::GetMAskArr().size(), masks);

    // Finds a font cell at any depth by its exact caption, including the blanks around it.
    auto cell = [&](const std::string& caption) {
        std::function<xbp::PartRef(const xbp::PartRef&)> find = [&](const xbp::PartRef& p) -> xbp::PartRef {
            for (const xbp::PartRef& c : p->childList()) {
                if (auto t = std::dynamic_pointer_cast<zem::XbpGetText>(c); t && t->caption.isString() &&
                                                                           t->caption.asStr() == caption)
                    return c;
                if (auto found = find(c))
                    return found;
            }
            return nullptr;
        };
        return find(popup->drawingArea());
    };
    // Sends the given number of double clicks straight to the cell's slot, without mouse or focus;
    // the count is the second argument, not two.
    auto twice = [&](const std::string& caption, int times) {
        auto c = cell(caption);
        ASSERT_TRUE(c) << caption;
        for (int i = 0; i < times; ++i)
            c->callSlot("lbDblClick", Value(), Value());
    };
    b->m(TB::TbfontSize) = Value(1);
    // The size stops at its limits and does not wrap: from 1, five steps up end at 4, and seven
    // steps down from there end at 1.
    twice(" + ", 5);
    EXPECT_EQ(b->m(TB::TbfontSize).toNum(), 4);
    twice(" - ", 7);
    EXPECT_EQ(b->m(TB::TbfontSize).toNum(), 1);
    const double face = b->m(TB::Tbfont).toNum();
    // The typefaces form a ring of five, so five steps lead back to the start: 3, 4, 5, 1, 2, 3.
    // One more step goes to the next number, or from 5 to 1.
    twice(" Aa ", 5);
    EXPECT_EQ(b->m(TB::Tbfont).toNum(), face);
    twice(" Aa ", 1);
    EXPECT_EQ(b->m(TB::Tbfont).toNum(), face >= 5 ? 1 : face + 1);
    const bool bold = b->m(TB::TbfontBold).toBool();
    // Bold and italic are switches: one double click reverses the flag, two restore it.
    twice(" F ", 1);
    EXPECT_EQ(b->m(TB::TbfontBold).toBool(), !bold);
    const bool italic = b->m(TB::TbfontItalic).toBool();
    twice(" I ", 2);
    EXPECT_EQ(b->m(TB::TbfontItalic).toBool(), italic);

    popup->callSlot("close", Value(), Value());
    EXPECT_EQ(zem::MskGet(Value("W77TOOLS")).isNil(), true) << "closing removes the popup's mask";
}

// The tools button clicked opens the popup in front; Esc there closes it, whichever of its controls has the
// keyboard.
TEST_F(Tools, EscClosesThePopupOpenedByItsButton)
{
    ZemDef().set(ZD::DefFont, Value());
    auto b = openList("WZTEST", "W78", 78, false);
    ASSERT_TRUE(b);
    auto list = zem::XbpZemDialog::of(b->m(TB::DialogObj));
    ASSERT_TRUE(list && list->widget());
    list->setSize({800, 400});  // the bar's last button, the tools, on the window
    keytest::settle();
    QWidget* listWindow = list->widget()->window();
    // The clicks and keys below go through the real windows, so the list must be active first. The
    // 30 seconds are only an upper limit for slow machines.
    listWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(listWindow, 30'000));
    // Looks the popup up anew at each call, so a null result after Esc means its mask is gone and
    // not merely hidden.
    auto popup = [] { return zem::XbpZemDialog::of(zem::MskGet(Value("W78TOOLS"))); };
    for (const bool onButton : {false, true}) {
        SCOPED_TRACE(onButton ? "a button has the focus" : "as it opened");
        const xbp::PartRef button = toolsButton(*b);
        ASSERT_TRUE(button && button->widget());
        // The click goes to the native window at the button's centre, so Qt delivers it as it
        // would a user's click; the point must therefore be in window coordinates.
        QTest::mouseClick(listWindow->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->widget()->mapTo(listWindow, button->widget()->rect().center()));
        keytest::settle();
        auto p = popup();
        ASSERT_TRUE(p && p->isVisible()) << "the click opened no popup";
        ASSERT_TRUE(QTest::qWaitForWindowActive(p->widget()->window(), 30'000));
        if (onButton) {
            QWidget* first = nullptr;
            for (auto* pb : p->widget()->findChildren<QPushButton*>())
                first = first ? first : pb;
            ASSERT_TRUE(first);
            first->setFocus(Qt::TabFocusReason);
            keytest::settle();
        }
        // Sent to the window and not to a particular control, so the key reaches whatever has the
        // focus in this round.
        QTest::keyClick(p->widget()->window()->windowHandle(), Qt::Key_Escape);
        keytest::settle();
        EXPECT_FALSE(popup()) << "Esc left the popup open";
        // Closes a popup that survived Esc, so that the second round does not merely front the old
        // one.
        if (auto left = popup())
            left->callSlot("close", Value(), Value());
        keytest::settle();
    }
}

}  // namespace
