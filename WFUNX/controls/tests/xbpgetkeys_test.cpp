// The edit field's keyboard, driven by posted keys into real fields of a mask: selection, movement,
// deletion, clipboard, date keys, typing, Enter and Esc, every-key functions, F1, cell editors, the mouse
// caret, and a random key run over every field kind.
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/text.h"

#include <QLineEdit>

#include <random>

namespace formtest {
namespace {

using zem::GM;

class KeysTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        xbp::setToneHook([this](int frequency, int) { tones.push_back(frequency); });
        mask = makeMask();
        auto area = mask->drawingArea();
        name = field(area, "NAME", 240);
        price = field(area, "PREIS", 200, "@Z 9,999,999.99");
        date = field(area, "DATUM", 160);
        active = field(area, "AKTIV", 120);
        ctrl = controllerFor(mask);
        activate(mask);
        ctrl->setData();
    }
    void TearDown() override
    {
        xbp::setToneHook(nullptr);
        xbp::XbpClipboard().clear();
        FormFixture::TearDown();
    }

    // Focus on the field, the engine's cursor at pos, the caret drawn for the mode.
    void start(const std::shared_ptr<zem::XbpGet>& g, int pos, bool insert, std::pair<int, int> marked = {0, 0})
    {
        enterAt(g, g == name ? price : name, pos, insert, marked);
    }
    static std::string value(const std::shared_ptr<zem::XbpGet>& g)
    {
        const Value& v = g->m(GM::value);
        return v.isString() ? std::string(xb::rtrim(v.asStr())) : xb::displayValue(v);
    }

    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> name, price, date, active;
    std::shared_ptr<zem::XbpGetController> ctrl;
    std::vector<int> tones;
};

using Range = std::pair<int, int>;

// Shift+arrows, Shift+Home/End and Ctrl+A: the marked range and the engine's cursor, in both modes.
TEST_F(KeysTest, SelectionKeys)
{
    struct Case {
        const char* what;
        bool insert;
        int pos;
        int key;
        Range marked;
        int getPos;
    };
    const Case cases[] = {
        {"insert Shift+Right", true, 3, xbe::shift(xbe::K_RIGHT), {3, 4}, 3},
        {"insert Shift+Left", true, 3, xbe::shift(xbe::K_LEFT), {3, 2}, 2},
        {"block Shift+Right widens", false, 3, xbe::shift(xbe::K_RIGHT), {3, 5}, 4},
        {"block Shift+Left flips over the block", false, 3, xbe::shift(xbe::K_LEFT), {4, 2}, 2},
        {"Shift+Right at the end stays", true, 21, xbe::shift(xbe::K_RIGHT), {21, 21}, 20},
        {"Shift+Left at the start stays", true, 1, xbe::shift(xbe::K_LEFT), {1, 1}, 1},
        {"Shift+End", true, 3, xbe::shift(xbe::K_END), {3, 21}, 20},
        {"Shift+Home", true, 3, xbe::shift(xbe::K_HOME), {3, 1}, 1},
        {"block Shift+Home keeps the block's character", false, 3, xbe::shift(xbe::K_HOME), {4, 1}, 1},
        {"Ctrl+A", true, 3, xbe::ctrlLetter('A'), {1, 21}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(name, c.pos, c.insert);
        key(c.key);
        EXPECT_EQ(name->queryMarked(), c.marked);
        EXPECT_EQ(name->engine()->pos(), c.getPos);
        EXPECT_EQ(shownText(name), "Dorn");
        EXPECT_FALSE(name->Changed());
    }
    // Two Shift+Right from the block and one Shift+Left back: the range shrinks to the block again.
    start(name, 2, false);
    key(xbe::shift(xbe::K_RIGHT));
    key(xbe::shift(xbe::K_RIGHT));
    EXPECT_EQ(name->queryMarked(), Range(2, 5));
    key(xbe::shift(xbe::K_LEFT));
    key(xbe::shift(xbe::K_LEFT));
    EXPECT_EQ(name->queryMarked(), Range(2, 3));
    EXPECT_EQ(name->engine()->pos(), 2);
}

// Cursor keys move the engine's cursor through the picture; the caret follows it.
TEST_F(KeysTest, MovementKeys)
{
    name->SetData(Value(xb::padR("Max Dorn", 20)));
    struct Case {
        const char* what;
        std::shared_ptr<zem::XbpGet> g;
        bool insert;
        int pos;
        Range marked;  // {0, 0}: the caret
        int key;
        int getPos;
    };
    const Case cases[] = {
        {"Left", name, true, 3, {0, 0}, xbe::K_LEFT, 2},
        {"Right", name, true, 3, {0, 0}, xbe::K_RIGHT, 4},
        {"Left from a range to the right starts at its anchor", name, true, 4, {2, 5}, xbe::K_LEFT, 1},
        {"Right from a range to the left starts at its anchor", name, true, 2, {5, 2}, xbe::K_RIGHT, 5},
        {"Home", name, true, 5, {0, 0}, xbe::K_HOME, 1},
        {"End: behind the text", name, true, 1, {0, 0}, xbe::K_END, 9},
        {"Ctrl+Right: next word", name, true, 1, {0, 0}, xbe::ctrl(xbe::K_RIGHT), 5},
        {"Ctrl+Left: word start", name, true, 7, {0, 0}, xbe::ctrl(xbe::K_LEFT), 5},
        {"date Right skips the dot", date, true, 2, {0, 0}, xbe::K_RIGHT, 4},
        {"date Left skips the dot", date, true, 4, {0, 0}, xbe::K_LEFT, 2},
        {"date Right past the last digit", date, false, 10, {0, 0}, xbe::K_RIGHT, 11},
        {"logical Right stays", active, false, 1, {0, 0}, xbe::K_RIGHT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.g, c.pos, c.insert, c.marked);
        key(c.key);
        EXPECT_EQ(c.g->engine()->pos(), c.getPos);
        const int p = c.g->engine()->pos();
        EXPECT_EQ(c.g->queryMarked(), c.insert ? Range(p, p) : Range(p, std::min(p + 1, int(c.g->editBuffer().size()) + 1)));
        EXPECT_FALSE(c.g->Changed());
    }
    // End in a number goes behind its decimals.
    start(price, 1, true);
    key(xbe::K_END);
    EXPECT_EQ(price->engine()->pos(), int(shownText(price).size()));
}

// Deletion keys in both modes: the text shown, the value and changed.
TEST_F(KeysTest, DeletionKeys)
{
    struct Case {
        const char* what;
        const char* text;
        bool insert;
        int pos;
        Range marked;
        int key;
        const char* after;
    };
    const Case cases[] = {
        {"Delete at the caret", "Dorn", true, 2, {0, 0}, xbe::K_DEL, "Drn"},
        {"Delete a range", "Dorn", true, 1, {1, 3}, xbe::K_DEL, "rn"},
        {"Delete a range marked backwards", "Dorn", true, 1, {3, 1}, xbe::K_DEL, "rn"},
        {"Delete under the block", "Dorn", false, 1, {0, 0}, xbe::K_DEL, "orn"},
        {"Backspace", "Dorn", true, 3, {0, 0}, xbe::K_BS, "Drn"},
        {"Backspace at the start", "Dorn", true, 1, {0, 0}, xbe::K_BS, "Dorn"},
        {"Ctrl+Y: to the end", "Dorn", true, 3, {0, 0}, xbe::ctrlLetter('Y'), "Do"},
        {"Ctrl+T: the word to the right", "Max Dorn", true, 1, {0, 0}, xbe::ctrlLetter('T'), "Dorn"},
        {"Ctrl+Backspace: the word to the left", "Max Dorn", true, 9, {0, 0}, xbe::K_CTRL_BS, "Max"},
        {"Shift+Delete cuts", "Dorn", true, 1, {1, 3}, xbe::shift(xbe::K_DEL), "rn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        name->SetData(Value(xb::padR(c.text, 20)));
        start(name, c.pos, c.insert, c.marked);
        key(c.key);
        EXPECT_EQ(shownText(name), c.after);
        EXPECT_EQ(value(name), c.after);
        EXPECT_EQ(name->Changed(), std::string(c.after) != c.text);
    }
}

// Backspace on text marked by Ctrl+A or by a double-click on a word takes the marked text, as Delete does,
// in both modes (real keys and clicks on the window).
TEST_F(KeysTest, BackspaceTakesTheMarkedText)
{
    auto* le = static_cast<QLineEdit*>(name->widget());
    auto doubleClickOn = [le](int charPos) {
        const int y = le->height() / 2;
        int x = 0;
        while (x < le->width() && le->cursorPositionAt(QPoint(x, y)) < charPos)
            ++x;
        QTest::mouseDClick(le, Qt::LeftButton, {}, QPoint(x + 1, y));
        pump();
    };
    for (bool insert : {true, false}) {
        for (bool byMouse : {false, true}) {
            SCOPED_TRACE(std::string(insert ? "insert" : "overwrite") + (byMouse ? ", double-click" : ", Ctrl+A"));
            name->SetData(Value(xb::padR("Dorn Verlag", 20)));
            start(name, 1, insert);
            if (byMouse)
                doubleClickOn(7);  // in "Verlag"
            else
                pressOn(mask, Qt::Key_A, Qt::ControlModifier);
            pressOn(mask, Qt::Key_Backspace);
            EXPECT_EQ(value(name), byMouse ? "Dorn" : "");
            typeOn(mask, "Haus");
            EXPECT_EQ(value(name), byMouse ? "Dorn Haus" : "Haus");
        }
    }
}

// A field that moves on when full (the login's name) goes to the next field once its last position is typed.
TEST_F(KeysTest, AFullFieldWithAutoTabMovesOn)
{
    name->autoTab = true;
    name->SetData(Value(std::string(20, ' ')));
    start(name, 1, true);
    typeOn(mask, std::string(19, 'x'));
    EXPECT_TRUE(name->hasInputFocus()) << "not full yet";
    typeOn(mask, "y");
    EXPECT_TRUE(price->hasInputFocus());
    EXPECT_EQ(value(name), std::string(19, 'x') + "y");
}

// Copy keeps the field; cut and paste go through the engine and the picture.
TEST_F(KeysTest, ClipboardKeys)
{
    xbp::XbpClipboard clip;
    struct Case {
        const char* what;
        const char* clipboard;
        bool insert;
        int pos;
        Range marked;
        int key;
        const char* after;
        const char* clipboardAfter;
        bool beep;
    };
    const Case cases[] = {
        {"Ctrl+C copies the range", "", true, 1, {1, 3}, xbe::ctrlLetter('C'), "Dorn", "Do", false},
        {"Ctrl+Insert copies", "", true, 1, {4, 2}, xbe::ctrl(xbe::K_INS), "Dorn", "or", false},
        {"Ctrl+X cuts", "", true, 1, {2, 4}, xbe::ctrlLetter('X'), "Dn", "or", false},
        {"Ctrl+V at the caret inserts all", "Berg", true, 5, {0, 0}, xbe::ctrlLetter('V'), "DornBerg", "Berg", false},
        {"Shift+Insert pastes", "Ab", true, 1, {0, 0}, xbe::shift(xbe::K_INS), "AbDorn", "Ab", false},
        {"short text over three marked", "Xy", true, 1, {1, 4}, xbe::ctrlLetter('V'), "Xyn", "Xy", false},
        {"long text over three marked", "Abcdefgh", true, 1, {1, 4}, xbe::ctrlLetter('V'), "Abcn", "Abcdefgh", false},
        {"block cursor alone: whole text", "Abcdefgh", false, 1, {0, 0}, xbe::ctrlLetter('V'), "Abcdefghorn",
         "Abcdefgh", false},
        {"empty clipboard beeps", "", true, 2, {0, 0}, xbe::ctrlLetter('V'), "Dorn", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        name->SetData(Value(xb::padR("Dorn", 20)));
        clip.clear();
        if (*c.clipboard)
            clip.setText(c.clipboard);
        tones.clear();
        start(name, c.pos, c.insert, c.marked);
        const Range before = name->queryMarked();
        key(c.key);
        EXPECT_EQ(shownText(name), c.after);
        EXPECT_EQ(value(name), c.after);
        EXPECT_EQ(clip.text(), c.clipboardAfter);
        EXPECT_EQ(tones, c.beep ? std::vector<int>{1000} : std::vector<int>{});
        if (c.key == xbe::ctrlLetter('C') || c.key == xbe::ctrl(xbe::K_INS)) {
            EXPECT_EQ(name->queryMarked(), before);
        }
    }
    // A paste that runs past the buffer leaves the cursor behind its end.
    name->SetData(Value(xb::padR("Dorn", 20)));
    clip.setText("0123456789012345678");
    start(name, 5, true);
    key(xbe::ctrlLetter('V'));
    EXPECT_EQ(name->engine()->pos(), 21);
}

// Alt+1 … Alt+5 set a date and move on; in other fields the controller gets them.
TEST_F(KeysTest, DateKeys)
{
    const xb::Date today = xb::Date::today();
    const xb::Date previous = xb::addMonth(today, -1);
    const std::pair<int, xb::Date> cases[] = {{1, xb::bom(today)},
                                              {2, today},
                                              {3, xb::eom(today)},
                                              {4, xb::bom(previous)},
                                              {5, xb::eom(previous)}};
    for (const auto& [n, expected] : cases) {
        SCOPED_TRACE(n);
        date->SetData(Value(xb::Date::fromYmd(2024, 3, 15)));
        start(date, 1, true);
        key(xbe::alt(xbe::vk('0' + n)));
        EXPECT_TRUE(xb::valuesExactEqual(date->m(GM::value), Value(expected)));
        // Changed against the date read before, so that the record write takes it.
        EXPECT_EQ(date->Changed(), expected != xb::Date::fromYmd(2024, 3, 15));
        EXPECT_TRUE(focused(active)) << "the posted Tab moves on";
    }
    // Alt+1 in a character field changes nothing there.
    start(name, 1, true);
    key(xbe::alt(xbe::vk('1')));
    EXPECT_EQ(shownText(name), "Dorn");
    EXPECT_TRUE(focused(name));
}

// Typing through the picture: numbers, the decimal key, the empty date, replacing a range, logicals.
TEST_F(KeysTest, Typing)
{
    struct Case {
        const char* what;
        std::shared_ptr<zem::XbpGet> g;
        Value start;
        bool insert;
        int pos;
        Range marked;
        const char* typed;
        Value after;
    };
    const xb::Date d = xb::Date::fromYmd(2024, 3, 15);
    const Case cases[] = {
        {"number replaces its value", price, Value(12.5), true, 1, {0, 0}, "1234,5", Value(1234.5)},
        {"the point jumps to the decimals too", price, Value(12.5), true, 1, {0, 0}, "7.25", Value(7.25)},
        {"overwrite a date", date, Value(d), false, 1, {0, 0}, "01042025", Value(xb::Date::fromYmd(2025, 4, 1))},
        {"insert into a text", name, Value(xb::padR("Dorn", 20)), true, 2, {0, 0}, "xy", Value(xb::padR("Dxyorn", 20))},
        {"overwrite a text", name, Value(xb::padR("Dorn", 20)), false, 2, {0, 0}, "xy", Value(xb::padR("Dxyn", 20))},
        {"insert over a range", name, Value(xb::padR("Dorn", 20)), true, 1, {1, 5}, "K", Value(xb::padR("K", 20))},
        {"overwrite over a range", name, Value(xb::padR("Dorn", 20)), false, 1, {2, 4}, "a", Value(xb::padR("Dan", 20))},
        {"logical", active, Value(true), false, 1, {0, 0}, "n", Value(false)},
        {"logical refuses digits", active, Value(true), false, 1, {0, 0}, "7", Value(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.g->SetData(c.start);
        start(c.g, c.pos, c.insert, c.marked);
        type(c.typed);
        EXPECT_TRUE(xb::valuesExactEqual(c.g->m(GM::value), c.after)) << xb::displayValue(c.g->m(GM::value));
        EXPECT_EQ(c.g->Changed(), !xb::valuesExactEqual(c.start, c.after));
    }

    // The decimal key on a fresh number clears it (as the first digit would) and enters nothing; the
    // cursor stands on the first decimal.
    price->SetData(Value(12.5));
    start(price, 1, true);
    key(',');
    EXPECT_TRUE(xb::valuesExactEqual(price->m(GM::value), Value(0.0)) || price->m(GM::value).asNum() == 0);
    EXPECT_EQ(price->engine()->pos(), price->engine()->width() - 1);
    key('5');
    EXPECT_EQ(price->m(GM::value).asNum(), 0.5);

    // Ctrl+A and a character replace the whole text.
    name->SetData(Value(xb::padR("Dorn", 20)));
    start(name, 3, true);
    key(xbe::ctrlLetter('A'));
    key('Z');
    EXPECT_EQ(value(name), "Z");

    // The first digit into an empty date: today's date with the digit at its first place, changed against
    // the empty date.
    date->SetData(Value(xb::Date()));
    start(date, 1, false);
    key('0');
    const std::string today = xb::dtoc(xb::Date::today());
    EXPECT_EQ(date->editBuffer(), "0" + today.substr(1));
    EXPECT_TRUE(date->Changed());
    EXPECT_TRUE(xb::valuesExactEqual(date->m(GM::original), Value(xb::Date())));
}

// Without the edit right "K" nothing changes the field (message 2051); a read-only field copies and
// moves but hands editing keys to the controller.
TEST_F(KeysTest, RightsAndReadOnly)
{
    ctrl->Rights = Value("AL");
    xbp::XbpClipboard clip;
    clip.setText("Berg");
    for (int k : {int('x'), xbe::K_DEL, xbe::K_BS, xbe::ctrlLetter('V'), xbe::ctrlLetter('X'), xbe::ctrlLetter('Y'),
                  xbe::alt(xbe::vk('2'))}) {
        SCOPED_TRACE(k);
        shown.clear();
        start(k == xbe::alt(xbe::vk('2')) ? date : name, 2, true, {2, 4});
        key(k);
        EXPECT_EQ(shown, std::vector<int>{zem::getmsg::NoEditRight});
        EXPECT_FALSE(name->Changed());
        EXPECT_FALSE(date->Changed());
    }
    EXPECT_EQ(shownText(name), "Dorn");
    ctrl->Rights = Value("AKL");
    shown.clear();
    start(name, 5, true);
    key('s');
    EXPECT_EQ(value(name), "Dorns");
    EXPECT_TRUE(shown.empty());

    name->SetData(Value(xb::padR("Dorn", 20)));
    name->editable = false;
    name->refresh();
    start(name, 2, true, {1, 3});
    key(xbe::ctrlLetter('C'));
    EXPECT_EQ(clip.text(), "Do");
    for (int k : {int('x'), xbe::K_DEL, xbe::ctrlLetter('V'), xbe::ctrlLetter('X')})
        key(k);
    EXPECT_EQ(value(name), "Dorn");
    EXPECT_FALSE(name->Changed());
    key(xbe::K_RIGHT);
    EXPECT_EQ(name->engine()->pos(), 3);
    // Tab still reaches the controller.
    key(xbe::K_TAB);
    EXPECT_TRUE(focused(price));
}

// Esc and Page Down undo and go to the window; Ctrl+U undoes; Enter with its function or swallowed;
// every-key functions run after typing and Enter, pairs only for their key.
TEST_F(KeysTest, EscEnterAndEveryKeyFunctions)
{
    std::vector<std::string> parentKeys;
    mask->drawingArea()->setSlot("keyboard", [&](const Value& mp1, const Value&, xbp::XbpPart&) {
        parentKeys.push_back(xb::displayValue(mp1));
        return Value(true);
    });
    int getEnd = 0;
    name->m(GM::GetEnd) = Value(xb::makeBlock([&](xb::Args) {
        ++getEnd;
        return Value();
    }));
    for (int k : {xbe::K_ESC, xbe::K_PGDN}) {
        SCOPED_TRACE(k);
        start(name, 1, true);
        type("Neu");
        EXPECT_TRUE(name->Changed());
        key(k);
        EXPECT_EQ(value(name), "Dorn");
        EXPECT_FALSE(name->Changed());
    }
    EXPECT_EQ(parentKeys, (std::vector<std::string>{"27", "27"}));
    EXPECT_EQ(getEnd, 2);
    type("X");
    key(xbe::ctrlLetter('U'));
    EXPECT_EQ(value(name), "Dorn");

    std::vector<std::string> calls;
    auto recorder = [&](const char* tag) {
        return Value(xb::makeBlock([&calls, tag](xb::Args a) {
            calls.push_back(std::string(tag) + ":" + std::string(xb::rtrim(xb::arg(a, 0).toStr())));
            return Value();
        }));
    };
    name->m(GM::EveryKeyFunc) = Value::array({recorder("every"), Value::array({recorder("A"), Value(int('A'))}),
                                              Value::array({recorder("enter"), Value(xbe::K_ENTER)})});
    start(name, 5, true);
    key('A');
    key('b');
    key(xbe::K_LEFT);
    EXPECT_EQ(calls, (std::vector<std::string>{"every:DornA", "A:DornA", "every:DornAb"}));

    // Enter with an Enter function: the function runs, the focus stays, the every-key functions run.
    calls.clear();
    name->m(GM::EnterFunc) = Value(xb::makeBlock([&](xb::Args a) {
        calls.push_back(zem::XbpGet::of(xb::arg(a, 0)) == name ? "enterfunc" : "?");
        return Value();
    }));
    key(xbe::K_ENTER);
    EXPECT_TRUE(focused(name));
    EXPECT_EQ(calls, (std::vector<std::string>{"enterfunc", "every:DornAb", "enter:DornAb"}));
    // Swallowed Enter: the focus stays; Enter still runs the every-key functions.
    calls.clear();
    name->m(GM::EnterFunc) = Value();
    name->m(GM::EveryKeyNoHandle) = Value(true);
    key(xbe::K_ENTER);
    EXPECT_TRUE(focused(name));
    EXPECT_EQ(calls, (std::vector<std::string>{"every:DornAb", "enter:DornAb"}));
    // Plain Enter: the controller moves on, then the every-key functions run.
    calls.clear();
    name->m(GM::EveryKeyNoHandle) = Value(false);
    key(xbe::K_ENTER);
    EXPECT_TRUE(focused(price));
    EXPECT_EQ(calls, (std::vector<std::string>{"every:DornAb", "enter:DornAb"}));
}

// F1 calls the lookup with the field, its owner, its help block and the root mask; without "K" message
// 2051 and no lookup.
TEST_F(KeysTest, LookupOnF1)
{
    std::vector<Value> args;
    name->m(GM::HelpFunc) = Value(xb::makeBlock([&](xb::Args a) {
        args.assign(a.begin(), a.end());
        return Value();
    }));
    name->m(GM::Ownerobj) = Value("OWNER");
    name->m(GM::HelpBlock) = Value("BLOCK");
    ctrl->Rootmaske = Value("ARTLISTE");
    start(name, 3, true);
    key(xbe::K_F1);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(zem::XbpGet::of(args[0]), name);
    EXPECT_EQ(args[1].toStr(), "OWNER");
    EXPECT_EQ(args[2].toStr(), "BLOCK");
    EXPECT_EQ(args[3].toStr(), "ARTLISTE");
    EXPECT_TRUE(name->m(GM::HelpModus).toBool());
    EXPECT_EQ(name->m(GM::originalBevorHelp).toStr(), name->editBuffer());

    // A lookup given by the name of a registered function.
    static std::vector<std::string> named;
    xb::registerFunction("TESTLOOKUP", [](xb::Args a) {
        named.push_back(xb::arg(a, 3).toStr());
        return Value();
    });
    name->m(GM::HelpFunc) = Value("TestLookup");
    key(xbe::K_F1);
    EXPECT_EQ(named, std::vector<std::string>{"ARTLISTE"});

    args.clear();
    name->m(GM::HelpModus) = Value(false);
    name->m(GM::HelpFunc) = Value(xb::makeBlock([&](xb::Args a) {
        args.assign(a.begin(), a.end());
        return Value();
    }));
    ctrl->Rights = Value("L");
    key(xbe::K_F1);
    EXPECT_TRUE(args.empty());
    EXPECT_FALSE(name->m(GM::HelpModus).toBool());
    EXPECT_EQ(shown, std::vector<int>{zem::getmsg::NoEditRight});
}

// A browse column as controller: the cell editor hands Esc and Page Down to it without undoing, other
// keys with its verdict, runs GetEnd except on Tab and Enter, and looks up with the column's root mask.
class TestColumn : public xb::Object {
public:
    std::string className() const override { return "XbpGetColumn"; }
    bool getMember(std::string_view name, Value& out) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "RIGHTS")
            out = rights;
        else if (n == "HELPROOTMASKE")
            out = Value("BROWSEMASKE");
        else
            return false;
        return true;
    }
    bool setMember(std::string_view, const Value&) override { return false; }
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "PREVALIDATE" || n == "POSTVALIDATE") {
            result = Value(true);
            return true;
        }
        if (n == "KEYBOARD") {
            std::string call = xb::displayValue(xb::arg(args, 0));
            if (args.size() > 1)
                call += "/" + xb::displayValue(args[1]);
            keys.push_back(call);
            result = Value(true);
            return true;
        }
        return false;
    }
    Value rights;
    std::vector<std::string> keys;
};

TEST_F(KeysTest, CellEditor)
{
    auto cell = field(mask->drawingArea(), "NAME", 60);
    auto column = std::make_shared<TestColumn>();
    cell->m(GM::controller) = Value(std::static_pointer_cast<xb::Object>(column));
    int getEnd = 0;
    cell->m(GM::GetEnd) = Value(xb::makeBlock([&](xb::Args) {
        ++getEnd;
        return Value();
    }));
    xbp::setAppFocus(cell);
    pump();
    ASSERT_TRUE(cell->editing());
    xbp::setReadInsert(true);
    cell->engine()->setPos(5);
    cell->setMarked(5, 5);
    type("s");
    key(xbe::K_ESC);
    key(xbe::K_PGDN);
    EXPECT_EQ(value(cell), "Dorns") << "a cell editor does not undo on Esc";
    EXPECT_EQ(getEnd, 0);
    key(xbe::K_TAB);
    key(xbe::K_ENTER);
    EXPECT_EQ(getEnd, 0);
    key(xbe::K_UP);
    EXPECT_EQ(getEnd, 1);
    EXPECT_EQ(column->keys, (std::vector<std::string>{"27", "65570", "9/.T.", "13/.T.", "65574/.T."}));

    std::vector<std::string> roots;
    cell->m(GM::HelpFunc) = Value(xb::makeBlock([&](xb::Args a) {
        roots.push_back(xb::arg(a, 3).toStr());
        return Value();
    }));
    key(xbe::K_F1);
    column->rights = Value("L");
    key(xbe::K_F1);
    EXPECT_EQ(roots, std::vector<std::string>{"BROWSEMASKE"});
}

// A click places the engine's cursor where the caret landed; in overwrite mode the block shows; a
// logical field goes home.
TEST_F(KeysTest, MouseClickMovesTheCursor)
{
    auto clickAt = [](const std::shared_ptr<zem::XbpGet>& g, int charPos) {
        auto* le = static_cast<QLineEdit*>(g->widget());
        const int y = le->height() / 2;
        int x = 0;
        while (x < le->width() && le->cursorPositionAt(QPoint(x, y)) < charPos - 1)
            ++x;
        QTest::mouseClick(le, Qt::LeftButton, {}, QPoint(x, y));
        pump();
    };
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert);
        start(name, 1, insert);
        clickAt(name, 3);
        EXPECT_EQ(name->engine()->pos(), 3);
        EXPECT_EQ(name->queryMarked(), insert ? Range(3, 3) : Range(3, 4));
        key('x');
        EXPECT_EQ(value(name), insert ? "Doxrn" : "Doxn");
        name->Undo();
    }
    start(active, 1, false);
    clickAt(active, 2);
    EXPECT_EQ(active->engine()->pos(), 1);
}

// A click into the blanks after the text, into the field with the focus or coming from another field,
// puts the caret right after the text, and what is typed then follows the text.
TEST_F(KeysTest, AClickBehindTheTextPutsTheCaretAfterIt)
{
    struct Case {
        const char* what;
        bool focused, insert;
        int x;  // pixels from the right edge, inside the field
        const char* typed;
        Range marked;
        const char* result;
    };
    const Case cases[] = {
        {"focused, insert, far right", true, true, 6, "x", {5, 5}, "Dornx"},
        {"focused, overwrite, far right", true, false, 6, "x", {5, 6}, "Dornx"},
        {"from another field, insert", false, true, 6, "yz", {5, 5}, "Dornyz"},
        {"from another field, overwrite, middle of the blanks", false, false, 60, "y", {5, 6}, "Dorny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.focused)
            start(name, 1, c.insert);
        else {
            start(price, 1, c.insert);
            xbp::setReadInsert(c.insert);
        }
        auto* le = static_cast<QLineEdit*>(name->widget());
        QTest::mouseClick(le, Qt::LeftButton, {}, QPoint(le->width() - c.x, le->height() / 2));
        pump();
        ASSERT_TRUE(name->hasInputFocus());
        EXPECT_EQ(name->engine()->pos(), 5);
        EXPECT_EQ(name->queryMarked(), c.marked);
        type(c.typed);
        EXPECT_EQ(value(name), c.result);
        name->Undo();
    }
}

// A date typed into an empty date field goes in from its first place wherever the click landed: clicked
// in its middle (coming from another field or in the field with the focus, in both modes), "16122026" is
// the 16.12.2026, not today's date with its year overtyped.
TEST_F(KeysTest, ADateTypedIntoAnEmptyFieldStartsAtItsFirstPlace)
{
    const struct {
        const char* what;
        bool focused, insert;
    } cases[] = {
        {"from another field, overwrite", false, false},
        {"from another field, insert", false, true},
        {"in the field, overwrite", true, false},
        {"in the field, insert", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        date->SetData(Value(xb::Date()));
        click(c.focused ? date : name);
        xbp::setReadInsert(c.insert);
        auto* le = static_cast<QLineEdit*>(date->widget());
        QWidget* top = le->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          le->mapTo(top, QPoint(le->width() / 2, le->height() / 2)));
        pump();
        ASSERT_TRUE(date->hasInputFocus());
        typeOn(mask, "16122026");
        EXPECT_EQ(date->editBuffer(), "16.12.2026");
        EXPECT_TRUE(xb::valuesExactEqual(date->m(GM::value), Value(xb::Date::fromYmd(2026, 12, 16))))
            << xb::displayValue(date->m(GM::value));
        date->Undo();
    }
}

// Random keys into every field kind: nothing breaks, and after every key the field shows the engine's
// buffer and its value is the one the buffer stands for.
TEST_F(KeysTest, RandomKeysKeepFieldAndEngineInLine)
{
    const int pool[] = {'0', '1', '5', '9', 'a', 'Z', 'T', 'n', ',', '.', '-', ' ', xbe::K_LEFT, xbe::K_RIGHT,
                        xbe::K_HOME, xbe::K_END, xbe::K_BS, xbe::K_DEL, xbe::shift(xbe::K_LEFT),
                        xbe::shift(xbe::K_RIGHT), xbe::shift(xbe::K_HOME), xbe::shift(xbe::K_END),
                        xbe::ctrlLetter('A'), xbe::ctrlLetter('C'), xbe::ctrlLetter('V'), xbe::ctrlLetter('X'),
                        xbe::ctrlLetter('T'), xbe::ctrlLetter('Y'), xbe::K_CTRL_BS, xbe::ctrlLetter('U'),
                        xbe::ctrl(xbe::K_LEFT), xbe::ctrl(xbe::K_RIGHT), xbe::K_INS};
    std::mt19937 rng(20);
    for (const auto& g : {name, price, date, active}) {
        SCOPED_TRACE(g->m(GM::OrgField).toStr());
        for (int round = 0; round < 300; ++round) {
            if (!g->hasInputFocus())
                click(g);
            ASSERT_TRUE(g->editing());
            const int k = pool[rng() % std::size(pool)];
            if (k == xbe::K_INS) {
                xbp::setReadInsert(!xbp::readInsert());
                continue;
            }
            key(k);
            auto* e = g->engine().get();
            const std::string buffer = e->buffer();
            ASSERT_EQ(g->editBuffer(), e->type() == 'N' ? std::string(xb::rtrim(buffer)) : buffer) << k;
            ASSERT_TRUE(xb::valuesExactEqual(g->m(GM::value), e->bufferValue()))
                << k << " " << xb::displayValue(g->m(GM::value)) << " / " << xb::displayValue(e->bufferValue());
        }
        // A number typed at random the field cannot hold as typed keeps the focus: given up, it lets go.
        g->Undo();
    }
}

// Delete and Backspace in a number with thousands marks: a number not moved in yet (Home keeps that) is
// cleared; once the caret moved, they take out digits as in a text and the number shows as it will be stored.
TEST_F(KeysTest, DeletionInANumber)
{
    struct Case {
        const char* what;
        bool insert;
        std::vector<int> keys;
        double after;
        const char* shown;
    };
    const int home = xbe::K_HOME, del = xbe::K_DEL, bs = xbe::K_BS, left = xbe::K_LEFT, right = xbe::K_RIGHT,
              end = xbe::K_END;
    const std::vector<int> onTheTwo = {end, left, left, left, left};  // End stands on the last digit
    auto then = [](std::vector<int> keys, std::initializer_list<int> more) {
        keys.insert(keys.end(), more);
        return keys;
    };
    const Case cases[] = {
        {"Delete in a fresh number clears it", true, {del}, 0, ","},
        {"Backspace in a fresh number clears it", true, {bs}, 0, ","},
        {"Home, Delete clears it too", true, {home, del}, 0, ","},
        {"a moved caret on a leading blank: the first digit", true, {home, right, del}, 234.5, "234,50"},
        {"the same with the block cursor", false, {home, right, del}, 234.5, "234,50"},
        {"Delete after Delete", true, {home, right, del, del}, 34.5, "34,50"},
        {"the whole part deleted", true, {home, right, del, del, del, del}, 0.5, "0,50"},
        {"on past the zero into the decimals", true, {home, right, del, del, del, del, del, del}, 0, ""},
        {"a digit behind the thousands mark", true, then(onTheTwo, {del}), 134.5, "134,50"},
        {"End, Backspace: the digit before the caret", true, {end, bs}, 1234, "1.234,00"},
        {"Backspace goes left over the decimal mark", true, {end, bs, bs, bs}, 12, "12,00"},
        {"Backspace over the thousands mark", true, then(onTheTwo, {bs}), 234.5, "234,50"},
        {"Ctrl+A, Delete", true, {xbe::ctrlLetter('A'), del}, 0, ","},
        {"Shift+End, Delete from the second digit", true, then(onTheTwo, {xbe::shift(end), del}), 1, "1,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        price->SetData(Value(1234.5));
        start(price, 1, c.insert);
        for (int k : c.keys)
            key(k);
        EXPECT_EQ(price->m(GM::value).asNum(), c.after);
        EXPECT_EQ(std::string(xb::alltrim(shownText(price))), c.shown);
        EXPECT_EQ(price->Changed(), c.after != 1234.5);
    }
    // Typing goes on where the caret stands after a deletion.
    price->SetData(Value(1234.5));
    start(price, 1, false);
    for (int k : then(onTheTwo, {del}))
        key(k);
    type("9");
    EXPECT_EQ(price->m(GM::value).asNum(), 194.5);
}

// A new number typed on the keyboard shows its digits together as typed, over the thousands marks, the
// decimal mark in its place; it takes as many digits as the picture holds, and leaving the field lays it
// out with its marks.
TEST_F(KeysTest, ANewNumberShowsItsDigitsAsTyped)
{
    const auto typeKeys = [this](const std::string& text, bool eachShown) {
        std::string typed;
        for (char c : text) {
            QTest::keyClick(keytest::keyWindow(price->widget()), c);
            pump();
            typed += c;
            if (eachShown) {
                EXPECT_EQ(shownText(price).substr(0, typed.size()), typed);
            }
        }
    };
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "overwrite");
        price->SetData(Value(12.5));
        start(price, 1, insert);
        typeKeys("100", true);
        EXPECT_EQ(shownText(price), "100      ,");
        EXPECT_EQ(price->m(GM::value).asNum(), 100);
        click(name);
        EXPECT_EQ(price->m(GM::value).asNum(), 100);
        EXPECT_EQ(std::string(xb::alltrim(shownText(price))), "100,00");
    }
    // Seven places before the decimal mark: the eighth digit is refused.
    price->SetData(Value(0));
    start(price, 1, true);
    typeKeys("12345678", false);
    EXPECT_EQ(shownText(price), "1234567  ,");
    QTest::keyClick(keytest::keyWindow(price->widget()), ',');
    pump();
    typeKeys("5", false);
    EXPECT_EQ(shownText(price), "1.234.567,50");
    click(name);
    EXPECT_EQ(price->m(GM::value).asNum(), 1234567.5);
}

// Whole numbers without "@Z": all marked and deleted, the digits typed next make the new number.
TEST_F(KeysTest, TypingAfterAWholeNumberIsDeleted)
{
    const struct {
        const char* picture;
        double before;
    } cases[] = {{"99999", 0}, {"99999", 120}, {"999,999", 0}, {"999,999", 4711}, {"@Z 99999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.before));
        price->setPicture(c.picture);
        price->SetData(Value(c.before));
        start(price, 1, true);
        for (int k : {int(xbe::K_HOME), xbe::shift(xbe::K_END), int(xbe::K_DEL)})
            key(k);
        type("37");
        EXPECT_EQ(price->m(GM::value).asNum(), 37);
    }
}

}  // namespace
}  // namespace formtest
