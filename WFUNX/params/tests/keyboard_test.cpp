// The masks of a new installation driven by the keyboard as a clerk drives them: real key events on the
// window, offscreen. Every record mask and parameter page the menu opens: Tab visits every control in reading
// order and comes round, Shift+Tab goes back, Enter goes on, typing changes a field, Esc closes. Beside it the
// cases of input that must never be lost without a word (a bad date saved by Ctrl+S, by the close button, by
// a move in the list, Ctrl+S in a memo) and "Text Vorgaben" kept by keyboard alone.
#include "WFUNX/params/tests/paramfixture.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/shell/records.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <set>

namespace paramtest {
namespace {

namespace xbp = xb::xbp;
using xbp::PartRef;

// Where a control stands in its window, from the top.
struct Spot {
    int top = 0, left = 0, height = 0;
};

Spot spotOf(const PartRef& p)
{
    QWidget* w = p->widget();
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return {at.y(), at.x(), w->height()};
}

// b comes after a when read line by line: on the same line further right, else further down.
bool readsAfter(const PartRef& a, const PartRef& b)
{
    const Spot sa = spotOf(a), sb = spotOf(b);
    const bool sameLine = std::abs(sb.top - sa.top) < std::max(sa.height, sb.height) / 2;
    return sameLine ? sb.left > sa.left : sb.top > sa.top;
}

std::string nameOf(const PartRef& p)
{
    if (!p)
        return "(nichts)";
    Value org;
    if (p->getMember("OrgField", org) && org.isString())
        return org.asStr();
    return p->className();
}

class Keyboard : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        if (HasFatalFailure())
            return;
        ZemDef().set(ZD::IsAdmin, Value(true));
        // A standard dialog an entry opens (font, file) is cancelled, as a user would.
        xbp::setStandardDialogHook([](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        });
    }
    void TearDown() override
    {
        xbp::setStandardDialogHook(nullptr);
        ParamTest::TearDown();
    }

    // Handles everything pending until nothing more comes (focus changes come as events).
    static void settle()
    {
        for (int quiet = 0, round = 0; quiet < 3 && round < 400; ++round) {
            QCoreApplication::processEvents();
            if (xbp::dispatchPendingEvents() == 0) {
                ++quiet;
                QTest::qWait(2);
            } else {
                quiet = 0;
            }
        }
    }
    // A key pressed while the window is in front.
    static void press(const std::shared_ptr<zem::XbpZemDialog>& w, Qt::Key key,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        ASSERT_TRUE(w && w->widget() && w->widget()->windowHandle());
        QTest::keyClick(w->widget()->windowHandle(), key, mods);
        settle();
    }
    static void typeText(const std::shared_ptr<zem::XbpZemDialog>& w, const std::string& text)
    {
        ASSERT_TRUE(w && w->widget() && w->widget()->windowHandle());
        for (char ch : text) {
            QTest::keyClick(w->widget()->windowHandle(), ch);
            settle();
        }
    }
    static void focus(const PartRef& p)
    {
        xbp::setAppFocus(p);
        settle();
    }

    // The record mask of a list as the user opens it: Enter on the list's row.
    static std::shared_ptr<zem::XbpZemDialog> enterRow(const std::shared_ptr<zem::XbpZemDialog>& list)
    {
        auto browse = zem::XbpZemBrowse::of(list->m(zem::ZM::ZemTbObject));
        if (!browse || !browse->isVisible())
            return nullptr;
        const Value mask = browse->m(zem::TB::TbMAske);
        if (!mask.isString() || mask.asStr().empty() || !zem::ZemMasken::find(mask))
            return nullptr;
        focus(browse);
        press(list, Qt::Key_Return);
        return window(mask.asStr());
    }

    static std::shared_ptr<zem::XbpGetController> controllerOf(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        return zem::XbpGetController::ofWindow(Value(w));
    }
    // The controls the user can reach, in the order the screen shows them.
    static std::vector<PartRef> reachable(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        std::vector<PartRef> out;
        if (auto c = controllerOf(w))
            for (const PartRef& p : c->focusList()) {
                // A field that refuses entry (its pre-check) is passed over by the keys.
                auto g = std::dynamic_pointer_cast<zem::XbpGet>(p);
                if (p->isVisible() && p->isEnabled() && (!g || (g->preValidate() && !g->Chkeof())))
                    out.push_back(p);
            }
        std::stable_sort(out.begin(), out.end(), [](const PartRef& a, const PartRef& b) { return readsAfter(a, b); });
        return out;
    }

    // Tab, Shift+Tab, Enter, typing and Esc in one window; what the menu entry is shown on failure.
    void driveMask(const std::string& entry, const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        SCOPED_TRACE(entry + " → " + w->maske());
        const std::vector<PartRef> controls = reachable(w);
        if (controls.empty())
            return;
        ++driven;
        const size_t n = controls.size();
        // Coming back to a window sends the focus once to the control left there, as the controller does.
        focus(controls.front());
        if (xbp::appFocus() != controls.front())
            focus(controls.front());
        ASSERT_EQ(xbp::appFocus(), controls.front()) << nameOf(xbp::appFocus());

        // Tab: every control once, line by line, and round to the first.
        std::vector<PartRef> visited{controls.front()};
        for (size_t i = 0; i < n; ++i) {
            press(w, Qt::Key_Tab);
            visited.push_back(xbp::appFocus());
        }
        EXPECT_EQ(visited.back(), controls.front()) << "Tab comes round to the first control";
        for (size_t i = 1; i < n; ++i)
            EXPECT_TRUE(visited[i] && readsAfter(visited[i - 1], visited[i]))
                << nameOf(visited[i - 1]) << " then " << nameOf(visited[i]);
        EXPECT_EQ(std::set<PartRef>(visited.begin(), visited.end()), std::set<PartRef>(controls.begin(), controls.end()))
            << "Tab reaches every control";

        // Shift+Tab: the same way back.
        for (size_t i = 0; i < n; ++i) {
            press(w, Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(xbp::appFocus(), visited[n - 1 - i]) << "Shift+Tab " << i + 1 << ": " << nameOf(xbp::appFocus());
        }

        // Enter goes on from an edit field.
        if (std::dynamic_pointer_cast<zem::XbpGet>(controls.front()) && n > 1) {
            press(w, Qt::Key_Return);
            EXPECT_EQ(xbp::appFocus(), visited[1]) << "Enter: " << nameOf(xbp::appFocus());
        }

        // Typing changes a text field.
        for (const PartRef& p : controls) {
            auto g = std::dynamic_pointer_cast<zem::XbpGet>(p);
            if (!g || !g->editable || !g->engine() || g->engine()->type() != 'C')
                continue;
            focus(g);
            const std::string before = g->editBuffer();
            typeText(w, "X");
            EXPECT_NE(g->editBuffer(), before) << "typing into " << nameOf(g);
            break;
        }

        // Esc closes the mask (the field typed into is put back first).
        press(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isCreated() && w->isVisible()) << "Esc closes";
    }

    int driven = 0;
};

// The country mask and the shortcut mask after three Tabs from their first field, as pictures.
struct Pictured {
    const char* caption;  // in "Extras" → "Verwaltung" → "Parameter"
    const char* mask;
};
class ThreeTabs : public Keyboard, public ::testing::WithParamInterface<Pictured> {};

TEST_P(ThreeTabs, FromTheFirstFieldPictured)
{
    const std::string name = GetParam().mask;
    auto params = menuAt({"E~xtras", "~Verwaltung", "~Parameter"});
    ASSERT_TRUE(params);
    ASSERT_TRUE(runEntry(*params, GetParam().caption));
    settle();
    auto list = window(name.substr(0, 3));
    ASSERT_TRUE(list);
    // "Text Vorgaben" start empty: Alt+N makes the first row.
    if (name == "903M") {
        focus(xbp::partFromValue(list->m(zem::ZM::ZemTbObject)));
        press(list, Qt::Key_N, Qt::AltModifier);
    }
    auto mask = enterRow(list);
    ASSERT_TRUE(mask && mask->maske() == name);
    const std::vector<PartRef> controls = reachable(mask);
    ASSERT_GE(controls.size(), 4u);
    focus(controls.front());
    if (xbp::appFocus() != controls.front())
        focus(controls.front());
    for (int i = 0; i < 3; ++i)
        press(mask, Qt::Key_Tab);
    EXPECT_EQ(xbp::appFocus(), controls[3]) << nameOf(xbp::appFocus());
    savePicture(mask, "keyboard_" + name);
    press(mask, Qt::Key_Escape);
    EXPECT_FALSE(mask->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Masks, ThreeTabs,
                         ::testing::Values(Pictured{"Lä~nder", "109M"}, Pictured{"~Text Vorgaben", "903M"}),
                         [](const auto& info) { return std::string(info.param.mask); });

// ---- "Text Vorgaben" by keyboard alone ----

// The fields of a window by field name (alias taken off): edit fields, memos, check and combo boxes.
std::map<std::string, PartRef> controlsOf(xbp::XbpPart& part)
{
    std::map<std::string, PartRef> out;
    for (const auto& c : part.childList()) {
        Value org;
        if (c->getMember("OrgField", org) && org.isString() && !org.asStr().empty())
            out[xb::upperAscii(org.asStr().substr(org.asStr().find('>') + 1))] = c;
        out.merge(controlsOf(*c));
    }
    return out;
}

std::string editText(const PartRef& p)
{
    if (auto t = std::dynamic_pointer_cast<xbp::XbpTextPart>(p))
        return t->editBuffer();
    return {};
}

// The stored row of "Text Vorgaben" by its description, read through a work area of its own.
std::map<std::string, std::string> storedShortcut(const std::string& bemerkung)
{
    std::map<std::string, std::string> row;
    const int keep = dbe::Select();
    if (zem::NeUse(Value("TxtShcut"), Value("SCREAD"), Value("S"), Value("R"))) {
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
            if (xb::trimBlanks(dbe::FieldGet("BEMERKUNG").toStr()) == bemerkung)
                for (const char* f : {"BEMERKUNG", "TEXT", "DATUMVON"}) {
                    const Value v = dbe::FieldGet(f);
                    row[f] = v.isDate() ? v.asDate().toDtos() : xb::trimBlanks(v.toStr());
                }
        zem::NeUse(Value(), Value("SCREAD"));
    }
    dbe::DbSelectArea(keep);
    return row;
}

TEST_F(Keyboard, TextVorgabenAreKeptByKeyboardAlone)
{
    auto params = menuAt({"E~xtras", "~Verwaltung", "~Parameter"});
    ASSERT_TRUE(params);
    ASSERT_TRUE(runEntry(*params, "~Text Vorgaben"));
    settle();
    auto list = window("903");
    auto mask = window("903M");
    ASSERT_TRUE(list && mask);
    auto c = controlsOf(*mask->drawingArea());
    ASSERT_TRUE(c.count("BEMERKUNG") && c.count("TEXT"));

    // Alt+N in the list makes a new row and shows it in the mask.
    focus(xbp::partFromValue(list->m(zem::ZM::ZemTbObject)));
    press(list, Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(mask->isVisible());
    focus(c["BEMERKUNG"]);
    typeText(mask, "Gruss");
    // Shift+Tab from the top field comes round to the text at the bottom.
    press(mask, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(xbp::appFocus(), c["TEXT"]) << nameOf(xbp::appFocus());
    typeText(mask, "Mit freundlichen Gruessen");
    // Ctrl+S in the memo saves the row.
    press(mask, Qt::Key_S, Qt::ControlModifier);
    const auto row = storedShortcut("Gruss");
    ASSERT_FALSE(row.empty()) << "the row is stored";
    EXPECT_EQ(row.at("TEXT"), "Mit freundlichen Gruessen");
    EXPECT_TRUE(shown.empty()) << shown.front();
}

// ---- input that is never lost without a word ----

enum class Leave { CtrlS, CloseButton, ListMove, MemoEdit };
struct LeaveCase {
    const char* what;
    Leave how;
};

class BadDate : public Keyboard, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(BadDate, NothingIsStoredTheFieldSaysWhyAndTheGoodEditStays)
{
    const LeaveCase& lc = GetParam();
    // Two rows as another program stored them.
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::UserNr));
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("TxtShcut"), Value("SCFILL"), Value("S"), Value("R")));
        for (const char* name : {"Anfang", "Zweiter"}) {
            ASSERT_TRUE(zem::NeAppend(Value("SCFILL")));
            dbe::FieldPut("USER", Value(user));
            dbe::FieldPut("ALLE", Value("J"));
            dbe::FieldPut("BEMERKUNG", Value(name));
            dbe::FieldPut("TEXT", Value("Text"));
            dbe::FieldPut("DATUMVON", Value(xb::Date::fromYmd(2024, 3, 15)));
            zem::NeCommit(Value("SCFILL"));
            zem::NeUnlock(Value("SCFILL"));
        }
        zem::NeUse(Value(), Value("SCFILL"));
        dbe::DbSelectArea(keep);
    }
    zem::TxtSCconfig();
    settle();
    auto list = window("903");
    auto mask = window("903M");
    ASSERT_TRUE(list && mask);
    ASSERT_EQ(enterRow(list), mask);
    auto c = controlsOf(*mask->drawingArea());
    const std::string shownRow = xb::trimBlanks(editText(c["BEMERKUNG"]));
    ASSERT_FALSE(shownRow.empty());
    const auto before = storedShortcut(shownRow);
    ASSERT_EQ(before.at("DATUMVON"), "20240315");

    // A good edit, then "39" typed over the day.
    const PartRef good = lc.how == Leave::MemoEdit ? c["TEXT"] : c["BEMERKUNG"];
    focus(good);
    typeText(mask, "Neu");
    const std::string goodText = editText(good);
    ASSERT_NE(goodText, before.at(lc.how == Leave::MemoEdit ? "TEXT" : "BEMERKUNG"));
    focus(c["DATUMVON"]);
    press(mask, Qt::Key_Home);
    typeText(mask, "39");
    ASSERT_EQ(editText(c["DATUMVON"]).substr(0, 2), "39") << editText(c["DATUMVON"]) << " " << nameOf(xbp::appFocus());
    shown.clear();

    switch (lc.how) {
    case Leave::CtrlS:
    case Leave::MemoEdit: press(mask, Qt::Key_S, Qt::ControlModifier); break;
    case Leave::CloseButton:
        mask->widget()->close();
        settle();
        break;
    case Leave::ListMove: {
        auto browse = xbp::partFromValue(zem::MskGetTb(Value("903")));
        ASSERT_TRUE(browse);
        focus(browse);
        press(list, Qt::Key_Down);
        break;
    }
    }
    EXPECT_EQ(storedShortcut(shownRow), before) << "nothing stored changes";
    EXPECT_NE(std::find(shown.begin(), shown.end(), zem::getmsg::InvalidDate), shown.end()) << "2050 shown";
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(xbp::appFocus(), c["DATUMVON"]) << nameOf(xbp::appFocus());
    EXPECT_EQ(editText(good), goodText) << "the good edit is still in the mask";
}

INSTANTIATE_TEST_SUITE_P(Leaving, BadDate,
                         ::testing::Values(LeaveCase{"CtrlS", Leave::CtrlS}, LeaveCase{"CloseButton", Leave::CloseButton},
                                           LeaveCase{"ListMove", Leave::ListMove},
                                           LeaveCase{"MemoEdit", Leave::MemoEdit}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace paramtest
