// The message box: answers by button, trap key, Enter, Esc and the frame; captions, sizes and line
// positions against the layout rules; masks and root window disabled while it is open; nested boxes,
// a worker's question, the shell's messages through it and the focus afterwards. The gallery picture is
// controls_alert_yes_no.png.
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/mask/alertbox.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installation.h"
#include "platform/dbe/dbe.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/stddialogs.h"
#include "platform/xbp/tests/guienv.h"

#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <thread>

namespace zem {
namespace {

using namespace xb;
using namespace xb::xbp;

constexpr int kF1 = xbe::K_F1;

Value texts(std::initializer_list<const char*> items)
{
    std::vector<Value> v;
    for (const char* s : items)
        v.emplace_back(s);
    return Value::array(std::move(v));
}

// The captions a box shows for the argument: the default "~Ok" for NIL.
std::vector<std::string> captionsOf(const Value& captions)
{
    // An empty array gives an empty list, not the default caption; checkLayout needs at least one
    // caption.
    std::vector<std::string> out;
    if (!captions.isArray())
        return {"~Ok"};
    for (const Value& v : captions.asArray().items)
        out.push_back(v.toStr());
    return out;
}

Value pair(double a, double b) { return Value::array({Value(a), Value(b)}); }
// The two roundings differ and the layout uses both: cut drops the fraction (7.5 gives 7) for
// centring offsets, px rounds to the nearest (7.5 gives 8) for final positions and sizes.
int cut(double v) { return int(std::trunc(v)); }
int px(double v) { return int(std::lround(v)); }

// {width, height} of a text in a font, measured as the box measures.
std::pair<double, double> measure(const std::string& font, const std::string& text)
{
    // A presentation space of its own, so texts can be measured without a window. The font must be
    // set before the query, since the extents depend on it.
    XbpPresSpace ps;
    ps.create();
    ps.setFont(font);
    const Value box = ps.queryTextBox(text);
    return {box[2][0].toNum() - box[0][0].toNum(), box[0][1].toNum() - box[1][1].toNum()};
}

// The layout rules, computed from the captions, the text and the icon size.
void checkLayout(const AlertBoxView& box, const std::vector<std::string>& captions, const std::string& text,
                 double iw, const std::string& what)
{
    // Four buttons at most are expected, whatever the number of captions. The list must not be
    // empty, because captions[longest] is read below.
    const size_t n = std::min<size_t>(4, captions.size());
    size_t longest = 0;
    // The longest caption is chosen by its length in characters, not by its width in pixels, and
    // the first one wins a tie.
    for (size_t k = 1; k < n; ++k)
        if (utf8Length(captions[k]) > utf8Length(captions[longest]))
            longest = k;
    const auto [w0, h0] = measure(kDialogFont, captions[longest]);
    // The button width and gap come from that one caption and hold for the whole row. A caption of
    // 4 characters measuring 40 x 14 gives bw = 60, bh = 28 and gap = 15, so two buttons need rowW
    // = 2 * 75 = 150.
    const double bw = 1.5 * w0, bh = 2 * h0, gap = bw / double(utf8Length(captions[longest]));
    const double rowW = double(n) * (bw + gap);

    std::vector<std::pair<std::string, std::pair<double, double>>> lines;
    double textW = 0, textH = 0;
    std::string rest = text;
    // Cuts the text at each ";" until only blanks are left. "Eins;;Drei" gives "Eins", " " and
    // "Drei": the empty middle part becomes a blank so that it still has a height. "Zeile;" leaves
    // an empty rest, which ends the loop without another line.
    while (!std::string_view(trimSpace(rest)).empty()) {
        const size_t semi = rest.find(';');
        std::string line = rest.substr(0, semi);
        rest = semi == std::string::npos ? "" : rest.substr(semi + 1);
        if (trimSpace(line).empty())
            line = " ";
        const auto size = measure(kMessageFont, line);
        lines.push_back({line, size});
        textW = std::max(textW, size.first);
        textH += size.second + 2;
    }

    // With rowW = 150, a single line of 200 x 14, bh = 28 and an icon of 30, the area is 200 + 20
    // + 45 = 265 wide and 16 + 56 + 10 = 82 high.
    const XbSize area = box.window->drawingArea()->currentSize();
    EXPECT_EQ(area, (XbSize{px(std::max(rowW + 20, textW + 20) + 1.5 * iw), px(textH + 2 * bh + 10)})) << what;
    const double ax = area.w, ay = area.h;

    // A failed ASSERT leaves just this helper. The calling hook goes on and still posts its keys,
    // so the box gets closed.
    ASSERT_EQ(box.lines.size(), lines.size()) << what;
    // Next to an icon the lines are left-aligned at 1.75 * iw, which is 52.5 for 30 pixels.
    // Without one the text block is centred, and shorter lines are centred within the block.
    const double x0 = iw > 0 ? 1.75 * iw : cut((ax - textW) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const AlertLine& l = box.lines[i];
        const auto [w, h] = lines[i].second;
        EXPECT_EQ(l.text, lines[i].first) << what << " line " << i;
        // y counts from the bottom, so the first line has the largest value. With bh = 28 and two
        // lines of height 14, textH is 32: the first line stands at 63 + 32 - 16 = 79 and the last
        // at 63.
        EXPECT_DOUBLE_EQ(l.y, 2.25 * bh + textH - double(i + 1) * (h + 2)) << what << " line " << i;
        EXPECT_DOUBLE_EQ(l.x, iw > 0 ? x0 : x0 + (textW - w) / 2) << what << " line " << i;
    }
    if (iw > 0) {
        ASSERT_TRUE(box.icon) << what;
        EXPECT_EQ(box.icon->currentPos(), (XbPoint{px(iw / 3), px(ay - 1.5 * iw)})) << what;
    } else {
        EXPECT_FALSE(box.icon) << what;
    }

    ASSERT_EQ(box.buttons.size(), n) << what;
    // Three placements of the row: centred in the area without an icon, centred against the text
    // and shifted past the icon when the row is narrower than the text, or starting at 1.75 * iw
    // otherwise. Without an icon, ax = 220 and rowW = 150 give 35 + 7.5 = 42.5, which px turns
    // into 43.
    double x = iw == 0 ? cut((ax - rowW) / 2) + gap / 2
               : rowW < textW ? cut((textW - rowW) / 2) + 1.5 * iw + gap / 2
                              : 1.75 * iw;
    for (size_t k = 0; k < n; ++k) {
        const auto& b = box.buttons[k];
        // The cargo is the button's number counted from 1, the same number AlertBox returns when
        // that button answers.
        EXPECT_EQ(b->cargo.toNum(), double(k + 1)) << what;
        EXPECT_EQ(b->currentPos(), (XbPoint{px(x), px(bh / 2)})) << what << " button " << k;
        // The caption is compared without its blanks, so " OK " counts as well. Such a button
        // carries a picture number in place of text, and its size is left unchecked.
        if (trimBlanks(captions[k]) == "OK") {
            EXPECT_EQ(b->caption.toNum(), 13) << what;  // the green check mark
        } else {
            EXPECT_EQ(b->caption.toStr(), captions[k]) << what;
            EXPECT_EQ(b->currentSize(), (XbSize{px(bw), px(bh)})) << what << " button " << k;
        }
        EXPECT_EQ(b->isDefault, k == 0) << what;
        // A single button stands outside any group, so n == 1 has to be tested before k == 0.
        EXPECT_EQ(b->group, n == 1 ? xbe::GROUP_NOGROUP
                            : k == 0 ? xbe::GROUP_BEGIN
                            : k + 1 == n ? xbe::GROUP_END
                                         : xbe::GROUP_WITHIN)
            << what;
        x += bw + gap;
    }
}

class AlertBoxTest : public xb::xbp::test::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ZemDef().Initclass();
        MskResetRegistry();
        registerModalityFunctions();
        oxa::test::installation(temp.path());
        // Fixes the screen size that the centring tests calculate with, so their results do not
        // depend on the display the tests run on.
        ZemSetMaxScreenSize(pair(1024, 738));
    }
    void TearDown() override
    {
        // The hook set by answerWith holds a pointer to this fixture, so it has to go before the
        // fixture does.
        setAlertBoxHook(nullptr);
        setMessageBoxFn(nullptr);
        MskResetRegistry();
        GuiTest::TearDown();
        dbe::DbCloseAll();
        ZemDef().Initclass();
    }

    // A shown mask window registered under name.
    std::shared_ptr<XbpZemDialog> mask(const std::string& name, XbPoint pos = {60, 60})
    {
        auto d = std::make_shared<XbpZemDialog>();
        d->title = name;
        d->m(ZM::ZemMaske) = Value(name);
        d->configure(appDesktop(), nullptr, pos, {300, 200}, {}, true);
        EXPECT_TRUE(d->create());
        MaskRegistration reg;
        // Registration is what makes the window one of the masks a box disables; creating it is
        // not enough.
        reg.window = Value(d);
        MskRegister(name, reg);
        takeQueued();
        return d;
    }

    // Answers the next box with the events answer posts, after looking at it.
    void answerWith(std::function<void(const AlertBoxView&)> answer)
    {
        // The hook stays in place for later boxes until another call replaces it. The view is
        // copied into seen first, and its shared pointers keep the window object usable for checks
        // after the box has closed.
        setAlertBoxHook([this, answer](const AlertBoxView& box) {
            seen = box;
            answer(box);
        });
    }

    // Where the box that open shows stands, and its size; Esc closes it.
    struct Placed {
        XbPoint at;
        XbSize size;
    };
    Placed placeOf(const std::function<void()>& open)
    {
        // The hook writes into this local by reference. That works because open returns only after
        // the box has closed, when position and size have been read.
        Placed p;
        answerWith([&p](const AlertBoxView& box) {
            p.at = box.window->currentPos();
            p.size = box.window->currentSize();
            postAppEvent(xbe::P_Keyboard, Value(27), Value(), box.window);
        });
        open();
        return p;
    }

    oxa::test::TempDir temp{"oxa-alertbox"};
    AlertBoxView seen;
};

// Queues the key and does not wait for it: posted from a hook, it is handled once the box's event
// loop runs.
void keyTo(const PartRef& part, int key) { postAppEvent(xbe::P_Keyboard, Value(key), Value(), part); }

TEST_F(AlertBoxTest, AnswersButtonsAndLayout)
{
    // The first four values double as indexes into box.buttons, so their order matters; Window
    // stands for the box itself.
    enum Target { First, Second, Third, Fourth, Window };
    struct Step {
        Target to;
        int event;  // P_Keyboard, P_Activate or P_Close
        int key = 0;
    };
    struct Case {
        const char* what;
        Value captions;
        Value traps;
        Value icon;
        std::vector<Step> steps;
        int result;
    };
    const Value yesNo = texts({"Ja", "Nein"});
    const Value jn = texts({"J", "N"});
    // The cases that expect no match carry a second step, Esc. If the first key had answered the
    // box, the result would be that button's number; -1 shows that the key was passed over and Esc
    // closed the box.
    const Case cases[] = {
        {"defaults, Enter", Value(), Value(), Value(), {{First, xbe::P_Keyboard, 13}}, 1},
        {"picture caption", texts({" OK "}), Value(), Value(11), {{First, xbe::P_Keyboard, 13}}, 1},
        {"trap j", yesNo, jn, Value(12), {{First, xbe::P_Keyboard, 'j'}}, 1},
        {"trap J", yesNo, jn, Value(12), {{First, xbe::P_Keyboard, 'J'}}, 1},
        {"trap n", yesNo, jn, Value(12), {{First, xbe::P_Keyboard, 'n'}}, 2},
        {"trap N", yesNo, jn, Value(12), {{Second, xbe::P_Keyboard, 'N'}}, 2},
        {"Alt+J", yesNo, jn, Value(12), {{Second, xbe::P_Keyboard, xbe::alt(xbe::vk('J'))}}, 1},
        {"Alt+N", yesNo, jn, Value(12), {{First, xbe::P_Keyboard, xbe::alt(xbe::vk('N'))}}, 2},
        {"Alt+F4 is no letter", texts({"Speichern", "Nein"}), texts({"S", "N"}), Value(),
         {{First, xbe::P_Keyboard, xbe::alt(xbe::fkey(4))}, {First, xbe::P_Keyboard, 27}}, -1},
        {"Enter without Enter trap, first", yesNo, jn, Value(12), {{First, xbe::P_Keyboard, 13}}, 1},
        {"Enter without Enter trap, second", yesNo, jn, Value(12), {{Second, xbe::P_Keyboard, 13}}, 2},
        {"Enter trap, second has focus", yesNo, Value(), Value(), {{Second, xbe::P_Keyboard, 13}}, 1},
        {"Esc", yesNo, jn, Value(12), {{Second, xbe::P_Keyboard, 27}}, -1},
        {"frame close", yesNo, jn, Value(), {{Window, xbe::P_Close}}, -1},
        {"activate third of three", texts({"Ja", "Nein", "Abbrechen"}), Value(), Value(),
         {{Third, xbe::P_Activate}}, 3},
        {"four captions, Enter on the fourth", texts({"Ja", "Nein", "Später", "Abbrechen"}), texts({"J", "N"}),
         Value(12), {{Fourth, xbe::P_Keyboard, 13}}, 4},
        {"five captions, fifth trap", texts({"A", "B", "C", "D", "E"}), texts({"A", "B", "C", "D", "E"}), Value(),
         {{First, xbe::P_Keyboard, 'e'}}, 5},
        // F1 is 65648: cut to a character it would read "p".
        {"function key never matches", yesNo, texts({"P"}), Value(),
         {{First, xbe::P_Keyboard, kF1}, {First, xbe::P_Keyboard, 27}}, -1},
        {"lower-case trap never matches", yesNo, texts({"j"}), Value(),
         {{First, xbe::P_Keyboard, 'j'}, {First, xbe::P_Keyboard, 27}}, -1},
    };
    // The doubled ";" puts a blank line in the middle, so the layout check covers three lines in
    // each case.
    const std::string text = "Der Auftrag wurde gebucht.;;Weiter mit der nächsten Rechnung?";
    for (const Case& c : cases) {
        const std::vector<std::string> captions = captionsOf(c.captions);
        answerWith([&](const AlertBoxView& box) {
            // An icon is expected to be 30 pixels wide, and 0 stands for no icon, which selects
            // the other branches of the layout rules.
            checkLayout(box, captions, text, c.icon.isNil() ? 0 : 30, c.what);
            // The steps are queued together before the box handles the first one, so a later step
            // is there if an earlier one does not close the box.
            for (const Step& s : c.steps) {
                const PartRef to = s.to == Window ? PartRef(box.window) : PartRef(box.buttons.at(size_t(s.to)));
                postAppEvent(s.event, s.event == xbe::P_Keyboard ? Value(s.key) : Value(), Value(), to);
            }
        });
        const int result = AlertBox(Value(7), Value(), Value(text), c.captions, c.icon, Value("Frage"), c.traps);
        EXPECT_EQ(result, c.result) << c.what;
        ASSERT_TRUE(seen.window) << c.what;
        EXPECT_EQ(seen.window->maske(), "PM7") << c.what;
        EXPECT_EQ(seen.window->getTitle(), "Frage") << c.what;
        EXPECT_TRUE(seen.window->alwaysOnTop) << c.what;
        // The window is destroyed by the time AlertBox returns; the object can still be asked
        // because seen holds it.
        EXPECT_FALSE(seen.window->isCreated()) << c.what;
        // Cleared so that the check of seen.window in the next case proves that a new box opened,
        // and is not met by the previous one.
        seen = {};
    }
}

TEST_F(AlertBoxTest, WithoutArgumentsOneOkButtonNoTextProfilePM2)
{
    answerWith([](const AlertBoxView& box) {
        checkLayout(box, {"~Ok"}, "", 0, "defaults");
        keyTo(box.buttons.front(), 13);
    });
    EXPECT_EQ(AlertBox(), 1);
    // Without a number the profile is PM2, whereas a number is appended to "PM", as 7 gives PM7.
    EXPECT_EQ(seen.window->maske(), "PM2");
    EXPECT_EQ(seen.window->getTitle(), "");  // the title " " as the window shows it
    EXPECT_TRUE(seen.lines.empty());
}

TEST_F(AlertBoxTest, TextLinesBlankLinesAndIcon)
{
    struct Case {
        const char* text;
        // The expected lines are written out by hand. checkLayout splits the text with a loop of
        // its own, so these lists also guard against the box and that loop sharing a mistake.
        std::vector<std::string> lines;
        Value icon;
        Value captions;
    };
    const Case cases[] = {
        {"Eins;;Drei", {"Eins", " ", "Drei"}, Value(), Value()},
        {"Eins;;Drei", {"Eins", " ", "Drei"}, Value(11), Value()},
        {"Zeile;", {"Zeile"}, Value(), Value()},  // a ";" at the end adds no line
        {"Zeile;   ", {"Zeile"}, Value(13), Value()},
        {"   ", {}, Value(), Value()},
        // With an icon and a button row wider than the text the row starts at 1.75 x iw.
        {"Ja?", {"Ja?"}, Value(12), texts({"Übernehmen", "Verwerfen", "Abbrechen"})},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> captions = captionsOf(c.captions);
        answerWith([&](const AlertBoxView& box) {
            checkLayout(box, captions, c.text, c.icon.isNil() ? 0 : 30, c.text);
            // Esc goes to the window here and not to a button, so the box must accept it without a
            // button as the target.
            keyTo(box.window, 27);
        });
        EXPECT_EQ(AlertBox(Value(), Value(), Value(c.text), c.captions, c.icon), -1) << c.text;
        std::vector<std::string> lines;
        for (const AlertLine& l : seen.lines)
            lines.push_back(l.text);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST_F(AlertBoxTest, MasksAndRootWindowDisabledWhileOpenFocusBackAfter)
{
    auto root = mask("000", {0, 400});
    ZemDef().set(ZD::ZemMainDialog, Value(root));
    auto list = mask("560");
    auto record = mask("560M", {400, 60});
    auto field = make<XbpSle>(record->drawingArea(), {10, 10}, {120, 24});
    activate(record);
    field->setInputFocus();
    // The focus moves through the event loop, so the test waits for it. Opening the box earlier
    // would leave no settled focus to return to.
    ASSERT_TRUE(xb::xbp::test::pumpUntil([&] { return appFocus() == field; }));

    // The expectations inside the hook count for nothing if the hook does not run; this flag shows
    // that it did.
    bool checked = false;
    answerWith([&](const AlertBoxView& box) {
        for (const auto& w : {root, list, record})
            EXPECT_FALSE(w->isEnabled()) << w->maske();
        // The modal counter is checked on the two masks, while for the root window only the
        // enabled state is.
        for (const auto& w : {list, record})
            EXPECT_EQ(w->m(ZM::zemModalCounter).toNum(), 1) << w->maske();
        EXPECT_TRUE(box.window->isEnabled());
        EXPECT_TRUE(box.window->isVisible());
        EXPECT_TRUE(ZemDef().getBool(ZD::ZemAlertmsgopen));
        EXPECT_TRUE(ZemDef().get(ZD::ZemAlertmsgobj).identical(Value(box.window)));
        EXPECT_TRUE(xb::xbp::test::pumpUntil([&] { return box.buttons.front()->hasInputFocus(); }));
        checked = true;
        keyTo(box.buttons.front(), 13);
    });
    EXPECT_EQ(AlertBox(Value(), Value(field), Value("Gespeichert.")), 1);
    EXPECT_TRUE(checked);
    for (const auto& w : {root, list, record})
        EXPECT_TRUE(w->isEnabled()) << w->maske();
    for (const auto& w : {list, record})
        EXPECT_EQ(w->m(ZM::zemModalCounter).toNum(), 0) << w->maske();
    EXPECT_FALSE(ZemDef().getBool(ZD::ZemAlertmsgopen));
    EXPECT_TRUE(ZemDef().get(ZD::ZemAlertmsgobj).isNil());
    // The focus comes back through events as well, hence the wait and not a direct comparison.
    EXPECT_TRUE(xb::xbp::test::pumpUntil([&] { return appFocus() == field; }));
}

TEST_F(AlertBoxTest, ABoxOpenedInAnotherBoxsLoopKeepsTheOuterState)
{
    auto root = mask("000", {0, 400});
    ZemDef().set(ZD::ZemMainDialog, Value(root));
    auto list = mask("560");
    // A callback that runs in the outer box's loop opens the inner box.
    auto helper = makeDialog({100, 60}, "Hilfe");
    // The helper window is made without mask(), so it is not entered in the mask registry.
    auto trigger = make<XbpPushButton>(helper->drawingArea(), {0, 0}, {80, 24});
    std::shared_ptr<XbpZemDialog> outer;
    int inner = 0;
    // The slot captures the test's locals by reference. It runs inside the outer AlertBox call, so
    // they are still alive.
    trigger->setSlot("activate", [&](const Value&, const Value&, XbpPart&) {
        // Replaces the hook for the inner box. The outer box's hook has done its work by now,
        // since it posted the event that led here.
        answerWith([&](const AlertBoxView& box) {
            EXPECT_TRUE(ZemDef().get(ZD::ZemAlertmsgobj).identical(Value(box.window)));
            EXPECT_FALSE(outer->isEnabled());
            keyTo(box.buttons.at(1), 'N');
        });
        inner = AlertBox(Value(5), Value(), Value("Innen"), texts({"Ja", "Nein"}), Value(12), Value(), texts({"J", "N"}));
        // The outer box is still open: its state stands, the root window and the masks stay disabled.
        EXPECT_TRUE(ZemDef().getBool(ZD::ZemAlertmsgopen));
        EXPECT_TRUE(ZemDef().get(ZD::ZemAlertmsgobj).identical(Value(outer)));
        EXPECT_TRUE(outer->isEnabled());
        EXPECT_FALSE(root->isEnabled());
        EXPECT_FALSE(list->isEnabled());
        // The counter stands at 1, not 0: closing the inner box must not release the mask that the
        // outer box still holds.
        EXPECT_EQ(list->m(ZM::zemModalCounter).toNum(), 1);
        // Ends the outer box with Esc, which is where the -1 expected below comes from.
        keyTo(outer->drawingArea(), 27);
        return Value();
    });
    answerWith([&](const AlertBoxView& box) {
        // outer has to be set before the event is posted, because the trigger's slot reads it.
        outer = box.window;
        postAppEvent(xbe::P_Activate, Value(), Value(), trigger);
    });
    EXPECT_EQ(AlertBox(Value(4), Value(), Value("Außen")), -1);
    // inner starts at 0, so 2 shows both that the slot ran and that "N" chose the second button.
    EXPECT_EQ(inner, 2);
    EXPECT_FALSE(ZemDef().getBool(ZD::ZemAlertmsgopen));
    EXPECT_TRUE(ZemDef().get(ZD::ZemAlertmsgobj).isNil());
    EXPECT_TRUE(root->isEnabled());
    EXPECT_TRUE(list->isEnabled());
}

TEST_F(AlertBoxTest, ShellMessagesShowThroughTheBoxAlsoFromAWorker)
{
    registerAlertBoxFunctions();
    struct Case {
        const char* what;
        bool worker;
        // 0 means no letter is typed: Enter goes to the second button instead.
        int key;  // typed on the first button
        bool answer;
    };
    const Case cases[] = {
        {"yes by J", false, 'j', true},
        {"no by N", false, 'N', false},
        {"Esc is no", false, 27, false},
        {"worker, yes", true, 'J', true},
        {"worker, no by Enter on Nein", true, 0, false},
    };
    for (const Case& c : cases) {
        answerWith([&](const AlertBoxView& box) {
            EXPECT_EQ(box.window->maske(), "PM2011") << c.what;
            EXPECT_EQ(box.window->getTitle(), "Benutzerwechsel") << c.what;
            ASSERT_EQ(box.buttons.size(), 2u) << c.what;
            EXPECT_EQ(box.buttons[0]->caption.toStr(), "Ja") << c.what;
            EXPECT_EQ(box.buttons[1]->caption.toStr(), "Nein") << c.what;
            ASSERT_TRUE(box.icon) << c.what;
            EXPECT_EQ(box.icon->caption.toNum(), 12) << c.what;
            ASSERT_FALSE(box.lines.empty()) << c.what;
            EXPECT_NE(box.lines[0].text.find("Wollen Sie den Benutzer wechseln?"), std::string::npos) << c.what;
            if (c.key)
                keyTo(box.buttons[0], c.key);
            else
                keyTo(box.buttons[1], 13);
        });
        // Starts as the opposite of what is expected, so a call that leaves it unset fails the
        // case.
        bool answer = !c.answer;
        if (c.worker) {
            std::atomic<bool> done{false};
            std::thread t([&] {
                answer = Mess_Jn(Value(2011));
                done = true;
            });
            // The worker's question is shown on this thread, so events must be handled until the
            // worker is done. Joining first would block the thread the box needs, and neither
            // would get any further.
            EXPECT_TRUE(xb::xbp::test::pumpUntil([&] { return done.load(); })) << c.what;
            t.join();
        } else {
            answer = Mess_Jn(Value(2011));
        }
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_TRUE(seen.window) << c.what;
        seen = {};
    }

    // An information box: the picture button and icon 11; Enter answers it.
    answerWith([](const AlertBoxView& box) { keyTo(box.buttons.front(), 13); });
    Mess(Value("Gespeichert."));
    ASSERT_TRUE(seen.window);
    EXPECT_EQ(seen.buttons.front()->caption.toNum(), 13);
    EXPECT_EQ(seen.icon->caption.toNum(), 11);
}

// A run's progress window is modal: a message or question of the run comes up over it and takes the keys
// pressed on its window. A box the keys never reach is closed after a while, so that the case fails
// instead of hanging.
TEST_F(AlertBoxTest, ABoxUnderARunsProgressWindowTakesItsKeys)
{
    registerAlertBoxFunctions();
    auto root = mask("000", {0, 400});
    ZemDef().set(ZD::ZemMainDialog, Value(root));
    activate(root);
    const struct {
        const char* what;
        Qt::Key key;
        bool question;
        bool answer;
    } cases[] = {
        {"a message, Enter", Qt::Key_Return, false, true},
        {"a question, J", Qt::Key_J, true, true},
        {"a question, N", Qt::Key_N, true, false},
        {"a question, Esc", Qt::Key_Escape, true, false},
        {"a question, Enter on the preselected Ja", Qt::Key_Return, true, true},
        {"a question, Space on the preselected Ja", Qt::Key_Space, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value line = ZemDispMess(Value("Lauf"), Value(root));
        ASSERT_TRUE(currentModalWindow());
        bool closedUnanswered = false;
        QWidget* under = nullptr;
        answerWith([&](const AlertBoxView& box) {
            // Read before the box's own loop runs, this is the modal window lying beneath the box;
            // its title is compared with "Lauf" below.
            under = currentModalWindow();
            // The timers may fire after the box has gone, so they hold it weakly and test it
            // again.
            std::weak_ptr<XbpZemDialog> weak = box.window;
            // Delayed until events are handled, when the box can take input. The click goes to the
            // native window and so passes Qt's modality rules, unlike keyTo, which names the
            // receiving part itself.
            QTimer::singleShot(0, [weak, key = c.key] {
                if (auto w = weak.lock(); w && w->widget() && w->widget()->windowHandle())
                    QTest::keyClick(w->widget()->windowHandle(), key);
            });
            QTimer::singleShot(3000, [weak, &closedUnanswered] {
                // isCreated also protects the captured flag: once the box has closed, the timer
                // does not touch it, even if this pass of the loop is long over.
                if (auto w = weak.lock(); w && w->isCreated()) {
                    closedUnanswered = true;
                    w->post(xbe::P_Close);
                }
            });
        });
        bool answer = false;
        if (c.question) {
            answer = Mess_Jn(Value(2011));
        } else {
            Mess(Value("Gespeichert."));
            // Mess gives no result to compare, so the answer is set to match the table; what
            // counts for a message is that the key closed it.
            answer = true;
        }
        EXPECT_FALSE(closedUnanswered) << "the box took no key";
        EXPECT_EQ(answer, c.answer);
        ASSERT_TRUE(seen.window);
        EXPECT_TRUE(under && under->windowTitle() == "Lauf");
        seen = {};
        // Closed in each pass so that the next one starts without a modal window, as the check
        // after the loop confirms.
        ZemDispMessClose(line);
    }
    EXPECT_FALSE(currentModalWindow());
}

TEST_F(AlertBoxTest, CentredOnTheScreenWhenAskedOrWhenTheProfileReachesAboveIt)
{
    // The first opening makes the profile; the second finds its top edge above the usable screen.
    answerWith([](const AlertBoxView& box) { keyTo(box.window, 27); });
    AlertBox(Value(77), Value(), Value("Eins"));
    ASSERT_TRUE(dbe::DbUseArea(true, "", GenFname("UserDef", Value("C"), Value("D")), "UDSET", false));
    // The key is put together from fixed widths, 25 + 50 + 25 = 100 characters, so the names must
    // be padded to find the record.
    const std::string key = padR("DEMO", 25) + padR("PM77", 50) + std::string(25, ' ');
    ASSERT_TRUE(dbe::DbSeek(Value(key)));
    dbe::FieldPut("AX", Value(300));
    dbe::FieldPut("AY", Value(200));
    dbe::FieldPut("PX", Value(40));
    // y counts from the bottom: 600 plus the height of 200 puts the top edge at 800, above the
    // usable 738.
    dbe::FieldPut("PY", Value(600));
    dbe::DbCloseArea();

    Placed p = placeOf([] { AlertBox(Value(77), Value(), Value("Eins")); });
    // Centred by the stored size of 300 x 200, which shows that the profile's size still applies
    // when its position is rejected.
    const Value centred = CenterPos(pair(300, 200), pair(1024, 738));
    EXPECT_EQ(p.at, (XbPoint{int(centred[0].toNum()), int(centred[1].toNum())}));

    // A new number, 78, has no prepared record, so the setting alone is what centres this box. The
    // expected place is worked out from the size the box really had.
    ZemDef().set(ZD::Zentral, Value(true));
    p = placeOf([] { AlertBox(Value(78), Value(), Value("Zwei")); });
    const Value middle = CenterPos(sizeValue(p.size), pair(1024, 738));
    EXPECT_EQ(p.at, (XbPoint{int(middle[0].toNum()), int(middle[1].toNum())}));
}

// A box with no owner (no field had the focus: a window just closed, a question asked from a run) stands
// over the window in front, else over the main window, not in the screen's corner.
TEST_F(AlertBoxTest, WithoutAnOwnerOverTheWindowInFrontElseOverTheMainWindow)
{
    auto root = mask("000", {0, 100});
    ZemDef().set(ZD::ZemMainDialog, Value(root));
    auto list = mask("2000", {420, 300});
    for (const bool listInFront : {true, false}) {
        SCOPED_TRACE(listInFront ? "the list in front" : "the window in front just closed");
        // Activated in both passes; hiding it in the second leaves no window in front, which moves
        // the box over to the root window.
        activate(list);
        if (!listInFront)
            list->hide();
        const Placed p = placeOf([] { AlertBox(Value(79), Value(), Value("Drei")); });
        const auto& over = listInFront ? list : root;
        const Value offset = CenterPos(sizeValue(p.size), sizeValue(over->currentSize()));
        // CenterPos gives an offset within the window's size, so the window's own position is
        // added to get screen coordinates.
        EXPECT_EQ(p.at, (XbPoint{over->currentPos().x + int(offset[0].toNum()), over->currentPos().y + int(offset[1].toNum())}));
    }
}

TEST_F(AlertBoxTest, AltF2AsksThroughTheBoxAndClosesTheMasksOnYes)
{
    registerAlertBoxFunctions();
    registerAboutFunctions();
    registerMaskRegistryFunctions();
    for (int yes : {0, 1}) {
        MskResetRegistry();
        setUserChangeFlag(false);
        auto root = mask("000", {0, 400});
        ZemDef().set(ZD::ZemMainDialog, Value(root));
        auto list = mask("560");
        // The mask takes itself out of the registry when it is closed. The check that 560 is gone
        // after "yes" relies on this slot.
        list->setSlot("close", [](const Value&, const Value&, XbpPart&) {
            Mskdel(Value("560"));
            return Value();
        });
        answerWith([&](const AlertBoxView& box) { keyTo(box.buttons.front(), yes ? 'J' : 'N'); });
        keyTo(root, xbe::alt(xbe::fkey(2)));
        // Handles events until the shortcut has opened the box. The limit of 100 passes makes a
        // missing box fail the check below instead of looping forever.
        for (int pass = 0; pass < 100 && !seen.window; ++pass)
            ZemAppEvent(Value(10), Value(0), Value(true));
        EXPECT_TRUE(seen.window) << yes;
        EXPECT_EQ(userChangeFlagged(), yes == 1) << yes;
        EXPECT_EQ(MskGet(Value("560")).isNil(), yes == 1) << yes;
        // The root window stays registered whichever answer is given; "yes" removes the list
        // alone.
        EXPECT_FALSE(MskGet(Value("000")).isNil()) << yes;
        seen = {};
    }
    // The flag outlives the test, and the last pass has set it, so it is cleared for the tests
    // that follow.
    setUserChangeFlag(false);
}

// A run without a display (oxatool eval) cancels every dialog: the box closes as from its frame.
TEST_F(AlertBoxTest, ClosedByTheStandardDialogHookOfARunWithoutDisplay)
{
    std::string title, text;
    // No answer hook is set here, so this dialog hook has to end the box by itself; the -1 below
    // is the result of a cancel.
    cancelStandardDialogs([&](const std::string& t, const std::string& x) {
        title = t;
        text = x;
    });
    EXPECT_EQ(AlertBox(Value(), Value(), Value("Erste;Zweite"), Value(), Value(), Value("Hinweis")), -1);
    // The hook writes to title and text by reference and TearDown does not remove it, so it must
    // go before these locals do.
    setStandardDialogHook(nullptr);
    EXPECT_EQ(title, "Hinweis");
    // The hook receives the message as one string, with the ";" separators turned into line
    // breaks.
    EXPECT_EQ(text, "Erste\nZweite");
}

TEST_F(AlertBoxTest, GalleryYesNoBox)
{
    answerWith([](const AlertBoxView& box) {
        // The picture has to be taken inside the hook, while the window exists; after AlertBox
        // returns it is destroyed.
        EXPECT_FALSE(test::saveGallery(box.window, "alert_yes_no").isNull());
        keyTo(box.buttons.front(), 'J');
    });
    EXPECT_EQ(AlertBox(Value(2011), Value(),
                       Value("Wollen Sie den Benutzer wechseln?;Alle Masken werden geschlossen."),
                       texts({"Ja", "Nein"}), Value(12), Value("Benutzerwechsel"), texts({"J", "N"})),
              1);
}

}  // namespace
}  // namespace zem
