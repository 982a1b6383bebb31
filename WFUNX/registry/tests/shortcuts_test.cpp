// Function keys bound to the entries of a mask's menu, driven by posted events: the key, then the menu
// choice, the stored pairs, the menu and the key after the mask is opened again, refused and cancelled
// bindings, and the deletion of all keys of the mask.
#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/tests/menufixture.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

namespace regtest {
namespace {

namespace xbe = xb::xbe;

constexpr int F1 = 65648, F3 = 65650, F4 = 65651, F5 = 65652;

TEST(Shortcuts, NamesOfTheKeysAndOnePairPerKey)
{
    struct Case {
        int key;
        const char* name;
        bool reserved;
    } cases[] = {
        {F1, "F1", true},           {65649, "", false} /* F2 */, {F3, "F3", false},
        {65657, "F10", true},       {65659, "F12", false},        {589937, "", false} /* Ctrl+F2 */,
        {589945, "STRG+F10", false}, {589936, "STRG+F1", false},   {327793, "", false} /* Alt+F2 */,
        {327794, "ALT+F3", true},   {327795, "ALT+F4", true},     {327803, "ALT+F12", false},
        {97, "", false},            {27, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MngetRealShortcut(c.key), c.name) << c.key;
        EXPECT_EQ(shortcutReserved(c.key), c.reserved) << c.key;
    }
    int named = 0;
    for (int base : {65536, 589824, 327680})
        for (int vk = 112; vk <= 123; ++vk)
            named += !MngetRealShortcut(base + vk).empty();
    EXPECT_EQ(named, 33);

    auto pair = [](const char* ord, int key) { return Value::array({Value(ord), Value(key)}); };
    Value list = updateShortcutList(Value(), pair("12   ", F3));
    list = updateShortcutList(list, pair("12   ", F4));  // a second key for one entry
    list = updateShortcutList(list, pair("15   ", F3));  // F3 rebound
    list = updateShortcutList(list, Value::array({Value("16   "), Value()}));  // no key: nothing
    EXPECT_EQ(AtoMemo(list), "{'15   ',65650}\r\n{'12   ',65651}\r\n");
}

// The status-row scene field of a mask: its caption.
class SceneField : public xb::Object {
public:
    std::string className() const override { return "XbpStatic"; }
    bool callMethod(std::string_view name, xb::Args a, Value&) override
    {
        if (xb::upperUtf8(std::string(name)) == "SETCAPTION")
            caption = xb::arg(a, 0).toStr();
        return true;
    }
    std::string caption = "Scene";
};

class ShortcutTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        zem::registerMaskFunctions();
        ZemSetMaxScreenSize(Value::array({Value(1024), Value(738)}));
        ZemDef().set(ZD::ZemTrefresh, Value(1));  // a wait for an event ends after a second at most
        menuRows({
            {"810", "Bearbeiten", "", kAll, "!"},
            {"81001", "Rechnung", "TestCall(\"rechnung\")", kAll, "!"},
            {"81002", "Gutschrift", "TestCall(\"gutschrift\")", kAll, "!"},
        }, {"1", "12", "15"});
    }
    void TearDown() override
    {
        if (ZemMasken::find(Value("551")))
            Mskdel(Value("551"));
        mask.reset();
        xb::xbp::dispatchPendingEvents();
        MenuTest::TearDown();
    }

    // Opens mask 551 with its menu, as a screen does. Its registration, close callback and key handling
    // stand in for the mask window's own (a later step builds them): the menu's function keys are the
    // key traps, a key runs its trap, the close callback closes the mask.
    void open()
    {
        GuiOpen g;
        g.profil = Value("551");
        g.titel = Value("Rechnungen");
        g.menu = Value("810");
        mask = GuiStdOPen(g);
        ASSERT_TRUE(mask);
        MaskRegistration reg;
        reg.window = Value(mask);
        reg.keyTraps = mask->m(ZM::ZEMRealShortcuts);
        MskRegister("551", reg);
        mask->m(ZM::ZemStatusRowScene) = Value(xb::ObjectRef(field));
        mask->setSlot("close", [](const Value&, const Value&, xb::xbp::XbpPart&) {
            Mskdel(Value("551"));
            return Value();
        });
        mask->setSlot("keyboard", [](const Value& key, const Value&, xb::xbp::XbpPart&) {
            auto rec = ZemMasken::find(Value("551"));
            for (const Value& trap : rec ? rec->items(MK::ZemkeyTraps) : std::vector<Value>())
                if (trap[0].toNum() == key.toNum()) {
                    xb::evalBlock(trap[1]);
                    return Value(true);
                }
            return Value(false);
        });
        xb::xbp::dispatchPendingEvents();
    }
    std::shared_ptr<xb::xbp::XbpMenuBase> pullDown() { return subOf(mask->menuBar()->getItem(1)); }
    // Posts the key to the mask, or the choice of an entry of its menu, as the user would.
    void press(int key) { mask->post(xbe::P_Keyboard, Value(key)); }
    void choose(int item) { EXPECT_TRUE(pullDown()->selectItem(item)); }
    bool pending() const
    {
        auto rec = ZemMasken::find(Value("551"));
        return rec && rec->get(MK::ZemShortcutAktiv).toBool();
    }
    static std::string stored()
    {
        UserDefArea ud;
        return ud.ok() && ud.seek(ud.windowKey("551")) ? ud.get("SHORTCUT").toStr() : std::string("-");
    }
    // One binding: key pressed, then entry chosen (0: none).
    void bind(int key, int item)
    {
        press(key);
        MnMakeShortcut(Value(mask));
        EXPECT_TRUE(pending());
        EXPECT_EQ(field->caption, "KEY");
        if (item) {
            choose(item);
            xb::xbp::dispatchPendingEvents();
        }
    }

    std::shared_ptr<XbpZemDialog> mask;
    std::shared_ptr<SceneField> field = std::make_shared<SceneField>();
};

TEST_F(ShortcutTest, KeysBoundStoredShownAndRunAfterTheMaskIsOpenedAgain)
{
    open();
    EXPECT_EQ(pullDown()->getItem(1)[0].toStr(), "~Rechnung");
    bind(F3, 1);
    EXPECT_EQ(shown, (std::vector<int>{msg::ShortcutStored}));
    EXPECT_FALSE(ZemMasken::find(Value("551"))) << "the mask closed";
    EXPECT_EQ(called, (std::vector<std::string>{"rechnung"})) << "the chosen entry still runs";
    EXPECT_EQ(field->caption, "Scene");
    EXPECT_EQ(stored(), "{'12   ',65650}\r\n");

    // Opened again: the menu shows the key, and the key runs the entry.
    open();
    EXPECT_EQ(pullDown()->getItem(1)[0].toStr(), "~Rechnung\tF3");
    called.clear();
    press(F3);
    xb::xbp::dispatchPendingEvents();
    EXPECT_EQ(called, (std::vector<std::string>{"rechnung"}));

    // F3 rebound to the other entry: one pair for the key.
    bind(F3, 2);
    EXPECT_EQ(stored(), "{'15   ',65650}\r\n");
    // A second key for the same entry: both are kept and both run it.
    open();
    bind(F4, 2);
    EXPECT_EQ(stored(), "{'15   ',65650}\r\n{'15   ',65651}\r\n");
    open();
    EXPECT_EQ(pullDown()->getItem(1)[0].toStr(), "~Rechnung");
    EXPECT_EQ(pullDown()->getItem(2)[0].toStr(), "~Gutschrift\tF3");
    called.clear();
    press(F4);
    press(F3);
    xb::xbp::dispatchPendingEvents();
    EXPECT_EQ(called, (std::vector<std::string>{"gutschrift", "gutschrift"}));

    // A choice while no binding is pending runs without message 79.
    shown.clear();
    called.clear();
    choose(1);
    xb::xbp::dispatchPendingEvents();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(called, (std::vector<std::string>{"rechnung"}));
    EXPECT_TRUE(ZemMasken::find(Value("551")));

    // All keys of the mask deleted: no keeps them, yes empties the list; 82 also for a mask without a record.
    answer = 0;
    MnDelShortCuts("551");
    EXPECT_EQ(shown.back(), msg::DeleteShortcuts);
    EXPECT_NE(stored(), "");
    answer = 1;
    MnDelShortCuts("551");
    EXPECT_EQ(shown.back(), msg::ShortcutsDeleted);
    EXPECT_EQ(stored(), "");
    shown.clear();
    MnDelShortCuts("999");
    EXPECT_EQ(shown, (std::vector<int>{msg::DeleteShortcuts, msg::ShortcutsDeleted}));
}

TEST_F(ShortcutTest, RefusedAndCancelledBindingsStoreNothing)
{
    enum Start { Key, Choice, Close };
    struct Case {
        const char* what;
        Start start;
        int key;
        std::vector<int> messages;
        bool maskOpen;
        std::vector<std::string> calls;
    } cases[] = {
        {"reserved key F1", Key, F1, {msg::ShortcutRefused}, true, {}},
        {"reserved key Alt+F4", Key, 327795, {msg::ShortcutRefused}, true, {}},
        {"other key", Key, 'a', {msg::ShortcutRefused}, true, {}},
        {"Esc", Key, xbe::K_ESC, {}, true, {}},
        {"menu choice before a key", Choice, 0, {}, true, {"rechnung"}},
        {"mask closed while waiting", Close, 0, {}, false, {}},
    };
    for (const auto& c : cases) {
        open();
        shown.clear();
        called.clear();
        if (c.start == Key)
            press(c.key);
        else if (c.start == Choice)
            choose(1);
        else
            mask->post(xbe::P_Close);
        MnMakeShortcut(Value(mask));
        EXPECT_FALSE(pending()) << c.what;
        EXPECT_EQ(shown, c.messages) << c.what;
        EXPECT_EQ(called, c.calls) << c.what;
        EXPECT_EQ(bool(ZemMasken::find(Value("551"))), c.maskOpen) << c.what;
        EXPECT_EQ(field->caption, "Scene") << c.what;
        EXPECT_FALSE(sceneRecording()) << c.what;
        // Keys and choices afterwards work as usual and store nothing.
        press(F5);
        xb::xbp::dispatchPendingEvents();
        EXPECT_EQ(stored(), "") << c.what;
        if (c.maskOpen)
            Mskdel(Value("551"));
    }
}

}  // namespace
}  // namespace regtest
