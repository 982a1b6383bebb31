/*
 * Checks the path of keys, focus changes, clicks and wheel turns from Qt to the parts. Input given
 * to a widget first becomes a record in the event queue and has no effect on the control yet.
 * Dispatching the record runs the part's callbacks and overrides, and the control's default
 * handling follows unless one of them took the event. Many tests therefore go in the same order:
 * simulate input, perhaps check that nothing has happened, dispatch, then check the result. Focus
 * tests activate the dialog first, as Qt gives keyboard focus only within an active window.
 */
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/tests/guienv.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWheelEvent>

namespace xb::xbp::test {
namespace {

class KeyRoutingTest : public GuiTest {};

// The cast is not checked at run time; it holds as long as XbpSle has a QLineEdit as its widget.
QLineEdit* lineEdit(const std::shared_ptr<XbpSle>& s) { return static_cast<QLineEdit*>(s->widget()); }

TEST_F(KeyRoutingTest, AKeyIsQueuedFirstAndTheDefaultHandlerTypesIt)
{
    auto d = makeDialog();
    auto sle = make<XbpSle>(d->drawingArea(), {10, 10}, {150, 24});
    QTest::keyClick(lineEdit(sle), Qt::Key_A);
    // Nothing typed yet: the key waits in the queue for the program.
    EXPECT_EQ(sle->editBuffer(), "");
    std::vector<AppEventRec> queued;
    // Other events may be queued along with the key, so only keyboard records are counted. There
    // must be exactly one, although a click is both a press and a release.
    for (auto& e : takeQueued())
        if (e.event == xbe::P_Keyboard)
            queued.push_back(e);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].mp1.toNum(), 'a');
    EXPECT_EQ(queued[0].obj, sle);
    dispatchAppEvent(queued[0]);
    EXPECT_EQ(sle->editBuffer(), "a");
}

TEST_F(KeyRoutingTest, KeyboardCallbackTakesEnterBeforeTheField)
{
    auto d = makeDialog();
    auto sle = make<XbpSle>(d->drawingArea(), {10, 10}, {150, 24});
    std::vector<int> seen;
    int returnsPressed = 0;
    QObject::connect(lineEdit(sle), &QLineEdit::returnPressed, [&] { ++returnsPressed; });
    sle->setSlot("keyboard", [&](const Value& key, const Value&, XbpPart&) {
        seen.push_back(int(key.toNum()));
        // For 'x' this is false and the field types the letter. For Enter it is true, so the key
        // never reaches the QLineEdit and returnPressed stays silent.
        return Value(key.toNum() == xbe::K_ENTER);  // true: taken
    });
    QTest::keyClick(lineEdit(sle), Qt::Key_X);
    QTest::keyClick(lineEdit(sle), Qt::Key_Return);
    dispatchPendingEvents();
    EXPECT_EQ(seen, (std::vector<int>{'x', xbe::K_ENTER}));
    EXPECT_EQ(sle->editBuffer(), "x");
    EXPECT_EQ(returnsPressed, 0);
}

// A control that rewrites keys in its own keyboard method, as data-bound fields do.
class UpperSle : public XbpSle {
public:
    Value keyboard(int key) override
    {
        // 'a' is 97 and becomes 65, 'A'. Codes outside a to z, such as Enter or the arrow keys, go
        // on to the field unchanged.
        if (key >= 'a' && key <= 'z')
            key -= 32;
        return XbpSle::keyboard(key);
    }
};

TEST_F(KeyRoutingTest, AnOverrideSeesTheKeyBeforeTheControl)
{
    auto d = makeDialog();
    auto sle = make<UpperSle>(d->drawingArea(), {10, 10}, {150, 24});
    QTest::keyClicks(lineEdit(sle), "abc");
    dispatchPendingEvents();
    EXPECT_EQ(sle->editBuffer(), "ABC");
}

TEST_F(KeyRoutingTest, PostedKeysAreTypedAsIfPressed)
{
    auto d = makeDialog();
    auto sle = make<XbpSle>(d->drawingArea(), {10, 10}, {150, 24});
    sle->setData(Value("abcd"));
    // Each step builds on the text and cursor left by the one before: End puts the cursor behind
    // "abcd", Backspace removes the d, x is added, Home only moves the cursor, Delete removes the
    // a, and the umlaut goes in at the front. The mask is needed where char is signed: '\xe4'
    // would be -28 there, and the key code is 228.
    struct Step {
        int key;
        const char* text;
    } steps[] = {
        {xbe::K_END, "abcd"}, {xbe::K_BS, "abc"}, {'x', "abcx"}, {xbe::K_HOME, "abcx"},
        {xbe::K_DEL, "bcx"},  {'\xe4' & 0xff, "äbcx"},
    };
    for (const auto& s : steps) {
        postAppEvent(xbe::P_Keyboard, Value(s.key), Value(), sle);
        dispatchPendingEvents();
        EXPECT_EQ(sle->editBuffer(), s.text) << s.key;
    }
}

TEST_F(KeyRoutingTest, TabMovesTheFocusInCreationOrderAndShiftTabBack)
{
    auto d = makeDialog();
    auto area = d->drawingArea();
    auto a = make<XbpSle>(area, {10, 200}, {150, 24});
    // Created between the two fields so that Tab has something to pass over: the focus must go
    // from a straight to b.
    auto label = make<XbpStatic>(area, {10, 170}, {150, 24}, [](XbpStatic& s) { s.caption = Value("Name"); });
    auto b = make<XbpSle>(area, {10, 140}, {150, 24});
    auto c = make<XbpPushButton>(area, {10, 100}, {80, 24}, [](XbpPushButton& p) { p.caption = Value("OK"); });
    activate(d);
    ASSERT_TRUE(a->setInputFocus());
    EXPECT_TRUE(a->hasInputFocus());

    struct Step {
        int key;
        std::shared_ptr<XbpPart> from, to;
    } steps[] = {{xbe::K_TAB, a, b}, {xbe::K_TAB, b, c}, {xbe::K_SH_TAB, c, b}};
    for (const auto& s : steps) {
        // The focus widget is looked up anew for each stroke, so the second Tab starts from
        // wherever the first one led.
        QTest::keyClick(QApplication::focusWidget(), s.key == xbe::K_TAB ? Qt::Key_Tab : Qt::Key_Backtab,
                        s.key == xbe::K_TAB ? Qt::NoModifier : Qt::ShiftModifier);
        dispatchPendingEvents();
        EXPECT_TRUE(s.to->hasInputFocus()) << s.key;
    }
    EXPECT_FALSE(label->hasInputFocus());
    EXPECT_EQ(appFocus(), b);
}

TEST_F(KeyRoutingTest, ArrowKeysMoveTheFocusRoundAButtonGroup)
{
    auto d = makeDialog();
    auto area = d->drawingArea();
    int y = 250;
    auto button = [&](const char* caption, int group) {
        // Positions count from the bottom, so the buttons run down the window in creation order: A
        // at 220, B at 190, C at 160, and so on.
        y -= 30;
        return make<XbpPushButton>(area, {10, y}, {80, 24}, [&](XbpPushButton& p) {
            p.caption = Value(caption);
            p.group = group;
        });
    };
    auto a = button("A", xbe::GROUP_BEGIN);
    auto b = button("B", xbe::GROUP_WITHIN);
    auto c = button("C", xbe::GROUP_END);
    auto x = button("X", xbe::GROUP_NOGROUP);
    auto e = button("E", xbe::GROUP_BEGIN);
    auto f = button("F", xbe::GROUP_END);
    activate(d);

    struct Step {
        std::shared_ptr<XbpPushButton> from;
        Qt::Key key;
        std::shared_ptr<XbpPushButton> to;
        const char* what;
    } steps[] = {
        {a, Qt::Key_Down, b, "down: next"},
        {b, Qt::Key_Right, c, "right: next"},
        {c, Qt::Key_Down, a, "past the group's end: round to its start, not on to X"},
        {a, Qt::Key_Up, c, "before the start: round to the end"},
        {c, Qt::Key_Left, b, "left: previous"},
        {e, Qt::Key_Down, f, "a second group"},
        {f, Qt::Key_Right, e, "round within the second group, not back into the first"},
    };
    auto press = [&](const std::shared_ptr<XbpPushButton>& from, Qt::Key key) {
        // Sets the starting point itself, so a step does not depend on where the one before ended.
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_TRUE(from->setInputFocus());
        QTest::keyClick(QApplication::focusWidget(), key);
        dispatchPendingEvents();
    };
    for (const auto& s : steps) {
        press(s.from, s.key);
        EXPECT_TRUE(s.to->hasInputFocus()) << s.what;
    }

    // With B out of play, Down from A has to land on C, the next enabled button of the group.
    b->disable();
    press(a, Qt::Key_Down);
    EXPECT_TRUE(c->hasInputFocus()) << "a disabled button is passed over";

    a->setSlot("keyboard", [](const Value& key, const Value&, XbpPart&) { return Value(key.toNum() == xbe::K_DOWN); });
    press(a, Qt::Key_Down);
    EXPECT_TRUE(a->hasInputFocus()) << "the keyboard callback took the key";
    EXPECT_FALSE(x->hasInputFocus());
}

// A window slow to open: the keys that choose the next menu entry come meanwhile and all reach the
// window system before the program takes its next event. They go through the menus they open, as keys
// typed one by one do: the next entry is chosen and no menu is left open.
TEST_F(KeyRoutingTest, KeysTypedWhileAWindowOpensChooseTheNextMenuEntry)
{
    auto d = makeDialog();
    std::vector<std::string> chosen;
    auto entry = [&](const char* caption, std::function<void()> opening = nullptr) {
        // The block runs long after entry has returned, so it keeps its own copies of caption and
        // opening. Only chosen is held by reference, as it belongs to the test. The caption is
        // noted before opening runs, so chosen lists entries in the order they were picked.
        return Value::array({Value(caption), Value(makeBlock([&chosen, caption, opening](Args) {
                                 chosen.emplace_back(caption);
                                 if (opening)
                                     opening();
                                 return Value();
                             }))});
    };
    auto submenu = [&](const PartRef& parent, const char* title) {
        auto m = make<XbpMenu>(parent, {}, {});
        m->title = title;
        return m;
    };
    auto bar = d->menuBar();
    auto extras = submenu(bar, "E~xtras");
    auto admin = submenu(extras, "~Verwaltung");
    auto params = submenu(admin, "~Parameter");
    params->addItem(entry("~Text Vorgaben"));
    params->addItem(entry("~Word Vorlagen"));
    // The order of the addItem calls matters, because a menu opens on its first entry: Enter on
    // Verwaltung must find Parameter there.
    admin->addItem(Value::array({Value(params), Value()}));
    admin->addItem(entry("~Benutzer wechseln"));
    QWindow* window = d->widget()->windowHandle();
    using Stroke = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    // The strokes go to the window and name no widget, so an open menu has to get them by the
    // ordinary routing.
    auto keys = [window](const std::vector<Stroke>& strokes) {
        for (auto [k, mods] : strokes)
            QTest::keyClick(window, k, mods);
    };
    const Stroke extrasKey{Qt::Key_X, Qt::AltModifier}, down{Qt::Key_Down, {}}, enter{Qt::Key_Return, {}};
    // Extras, Verwaltung, Parameter, Word Vorlagen: each menu opens with its first entry current.
    const std::vector<Stroke> nextEntry{extrasKey, down, enter, enter, down, enter};
    // The entry whose window is slow to open: the next entry's keys come while it runs.
    extras->addItem(entry("~Schriftart", [&] {
        // True only during the first choice. Should a stroke go astray and choose Schriftart
        // again, the keys are not sent a second time and the test still ends.
        if (chosen.size() == 1)
            keys(nextEntry);
    }));
    extras->addItem(Value::array({Value(admin), Value()}));
    bar->addItem(Value::array({Value(extras), Value()}));
    activate(d);

    keys({extrasKey, enter});
    // A fixed number of rounds rather than a wait for the second entry, so that a surplus choice
    // or a menu left open would show as well.
    for (int i = 0; i < 20; ++i) {
        dispatchPendingEvents();
        QTest::qWait(5);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"~Schriftart", "~Word Vorlagen"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(KeyRoutingTest, FocusChangesReachTheFocusCallbacks)
{
    auto d = makeDialog();
    auto a = make<XbpSle>(d->drawingArea(), {10, 200}, {150, 24});
    auto b = make<XbpSle>(d->drawingArea(), {10, 140}, {150, 24});
    activate(d);
    a->setInputFocus();
    // The events of the first focus change are handled before the callbacks are set, so the log
    // holds only the move from a to b.
    dispatchPendingEvents();
    std::vector<std::string> log;
    auto note = [&log](const char* what) {
        return [&log, what](const Value&, const Value&, XbpPart&) {
            log.push_back(what);
            return Value();
        };
    };
    a->setSlot("killInputFocus", note("a lost"));
    b->setSlot("setInputFocus", note("b got"));
    setAppFocus(b);
    dispatchPendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a lost", "b got"}));
}

}  // namespace
}  // namespace xb::xbp::test

namespace xb::xbp::test {
namespace {

class MouseRoutingTest : public GuiTest {};

// A button that ignores presses: the program's handler decides before the control.
class StubbornButton : public XbpPushButton {
public:
    void handleEvent(int event, const Value& mp1, const Value& mp2) override
    {
        // Only the press is swallowed. The release and the click still reach the base class, which
        // must not activate the button without the press.
        if (event == xbe::M_LbDown)
            return;
        XbpPushButton::handleEvent(event, mp1, mp2);
    }
};

TEST_F(MouseRoutingTest, AClickIsQueuedFirstAndThenPressesTheButton)
{
    auto d = makeDialog();
    auto btn = make<XbpPushButton>(d->drawingArea(), {10, 10}, {80, 24}, [](XbpPushButton& b) { b.caption = Value("OK"); });
    std::vector<std::string> log;
    auto note = [&log](const char* what) {
        return [&log, what](const Value& mp1, const Value&, XbpPart&) {
            // Mouse events carry their position as an array in mp1 and are logged with it;
            // activate carries none and leaves just its name.
            log.push_back(std::string(what) + (mp1.isArray() ? " " + std::to_string(int(mp1[0].toNum())) + "," +
                                                                   std::to_string(int(mp1[1].toNum()))
                                                             : std::string()));
            return Value();
        };
    };
    btn->setSlot("lbDown", note("down"));
    btn->setSlot("lbClick", note("click"));
    btn->setSlot("activate", note("activate"));
    // Qt counts y from the top. In a button 24 high, 20 from the top is 4 from the bottom, hence
    // the "5,4" in the log below.
    QTest::mouseClick(btn->widget(), Qt::LeftButton, {}, QPoint(5, 20));
    EXPECT_TRUE(log.empty()) << "nothing happens before the program takes the events";
    auto queued = takeQueued();
    std::vector<int> events;
    // Focus and pointer movement may come along with a click and are left out of the comparison.
    // They are still dispatched below, in their place in the queue.
    for (auto& e : queued)
        if (e.event != xbe::P_SetInputFocus && e.event != xbe::P_KillInputFocus && e.event != xbe::M_Motion &&
            e.event != xbe::M_Enter && e.event != xbe::M_Leave)
            events.push_back(e.event);
    EXPECT_EQ(events, (std::vector<int>{xbe::M_LbDown, xbe::M_LbUp, xbe::M_LbClick}));
    for (auto& e : queued)
        dispatchAppEvent(e);
    dispatchPendingEvents();
    // Positions are this part's own, y counted from its bottom edge.
    EXPECT_EQ(log, (std::vector<std::string>{"down 5,4", "click 5,4", "activate"}));
}

TEST_F(MouseRoutingTest, AHandlerThatTakesThePressKeepsItFromTheControl)
{
    auto d = makeDialog();
    auto btn = make<StubbornButton>(d->drawingArea(), {10, 10}, {80, 24});
    int activations = 0;
    btn->setSlot("activate", [&](const Value&, const Value&, XbpPart&) {
        ++activations;
        return Value();
    });
    QTest::mouseClick(btn->widget(), Qt::LeftButton);
    dispatchPendingEvents();
    // A second round, in case the first one queued an activation.
    dispatchPendingEvents();
    EXPECT_EQ(activations, 0);
}

TEST_F(MouseRoutingTest, ClicksInAListReachItsItems)
{
    auto d = makeDialog();
    auto list = make<XbpListBox>(d->drawingArea(), {10, 10}, {150, 120});
    for (const char* s : {"eins", "zwei", "drei"})
        list->addItem(s);
    auto* view = static_cast<QListWidget*>(list->widget());
    // Qt counts rows from 0 and the list box counts its items from 1, so the item at row 1 is
    // reported as 2. The rectangle is in the viewport's coordinates, which is why the click goes
    // to the viewport.
    const QRect second = view->visualItemRect(view->item(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(list->marked().empty());
    dispatchPendingEvents();
    EXPECT_EQ(list->marked(), std::vector<int>{2});
}

}  // namespace
}  // namespace xb::xbp::test

namespace xb::xbp::test {
namespace {

TEST_F(MouseRoutingTest, TheWheelReachesTheNearestPartWithAWheelCallback)
{
    auto d = makeDialog();
    auto label = make<XbpStatic>(d->drawingArea(), {10, 10}, {100, 30}, [](XbpStatic& s) { s.caption = Value("15"); });
    std::vector<int> turns;
    d->drawingArea()->setSlot("wheel", [&](const Value&, const Value& info, XbpPart& self) {
        // The wheel is turned over the label, which has no callback. The one that runs must be
        // given the part it was set on, not the label.
        EXPECT_EQ(&self, d->drawingArea().get());
        turns.push_back(int(info[1].toNum()));
        return Value();
    });
    struct Turn {
        // Three turns must come out as three events with their sign and size kept: 240 stays one
        // event and is not split into two of 120.
        int delta;
    } steps[] = {{120}, {-120}, {240}};
    for (const auto& t : steps) {
        QWheelEvent wheel(QPointF(5, 5), label->widget()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, t.delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(label->widget(), &wheel);
    }
    EXPECT_TRUE(turns.empty());
    dispatchPendingEvents();
    EXPECT_EQ(turns, (std::vector<int>{120, -120, 240}));
}

}  // namespace
}  // namespace xb::xbp::test
