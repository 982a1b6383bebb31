// Rights letters, menus from table Menu, the call stack and scenes.
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/registry/tests/menufixture.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/callcheck.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace regtest {
namespace {

using namespace zem;
using xb::CodePage;

// A text of code-page 850 bytes, as the table would hold it.
std::string bytes(std::initializer_list<int> codes)
{
    std::string raw;
    for (int c : codes)
        raw += char(c);
    return xb::toUtf8(raw, CodePage::CP850);
}

// An entry's UserGrps: 52 characters denying (bit 1 set) except the given positions.
std::string groups(std::initializer_list<std::pair<int, int>> grants)
{
    std::string raw(52, char(1));
    for (auto [pos, code] : grants)
        raw[size_t(pos - 1)] = char(code);
    return xb::toUtf8(raw, CodePage::CP850);
}

TEST(Rights, BytesVisibilityAndLetters)
{
    struct Case {
        const char* name;
        std::string user1, keys, userNr, optMenu, userGroups, entryGroups;
        bool visible;
        std::string letters;  // "-" when there is no rights byte
    } cases[] = {
        {"worked example", bytes({2}), bytes({95}), "1", "", "", "", true, "LMNS"},
        {"everything", bytes({0}), bytes({255}), "1", "", "", "", true, "KLMNS"},
        {"keys 0: hidden, no letters", bytes({0}), bytes({0}), "1", "", "", "", false, ""},
        {"second user", bytes({0, 1}), bytes({255}), "2", "", "", "", false, "KLMNS"},
        {"hidden, a group shows it", bytes({1}), bytes({255}), "1", "", "31", groups({{51, 0}}), true, "KLMNS"},
        {"hidden, no group shows it", bytes({1}), bytes({255}), "1", "", "2", groups({{51, 0}}), false, "KLMNS"},
        {"TASK always visible", bytes({1}), bytes({33}), "1", " task ", "", "", true, "KLMNS"},
        {"all-bit clear but K withdrawn", bytes({2}), bytes({33}), "1", "", "", "", true, "KLMNS"},
        {"only search offered", bytes({0}), bytes({65}), "1", "", "", "", true, "S"},
        // Fail closed: no rights byte for a user the entry does not know, and no group beyond the field.
        {"user number beyond User1", bytes({0}), bytes({255}), "3", "", "", "", false, "-"},
        {"user number empty", bytes({0}), bytes({255}), " ", "", "", "", false, "-"},
        {"user number not a number", bytes({0}), bytes({255}), "x1", "", "", "", false, "-"},
        {"group beyond UserGrps", bytes({1}), bytes({255}), "1", "", "9", groups({{51, 0}}), false, "KLMNS"},
    };
    for (const auto& c : cases) {
        auto r = rightsByte(c.user1, c.keys, c.userNr);
        EXPECT_EQ(entryVisible(c.optMenu, r, c.userGroups, c.entryGroups), c.visible) << c.name;
        EXPECT_EQ(r ? rightsLetters(*r) : std::string("-"), c.letters) << c.name;
    }
    EXPECT_EQ(*rightsByte(bytes({2}), bytes({95}), "1"), 162);
    EXPECT_EQ(*rightsByte(bytes({0}), bytes({255}), "1"), 128);
}

TEST(Rights, CacheAndLetterTests)
{
    resetKeyRights();
    EXPECT_EQ(GetKeyRights("50002"), "");
    EXPECT_EQ(GetKeyRights("50002", true), "\r");
    fileKeyRights(" 50002 ", 162);
    fileKeyRights("50002", 128);  // the first pair stays until a reset
    fileKeyRights("50003", std::nullopt);
    EXPECT_EQ(GetKeyRights("50002"), "LMNS");
    EXPECT_EQ(GetKeyRights("50002", true), "LMNS\r");
    EXPECT_EQ(GetKeyRights("5000"), "");
    EXPECT_EQ(GetKeyRights("50003"), "");
    EXPECT_EQ(GetAllKeyRights(), "KLMNS");
    EXPECT_EQ(GetAllKeyRights(true), "KLMNS\r");
    resetKeyRights();
    EXPECT_EQ(GetKeyRights("50002"), "");
    struct Case {
        const char* rights;
        const char* letter;
        bool is;
    } cases[] = {{"LMNS", "K", false}, {"KLMNS\r", "\r", true}, {"KLMNS", "", false}, {"KLMNS", "N", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsRight(c.rights, c.letter), c.is) << c.rights << "/" << c.letter;
}

TEST(Menus, TextsAndHotKeys)
{
    EXPECT_EQ(menuActionText("Adressen()", "1", ""), "{|| MnSetCallStack({||Adressen()}, 'Adressen()')}");
    EXPECT_EQ(menuActionText("Wrechnung()", "12   ", "551"),
              "{|| MnRegShortCut('12   ','551'),MnSetCallStack({||Wrechnung()}, 'Wrechnung()')}");
    // Calls with quoted arguments keep a literal that compiles; the block records the call as written.
    struct Quoted {
        const char* call;
        const char* action;
    } quoted[] = {
        {"UtCheckRef('055', 55, 'Dstrucd', ' ')",
         "{|| MnSetCallStack({||UtCheckRef('055', 55, 'Dstrucd', ' ')}, \"UtCheckRef('055', 55, 'Dstrucd', ' ')\")}"},
        {"F('a', \"b\")", "{|| MnSetCallStack({||F('a', \"b\")}, [F('a', \"b\")])}"},
    };
    for (const Quoted& q : quoted) {
        EXPECT_EQ(menuActionText(q.call, "1", ""), q.action);
        EXPECT_TRUE(xb::compileText(q.action).block.isBlock()) << q.call;
    }
    EXPECT_EQ(GenHotkey(" Adressen "), "~Adressen");
    EXPECT_EQ(GenHotkey("Ad\\ressen"), "Ad~ressen");
    EXPECT_EQ(GenHotkey("\\A\\b"), "~A\\b");
}

// The window with the demo user's main menu and its "Extras" pull-down opened beside it, as a picture
// in the build folder (menu_main.png).
void saveMenuGallery(xb::xbp::XbpDialog& window, xb::xbp::XbpMenuBase& pullDown)
{
    xb::xbp::onGui([&] {
        QWidget* w = window.widget();
        w->resize(520, 260);
        w->show();
        QMenu* menu = qobject_cast<QMenu*>(pullDown.widget());
        ASSERT_TRUE(menu);
        menu->adjustSize();
        QImage shot = w->grab().toImage();
        QImage pop = menu->grab().toImage();
        QImage out(std::max(shot.width(), 20 + pop.width()), shot.height() + pop.height(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(0, 0, shot);
        p.drawImage(20, shot.height(), pop);
        p.end();
        EXPECT_TRUE(out.save((QString(REGISTRY_GALLERY_DIR) + QStringLiteral("/menu_main.png"))));
    });
}

TEST_F(MenuTest, TreesSeparatorsCaptionsAndHiddenSubtrees)
{
    menuRows({
        {"900", "\\Test", "", kAll, "!"},
        {"90001", "-", "", kAll, "!"},
        {"90002", "\\Erster", "", kAll, "!"},
        {"9000201", "Enkel", "TestCall(\"enkel\")", kAll, "!"},
        {"90003", "Zweiter", "TestCall", kAll, "!"},
        {"90004", "-", "", kAll, "!"},
        {"90005", "-", "", kAll, "!"},
        {"90006", "Verborgen", "", kHidden, "!"},
        {"9000601", "Sichtbar darunter", "TestCall", kAll, "!"},
        {"90007", "Liste <alt>", "TestCall(\"liste\")", kAll, "!"},
        {"90008", "Aktion mit Kindern", "TestCall", kAll, "!"},
        {"9000801", "Kind einer Aktion", "TestCall", kAll, "!"},
        {"90009", "Danach", "TestCall(\"danach\")", kAll, "!"},
        {"90010", "-", "", kAll, "!"},
    });
    auto b = bar();
    MenuBuild mb;
    mb.menuBar = b;
    mb.head = "900";
    uint32_t last = MenuCreate(mb);
    EXPECT_EQ(last, 14u);
    ASSERT_EQ(b->numItems(), 1);
    auto top = subOf(b->getItem(1));
    EXPECT_EQ(top->title, "~Test");
    EXPECT_EQ(captions(*top), (std::vector<std::string>{"[~Erster]", "~Zweiter", "--", "~Liste ",
                                                        "~Aktion mit Kindern", "~Danach"}));
    auto first = subOf(top->getItem(1));
    EXPECT_EQ(captions(*first), (std::vector<std::string>{"~Enkel"}));
    // Choosing an item records the call and runs it.
    Value args[] = {Value(2), Value(), Value(top)};
    xb::evalBlock(top->getItem(2)[1], xb::Args(args, 3));
    EXPECT_EQ(called, (std::vector<std::string>{"-"}));
    EXPECT_EQ(MngetCallstack()[0].toStr(), "TestCall()");
    xb::evalBlock(top->getItem(4)[1]);
    EXPECT_EQ(called.back(), "liste");
    // Rights of the visible entries were filed; the hidden one and its subtree were not.
    EXPECT_EQ(GetKeyRights("90003"), "KLMNS");
    EXPECT_EQ(GetKeyRights("90006"), "");
    EXPECT_EQ(GetKeyRights("9000601"), "");

    // Built into an out-parameter: the parent stays as it was.
    Value out;
    mb.out = &out;
    MenuCreate(mb);
    EXPECT_EQ(b->numItems(), 1);
    ASSERT_TRUE(out.isObject());
}

// The rights of an entry whose menu was never built, and of an entry no menu shows, come from table Menu.
TEST_F(MenuTest, RightsOfAnyEntryWithoutItsMenu)
{
    menuRows({
        {"900", "\\Test", "", kAll, "!"},
        {"90003", "Liste", "TestCall", kAll, "!"},
        {"90004", "Nur Suchen", "TestCall", bytes({2}), bytes({95})},
        {"90006", "Verborgen", "", kHidden, "!"},
        {"9000601", "Sichtbar darunter", "TestCall", kAll, "!"},
        {"90008", "Aktion mit Rechten", "TestCall", kAll, "!"},
        {"9000801", "Nur ein Recht", "", bytes({2}), bytes({95})},
    });
    struct Case {
        const char* number;
        const char* userNr;
        const char* letters;
    } cases[] = {
        {"90003", "1", "KLMNS"},
        {" 90004 ", "1", "LMNS"},
        {"90006", "1", ""},          // hidden from the user
        {"9000601", "1", ""},        // below a hidden menu
        {"9000801", "1", "LMNS"},    // an entry no menu shows
        {"90099", "1", ""},          // no such entry
        {"", "1", ""},
        {"90003", "3", ""},          // a user User1 does not know
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        resetKeyRights();
        ZemDef().set(ZD::UserNr, c.userNr);
        EXPECT_EQ(GetKeyRights(xb::trimBlanks(c.number)), c.letters);
        EXPECT_EQ(menuEntryRights(c.number), c.letters);
    }
    ZemDef().set(ZD::UserNr, "1");
    EXPECT_EQ(GetKeyRights("90004", true), "LMNS\r");
    EXPECT_EQ(xb::macroEval("MenuEntryRights('9000801')").toStr(), "LMNS");
    const int keep = xb::dbe::Select();
    GetKeyRights("90003");
    EXPECT_EQ(xb::dbe::Select(), keep) << "the caller's selection stays";
    EXPECT_EQ(xb::dbe::Select("MENURIGHTS"), 0) << "the table is closed again";
}

TEST_F(MenuTest, MainMenuFromTheInstallationAndWithoutATable)
{
    // The screens the installed menu calls live in other modules: here they stand as no-ops, but for the
    // business screens of "Stammdaten" (addresses, articles, documents, open items, subscription runs,
    // payment transfers, overall sales, the subscriber imports, the accounting transfer), which this module
    // does not build.
    // Their entries are left out, and so is their head.
    ASSERT_TRUE(NeUse(Value("Menu"), Value("MSCAN"), Value("C"), Value("C")));
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1)) {
        std::string call(xb::alltrim(xb::dbe::FieldGet("FUNKTION").toStr()));
        if (!call.empty() && call.find('(') == std::string::npos)
            call += "()";
        for (const std::string& name : xb::unregisteredCalls(call).unknown)
            if (!std::set<std::string>{"WARTIKEL", "ADRESSEN", "WOPDEB", "WABOLAUF", "WABOLAUFL", "WRECHNUNG", "WGUT",
                                           "WLS", "ZVEXP", "WDISPUGESAMT", "WDISPMGESAMT", "UESTIP", "WKUNREHALLE",
                                           "WKUNLSHALLE", "UEFIBU", "DATEVUNDO", "UEFIBUK", "WABOEGENRECH",
                                           "WABOGENREALRG", "TRVKONREORG", "WOPDZEH", "UEVERTRAUEN", "UEBPA"}
                     .contains(name))
                xb::registerFunction(name, [](xb::Args) { return Value(); });
    }
    NeUse(Value(), Value("MSCAN"));
    auto b = bar();
    MenuBuild mb;
    mb.menuBar = b;
    mb.head = "500";
    mb.help = mb.window = mb.extra = mb.reset = mb.print = mb.autostart = true;
    MenuCreate(mb);
    EXPECT_EQ(captions(*b), (std::vector<std::string>{"[~Druck]", "[E~xtras]", "[~Fenster]", "[~?]"}));
    auto extras = subOf(b->getItem(2));
    EXPECT_EQ(captions(*extras), (std::vector<std::string>{"[~Mandant]", "~Schriftart", "[~Verwaltung]", "[~Autostart]",
                                                           "--", "Benutzer ~wechseln", "~Beenden", "~GIS Parameter"}));
    EXPECT_EQ(GetKeyRights("50002"), "KLMNS") << "left out of the menu: its rights are read from table Menu";
    EXPECT_EQ(GetKeyRights("65001"), "KLMNS");
    EXPECT_EQ(GetKeyRights("0000621"), "KLMNS");
    saveMenuGallery(*menuWindow, *extras);
    EXPECT_EQ(ZemDef().get(ZD::ZemRootWindowObj).asObject(), b->getItem(3)[0].asObject());

    // A menu table that cannot be opened: only the fixed pull-downs.
    fsys::path menuFile;
    for (const auto& e : fsys::recursive_directory_iterator(root))
        if (xb::upperUtf8(e.path().filename().string()) == "MENU.CTL" &&
            xb::upperUtf8(e.path().parent_path().filename().string()) == "CONFIG")
            menuFile = e.path();
    ASSERT_FALSE(menuFile.empty());
    fsys::rename(menuFile, menuFile.string() + ".away");
    auto b2 = bar();
    MenuBuild m2;
    m2.menuBar = b2;
    m2.head = "500";
    m2.help = m2.window = true;
    MenuCreate(m2);
    fsys::rename(menuFile.string() + ".away", menuFile);
    EXPECT_EQ(captions(*b2), (std::vector<std::string>{"[~Fenster]", "[~?]"}));
}

TEST_F(MenuTest, MaskMenusPrintHeadShortcutsAndAutostartEditing)
{
    menuRows({
        {"800", "\\Druck", "", kAll, "!"},
        {"80001", "Liste", "TestCall", kAll, "!"},
        {"810", "Bearbeiten", "", kAll, "!"},
        {"81001", "Rechnung", "Wrechnung", kAll, "!"},
        {"81002", "Gutschrift", "TestCall(\"gut\")", kAll, "!"},
    });
    xb::registerFunction("Wrechnung", [](xb::Args) { return Value(); });  // a screen that is built
    auto mask = std::make_shared<MenuMask>("551");
    mask->members["ZEMSHORTCUTS"] = Value::array({Value::array({Value("7"), Value(65648 + 4)})});
    auto b = bar();
    MenuBuild mb;
    mb.menuBar = b;
    mb.mask = mask;
    mb.head = "800";
    MenuCreate(mb);
    EXPECT_EQ(b->numItems(), 0);  // a print head goes to the window, not into its menu bar
    ASSERT_TRUE(mask->members["DRUCKMENUE"].isObject());
    mb.head = "810";
    MenuCreate(mb);
    ASSERT_EQ(b->numItems(), 1);
    auto edit = subOf(b->getItem(1));
    EXPECT_EQ(captions(*edit), (std::vector<std::string>{"~Rechnung\tF5", "~Gutschrift\tF5"}));
    // Every entry has ORDNR 7: the shortcut pair is filed for each, the action without the wrappers.
    Value real = mask->members["ZEMREALSHORTCUTS"];
    ASSERT_TRUE(real.isArray());
    EXPECT_EQ(real.arrayLen(), 3u);
    EXPECT_EQ(real[0][0].toNum(), 65648 + 4);

    // Autostart editing: check items, the stored entries checked, a choice toggles and runs nothing.
    ZemDef().set(ZD::Autostart, Value(true));
    ZemDef().set(ZD::AutoArr, Value::array({Value::array({Value("~Gutschrift"), Value("TestCall(\"gut\")")})}));
    clearAutostartEntries();
    auto b2 = bar();
    MenuBuild ed;
    ed.menuBar = b2;
    ed.head = "810";
    ed.autostart = true;
    MenuCreate(ed);
    auto m = subOf(b2->getItem(1));
    EXPECT_FALSE(m->isItemChecked(1));
    EXPECT_TRUE(m->isItemChecked(2));
    Value args[] = {Value(1), Value(), Value(m)};
    xb::evalBlock(m->getItem(1)[1], xb::Args(args, 2 + 1));
    EXPECT_TRUE(m->isItemChecked(1));
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(autostartEntries().arrayLen(), 2u);
    ZemDef().set(ZD::Autostart, Value(false));
}

TEST_F(MenuTest, FailingCallTextsBecomeMessages)
{
    shown.clear();
    EXPECT_FALSE(runCallText("TestCall("));                 // does not compile
    EXPECT_FALSE(runCallText("GibtEsNicht()"));             // fails when run
    EXPECT_FALSE(runCallText("TestCall(1) + \"x\" + {}"));  // fails after a call ran
    EXPECT_TRUE(runCallText("TestCall(\"ok\")"));
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(called.back(), "ok");
    // The call stack keeps the newest 100 calls.
    for (int i = 0; i < 130; ++i)
        MnsetCallstack(Value(), "Call" + std::to_string(i) + "()");
    Value stack = MngetCallstack();
    ASSERT_EQ(stack.arrayLen(), kCallStackSize);
    EXPECT_EQ(stack[0].toStr(), "Call30()");
    MnRunCallstack(Value::array({Value("TestCall(\"a\")"), Value("TestCall(\"b\")")}));
    EXPECT_EQ(MngetCallstack().arrayLen(), 2u);
    EXPECT_EQ(called.back(), "b");
}

TEST_F(MenuTest, ScenesAreRecordedStoredReplayedAndFlagged)
{
    // The mask's own UserDef record, as the window would have made it.
    ASSERT_TRUE(NeUse(Value("UserDef"), Value("UD"), Value("C")));
    EXPECT_TRUE(xb::dbe::DbAppend());
    xb::dbe::FieldPut("USER", Value("DEMO"));
    xb::dbe::FieldPut("PROFIL", Value("551"));
    EXPECT_TRUE(NeCommit(Value("UD")));
    NeUnlock(Value("UD"));
    NeUse(Value(), Value("UD"));

    auto window = std::make_shared<MenuMask>("551");
    MnsetCallstack(Value(), "TestCall(\"vorher\")");  // not recording: not in the scene
    MnStartSceneRec(Value(xb::ObjectRef(window)));
    EXPECT_TRUE(sceneRecording());
    MnRecMskOpen("2000M", 3);
    MnsetCallstack(Value(), "TestCall(\"eins\")");
    MnStopSceneRec(Value(xb::ObjectRef(window)));
    EXPECT_FALSE(sceneRecording());
    EXPECT_EQ(mnMaskOpenLine("2000M", 3, false), "MnOpenMsk(\"2000M\",     3,.f.)");

    ASSERT_TRUE(NeUse(Value("UserDef"), Value("UD"), Value("C")));
    xb::dbe::DbGoTop();
    std::string memo = xb::dbe::FieldGet("SCENE").toStr();
    NeUse(Value(), Value("UD"));
    Value lines = MemotoA(memo);
    ASSERT_EQ(lines.arrayLen(), 2u);
    EXPECT_EQ(lines[0][0].toStr(), "MnOpenMsk(\"2000M\",     3,.f.)");
    EXPECT_EQ(lines[1][0].toStr(), "TestCall(\"eins\")");

    called.clear();
    MnRunSceneRec("551");
    EXPECT_EQ(called, (std::vector<std::string>{"eins"}));  // the mask-opening line finds no mask: nothing

    // Autostart flag toggles with the item's check mark.
    auto b = bar();
    auto m = SubMenuNew(b, "Szene");
    for (int i = 0; i < 5; ++i)
        m->addItem(Value::array({Value("x"), Value()}));
    MnSetSceneAuto("551", Value(m), 5);
    EXPECT_TRUE(m->isItemChecked(5));
    MnSetSceneAuto("551", Value(m), 5);
    EXPECT_FALSE(m->isItemChecked(5));
    MnSetSceneAuto("unknown", Value(m), 5);
    EXPECT_FALSE(m->isItemChecked(5));
}

}  // namespace
}  // namespace regtest
