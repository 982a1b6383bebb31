/*
 * Tests the window menu that lists the open masks, together with the scene check and the quick
 * starts of a mask's menus. The fixture builds a root window with a menu of two fixed items and
 * stores that menu in ZemDef, where the mask code looks it up; it must be there before a mask
 * opens, or the mask gets no entry. listed() opens a mask that enters itself, and entries() reads
 * the menu back. The mask list is kept in ZemDef beside the menu, so tests check both, and the
 * position in one must match the position in the other.
 */
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/registry/masks.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"

#include <QFileInfo>
#include <QPixmap>

namespace masktest {
namespace {

using zem::ZM;
namespace xbp = xb::xbp;

class WindowMenu : public MaskFixture {
protected:
    void SetUp() override
    {
        MaskFixture::SetUp();
        root = std::make_shared<xbp::XbpDialog>();
        root->title = "Oxa";
        root->configure(xbp::appDesktop(), nullptr, {0, 0}, {800, 600}, {}, false);
        ASSERT_TRUE(root->create());
        menu = std::make_shared<xbp::XbpMenu>();
        menu->title = "~Fenster";
        menu->configure(root->menuBar(), nullptr, {}, {}, {}, true);
        ASSERT_TRUE(menu->create());
        // These two items take positions 1 and 2, so the mask at list position n sits at menu
        // position n + 2.
        menu->addItem(Value::array({Value("Alle ~Schließen"), Value()}));
        menu->addItem(Value::array({Value("Alle An~Zeigen"), Value()}));
        root->menuBar()->addItem(Value::array({Value(menu), Value()}));
        zem::ZemDef().set(zem::ZD::ZemRootWindowObj, Value(menu));
    }
    // Takes down in the reverse order of SetUp: the root window goes while the base fixture's
    // environment still stands.
    void TearDown() override
    {
        root->destroy();
        MaskFixture::TearDown();
    }
    // The fenster flag is what makes the opening mask enter itself in the window menu.
    std::shared_ptr<zem::XbpZemDialog> listed(const char* profile, const char* title)
    {
        zem::GuiOpen o = named(profile, title);
        o.fenster = Value(true);
        return open(o);
    }
    // Menu positions count from 1 and the first two are fixed, so reading starts at 3. An item is
    // an array with its text first and its block second.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (int i = 3; i <= menu->numItems(); ++i)
            out.push_back(menu->getItem(i)[0].toStr());
        return out;
    }
    std::shared_ptr<xbp::XbpDialog> root;
    std::shared_ptr<xbp::XbpMenu> menu;
};

TEST_F(WindowMenu, ThreeMasksAndTheMiddleOneCloses)
{
    // The entry text is the title up to the first slash, trimmed: " Kunden / Filter aktiv" becomes
    // "Kunden" and the entry "~1 Kunden".
    auto a = listed("2000", " Kunden / Filter aktiv");
    auto b = listed("3000", "Artikel");
    auto c = listed("551", "Rechnungen/Nummer");
    EXPECT_EQ(entries(), (std::vector<std::string>{"~1 Kunden", "~2 Artikel", "~3 Rechnungen"}));
    // Opening has already listed the mask, so this second call finds the name in the list and
    // returns.
    a->ZemMenueAddWindow();
    EXPECT_EQ(entries().size(), 3u) << "a mask is listed once";

    // The second mask leaves the list and menu item 4 is deleted; the entry behind it moves up and
    // is renumbered from "~3 Rechnungen" to "~2 Rechnungen".
    b->ZemMenueDelWindow();
    EXPECT_EQ(entries(), (std::vector<std::string>{"~1 Kunden", "~2 Rechnungen"}));
    EXPECT_EQ(zem::ZemDef().get(zem::ZD::ZemRootWindowArr).arrayLen(), 2u);
    b->ZemMenueDelWindow();
    EXPECT_EQ(entries().size(), 2u) << "a mask not listed is not removed";

    // The entry shows its mask.
    c->hide();
    // Item 4 is now the second mask entry. Its block holds the mask's name and window, not its
    // number, so renumbering does not change which window it shows.
    xb::evalBlock(menu->getItem(4)[1]);
    EXPECT_TRUE(c->isVisible());
}

// With the mask registry: hiding, showing from the window menu, key traps and the registry's close.
TEST_F(WindowMenu, ThroughTheMaskRegistry)
{
    // Once ZemMasken is registered, hiding goes through the registry instead of straight to the
    // window's own hide().
    zem::registerMaskRegistryFunctions();
    auto d = listed("2000", "Kunden");
    zem::MaskRegistration reg;
    reg.window = Value(d);
    // With this window registered under its own name, the entry's block finds the identical window
    // in the record and shows it through the registry.
    zem::MskRegister("2000", reg);
    EXPECT_TRUE(d->ZemHide().toBool());
    EXPECT_FALSE(d->isVisible());
    xb::evalBlock(menu->getItem(3)[1]);
    EXPECT_TRUE(d->isVisible());
    // A window listed but not (yet) registered shows itself from its entry all the same.
    auto unregistered = listed("3000", "Artikel");
    unregistered->hide();
    xb::evalBlock(menu->getItem(4)[1]);
    EXPECT_TRUE(unregistered->isVisible());
    // Takes this entry out again, so that the check for an empty menu at the end depends on the
    // registered mask alone.
    unregistered->ZemMenueDelWindow();

    zem::ZemSetShortcut(Value(19), Value("2000"), Value("erste"));
    // Same key and same mask as the call before: the first trap stays and the second is not added.
    zem::ZemSetShortcut(Value(19), Value("2000"), Value("zweite"));
    Value traps = zem::ZemMasken::find(Value("2000"))->get(zem::MK::ZemkeyTraps);
    ASSERT_EQ(traps.arrayLen(), 1u);
    EXPECT_EQ(traps[0][1].toStr(), "erste");
    EXPECT_TRUE(traps[0][2].identical(Value(d)));

    // Moves and resizes the window before it closes, so that the stored profile must come from its
    // last state and not from how it opened.
    d->setPosAndSize({120, 130}, {500, 300});
    drain();
    // Closing through the registry has to do three things, checked below: destroy the window,
    // remove its menu entry and save its profile.
    EXPECT_TRUE(zem::Mskdel(Value("2000")));
    EXPECT_FALSE(d->isCreated());
    EXPECT_TRUE(entries().empty());
    // AX and AY hold the size, PX and PY the position.
    EXPECT_EQ(row("2000", {"AX", "AY", "PX", "PY"}), "500.00|300.00|120.00|130.00");
}

TEST_F(WindowMenu, TheTenthEntry)
{
    for (int i = 1; i <= 10; ++i)
        listed(("M" + std::to_string(i)).c_str(), ("Maske " + std::to_string(i)).c_str());
    EXPECT_EQ(entries().back(), "~10 Maske 10") << "its hot key is the digit 1";
    // Every remaining entry moves up by one. The old number is cut at the first blank only, so
    // "~10 Maske 10" keeps "Maske 10" and becomes "~9 Maske 10".
    windows[0]->ZemMenueDelWindow();
    EXPECT_EQ(entries().front(), "~1 Maske 2");
    EXPECT_EQ(entries().back(), "~9 Maske 10");
}

TEST_F(WindowMenu, ListKeptWithoutAWindowMenu)
{
    // Without a menu object only the list is maintained; adding and removing must work on it all
    // the same.
    zem::ZemDef().set(zem::ZD::ZemRootWindowObj, Value());
    auto a = listed("2000", "Kunden");
    auto b = listed("3000", "Artikel");
    EXPECT_EQ(zem::ZemDef().get(zem::ZD::ZemRootWindowArr).arrayLen(), 2u);
    a->ZemMenueDelWindow();
    EXPECT_EQ(zem::ZemDef().get(zem::ZD::ZemRootWindowArr).arrayLen(), 1u);
    EXPECT_EQ(entries().size(), 0u);
}

TEST_F(WindowMenu, SceneCheckMarksTheItemsAndArmsTheReplay)
{
    auto sceneMenu = std::make_shared<xbp::XbpMenu>();
    // Seven items, so that the positions 5 and 7 used below exist.
    for (int i = 1; i <= 7; ++i)
        sceneMenu->addItem(Value::array({Value("Punkt " + std::to_string(i)), Value()}));
    // The result tells only whether a scene is stored, whatever the replay flag says; armed tells
    // whether the window is set to replay by itself. The third case has no scene and is armed
    // nevertheless.
    struct Case {
        const char* what;
        std::map<std::string, Value> stored;
        Value autoItem, fixItem;
        bool result, autoChecked, fixChecked, armed;
    } cases[] = {
        {"replay on", {{"SCENE", Value("{1}")}, {"SCENEAUTO", Value("J")}, {"FIX", Value("J")}}, Value(5), Value(7),
         true, true, true, true},
        {"replay off", {{"SCENE", Value("{1}")}, {"SCENEAUTO", Value("N")}, {"FIX", Value("N")}}, Value(5), Value(7),
         true, false, false, false},
        {"no scene", {{"SCENE", Value("")}, {"SCENEAUTO", Value("J")}, {"FIX", Value("J")}}, Value(5), Value(7), false,
         true, true, true},
        {"no automatic item: fixed item untouched", {{"SCENE", Value("{1}")}, {"SCENEAUTO", Value("J")}, {"FIX", Value("N")}},
         Value(), Value(7), true, false, true, false},
    };
    for (const auto& c : cases) {
        setProfile("2000", c.stored);
        // Each case needs a fresh window: the check sets the autostart member but never clears it,
        // so a window armed by one case would stay armed in the next.
        auto d = open(named("2000", "Kunden"));
        sceneMenu->checkItem(5, false);
        // Item 7 starts checked, so in the last case, where FIX is "N", a check mark that remains
        // proves that the item was not touched.
        sceneMenu->checkItem(7, true);
        EXPECT_EQ(d->ZemCheckSceneRec(Value(sceneMenu), c.autoItem, c.fixItem), c.result) << c.what;
        EXPECT_EQ(sceneMenu->isItemChecked(5), c.autoChecked) << c.what;
        EXPECT_EQ(sceneMenu->isItemChecked(7), c.fixChecked) << c.what;
        EXPECT_EQ(d->m(ZM::ZemTbAutostart).toBool(), c.armed) << c.what;
    }
    // A window without a mask name is turned away before any record is looked up.
    auto unnamed = std::make_shared<zem::XbpZemDialog>();
    EXPECT_FALSE(unnamed->ZemCheckSceneRec(Value(sceneMenu), Value(5), Value(7)));
    auto unknown = open(named("9999", "Neu"));
    // The user changes after the window has opened, so the check itself looks for a record that
    // this user does not have.
    zem::ZemDef().set(zem::ZD::User, "OTHER");
    EXPECT_FALSE(unknown->ZemCheckSceneRec()) << "no record for this user";
}

TEST_F(WindowMenu, QuickStartsRunASingleItemOrPopUp)
{
    auto d = open(named("2000", "Kunden"));
    auto button = std::make_shared<xbp::XbpPushButton>();
    button->configure(d->drawingArea(), nullptr, {40, 10}, {60, 24});
    ASSERT_TRUE(button->create());
    // Static, so that the block can count without capturing it; it is reset by hand because it
    // outlives a single run of the test.
    static int runs;
    runs = 0;
    auto count = Value(xb::makeBlock([](xb::Args) {
        ++runs;
        return Value();
    }));
    // All items share the counting block, so a run is counted whichever item causes it.
    auto makeMenu = [&](int items) {
        auto m = std::make_shared<xbp::XbpMenu>();
        m->configure(d->drawingArea(), nullptr, {}, {}, {}, true);
        EXPECT_TRUE(m->create());
        for (int i = 0; i < items; ++i)
            m->addItem(Value::array({Value("~Drucken"), count}));
        return m;
    };
    struct Case {
        const char* what;
        int items;
        int runs;
        bool popped;
    } cases[] = {{"one item runs at once", 1, 1, false}, {"two items pop up", 2, 0, true}};
    for (const auto& c : cases) {
        // The same expectations hold for the print menu, the options menu and a menu passed in
        // directly. The first two are read from the window's members, with the button giving the
        // place.
        for (int which = 0; which < 3; ++which) {
            runs = 0;
            auto m = makeMenu(c.items);
            if (which == 0) {
                d->m(ZM::DruckMenue) = Value(m);
                d->ZemMenuePrnQuickStart(Value(button));
            } else if (which == 1) {
                d->m(ZM::OptionsMenue) = Value(m);
                d->ZemMenueOptQuickStart(Value(button));
            } else {
                d->ZemMenueTabQuickStart(Value(m));
            }
            EXPECT_EQ(runs, c.runs) << c.what << " " << which;
            // The popup may open only after events have been handled, so the test waits for it;
            // the case that expects none skips the wait.
            EXPECT_TRUE(!c.popped || waitFor([&] { return m->isPoppedUp(); })) << c.what << " " << which;
            // Ends a popup that is still open before the next round builds its own menu.
            m->destroy();
        }
    }
}

// The mask window as GuiStdOPen opens it, with a menu bar a stand-in for the menu builder fills.
TEST_F(WindowMenu, GalleryMaskWindow)
{
    // The function table is shared by the whole program, so the former entry is kept and put back
    // as soon as the window has opened.
    xb::NativeFn previous = xb::findFunction("MenuCreate");
    // Called with the menu bar first and the menu number second; "70201" gives the print menu,
    // another number the options menu.
    xb::registerFunction("MenuCreate", [](xb::Args a) {
        auto bar = std::dynamic_pointer_cast<xbp::XbpMenuBase>(a[0].asObject());
        auto sub = std::make_shared<xbp::XbpMenu>();
        sub->title = a[1].toStr() == "70201" ? "~Druck" : "~Optionen";
        sub->configure(bar, nullptr, {}, {}, {}, true);
        sub->create();
        sub->addItem(Value::array({Value("~Liste"), Value()}));
        bar->addItem(Value::array({Value(sub), Value()}));
        return Value();
    });
    zem::ZemSetBAckClr(Value::array({Value(230), Value(236), Value(245)}));
    zem::GuiOpen o = named("2000", "Kunden / Name");
    o.menu = Value::array({Value("70201"), Value("50152")});
    o.fenster = Value(true);
    o.statASize = pair(520, 300);
    auto d = open(o);
    xb::registerFunction("MenuCreate", previous);
    auto label = std::make_shared<xbp::XbpStatic>();
    label->caption = Value("Maskenfenster mit Benutzerprofil");
    label->configure(d->drawingArea(), nullptr, {20, 200}, {300, 22});
    ASSERT_TRUE(label->create());
    drain();
    EXPECT_EQ(entries(), std::vector<std::string>{"~1 Kunden"});
    // The window must open at the size given in statASize.
    EXPECT_EQ(d->currentSize(), (xbp::XbSize{520, 300}));
    QPixmap shot = d->widget()->grab();
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_window.png"));
    ASSERT_TRUE(shot.save(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace masktest
