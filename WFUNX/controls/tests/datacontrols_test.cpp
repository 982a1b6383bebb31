// The data controls beside the edit field: the memo field's menu "Texteingabe", the combo box's write
// back and key routing, the radio group's layout and value, and a mask holding all of them with an edit
// field, bound to one record.
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/radiogroup.h"
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/controls/tests/gallery.h"
#include "platform/value/text.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/menu.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QPlainTextEdit>

#include <set>

namespace formtest {
namespace {

using zem::GM;
using Range = std::pair<int, int>;

// Besides building memos and reading the menu, this fixture undoes the state that outlives a
// test's own controls. The shortcut list and the clipboard are reached through static calls or
// fresh clipboard objects, not through a mask, so destroying the mask would leave both filled.
class DataControlsTest : public FormFixture {
protected:
    void TearDown() override
    {
        // Without this a later test would find extra shortcut items in the memo menu, and without
        // the next line it would find the paste item enabled by old text.
        zem::XbpSaveShCuts(Value::array());
        xbp::XbpClipboard().clear();
        FormFixture::TearDown();
    }
    // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a value
    // and so cannot be used in a function that returns one. The text is set after create(), and
    // setData() leaves the memo counted as unchanged.
    std::shared_ptr<zem::XbpGetMemo> memo(const xbp::PartRef& parent, int y, const char* text)
    {
        auto m = std::make_shared<zem::XbpGetMemo>();
        m->configure(parent, nullptr, {120, y}, {220, 60}, {}, true);
        EXPECT_TRUE(m->create());
        m->setData(Value(text));
        return m;
    }
    // Collects 1-based positions, the numbering itemSelected() and selectItem() use as well.
    // Separators are left out but still counted, so the positions after them do not shift.
    static std::set<int> enabledItems(xbp::XbpMenu& menu)
    {
        std::set<int> on;
        for (int i = 1; i <= menu.numItems(); ++i)
            if (menu.isItemEnabled(i) && int(menu.getItem(i)[2].toNum()) != xbe::MIS_SEPARATOR)
                on.insert(i);
        return on;
    }
    // The menu shows the first element as its item text and inserts the second into the memo.
    static Value entry(const char* caption, const char* text)
    {
        return Value::array({Value(caption), Value(text), Value("")});
    }
};

// ---- memo field ----

TEST_F(DataControlsTest, MemoMenuItemsStatesAndShortcuts)
{
    // Both memos share the one menu returned by contextMenu(). Two are needed to show that an item
    // acts on the memo it was opened for, even if the states were last computed for the other.
    auto d = makeMask();
    auto a = memo(d->drawingArea(), 200, "Erste Zeile");
    auto b = memo(d->drawingArea(), 100, "Zweite");
    activate(d);
    auto menu = zem::XbpGetMemo::contextMenu();
    zem::XbpGetMemo::enableMenuItems(*a);
    EXPECT_EQ(menu->title, "Texteingabe");
    EXPECT_EQ(menu->numItems(), 9);
    EXPECT_EQ(menu->getItem(9)[0].toStr(), "Alles ~markieren");
    // An item number minus this offset gives the shortcut: nine fixed items, a separator at 10,
    // then item 11 for the first shortcut and 12 for the second.
    EXPECT_EQ(zem::XbpGetMemo::shortCutOffset(), 10);

    xbp::XbpClipboard clip;
    // A marked range is 1-based and its end is exclusive: {1, 6} marks the five letters of
    // "Erste", {1, 12} all eleven characters, and {1, 1} nothing, only placing the caret.
    struct Case {
        const char* what;
        const char* text;
        bool edited;
        Range marked;
        const char* clipboard;
        std::set<int> enabled;
    };
    // Item 2 follows the changed state, 4, 5 and 7 need a marked range, 6 needs clipboard text,
    // and 9 needs text that is not yet completely marked. That is why 9 is missing both for {1,
    // 12} and for the empty memo.
    const Case cases[] = {
        {"only filled", "Erste Zeile", false, {1, 1}, "", {9}},
        {"edited: undo", "Erste Zeile", true, {1, 1}, "", {2, 9}},
        {"marked: cut, copy, delete", "Erste Zeile", false, {1, 6}, "", {4, 5, 7, 9}},
        {"all marked", "Erste Zeile", false, {1, 12}, "", {4, 5, 7}},
        {"clipboard text: paste", "Erste Zeile", false, {1, 1}, "x", {6, 9}},
        {"empty memo", "", false, {1, 1}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the text also resets the changed state. The row after the edited one relies on
        // this, since it expects item 2 to be off again without any other reset.
        a->setData(Value(c.text));
        if (c.edited)
            a->setChanged(true);
        a->setMarked(c.marked.first, c.marked.second);
        // Emptied in each pass, so a row with an empty clipboard string really runs with nothing
        // to paste.
        clip.clear();
        if (*c.clipboard)
            clip.setText(c.clipboard);
        zem::XbpGetMemo::enableMenuItems(*a);
        EXPECT_EQ(enabledItems(*menu), c.enabled) << "\"~Prüfen\" is never enabled";
    }

    // The items act on the memo the menu was opened for.
    a->setData(Value("Erste Zeile"));
    b->setData(Value("Zweite"));
    b->setMarked(1, 4);
    // The right click binds the menu to b, although the loop above last called enableMenuItems()
    // for a. Item 5 must therefore copy "Zwe", characters 1 to 3 of b, and nothing from a.
    b->RbUp(Value::array({Value(5), Value(5)}));
    ASSERT_TRUE(menu->isPoppedUp());
    ASSERT_TRUE(menu->selectItem(5));
    pump();
    EXPECT_EQ(clip.text(), "Zwe");
    menu->hide();
    // From here the items are called directly on the memo, without the popup. The steps build on
    // each other: 9 marks the six letters as {1, 7}, 7 deletes what is marked, and 2 brings it
    // back. Changing their order changes the expected texts.
    b->itemSelected(9);
    EXPECT_EQ(b->queryMarked(), Range(1, 7));
    b->itemSelected(7);
    EXPECT_EQ(b->editBuffer(), "");
    b->itemSelected(2);
    EXPECT_EQ(b->editBuffer(), "Zweite");

    // Shortcut items insert their text at the caret, from the list as it is when chosen or opened.
    zem::XbpSaveShCuts(Value::array({entry("Gruß", "MfG"), entry("Ort", "Berlin")}));
    // Saving the list is not enough for the menu itself; this call rebuilds its tail. Nine fixed
    // items, the separator and two shortcuts make 12.
    zem::XbpGetMemo::enableMenuItems(*a);
    EXPECT_EQ(menu->numItems(), 12);
    EXPECT_EQ(int(menu->getItem(10)[2].toNum()), xbe::MIS_SEPARATOR);
    EXPECT_EQ(menu->getItem(11)[0].toStr(), "Gruß");
    EXPECT_TRUE(enabledItems(*menu).contains(12));
    // Caret position 6 lies behind the fifth character, so "MfG" lands between "Erste" and the
    // blank.
    a->setMarked(6, 6);
    a->itemSelected(11);
    EXPECT_EQ(a->editBuffer(), "ErsteMfG Zeile");
    // With two shortcuts the last item is 12. Number 13 lies past the list and must leave the text
    // alone.
    a->itemSelected(13);
    EXPECT_EQ(a->editBuffer(), "ErsteMfG Zeile");
    zem::XbpSaveShCuts(Value::array({entry("Stadt", "Hamburg")}));
    // The new list replaces the old one instead of adding to it: 9 + 1 + 1 = 11 items, with
    // "Stadt" now at 11.
    zem::XbpGetMemo::enableMenuItems(*a);
    EXPECT_EQ(menu->numItems(), 11);
    EXPECT_EQ(menu->getItem(11)[0].toStr(), "Stadt");
    a->setData(Value(""));
    a->itemSelected(11);
    EXPECT_EQ(a->editBuffer(), "Hamburg");
    // Item 12 was valid with the former list and is out of range with the present one, so nothing
    // is inserted.
    a->itemSelected(12);
    EXPECT_EQ(a->editBuffer(), "Hamburg");
}

// ---- combo box ----

TEST_F(DataControlsTest, ComboGetDataInsertsNewValuesInGermanOrder)
{
    auto d = makeMask();
    auto c = std::make_shared<zem::XbpGetCombobox>();
    c->configure(d->drawingArea(), nullptr, {120, 200}, {200, 26}, {}, true);
    ASSERT_TRUE(c->create());
    // Static because the function registered below has no captures and stays registered under its
    // name when this test body ends; a plain local could not be used by it.
    static Value stored;
    // Called with NIL the block only reads and yields an empty string; any other value goes to
    // __storeCombo, which makes write-backs visible in the variable above.
    c->dataLink = xb::macroEval("{|x| IIF(x == NIL, '', __storeCombo(x))}");
    xb::registerFunction("__storeCombo", [](xb::Args a) {
        stored = xb::arg(a, 0);
        return stored;
    });
    const std::vector<std::string> base = {"Berlin", "Hamburg", "München", "Potsdam"};
    struct Case {
        const char* what;
        const char* typed;
        const char* returned;
        int insertedAt;  // 0: the list stays
    };
    // The order ignores case and files an umlaut with its base letter. "Öhringen" sorts as if it
    // began with O, after "München" and before "Potsdam", hence place 4; "dresden" comes between
    // "Berlin" and "Hamburg", place 2. The search for an existing entry ignores case and outer
    // blanks, so " hamburg " adds nothing.
    const Case cases[] = {
        {"present in another case, with blanks", " hamburg ", " hamburg", 0},
        {"present", "Potsdam", "Potsdam", 0},
        {"before all", "Aachen", "Aachen", 1},
        {"after all", "Zwickau", "Zwickau", 5},
        {"between", "Köln", "Köln", 3},
        {"umlaut beside its base letter", "Öhringen", "Öhringen", 4},
        {"umlaut at the start", "Ärzte", "Ärzte", 1},
        {"lower case sorts as upper", "dresden", "dresden", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Value> items(base.begin(), base.end());
        // The list is set afresh for each row because GetData() inserts into it; otherwise one
        // row's new entry would shift the places expected by the next.
        c->setItems(Value::array(items));
        c->setEditBuffer(k.typed);
        const Value got = c->GetData();
        EXPECT_EQ(got.toStr(), k.returned);
        // The link receives the text exactly as typed, while the return value has lost its
        // trailing blanks: " hamburg " is stored, " hamburg" is returned.
        EXPECT_EQ(stored.toStr(), k.typed) << "the entry text goes through the data link";
        std::vector<std::string> expected = base;
        // The place is 1-based, the iterator offset 0-based: "Köln" with place 3 goes in at
        // begin() + 2, before "München".
        if (k.insertedAt)
            expected.insert(expected.begin() + (k.insertedAt - 1), k.returned);
        const Value now = c->getItems();
        std::vector<std::string> list;
        for (size_t i = 0; i < now.arrayLen(); ++i)
            list.push_back(now[i].toStr());
        EXPECT_EQ(list, expected);
    }
    // setData with a value shows it, counts as unchanged and returns it; bufferLength ignores non-numbers.
    c->setChanged(true);
    Value one[] = {Value("Bonn")};
    EXPECT_EQ(c->SetData(xb::Args(one)).toStr(), "Bonn");
    EXPECT_EQ(c->editBuffer(), "Bonn");
    // The box was marked as changed before SetData(), so false here can only come from that call.
    EXPECT_FALSE(c->isChanged());
    c->setMember("bufferLength", Value(12));
    c->setMember("bufferLength", Value("x"));
    EXPECT_EQ(c->bufferLength, 12);
}

// A form controller stand-in that records the keys it is offered and takes those it is told to.
class RecordingController : public xb::Object {
public:
    std::string className() const override { return "XbpGetController"; }
    bool getMember(std::string_view, Value&) override { return false; }
    bool setMember(std::string_view, const Value&) override { return false; }
    // Two answers are kept apart: the return value says whether the method is known, and result
    // says whether the key was taken. A key is recorded before that decision, so refused keys show
    // up in the list too.
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        if (xb::upperAscii(name) != "KEYBOARD")
            return false;
        const int key = int(xb::arg(args, 0).toNum());
        keys.push_back(key);
        result = Value(takes.contains(key));
        return true;
    }
    std::vector<int> keys;
    std::set<int> takes;
};

// Stands in for the seek helper of a combo box. It notes the text of each DOSEEK call and answers
// NIL, so a test can compare exactly which search texts were passed and how often.
class RecordingSeek : public xb::Object {
public:
    std::string className() const override { return "XbpZemSeekAdvice"; }
    bool getMember(std::string_view, Value&) override { return false; }
    bool setMember(std::string_view, const Value&) override { return false; }
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        if (xb::upperAscii(name) != "DOSEEK")
            return false;
        seeks.push_back(xb::arg(args, 0).toStr());
        result = Value();
        return true;
    }
    std::vector<std::string> seeks;
};

// Each table row sends one key to a newly built box and compares what the controller, the list,
// the selection slot, the seek helper and the entry text saw of it. A second part then checks the
// order of the help and key functions on a single box.
TEST_F(DataControlsTest, ComboKeyRouting)
{
    auto d = makeMask();
    struct Case {
        const char* what;
        bool seek;
        bool withController;
        int type;
        bool listOpen;
        const char* text;
        int key;
        std::vector<int> controllerKeys;
        bool listOpenAfter;
        int selectEvents;
        std::vector<std::string> seeks;
        const char* textAfter;
    };
    const int tab = xbe::K_TAB, left = xbe::K_LEFT, right = xbe::K_RIGHT;
    const Case cases[] = {
        {"the controller takes Tab", false, true, 2, false, "Ab", tab, {tab}, false, 0, {}, "Ab"},
        {"a typed key not taken goes to the entry", false, true, 2, false, "Ab", 'c', {'c'}, false, 0, {}, "Abc"},
        {"Left in a drop-down list: previous control", false, true, 3, false, "", left, {left, xbe::K_SH_TAB}, false,
         0, {}, ""},
        {"Right in a drop-down list: next control", false, true, 3, false, "", right, {right, tab}, false, 0, {}, ""},
        {"Left in an entry combo stays there", false, true, 2, false, "Ab", left, {left}, false, 0, {}, "Ab"},
        {"Enter without controller: selection event", false, false, 2, false, "Ab", xbe::K_ENTER, {}, false, 1, {},
         "Ab"},
        {"Enter in an entry combo: selection event", false, true, 2, false, "Ab", xbe::K_ENTER, {xbe::K_ENTER},
         false, 1, {}, "Ab"},
        {"Enter in a drop-down list inside a mask", false, true, 3, false, "", xbe::K_ENTER, {xbe::K_ENTER}, false, 0,
         {}, ""},
        {"Alt+Down opens the list", false, true, 2, false, "Ab", xbe::alt(xbe::K_DOWN), {}, true, 0, {}, "Ab"},
        {"Ctrl+Enter opens the list", false, true, 2, false, "Ab", xbe::K_CTRL_ENTER, {}, true, 0, {}, "Ab"},
        {"an open list keeps its keys", false, true, 2, true, "Ab", tab, {}, true, 0, {}, "Ab"},
        {"seek: the first character opens the list", true, true, 2, false, "", 'b', {}, true, 0, {"b"}, "b"},
        {"seek: typing on", true, true, 2, true, "b", 'e', {}, true, 0, {"be"}, "be"},
        {"seek: Down closes the list", true, true, 2, true, "be", xbe::K_DOWN, {}, false, 0, {"be"}, "be"},
        {"seek: Enter neither opens nor seeks", true, true, 2, false, "", xbe::K_ENTER, {}, false, 0, {}, ""},
        {"seek: Esc neither opens nor seeks", true, true, 2, false, "", xbe::K_ESC, {xbe::K_ESC}, false, 0, {}, ""},
    };
    int y = 260;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = std::make_shared<zem::XbpGetCombobox>();
        c->type = k.type;
        // y is lowered before use, so the sixteen rows run from 250 down to 100 and stay clear of
        // the box placed at 60 later.
        c->configure(d->drawingArea(), nullptr, {120, y -= 10}, {200, 26}, {}, true);
        ASSERT_TRUE(c->create());
        c->setItems(Value::array({Value("Berlin"), Value("Bern"), Value("Bonn")}));
        auto ctrl = std::make_shared<RecordingController>();
        ctrl->takes = {tab, xbe::K_SH_TAB};
        if (k.withController)
            c->controller = Value(std::static_pointer_cast<xb::Object>(ctrl));
        // Created for every row, even those without seek, so the comparison below also proves that
        // no search ran. It holds this row's calls only: typing "e" after a preset "b" expects
        // just {"be"}.
        auto seek = std::make_shared<RecordingSeek>();
        if (k.seek)
            c->Seekadvice = Value(std::static_pointer_cast<xb::Object>(seek));
        int selects = 0;
        // The slot refers to a counter that lives for one pass only; the box is destroyed at the
        // end of the same pass.
        c->setSlot("itemSelected", [&](const Value&, const Value&, xbp::XbpPart&) {
            ++selects;
            return Value();
        });
        activate(d);
        click(c);
        if (k.type != 3)
            c->setEditBuffer(k.text);
        if (k.listOpen)
            c->listBoxFocus(true);
        drain();
        c->keyboard(k.key);
        pump();
        EXPECT_EQ(ctrl->keys, k.controllerKeys);
        // An empty argument only asks whether the list is open; true and false open and close it.
        EXPECT_EQ(c->listBoxFocus(std::nullopt), k.listOpenAfter);
        EXPECT_EQ(selects, k.selectEvents);
        EXPECT_EQ(seek->seeks, k.seeks);
        if (k.type != 3) {
            EXPECT_EQ(c->editBuffer(), k.textAfter);
        }
        // Several rows end with the list open, so it is closed before its box is destroyed.
        c->listBoxFocus(false);
        c->destroy();
    }

    // F1 runs the lookup with the box and its owner; every-key functions, pairs only for their key.
    auto c = std::make_shared<zem::XbpGetCombobox>();
    c->configure(d->drawingArea(), nullptr, {120, 60}, {200, 26}, {}, true);
    ASSERT_TRUE(c->create());
    std::vector<std::string> calls;
    c->Ownerobj = Value("OWNER");
    c->Helpfunc = Value(xb::makeBlock([&](xb::Args a) {
        calls.push_back("help:" + xb::arg(a, 1).toStr());
        return Value();
    }));
    // A plain block in this array runs for each key, while a {block, key} pair runs for its own
    // key alone.
    c->EveryKeyFunc = Value::array(
        {Value(xb::makeBlock([&](xb::Args a) {
             calls.push_back("every:" + xb::arg(a, 0).toStr());
             return Value();
         })),
         Value::array({Value(xb::makeBlock([&](xb::Args) {
                           calls.push_back("enter");
                           return Value();
                       })),
                       Value(xbe::K_ENTER)})});
    c->setEditBuffer("X");
    c->keyboard(xbe::K_F1);
    c->keyboard(xbe::K_ESC);
    c->keyboard(xbe::K_ENTER);
    pump();
    // Traced by key: F1 gives the help call and then "every:X", Esc gives "every:X", Enter gives
    // "every:X" and then "enter". So the lookup does not keep F1 from the every-key functions, and
    // the array's order is the calling order.
    EXPECT_EQ(calls, (std::vector<std::string>{"help:OWNER", "every:X", "every:X", "every:X", "enter"}));
}

// ---- radio group ----

TEST_F(DataControlsTest, RadioGroupSizesAndButtonPlaces)
{
    auto d = makeMask("ARTMASKE", {500, 400});
    const std::vector<std::string> all = {"Bildschirm", "Drucker mit Vorschau", "Datei", "E-Mail"};
    struct Case {
        int captions;
        int type;
        bool autoSize;
    };
    // One to four captions in both box types give eight self-sizing groups; the ninth has a fixed
    // size.
    std::vector<Case> cases;
    for (int n = 1; n <= 4; ++n)
        for (int type : {xbe::st::GROUPBOX, xbe::st::RAISEDBOX})
            cases.push_back({n, type, true});
    cases.push_back({3, xbe::st::GROUPBOX, false});
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.captions) + " type " + std::to_string(k.type) + (k.autoSize ? "" : " fixed"));
        auto g = std::make_shared<zem::XbpRadioGroup>();
        g->type = k.type;
        g->autoSize = k.autoSize;
        g->captions.assign(all.begin(), all.begin() + k.captions);
        g->configure(d->drawingArea(), nullptr, {20, 20}, {300, 60}, {}, true);
        ASSERT_TRUE(g->create());
        QFontMetricsF fm(g->widget()->font());
        // Ascent and descent are rounded separately. With 11.5 and 3.5 this gives 12 + 4 + 4 = 20,
        // whereas rounding the sum would give 19.
        const int fh = int(std::round(fm.ascent()) + std::round(fm.descent())) + 4;
        EXPECT_EQ(g->fontHeight(), fh);
        int widest = 0;
        for (int i = 0; i < k.captions; ++i)
            widest = std::max(widest, int(std::round(fm.horizontalAdvance(QString::fromStdString(all[size_t(i)])))));
        // Only a group box reserves a line for its title; a raised box starts with its first
        // button.
        const int title = k.type == xbe::st::GROUPBOX ? fh : 0;
        // For a line height of 20, three captions in a group box need 3 * 20 + 4 + 20 = 84.
        // Positions count from the bottom, so the buttons stand at 84 - 20 - 2 - 20 = 42, then 22
        // and 2. A fixed group keeps {300, 60}, and its buttons are placed by the same formula.
        const xbp::XbSize size =
            k.autoSize ? xbp::XbSize{widest + 36, k.captions * fh + 4 + title} : xbp::XbSize{300, 60};
        EXPECT_EQ(g->currentSize(), size);
        ASSERT_EQ(int(g->radioButtons().size()), k.captions);
        for (int i = 0; i < k.captions; ++i) {
            const auto& b = g->radioButtons()[size_t(i)];
            EXPECT_EQ(b->currentPos(), (xbp::XbPoint{4, size.h - fh - 2 - title - i * fh})) << i;
            EXPECT_EQ(b->currentSize(), (xbp::XbSize{size.w - 8, fh}));
            EXPECT_EQ(b->tabStop, i == 0);
            // The first button wins over the last: a single button is GROUP_BEGIN, and two buttons
            // are GROUP_BEGIN and GROUP_END with nothing in between.
            EXPECT_EQ(b->group, i == 0 ? xbe::GROUP_BEGIN : i == k.captions - 1 ? xbe::GROUP_END : xbe::GROUP_WITHIN);
            EXPECT_EQ(b->caption, all[size_t(i)]);
        }
        g->destroyGroup();
        EXPECT_TRUE(g->captions.empty());
        EXPECT_TRUE(g->radioButtons().empty());
    }
}

TEST_F(DataControlsTest, RadioGroupValueClicksAndFocus)
{
    auto d = makeMask();
    static int stored = 0;
    // Assigned separately because a static is initialised once only, and a repeated run in the
    // same process would otherwise start with the 3 stored at the end.
    stored = 2;
    xb::registerFunction("__radioLink", [](xb::Args a) {
        // A missing or NIL argument is a read and must not overwrite the value; the block passes
        // NIL on when the group only wants to load.
        if (!a.empty() && !a[0].isNil())
            stored = int(a[0].toNum());
        return Value(stored);
    });
    auto g = std::make_shared<zem::XbpRadioGroup>();
    g->captions = {"Eins", "Zwei", "Drei", "Vier"};
    g->dataLink = xb::macroEval("{|x| __radioLink(x)}");
    std::vector<std::string> notes;
    g->selected = Value(xb::makeBlock([&](xb::Args a) {
        notes.push_back(xb::displayValue(xb::arg(a, 0)) + " " + xb::displayValue(xb::arg(a, 1)));
        return Value();
    }));
    g->configure(d->drawingArea(), nullptr, {40, 40}, {}, {}, true);
    ASSERT_TRUE(g->create());
    activate(d);
    auto on = [&] {
        std::vector<bool> s;
        for (const auto& b : g->radioButtons())
            s.push_back(b->isSelected());
        return s;
    };
    // Without an argument the number comes from the data link, here 2, which turns on the second
    // button.
    EXPECT_EQ(g->setData(), 2);
    EXPECT_EQ(on(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(g->setData(Value(7)), 7) << "a number past the buttons shows none";
    EXPECT_EQ(on(), (std::vector<bool>{false, false, false, false}));
    // The number set is kept as it was, although no button stands for it; getData() goes by the
    // buttons and answers 0.
    EXPECT_EQ(g->editBuffer(), 7);
    EXPECT_EQ(g->getData(), 0);
    EXPECT_EQ(stored, 2) << "no button on: the data link is left alone";

    // A click shows the button on, tells the block and stores nothing.
    QTest::mouseClick(g->radioButtons()[2]->widget(), Qt::LeftButton, {}, QPoint(6, 6));
    pump();
    EXPECT_EQ(on(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(g->current(), 3);
    EXPECT_EQ(notes, std::vector<std::string>{".T. 3"});
    EXPECT_EQ(stored, 2);
    // Only getData() writes through the link: the click left 2 stored, and this call changes it to
    // 3.
    EXPECT_EQ(g->getData(), 3);
    EXPECT_EQ(stored, 3);

    // The focus goes to the button that is on, or to the first.
    g->setInputFocus();
    pump();
    EXPECT_TRUE(focused(g->radioButtons()[2]));
    g->setData(Value(0));
    g->setInputFocus();
    pump();
    EXPECT_TRUE(focused(g->radioButtons()[0]));
    // The focus alone makes the first button current, but does not turn it on. getData() therefore
    // still answers 0.
    EXPECT_EQ(g->current(), 1);
    EXPECT_EQ(g->getData(), 0);
}

// ---- all of them in one mask ----

TEST_F(DataControlsTest, MaskWithEveryDataControl)
{
    const std::string kunden = (root / "KUNDEN.DBF").string();
    ASSERT_TRUE(dbe::DbCreate(kunden, {{"NAME", 'C', 20, 0},
                                       {"NOTIZ", 'M', 10, 0},
                                       {"AKTIV", 'L', 1, 0},
                                       {"LAND", 'C', 20, 0},
                                       {"VERSAND", 'N', 1, 0}}));
    // The alias KUN is what the link blocks name, so the table must be open before any of them
    // runs.
    ASSERT_TRUE(dbe::DbUseArea(true, "", kunden, "KUN", false));
    ASSERT_TRUE(dbe::DbAppend());
    dbe::FieldPut("NAME", Value("Dorn"));
    dbe::FieldPut("NOTIZ", Value("Liefert nur montags.\r\nRabatt 5 %"));
    dbe::FieldPut("AKTIV", Value(true));
    dbe::FieldPut("LAND", Value("Österreich"));
    dbe::FieldPut("VERSAND", Value(2));
    dbe::DbCommit();
    // For "NAME" this builds {|x| IIF(x == NIL, KUN->NAME, KUN->NAME := x)}: NIL reads the field,
    // any other value is assigned to it.
    auto link = [](const char* f) {
        return xb::macroEval(std::string("{|x| IIF(x == NIL, KUN->") + f + ", KUN->" + f + " := x)}");
    };

    auto d = makeMask("KUNMASKE", {460, 420});
    d->cargo = Value::array({Value(1), Value(1), Value("KUN")});
    auto area = d->drawingArea();
    auto label = [&](const char* text, int y) {
        auto l = std::make_shared<xbp::XbpStatic>();
        l->caption = Value(text);
        l->options = xbe::so::RIGHT | xbe::so::VCENTER;
        l->configure(area, nullptr, {10, y}, {100, 24}, {}, true);
        l->create();
    };
    label("Name :", 370);
    auto name = std::make_shared<zem::XbpGet>();
    name->configure(area, nullptr, {120, 370}, {220, 24}, {}, true);
    name->dataLink = link("NAME");
    name->create();
    label("Notiz :", 300);
    auto notiz = std::make_shared<zem::XbpGetMemo>();
    notiz->configure(area, nullptr, {120, 290}, {300, 70}, {}, true);
    notiz->dataLink = link("NOTIZ");
    notiz->OrgField = Value("KUN->NOTIZ");
    notiz->create();
    auto aktiv = std::make_shared<zem::XbpchkBox>();
    aktiv->caption = "Aktiv";
    aktiv->configure(area, nullptr, {120, 250}, {120, 24}, {}, true);
    aktiv->dataLink = link("AKTIV");
    aktiv->create();
    label("Land :", 210);
    auto land = std::make_shared<zem::XbpGetCombobox>();
    land->configure(area, nullptr, {120, 210}, {220, 26}, {}, true);
    land->dataLink = xb::macroEval("{|x| IIF(x == NIL, KUN->LAND, KUN->LAND := x)}");
    land->create();
    land->setItems(Value::array({Value("Deutschland"), Value("Österreich"), Value("Schweiz")}));
    auto versand = std::make_shared<zem::XbpRadioGroup>();
    versand->caption = Value("Versand");
    versand->captions = {"Post", "Spedition", "Abholung"};
    versand->dataLink = link("VERSAND");
    versand->configure(area, nullptr, {120, 60}, {}, {}, true);
    versand->create();

    auto ctrl = controllerFor(d);
    // The order of creation, which here is also top to bottom on the screen (y from 370 down to
    // 60).
    const std::vector<xbp::PartRef> five = {name, notiz, aktiv, land, versand};
    EXPECT_EQ(ctrl->getList(), five);
    // The controller keeps its focus list bottom up.
    EXPECT_EQ(ctrl->focusList(), std::vector<xbp::PartRef>(five.rbegin(), five.rend()));
    EXPECT_EQ(aktiv->Controller.isObject(), true);
    EXPECT_EQ(land->controller.isObject(), true);
    activate(d);
    ctrl->setData();
    // LAND is 20 characters wide, so its value arrives padded with blanks that have to be cut
    // before comparing.
    EXPECT_EQ(std::string(xb::rtrim(land->editBuffer())), "Österreich");
    EXPECT_EQ(versand->current(), 2);
    EXPECT_TRUE(aktiv->isSelected());

    // Tab walks the five in screen order and comes round again; the memo keeps Enter.
    click(name);
    for (const auto& next : {xbp::PartRef(notiz), xbp::PartRef(aktiv), xbp::PartRef(land)}) {
        key(xbe::K_TAB);
        EXPECT_TRUE(focused(next)) << next->className();
    }
    key(xbe::K_TAB);
    // VERSAND holds 2, so the focus enters at index 1. The next Tab leaves the whole group instead
    // of moving to its third button.
    EXPECT_TRUE(focused(versand->radioButtons()[1])) << "the group's chosen button";
    key(xbe::K_TAB);
    EXPECT_TRUE(focused(name));

    // Writing back a mask nobody edited must reproduce the record byte for byte; a difference
    // would mean that a control altered its value between setData() and getData().
    const std::string before = fileBytes(kunden);
    ctrl->getData();
    dbe::DbCommit();
    EXPECT_EQ(fileBytes(kunden), before);

    // The gallery: the mask with the memo's menu open.
    zem::XbpSaveShCuts(Value::array({entry("Gruß", "Mit freundlichen Grüßen")}));
    notiz->RbUp(Value::array({Value(40), Value(30)}));
    auto menu = zem::XbpGetMemo::contextMenu();
    ASSERT_TRUE(menu->isPoppedUp());
    // The menu is handed over separately so that the saved picture includes it; it must still be
    // open at this point and is hidden only afterwards.
    QImage shot = zem::test::saveGallery(d, "data_controls", {menu});
    EXPECT_FALSE(shot.isNull());
    menu->hide();
}

}  // namespace
}  // namespace formtest
