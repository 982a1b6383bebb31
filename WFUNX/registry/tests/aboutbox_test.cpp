// The program-information window: one per mask name, the fixed layout, closed by "Ok", Esc and its
// frame; the gallery picture is about_box.png.
#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/mask/alertbox.h"
#include "WFUNX/registry/tests/maskwindows.h"
#include "WFUNX/registry/tests/registryfixture.h"
#include "WFUNX/shell/messages.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace regtest {
namespace {

namespace xbe = xb::xbe;

class AboutBoxTest : public MaskWindowTest {
protected:
    void SetUp() override
    {
        MaskWindowTest::SetUp();
        zem::registerAboutFunctions();
        installation(root.path());
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
    }
    void TearDown() override
    {
        // The replacement captures this, so it has to be gone before the fixture object is; a
        // later message would otherwise write into a destroyed vector.
        zem::setMessageBoxFn(previousBox);
        MaskWindowTest::TearDown();
        // root is a member and outlives TearDown, so the work areas are closed while the directory
        // still exists.
        xb::dbe::DbCloseAll();
    }

    // Finds the window by its mask name and gives an empty pointer once the name is no longer
    // registered, which is how the tests see that a box has closed. "001" is the name a box gets
    // when AboutBox is called without one.
    static std::shared_ptr<zem::XbpZemDialog> box(const char* mask = "001")
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    }
    // Only direct children of the drawing area that are of type T, in the order of childList; the
    // layout test compares them by index, so that order counts.
    template <class T>
    static std::vector<std::shared_ptr<T>> children(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& c : w->drawingArea()->childList())
            if (auto t = std::dynamic_pointer_cast<T>(c))
                out.push_back(t);
        return out;
    }

    oxa::test::TempDir root{"oxa-aboutbox"};
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

TEST_F(AboutBoxTest, WithoutArgumentsTheFixedLayoutUnderTheDefaultTitle)
{
    call("AboutBox", {});
    auto w = box();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getTitle(), "Programminformation");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->currentSize(), (xbp::XbSize{250, 280}));
    EXPECT_EQ(w->drawingArea()->fontCompoundName(), zem::kDialogFont);
    struct Expected {
        xbp::XbPoint pos;
        xbp::XbSize size;
        int type;
    };
    // Listed from top to bottom with y counted from the lower edge: the first text covers 204 to
    // 228, the second 176 to 194, the button further down starts at 12. Each part starts at x 16
    // and is 216 wide, so it ends at 232 of the 250 wide window.
    const Expected statics[] = {{{16, 204}, {216, 24}, xbe::st::TEXT},
                                {{16, 176}, {216, 18}, xbe::st::TEXT},  // a line high, not clipped
                                {{16, 132}, {216, 36}, xbe::st::TEXT},
                                {{16, 120}, {216, 2}, xbe::st::RAISEDLINE},
                                {{16, 60}, {216, 48}, xbe::st::TEXT}};
    auto texts = children<xbp::XbpStatic>(w);
    ASSERT_EQ(texts.size(), std::size(statics));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i]->currentPos(), statics[i].pos) << i;
        EXPECT_EQ(texts[i]->currentSize(), statics[i].size) << i;
        EXPECT_EQ(texts[i]->type, statics[i].type) << i;
        EXPECT_EQ(texts[i]->caption.toStr(), "") << i;
    }
    auto buttons = children<xbp::XbpPushButton>(w);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->caption.toStr(), "Ok");
    EXPECT_EQ(buttons[0]->currentPos(), (xbp::XbPoint{86, 12}));
    EXPECT_EQ(buttons[0]->currentSize(), (xbp::XbSize{67, 24}));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? 0 : shown[0]);
}

TEST_F(AboutBoxTest, ASecondCallShowsTheOpenBoxAndCreatesNothing)
{
    zem::AboutBox(Value("Info"), Value("Oxa"));
    auto first = box();
    ASSERT_TRUE(first);
    const size_t windows = xbp::topLevelParts().size();
    // Hidden first, so that the visibility check below proves the second call shows the box again.
    first->hide();
    zem::AboutBox(Value("Anders"), Value("Anders"));
    EXPECT_EQ(box().get(), first.get());
    EXPECT_EQ(xbp::topLevelParts().size(), windows);
    EXPECT_TRUE(first->isVisible());
    // The arguments of the second call do not reach the open box.
    EXPECT_EQ(first->getTitle(), "Info");
    // Another mask name is another box.
    zem::AboutBox(Value(), Value(), Value(), Value(), Value(), Value(), Value("002"));
    ASSERT_TRUE(box("002"));
    EXPECT_NE(box("002").get(), first.get());
}

TEST_F(AboutBoxTest, OkEscAndTheFrameCloseTheBoxOtherKeysDoNot)
{
    enum How { OkButton, Esc, Frame };
    for (How how : {OkButton, Esc, Frame}) {
        zem::AboutBox();
        auto w = box();
        ASSERT_TRUE(w) << how;
        auto ok = children<xbp::XbpPushButton>(w).at(0);
        xbp::postAppEvent(xbe::P_Keyboard, Value(int('a')), Value(), ok);
        xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_F1), Value(), ok);
        // The queue is emptied before the check, so a box still there has really handled both keys
        // and not just left them waiting.
        xbp::test::pumpUntil([] { return xbp::currentEventQueue()->size() == 0; });
        ASSERT_TRUE(box()) << how;
        switch (how) {
        case OkButton: xbp::postAppEvent(xbe::P_Activate, Value(), Value(), ok); break;
        case Esc: xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_ESC), Value(), ok); break;
        case Frame: xbp::postAppEvent(xbe::P_Close, Value(), Value(), w); break;
        }
        EXPECT_TRUE(xbp::test::pumpUntil([] { return !box(); })) << how;
        // w keeps the object alive after the close, so it can still be asked whether its window
        // exists.
        EXPECT_FALSE(w->isCreated()) << how;
    }
}

// Esc and Enter typed on the keyboard as soon as the box is open close it: the button has the focus.
TEST_F(AboutBoxTest, EscAndEnterTypedAtOnceCloseTheBox)
{
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        zem::AboutBox();
        auto w = box();
        ASSERT_TRUE(w) << key;
        w->widget()->activateWindow();
        // Qt reports a focus widget only while one of the program's windows is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget(), 30'000));
        xbp::test::pumpUntil([] { return xbp::currentEventQueue()->size() == 0; });
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << key;
        QTest::keyClick(focus, key);
        EXPECT_TRUE(xbp::test::pumpUntil([] { return !box(); })) << key;
    }
}

TEST_F(AboutBoxTest, GalleryPicture)
{
    zem::AboutBox(Value("Programminformation"), Value("Oxa"), Value("Version 1.0 vom 12.12.2026"),
                  Value("Auftragsbearbeitung und Warenwirtschaft für Verlage"),
                  Value("Lizenziert für Demo-Verlag GmbH, Arbeitsplatz 1"));
    auto w = box();
    ASSERT_TRUE(w);
    activate(w);
    // Widgets may be drawn only in the GUI thread, so the grab runs there and hands back whether
    // the file was saved.
    const bool saved = xbp::onGuiResult([&] {
        return w->widget()->grab().toImage().save((QString(REGISTRY_GALLERY_DIR) + QStringLiteral("/about_box.png")));
    });
    EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace regtest
