// The edit field's context menu "Eingabe": its items, their enabled states per field, what each does,
// the text shortcuts by item and by key before and after the list is replaced, the right button, and the
// gallery picture of the open menu.
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/upcalls.h"
#include "WFUNX/shell/upcalls.h"
#include "platform/macro/registry.h"
#include "platform/xbp/menu.h"

#include <set>

namespace formtest {
namespace {

using zem::GM;
using Range = std::pair<int, int>;

std::vector<std::string> g_calendarCalls;

class MenuTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // The parameters' key names come later; a fixed table stands in for them.
        keyNames = zem::upcalls::shortcutKey.set([](const Value& keyName) -> Value {
            const std::string n = keyName.toStr();
            if (n == "F5")
                return Value(xbe::fkey(5));
            if (n == "F6")
                return Value(xbe::fkey(6));
            if (n == "STRG+G")
                return Value(xbe::ctrlLetter('G'));
            return Value();
        });
        // The calendar notes the field it was opened for.
        calendar = zem::upcalls::pickADate.set([](const Value& getObj, const Value&) {
            auto g = zem::XbpGet::of(getObj);
            g_calendarCalls.push_back(g ? g->m(GM::OrgField).toStr() : "?");
        });
        g_calendarCalls.clear();
        xbp::setToneHook([this](int frequency, int) { tones.push_back(frequency); });
        mask = makeMask("ARTMASKE", {460, 520});
        auto area = mask->drawingArea();
        name = field(area, "NAME", 440);
        date = field(area, "DATUM", 400);
        loose = field(area, "", 360);
        ctrl = controllerFor(mask);
        activate(mask);
        ctrl->setData();
    }
    void TearDown() override
    {
        zem::XbpSaveShCuts(Value::array());
        xbp::setAppEvent(xbe::fkey(5), Value());
        xbp::setToneHook(nullptr);
        xbp::XbpClipboard().clear();
        zem::upcalls::pickADate.set(calendar);
        zem::upcalls::shortcutKey.set(keyNames);
        FormFixture::TearDown();
    }
    void start(const std::shared_ptr<zem::XbpGet>& g, int pos, bool insert, std::pair<int, int> marked = {0, 0})
    {
        enterAt(g, g == name ? date : name, pos, insert, marked);
    }
    // The numbers of the enabled items that are no separators.
    static std::set<int> enabledItems()
    {
        auto menu = zem::XbpGet::contextMenu();
        std::set<int> on;
        for (int i = 1; i <= menu->numItems(); ++i)
            if (menu->isItemEnabled(i) && int(menu->getItem(i)[2].toNum()) != xbe::MIS_SEPARATOR)
                on.insert(i);
        return on;
    }
    static std::vector<std::string> captions()
    {
        auto menu = zem::XbpGet::contextMenu();
        std::vector<std::string> c;
        for (int i = 1; i <= menu->numItems(); ++i)
            c.push_back(menu->getItem(i)[0].toStr());
        return c;
    }
    static Value entry(const char* caption, const char* text, const char* key)
    {
        return Value::array({Value(caption), Value(text), Value(key)});
    }

    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> name, date, loose;
    std::shared_ptr<zem::XbpGetController> ctrl;
    std::vector<int> tones;
    // The mask layer's calendar and the parameters' key names, put back after the test's.
    decltype(zem::upcalls::pickADate)::Fn calendar = nullptr;
    decltype(zem::upcalls::shortcutKey)::Fn keyNames = nullptr;
};

TEST_F(MenuTest, ItemsFollowTheShortcutList)
{
    const std::vector<std::string> fixed = {"~Prüfen",   "~Rückgängig",      "",  "~Ausschneiden", "~Kopieren", "~Einfügen",
                                            "~Löschen", "", "Alles ~markieren", "", "Kalender"};
    zem::XbpGet::enableMenuItems(*name);
    EXPECT_EQ(zem::XbpGet::contextMenu()->title, "Eingabe");
    EXPECT_EQ(captions(), fixed);
    EXPECT_EQ(zem::XbpGet::shortCutOffset(), 12);

    zem::XbpSaveShCuts(Value::array({entry("Gruß", "Mit freundlichen Grüßen", "F5"), entry("Ort", "Berlin", "")}));
    zem::XbpGet::enableMenuItems(*name);
    std::vector<std::string> withShortcuts = fixed;
    withShortcuts.insert(withShortcuts.end(), {"", "Gruß", "Ort"});
    EXPECT_EQ(captions(), withShortcuts);
    EXPECT_EQ(int(zem::XbpGet::contextMenu()->getItem(12)[2].toNum()), xbe::MIS_SEPARATOR);
    // Shortcut items are never disabled.
    EXPECT_TRUE(enabledItems().contains(13));
    EXPECT_TRUE(enabledItems().contains(14));

    zem::XbpSaveShCuts(Value::array());
    zem::XbpGet::enableMenuItems(*name);
    EXPECT_EQ(captions(), fixed);
}

TEST_F(MenuTest, EnabledStatesPerField)
{
    xbp::XbpClipboard clip;
    struct Case {
        const char* what;
        std::function<std::shared_ptr<zem::XbpGet>()> prepare;
        std::set<int> enabled;
    };
    const Case cases[] = {
        {"unchanged text, caret, empty clipboard", [&] { start(name, 2, true); return name; }, {9}},
        {"date: check and calendar", [&] { start(date, 2, true); return date; }, {1, 9, 11}},
        {"post block: check", [&] {
             name->m(GM::postBlock) = xb::macroEval("{|o| .T.}");
             start(name, 2, true);
             return name;
         }, {1, 9}},
        {"changed: undo", [&] {
             start(name, 5, true);
             key('s');
             return name;
         }, {2, 9}},
        {"marked: cut, copy, delete", [&] { start(name, 1, true, {1, 3}); return name; }, {4, 5, 7, 9}},
        {"all marked", [&] { start(name, 1, true, {1, 21}); return name; }, {4, 5, 7}},
        {"clipboard text: paste", [&] {
             clip.setText("Berg");
             start(name, 2, true);
             return name;
         }, {6, 9}},
        {"empty field", [&] {
             loose->SetData(Value(""));
             start(loose, 1, true);
             return loose;
         }, {}},
        {"read-only only copies", [&] {
             clip.setText("Berg");
             name->editable = false;
             name->refresh();
             start(name, 1, true, {1, 3});
             return name;
         }, {5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        name->SetData();
        name->editable = true;
        name->refresh();
        name->m(GM::postBlock) = Value();
        clip.clear();
        auto g = c.prepare();
        zem::XbpGet::enableMenuItems(*g);
        EXPECT_EQ(enabledItems(), c.enabled);
    }
}

// Each fixed item on the field it was chosen for.
TEST_F(MenuTest, ItemsCarryOut)
{
    xbp::XbpClipboard clip;
    start(name, 1, true, {1, 3});
    name->itemSelected(5);
    EXPECT_EQ(clip.text(), "Do");
    EXPECT_EQ(name->queryMarked(), Range(1, 3));
    name->itemSelected(4);
    EXPECT_EQ(shownText(name), "rn");
    EXPECT_TRUE(name->Changed());
    name->itemSelected(2);
    EXPECT_EQ(shownText(name), "Dorn");
    EXPECT_FALSE(name->Changed());
    name->itemSelected(9);
    EXPECT_EQ(name->queryMarked(), Range(1, 21));
    name->itemSelected(7);
    EXPECT_EQ(shownText(name), "");
    name->itemSelected(6);
    EXPECT_EQ(shownText(name), "Do");
    EXPECT_EQ(name->queryMarked(), Range(3, 3)) << "the caret behind the pasted text";
    clip.clear();
    name->itemSelected(6);
    EXPECT_EQ(tones, std::vector<int>{1000});
    for (int separator : {3, 8, 10})
        name->itemSelected(separator);
    EXPECT_EQ(shownText(name), "Do");

    // Kalender opens the calendar for the field.
    start(date, 1, true);
    date->itemSelected(11);
    EXPECT_EQ(g_calendarCalls, std::vector<std::string>{"ART->DATUM"});

    // Prüfen: a refusing post block shows the message and keeps the focus.
    name->m(GM::postBlock) = xb::macroEval("{|o| .F.}");
    start(name, 1, true);
    name->itemSelected(1);
    pump();
    EXPECT_EQ(plainBoxes, std::vector<std::string>{"Daten sind ungültig"});
    EXPECT_TRUE(focused(name));
    name->m(GM::postBlock) = xb::macroEval("{|o| .T.}");
    plainBoxes.clear();
    name->itemSelected(1);
    EXPECT_TRUE(plainBoxes.empty());
}

// Shortcut items and keys insert the text of the entry the current list holds; a replaced list takes
// effect at once, and a key of the former list does nothing.
TEST_F(MenuTest, ShortcutsByItemAndKeyBeforeAndAfterTheListChanges)
{
    std::vector<int> controllerKeys;
    xbp::setAppEvent(xbe::fkey(5), Value(xb::makeBlock([&](xb::Args a) {
        controllerKeys.push_back(int(xb::arg(a, 0).toNum()));
        return Value();
    })));
    zem::XbpSaveShCuts(Value::array(
        {entry("Gruß", "MfG", "F5"), entry("Ort", "Berlin", ""), entry("Doppelt", "Zwei", "F5"), entry("X", "Y", "??")}));
    struct Case {
        const char* what;
        bool insert;
        int pos;
        Range marked;
        int item;  // 0: the key instead
        int key;
        const char* after;
    };
    const Case before[] = {
        {"item 13 at the caret", true, 5, {0, 0}, 13, 0, "DornMfG"},
        {"item 14", true, 1, {0, 0}, 14, 0, "BerlinDorn"},
        {"over a marked range", true, 1, {1, 3}, 13, 0, "MfGrn"},
        {"overwrite from the block", false, 1, {0, 0}, 13, 0, "MfGn"},
        {"overwrite over two marked", false, 2, {2, 4}, 14, 0, "DBerlinn"},
        {"the key inserts the first entry's text", true, 5, {0, 0}, 0, xbe::fkey(5), "DornMfG"},
        {"a key name unknown to the table is no key", true, 5, {0, 0}, 0, xbe::fkey(6), "Dorn"},
        {"past the list", true, 5, {0, 0}, 17, 0, "Dorn"},
    };
    auto run = [&](const auto& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            name->SetData();
            start(name, c.pos, c.insert, c.marked);
            if (c.item)
                name->itemSelected(c.item);
            else
                key(c.key);
            EXPECT_EQ(shownText(name), c.after);
        }
    };
    run(before);
    // The key went on to the controller as well.
    EXPECT_EQ(controllerKeys, std::vector<int>{xbe::fkey(5)});

    // Another user's list: item 13 is now its first entry, F5 is no shortcut any more, F6 is.
    zem::XbpSaveShCuts(Value::array({entry("Stadt", "Hamburg", "F6")}));
    const Case after[] = {
        {"item 13 of the new list", true, 5, {0, 0}, 13, 0, "DornHamburg"},
        {"item 14 is past the new list", true, 5, {0, 0}, 14, 0, "Dorn"},
        {"the former key", true, 5, {0, 0}, 0, xbe::fkey(5), "Dorn"},
        {"the new key", true, 5, {0, 0}, 0, xbe::fkey(6), "DornHamburg"},
    };
    run(after);
    zem::XbpGet::enableMenuItems(*name);
    EXPECT_EQ(zem::XbpGet::contextMenu()->numItems(), 13);
    EXPECT_EQ(zem::XbpGet::contextMenu()->getItem(13)[0].toStr(), "Stadt");

    // Without the edit right a shortcut inserts nothing.
    ctrl->Rights = Value("L");
    name->SetData();
    start(name, 5, true);
    name->itemSelected(13);
    EXPECT_EQ(shownText(name), "Dorn");
    EXPECT_EQ(shown, std::vector<int>{zem::getmsg::NoEditRight});
}

// The right button: the press on a field without the focus only focuses it; the release opens the menu
// for that field, and a chosen item acts on it. The open menu is the gallery's picture.
TEST_F(MenuTest, RightButtonOpensTheMenuForTheField)
{
    zem::XbpSaveShCuts(Value::array({entry("Gruß", "Mit freundlichen Grüßen", "F5"), entry("Ort", "Berlin", "")}));
    xbp::XbpClipboard().setText("Berg");
    start(name, 1, true);
    auto menu = zem::XbpGet::contextMenu();
    QWidget* w = date->widget();
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(20, 10));
    pump();
    EXPECT_TRUE(focused(date));
    EXPECT_FALSE(menu->isPoppedUp());
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(20, 10));
    pump();
    ASSERT_TRUE(menu->isPoppedUp());
    EXPECT_EQ(enabledItems(), (std::set<int>{1, 6, 9, 11, 13, 14}));
    QImage shot = zem::test::saveGallery(mask, "edit_field_menu", {menu});
    EXPECT_FALSE(shot.isNull());
    ASSERT_TRUE(menu->selectItem(11));
    pump();
    EXPECT_EQ(g_calendarCalls, std::vector<std::string>{"ART->DATUM"});
    menu->hide();
    pump();
}

}  // namespace
}  // namespace formtest
