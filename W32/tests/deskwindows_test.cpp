// Windows a clerk reaches from a list's menu, by keys only: the menu by its Alt letter and the entry's
// letter, a row typed and saved or the window read, Esc closes it. Keys go to the window in front, where
// its keyboard is; no focus is set by hand.
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/menukeys.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/tasks/systasks.h"
#include "platform/dbe/workarea.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

using xb::Value;
namespace xbp = xb::xbp;
using Rows = std::vector<std::string>;

class DeskWindows : public w32test::MenuKeys<w32test::AddressSublists> {
protected:
    // The visible window of that title, or null.
    static std::shared_ptr<zem::XbpZemDialog> windowTitled(const std::string& title)
    {
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (auto d = zem::XbpZemDialog::of(rec->get(zem::MK::ZemDialog)); d && d->isVisible() && d->getTitle() == title)
                return d;
        return nullptr;
    }
    static double articleStock()
    {
        xb::dbe::WorkArea* wa = areaOf("560");
        if (!wa)
            return -1;
        wa->goTo(wa->recNo());
        return wa->fieldGet(wa->fieldPos("BESTAND")).toNum();
    }
};

// Each window opened from its list's menu by keys shows with its title in front; the clerk's step there
// works; Esc closes it and only it.
TEST_F(DeskWindows, OpenedWorkedAndClosedByKeys)
{
    double stock = 0;
    struct Case {
        const char* title;
        std::function<void()> open;                                              // the list and its menu entry
        std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)> work;  // the step in the window
        std::function<void()> after;                                             // checked once it closed
    };
    const Case cases[] = {
        {"Maske Lieferanschriften",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_I);  // Aktionen, Lieferanschriften
             auto list = windowTitled("Lieferanschriften");
             ASSERT_TRUE(list);
             key(Qt::Key_N, Qt::AltModifier);
         },
         [](const std::shared_ptr<zem::XbpZemDialog>&) {
             EXPECT_TRUE(typeInto(fieldIn("2000_ADR_LM", "NAME"), "Lager Weiss"));
             key(Qt::Key_S, Qt::ControlModifier);
         },
         [] {
             const Rows names = shownRows("2000_ADR_L", "NAME");
             EXPECT_NE(std::find(names.begin(), names.end(), "Lager Weiss"), names.end())
                 << ::testing::PrintToString(names);
             EXPECT_EQ(stored("2000_ADR_L", "DATAREFNRK"), std::string(kWeiss) + "L");
         }},
        {"Abo´s zur Adresse",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_T);  // Aktionen, Abonnements zur Adresse
         },
         [](const std::shared_ptr<zem::XbpZemDialog>&) { EXPECT_EQ(shownRows("2609", "ARTNR"), (Rows{"1014", "1008"})); },
         [] {}},
        {"Umsatz",
         [this] {
             openAddresses();
             moveTo(kWeiss);
             menuByKeys(window("2000"), Qt::Key_K, Qt::Key_U);  // Aktionen, Umsatz Kunde
         },
         [](const std::shared_ptr<zem::XbpZemDialog>& w) {
             // The window names the customer it follows.
             bool named = false;
             std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
                 if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(p); s && s->caption.isString())
                     named = named || xb::trimBlanks(s->caption.asStr()) == "20000";
                 for (const auto& c : p->childList())
                     walk(c);
             };
             walk(w->drawingArea());
             EXPECT_TRUE(named) << "customer 20000 shown";
         },
         [] {}},
        {"Lagerumbuchungen",
         [&stock] {
             xb::callFunction("WArtikel", xb::Args());
             settle();
             ASSERT_TRUE(window("560"));
             stock = articleStock();
             menuByKeys(window("560"), Qt::Key_B, Qt::Key_U);  // Bearbeiten, Lagerumbuchungen
         },
         [](const std::shared_ptr<zem::XbpZemDialog>& w) {
             EXPECT_TRUE(typeInto(w32test::Session::field(*w->drawingArea(), "BESTANDA"), "5"));
         },
         [&stock] { EXPECT_EQ(articleStock(), stock) << "Esc posts nothing"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        if (HasFatalFailure())
            return;
        auto w = windowTitled(c.title);
        ASSERT_TRUE(w) << "not opened";
        EXPECT_EQ(QApplication::activeWindow(), w->widget()->window()) << "in front";
        c.work(w);
        toFront(w);
        key(Qt::Key_Escape);
        EXPECT_FALSE(windowTitled(c.title)) << "Esc closes it";
        c.after();
        // The lists it came from, closed by Esc too.
        for (const char* list : {"2000_ADR_L", "2609", "2000", "560"})
            if (auto l = window(list); l && l->isVisible()) {
                toFront(l);
                key(Qt::Key_Escape);
            }
        EXPECT_FALSE(window("2000")) << "Esc closes the address list";
        EXPECT_FALSE(window("560")) << "Esc closes the article list";
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

namespace {

// Home and Ctrl+Home reach the first row of the address list, End and Ctrl+End its last.
TEST_F(DeskWindows, HomeAndEndReachTheEndsOfTheAddressList)
{
    openAddresses();
    auto b = browseOf("2000");
    ASSERT_TRUE(b);
    b->TBSetIndex(Value("Name"), Value(true));
    settle();
    const Rows inBoxOrder = shownRows("2000", "DATAREFNR");
    ASSERT_GT(inBoxOrder.size(), 5u);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const std::string& expected;
    };
    const Case cases[] = {{Qt::Key_Home, Qt::NoModifier, inBoxOrder.front()},
                          {Qt::Key_Home, Qt::ControlModifier, inBoxOrder.front()},
                          {Qt::Key_End, Qt::NoModifier, inBoxOrder.back()},
                          {Qt::Key_End, Qt::ControlModifier, inBoxOrder.back()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.mods | c.key).toString().toStdString());
        // From a row in the middle.
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            keytest::press(window("2000"), Qt::Key_Down);
        ASSERT_NE(stored("2000", "DATAREFNR"), c.expected);
        keytest::press(window("2000"), c.key, c.mods);
        EXPECT_EQ(stored("2000", "DATAREFNR"), c.expected);
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

namespace {

// A new address, made by "Neuer Eintrag" in the customer groups that Alt+N opened, opens its mask in front
// with the keyboard in its first field: what the clerk types goes there.
TEST_F(DeskWindows, ANewAddressMaskHasTheKeyboardInItsFirstField)
{
    openAddresses();
    press(browseOf("2000"), Qt::Key_N, Qt::AltModifier);
    auto groups = window("2610");
    ASSERT_TRUE(groups && groups->isVisible()) << "Alt+N opened no customer groups";
    groups->setSize({800, 400});  // the bar's last button on the window
    settle();
    xbp::PartRef button = xbp::partFromValue(zem::listwin::barControl(Value(browseOf("2610")), "Übernehmen"));
    ASSERT_TRUE(button && button->widget());
    QWidget* top = button->widget()->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->widget()->mapTo(top, button->widget()->rect().center()));
    settle();
    EXPECT_FALSE(window("2610")) << "the groups close once the address is made";
    auto mask = window("2000M");
    ASSERT_TRUE(mask && mask->isVisible()) << "no address mask";
    EXPECT_EQ(QApplication::activeWindow(), mask->widget()->window());
    auto first = std::dynamic_pointer_cast<zem::XbpGet>(xbp::partFromValue(zem::MskGetFirstget(Value("2000M"))));
    ASSERT_TRUE(first);
    EXPECT_EQ(xbp::appFocus(), first) << (xbp::appFocus() ? xbp::appFocus()->className() : "no focus");
    const std::string before = xb::trimBlanks(first->editBuffer());
    keytest::press(mask, Qt::Key_N);
    EXPECT_NE(xb::trimBlanks(first->editBuffer()), before) << "the typed letter went into the field";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

namespace {

// Esc on a record mask gives the keyboard back to the list the mask was opened from, not to a list behind
// that one (which a window manager chose when the mask went with the keyboard: run with a desktop, e.g.
// Xvfb and openbox with QT_QPA_PLATFORM=xcb, to see it).
TEST_F(DeskWindows, EscOnARecordMaskActivatesTheListItWasOpenedFrom)
{
    zem::ZemRegisterTasks();  // as the start does
    openAddresses();
    press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
    auto tasks = window("2000TASK");
    ASSERT_TRUE(tasks && tasks->isVisible()) << "Alt+A opened no task list";
    EXPECT_EQ(QApplication::activeWindow(), tasks->widget()->window());
    keytest::press(tasks, Qt::Key_Return);
    auto mask = window("2000TASKM");
    ASSERT_TRUE(mask && mask->isVisible()) << "Enter opened no task mask";
    EXPECT_EQ(QApplication::activeWindow(), mask->widget()->window());
    keytest::press(mask, Qt::Key_Escape);
    EXPECT_FALSE(mask->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), tasks->widget()->window())
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace

