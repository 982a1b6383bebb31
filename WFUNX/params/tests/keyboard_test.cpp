// The masks of a new installation driven by the keyboard as a clerk drives them: real key events on the
// window, offscreen. Every record mask and parameter page the menu opens: the focus lands on its first field,
// typing changes it, Tab visits every control in reading order and comes round, Shift+Tab goes back, Enter
// goes on, Esc closes. Beside it the cases of input that must never be lost without a word (a bad date saved
// by Ctrl+S, by the close button, by a move in the list, Enter on its row, a new row, a seek from its search
// field, Ctrl+S in a memo) and "Text Vorgaben" kept by keyboard alone.
#include "WFUNX/testsupport/keys.h"
#include "WFUNX/params/tests/paramfixture.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/shell/records.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <set>

namespace paramtest {
using namespace keytest;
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
    const bool sameLine = std::abs(sb.top - sa.top) < std::min(sa.height, sb.height) / 2;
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

// Where a table is stored (NeUse's directory and extension kinds) and the field that finds a row.
struct Stored {
    const char* table;
    const char* dir;
    const char* ext;
    const char* key;
    std::vector<const char*> fields;  // those read
};
const Stored kShortcuts{"TxtShcut", "S", "R", "BEMERKUNG", {"BEMERKUNG", "TEXT", "DATUMVON"}};
const Stored kAddresses{"Adressen", nullptr, nullptr, "DATAREFNR", {"NAME", "ZUSATZ", "KONTAKT"}};

// The stored row whose key field holds the text, its fields trimmed (dates as yyyymmdd), read through a
// work area of its own; empty when there is none.
std::map<std::string, std::string> storedRow(const Stored& t, const std::string& key)
{
    std::map<std::string, std::string> row;
    const int keep = dbe::Select();
    if (zem::NeUse(Value(t.table), Value("ROWREAD"), t.dir ? Value(t.dir) : Value(), t.ext ? Value(t.ext) : Value())) {
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
            if (xb::trimBlanks(dbe::FieldGet(t.key).toStr()) == key)
                for (const char* f : t.fields) {
                    const Value v = dbe::FieldGet(f);
                    row[f] = v.isDate() ? v.asDate().toDtos() : xb::trimBlanks(v.toStr());
                }
        zem::NeUse(Value(), Value("ROWREAD"));
    }
    dbe::DbSelectArea(keep);
    return row;
}

// The stored row of "Text Vorgaben" by its description.
std::map<std::string, std::string> storedShortcut(const std::string& bemerkung) { return storedRow(kShortcuts, bemerkung); }

// Two rows of "Text Vorgaben" as another program stored them.
void storeTwoShortcuts()
{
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
            EXPECT_TRUE(zem::NeCommit(Value("SCFILL")));
            zem::NeUnlock(Value("SCFILL"));
        }
        zem::NeUse(Value(), Value("SCFILL"));
        dbe::DbSelectArea(keep);
    }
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

    static void focus(const PartRef& p)
    {
        xbp::setAppFocus(p);
        settle();
    }

    // "Länder" from the menu, as the user opens it.
    void openCountries()
    {
        auto params = menuAt({"E~xtras", "~Verwaltung", "~Parameter"});
        ASSERT_TRUE(params);
        ASSERT_TRUE(runEntry(*params, "Lä~nder"));
        settle();
    }

    // "Länder" with its browse and search field.
    struct Countries {
        std::shared_ptr<zem::XbpZemDialog> list;
        std::shared_ptr<zem::XbpZemBrowse> browse;
        std::shared_ptr<zem::XbpGetCombobox> search;
    };
    void openCountries(Countries& c)
    {
        ASSERT_NO_FATAL_FAILURE(openCountries());
        c.list = window("109");
        ASSERT_TRUE(c.list);
        c.browse = zem::XbpZemBrowse::of(c.list->m(zem::ZM::ZemTbObject));
        ASSERT_TRUE(c.browse);
        c.search = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xbp::partFromValue(c.browse->m(zem::TB::TBSearchget)));
        ASSERT_TRUE(c.search && c.search->isVisible()) << "the countries show their search field";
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

    // A list and the record mask Enter opened on its row, the mask's controls by field name.
    struct Opened {
        std::shared_ptr<zem::XbpZemDialog> list, mask;
        std::map<std::string, PartRef> controls;
    };
    // "Text Vorgaben" with two rows another program stored, its record mask opened by Enter on the first.
    static void openTwoShortcuts(Opened& o)
    {
        ASSERT_NO_FATAL_FAILURE(storeTwoShortcuts());
        zem::TxtSCconfig();
        settle();
        o.list = window("903");
        o.mask = window("903M");
        ASSERT_TRUE(o.list && o.mask);
        ASSERT_EQ(enterRow(o.list), o.mask);
        o.controls = controlsOf(*o.mask->drawingArea());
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

    // How the focus comes into a window that was just opened.
    enum class Arrival {
        Lands,  // a record mask opened from its list, a page from the menu: the focus is on its first field
        Click,  // a mask shown beside its list (the list keeps the focus): the user clicks into its first field
    };

    // Tab, Shift+Tab, Enter, typing and Esc in one window; what the menu entry is shown on failure.
    void driveMask(const std::string& entry, const std::shared_ptr<zem::XbpZemDialog>& w, Arrival arrival)
    {
        SCOPED_TRACE(entry + " → " + w->maske());
        const std::vector<PartRef> controls = reachable(w);
        if (controls.empty())
            return;
        const size_t n = controls.size();
        // The mask's first field, unless it names none: the top one.
        PartRef first = xbp::partFromValue(zem::MskGetFirstget(Value(w->maske())));
        if (std::find(controls.begin(), controls.end(), first) == controls.end())
            first = controls.front();
        if (arrival == Arrival::Click) {
            // As the window manager does on a click into a window behind.
            w->widget()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget(), 30'000));
            settle();
            QWidget* field = first->widget();
            QTest::mouseClick(field->window()->windowHandle(), Qt::LeftButton, {},
                              field->mapTo(field->window(), QPoint(4, field->height() / 2)));
            settle();
        }
        ASSERT_EQ(xbp::appFocus(), first) << "the focus is on " << nameOf(xbp::appFocus()) << ", not on the first field "
                                          << nameOf(first);

        // Typing changes the first field when it holds text.
        if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(first);
            g && g->editable && g->engine() && g->engine()->type() == 'C') {
            const std::string before = g->editBuffer();
            typeText(w, "X");
            EXPECT_NE(g->editBuffer(), before) << "typing into " << nameOf(g);
            press(w, Qt::Key_U, Qt::ControlModifier);
            EXPECT_EQ(g->editBuffer(), before) << "Ctrl+U puts the field back";
        }

        // Tab: every control once, line by line, and round to the first; the only step up the screen is
        // from the last control to the top one.
        std::vector<PartRef> visited{first};
        for (size_t i = 0; i < n; ++i) {
            press(w, Qt::Key_Tab);
            visited.push_back(xbp::appFocus());
        }
        EXPECT_EQ(visited.back(), first) << "Tab comes round to the first control";
        for (size_t i = 1; i < n; ++i)
            EXPECT_TRUE(visited[i] &&
                        (readsAfter(visited[i - 1], visited[i]) ||
                         (visited[i - 1] == controls.back() && visited[i] == controls.front())))
                << nameOf(visited[i - 1]) << " then " << nameOf(visited[i]);
        EXPECT_EQ(std::set<PartRef>(visited.begin(), visited.end()), std::set<PartRef>(controls.begin(), controls.end()))
            << "Tab reaches every control";

        // Shift+Tab: the same way back.
        for (size_t i = 0; i < n; ++i) {
            press(w, Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(xbp::appFocus(), visited[n - 1 - i]) << "Shift+Tab " << i + 1 << ": " << nameOf(xbp::appFocus());
        }

        // Enter goes on from an edit field.
        if (std::dynamic_pointer_cast<zem::XbpGet>(xbp::appFocus()) && n > 1) {
            press(w, Qt::Key_Return);
            EXPECT_EQ(xbp::appFocus(), visited[1]) << "Enter: " << nameOf(xbp::appFocus());
        }

        // Esc closes the mask.
        press(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isCreated() && w->isVisible()) << "Esc closes";
    }
};

// ---- every record mask and page the menu opens ----

struct MenuEntry {
    std::string path;  // the captions from the menu bar, for the failure text
    std::shared_ptr<xbp::XbpMenuBase> menu;
    std::string caption;
};

void entriesUnder(const std::shared_ptr<xbp::XbpMenuBase>& menu, const std::string& path, std::vector<MenuEntry>& out)
{
    for (int i = 1; i <= menu->numItems(); ++i) {
        const Value it = menu->getItem(i);
        if (auto sub = it[0].isObject() ? std::dynamic_pointer_cast<xbp::XbpMenuBase>(it[0].asObject()) : nullptr)
            entriesUnder(sub, path + " → " + sub->title, out);
        else if (it[0].isString() && it[1].isBlock())
            out.push_back({path + " → " + it[0].asStr(), menu, it[0].asStr()});
    }
}

// The mask windows open now, in the order they were opened (the main window left out).
std::vector<std::string> openWindows()
{
    std::vector<std::string> out;
    for (const auto& rec : zem::ZemMasken::GetMAskArr())
        if (auto w = zem::XbpZemDialog::of(rec->get(zem::MK::ZemDialog));
            w && w->isCreated() && rec->name() != zem::kRootMaskName)
            out.push_back(rec->name());
    return out;
}

// Every entry of "Verwaltung" in turn: each window it opens with fields is driven by keys (a list's record mask
// through Enter on its first row), then whatever it opened is closed. A mask added to the menu later is
// driven without a change here.
TEST_F(Keyboard, EveryMaskTheMenuOpensTakesTheKeyboard)
{
    auto admin = menuAt({"E~xtras", "~Verwaltung"});
    ASSERT_TRUE(admin);
    std::vector<MenuEntry> entries;
    entriesUnder(admin, "Verwaltung", entries);
    ASSERT_GT(entries.size(), 30u);
    std::vector<std::string> maskNames;
    for (const MenuEntry& e : entries) {
        SCOPED_TRACE(e.path);
        const std::vector<std::string> before = openWindows();
        ASSERT_TRUE(runEntry(*e.menu, e.caption));
        settle();
        std::vector<std::string> opened;
        for (const std::string& name : openWindows())
            if (std::find(before.begin(), before.end(), name) == before.end())
                opened.push_back(name);
        const bool withList = std::any_of(opened.begin(), opened.end(), [](const std::string& name) {
            auto w = window(name);
            return w && zem::XbpZemBrowse::of(w->m(zem::ZM::ZemTbObject));
        });
        for (const std::string& name : opened) {
            auto w = window(name);
            if (!w || !w->isCreated() || !w->isVisible())
                continue;
            auto browse = zem::XbpZemBrowse::of(w->m(zem::ZM::ZemTbObject));
            if (browse) {
                // A list's record mask comes with Enter on a row, or with Alt+N in an empty list; a mask
                // shown beside the list already is driven as such.
                const std::string mask = browse->m(zem::TB::TbMAske).toStr();
                if (mask.empty() || !zem::ZemMasken::find(Value(mask)))
                    continue;
                if (auto shown = window(mask); shown && shown->isVisible())
                    continue;
                auto* area = dbe::areaByAlias(browse->alias());
                std::shared_ptr<zem::XbpZemDialog> m;
                if (area && !area->eof()) {
                    m = enterRow(w);
                } else {
                    focus(browse);
                    press(w, Qt::Key_N, Qt::AltModifier);
                    m = window(mask);
                }
                EXPECT_TRUE(m && m->isVisible()) << name << " opens " << mask;
                if (m && m->isVisible()) {
                    maskNames.push_back(m->maske());
                    driveMask(e.path, m, Arrival::Lands);
                }
                continue;
            }
            // Of windows opened together (head and foot texts) the first takes the focus; the user clicks
            // into the others.
            const bool first = maskNames.empty() || std::find(opened.begin(), opened.end(), maskNames.back()) == opened.end();
            if (!reachable(w).empty())
                maskNames.push_back(name);
            driveMask(e.path, w, withList || !first ? Arrival::Click : Arrival::Lands);
        }
        // Closed as by their close buttons, the last opened first.
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            if (auto w = window(*it); w && w->isCreated()) {
                w->callSlot("close", Value(), Value());
                settle();
            }
        for (const std::string& name : openWindows())
            if (std::find(before.begin(), before.end(), name) == before.end())
                ADD_FAILURE() << name << " stays open after its close button";
    }
    // The record masks and pages of a new installation, so that losing one from the walk is noticed.
    for (const char* name : {"006M", "150", "151", "153", "154", "156", "103_KOND", "109M", "903M", "904M", "055M", "056M"})
        EXPECT_NE(std::find(maskNames.begin(), maskNames.end(), name), maskNames.end()) << name;
}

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

// The cash-on-delivery fee and the commission switches of "Anwendungsparameter" by keys: the fee typed
// with a decimal comma, two boxes ticked with the space bar; the page stores them when it is closed.
TEST_F(Keyboard, TheApplicationPageTakesTheFeeAndTheCommissionSwitches)
{
    xb::callFunction("Progpara1", xb::Args());
    settle();
    auto w = window("150");
    ASSERT_TRUE(w);
    auto c = controlsOf(*w->drawingArea());
    ASSERT_TRUE(c["NNGEBUEHR"] && c["ROHABZPROV"] && c["VERPROV"] && c["VPROVROH"]);
    focus(c["NNGEBUEHR"]);
    press(w, Qt::Key_Home);
    typeText(w, "2,50");
    focus(c["VERPROV"]);
    press(w, Qt::Key_Space);
    focus(c["VPROVROH"]);
    press(w, Qt::Key_Space);
    press(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isCreated() && w->isVisible());
    EXPECT_EQ(stored("NNGEBUEHR").toNum(), 2.5);
    EXPECT_EQ(stored("ROHABZPROV").toStr(), "N");
    EXPECT_TRUE(stored("VERPROV").toBool());
    EXPECT_EQ(stored("VPROVROH").toStr(), "J");
}

// ---- "Text Vorgaben" by keyboard alone ----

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

enum class Leave { CtrlS, CloseButton, ListMove, RowEnter, NewRow, MemoEdit };
struct LeaveCase {
    const char* what;
    Leave how;
};

class BadDate : public Keyboard, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(BadDate, NothingIsStoredTheFieldSaysWhyAndTheGoodEditStays)
{
    const LeaveCase& lc = GetParam();
    Opened o;
    ASSERT_NO_FATAL_FAILURE(openTwoShortcuts(o));
    auto& [list, mask, c] = o;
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
        // The close asks whether to go without the refused input (2830): "Nein" keeps the mask.
        answer = 2;
        mask->widget()->close();
        settle();
        answer = 1;
        EXPECT_NE(std::find(shown.begin(), shown.end(), zem::msg::LeaveRefusedInput), shown.end()) << "2830 asked";
        break;
    case Leave::ListMove:
    case Leave::RowEnter:
    case Leave::NewRow: {
        auto browse = xbp::partFromValue(zem::MskGetTb(Value("903")));
        ASSERT_TRUE(browse);
        focus(browse);
        if (lc.how == Leave::NewRow)
            press(list, Qt::Key_N, Qt::AltModifier);
        else
            press(list, lc.how == Leave::ListMove ? Qt::Key_Down : Qt::Key_Return);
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
                                           LeaveCase{"EnterOnTheRow", Leave::RowEnter},
                                           LeaveCase{"NewRow", Leave::NewRow},
                                           LeaveCase{"MemoEdit", Leave::MemoEdit}),
                         [](const auto& info) { return std::string(info.param.what); });

// A seek from the list's search field leaves the row as a move in the list does: while the record mask
// holds a bad date the row stays, the tone and 2050 say why, the focus goes to the date and nothing typed
// is lost. The addresses as a list with the dictionary's search entries and a small record mask; the text
// typed into the search field after a click into it, or into the list, which hands it on.
enum class SearchBy { Click, List };
class SearchSeek : public Keyboard, public ::testing::WithParamInterface<SearchBy> {};

TEST_P(SearchSeek, KeepsTheRowWhileTheMaskHoldsABadDate)
{
    // Every address last contacted on 15.03.2024, as another program stored them.
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADFILL")));
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1)) {
            ASSERT_TRUE(zem::NeRLock(Value("ADFILL")));
            dbe::FieldPut("KONTAKT", Value(xb::Date::fromYmd(2024, 3, 15)));
            EXPECT_TRUE(zem::NeCommit(Value("ADFILL")));
            zem::NeUnlock(Value("ADFILL"));
        }
        zem::NeUse(Value(), Value("ADFILL"));
        dbe::DbSelectArea(keep);
    }
    int tones = 0;
    xbp::setToneHook([&tones](int, int) { ++tones; });
    struct NoTones {
        ~NoTones() { xbp::setToneHook(nullptr); }
    } restore;

    using namespace zem::pagerow;
    static const zem::PageDef rows = zem::rowsFromTop(
        100, {field("Name :", "NAME", 30), field("Zusatz :", "ZUSATZ", 30), field("Kontakt :", "KONTAKT", 10)});
    const zem::listwin::ListDef def{.table = "Adressen", .file = "Adressen", .title = "Adressen", .mask = "ADRT",
                                    .browse = 2000, .index = "Name", .searchFile = "Adressen", .rows = &rows};
    ASSERT_TRUE(zem::listwin::openList(def));
    settle();
    auto list = window("ADRT");
    ASSERT_TRUE(list);
    auto browse = zem::XbpZemBrowse::of(list->m(zem::ZM::ZemTbObject));
    ASSERT_TRUE(browse);
    const PartRef search = xbp::partFromValue(browse->m(zem::TB::TBSearchget));
    ASSERT_TRUE(search && search->isVisible()) << "the list shows its search field";
    auto mask = enterRow(list);
    ASSERT_TRUE(mask && mask->maske() == "ADRTM");
    auto c = controlsOf(*mask->drawingArea());
    ASSERT_TRUE(c.count("NAME") && c.count("ZUSATZ") && c.count("KONTAKT"));
    auto* area = dbe::areaByAlias(browse->alias());
    ASSERT_TRUE(area);
    const uint32_t row = area->recNo();
    const std::string refNr = xb::trimBlanks(area->fieldGet(area->fieldPos("DATAREFNR")).toStr());
    const std::string name = xb::trimBlanks(editText(c["NAME"]));
    const auto before = storedRow(kAddresses, refNr);
    ASSERT_EQ(before.at("KONTAKT"), "20240315");
    ASSERT_NE(name.rfind("Papier", 0), 0u) << "the list starts elsewhere than the row sought";

    // A good edit, then "39" typed over the day.
    focus(c["ZUSATZ"]);
    press(mask, Qt::Key_Home);
    typeText(mask, "Neu");
    const std::string goodText = editText(c["ZUSATZ"]);
    ASSERT_EQ(goodText.substr(0, 3), "Neu") << goodText;
    focus(c["KONTAKT"]);
    press(mask, Qt::Key_Home);
    typeText(mask, "39");
    ASSERT_EQ(editText(c["KONTAKT"]).substr(0, 2), "39") << editText(c["KONTAKT"]);

    // The list in front (as the window manager brings it on a click), the start of another name typed and
    // Enter.
    list->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list->widget(), 30'000));
    settle();
    if (GetParam() == SearchBy::Click) {
        QWidget* field = search->widget();
        QTest::mouseClick(field->window()->windowHandle(), Qt::LeftButton, {},
                          field->mapTo(field->window(), QPoint(4, field->height() / 2)));
        settle();
    } else {
        focus(browse);
    }
    shown.clear();
    tones = 0;
    typeText(list, "PAPIER");
    auto box = std::dynamic_pointer_cast<xbp::XbpComboBox>(search);
    ASSERT_TRUE(box);
    EXPECT_EQ(xb::trimBlanks(box->editBuffer()), "PAPIER") << "typed into the search field";
    press(list, Qt::Key_Return);

    EXPECT_EQ(area->recNo(), row) << "the list stays on the row";
    EXPECT_NE(std::find(shown.begin(), shown.end(), zem::getmsg::InvalidDate), shown.end()) << "2050 shown";
    EXPECT_GT(tones, 0) << "a tone";
    EXPECT_EQ(storedRow(kAddresses, refNr), before) << "nothing stored changes";
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(xbp::appFocus(), c["KONTAKT"]) << nameOf(xbp::appFocus());
    EXPECT_EQ(editText(c["ZUSATZ"]), goodText) << "the good edit is still in the mask";
    EXPECT_EQ(xb::trimBlanks(editText(c["NAME"])), name) << "the mask shows its row";
}

INSTANTIATE_TEST_SUITE_P(Typed, SearchSeek, ::testing::Values(SearchBy::Click, SearchBy::List),
                         [](const auto& info) { return std::string(info.param == SearchBy::Click ? "AfterAClick" : "InTheList"); });

// The first key typed into a list moves the focus into its search field, so that Enter seeks there; the
// list's own keys still act from the field: Alt+M opens the row's record mask, Esc closes the list.
TEST_F(Keyboard, TheListsKeysActFromItsSearchField)
{
    Countries countries;
    ASSERT_NO_FATAL_FAILURE(openCountries(countries));
    auto& [list, browse, field] = countries;
    const PartRef search = field;
    auto rowMask = [] { return window("109M") && window("109M")->isVisible(); };
    ASSERT_FALSE(rowMask());

    focus(browse);
    typeText(list, "F");
    EXPECT_EQ(xbp::appFocus(), search) << nameOf(xbp::appFocus());
    press(list, Qt::Key_Return);
    EXPECT_FALSE(rowMask()) << "Enter seeks instead of opening the row";
    EXPECT_EQ(xbp::appFocus(), search) << nameOf(xbp::appFocus());

    press(list, Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(rowMask()) << "Alt+M from the search field";
    press(window("109M"), Qt::Key_Escape);
    EXPECT_FALSE(rowMask());

    focus(browse);
    typeText(list, "D");
    ASSERT_EQ(xbp::appFocus(), search);
    press(list, Qt::Key_Escape);
    EXPECT_FALSE(window("109") && window("109")->isVisible()) << "Esc from the search field closes the list";
}

// Esc in the memo puts its text back before the mask closes: the edit is not saved by the close's question.
TEST_F(Keyboard, EscInAMemoPutsItsTextBack)
{
    Opened o;
    ASSERT_NO_FATAL_FAILURE(openTwoShortcuts(o));
    auto& [list, mask, c] = o;
    const std::string row = xb::trimBlanks(editText(c["BEMERKUNG"]));
    focus(c["TEXT"]);
    press(mask, Qt::Key_End);
    typeText(mask, " neu");
    ASSERT_EQ(editText(c["TEXT"]), "Text neu");
    press(mask, Qt::Key_Escape);
    EXPECT_EQ(editText(c["TEXT"]), "Text") << "the memo shows its text again";
    EXPECT_EQ(storedShortcut(row).at("TEXT"), "Text") << "nothing is stored";
}

// The record masks of the application-modal profile windows of a list ("901" clipboard profiles from its
// row menu, "902" column profiles from its heading menu) take the keyboard as every other mask.
TEST_F(Keyboard, TheProfileWindowsOfAListTakeTheKeyboard)
{
    openCountries();
    auto countries = window("109");
    ASSERT_TRUE(countries);
    const Value alias = countries->cargo[2];
    struct Config {
        const char* list;
        const char* mask;
        std::function<void()> open;
    };
    const Config configs[] = {
        {"901", "901M", [&] { zem::ZwColConfig(Value(), Value(countries), Value("109"), alias, Value("ALcodes")); }},
        {"902", "902M", [&] { zem::TwColConfig(Value(countries), Value(109), alias, Value("ALcodes")); }},
    };
    for (const Config& cf : configs) {
        SCOPED_TRACE(cf.list);
        cf.open();
        settle();
        auto list = window(cf.list);
        ASSERT_TRUE(list && list->isVisible());
        EXPECT_EQ(list->getModalState(), xb::xbe::MODALSTATE_APPLICATION);
        // A new profile: Alt+N in the list, its mask takes the name.
        focus(xbp::partFromValue(list->m(zem::ZM::ZemTbObject)));
        press(list, Qt::Key_N, Qt::AltModifier);
        auto mask = window(cf.mask);
        ASSERT_TRUE(mask && mask->isVisible());
        driveMask(cf.list, mask, Arrival::Lands);
        close(list);
        settle();
        EXPECT_FALSE(window(cf.list));
    }
}

// "Anrede Vorgaben" is application-modal too: a row is added and typed in its cells by keys alone.
TEST_F(Keyboard, TheSalutationListTakesARowByKeys)
{
    auto params = menuAt({"E~xtras", "~Verwaltung", "~Parameter"});
    ASSERT_TRUE(params);
    ASSERT_TRUE(runEntry(*params, "~Anrede Vorgaben"));
    settle();
    auto list = window("905");
    ASSERT_TRUE(list && list->isVisible());
    auto browse = zem::XbpZemBrowse::of(list->m(zem::ZM::ZemTbObject));
    ASSERT_TRUE(browse);
    focus(browse);
    press(list, Qt::Key_N, Qt::AltModifier);
    typeText(list, "HERRN");
    press(list, Qt::Key_Return);
    close(list);
    settle();
    std::vector<std::string> keys;
    const int keep = dbe::Select();
    ASSERT_TRUE(zem::NeUse(Value("AnrCfg"), Value("ANREAD"), Value("D")));
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
        keys.push_back(xb::trimBlanks(dbe::FieldGet("KUERZEL").toStr()));
    zem::NeUse(Value(), Value("ANREAD"));
    dbe::DbSelectArea(keep);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "HERRN"), keys.end()) << ::testing::PrintToString(keys);
}

}  // namespace
}  // namespace paramtest

namespace paramtest {
namespace {

// ---- clicks, as a clerk gives them ----

class Clicks : public Keyboard {
protected:
    // A left click at a point of a control, on its window's handle.
    static void clickAt(const PartRef& p, QPoint at)
    {
        QWidget* w = p->widget();
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), at));
        settle();
    }
    static QPoint rightPart(const PartRef& p) { return {p->widget()->width() - 4, p->widget()->height() / 2}; }
};

// The search field of a list: a click into the blanks after its text, then typing: every key arrives, and
// Enter finds the row.
TEST_F(Clicks, TheSearchFieldTakesTheFirstKeysAfterAClickBehindItsText)
{
    Countries countries;
    ASSERT_NO_FATAL_FAILURE(openCountries(countries));
    auto& [list, browse, search] = countries;
    list->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list->widget(), 30'000));
    settle();
    for (const char* text : {"CH", "D"}) {
        QLineEdit* entry = static_cast<QComboBox*>(search->widget())->lineEdit();
        clickAt(search, entry->mapTo(search->widget(), QPoint(entry->width() - 4, entry->height() / 2)));
        ASSERT_EQ(xbp::appFocus(), search) << nameOf(xbp::appFocus());
        typeText(list, text);
        EXPECT_EQ(xb::trimBlanks(search->editBuffer()), text) << "every key arrives";
        press(list, Qt::Key_Return);
        EXPECT_EQ(xb::trimBlanks(zem::listwin::fieldOf(browse->alias(), "LCODE").toStr()), text) << "Enter finds the row";
    }
}

// A record mask beside its list, inactive: one click into a field puts the focus there, the caret behind its
// text, and what is typed next goes into that field, whichever way the window manager orders the activation
// and the click.
TEST_F(Clicks, AClickIntoAnInactiveMaskFocusesTheClickedField)
{
    openCountries();
    auto list = window("109");
    ASSERT_TRUE(list);
    auto mask = enterRow(list);
    ASSERT_TRUE(mask && mask->maske() == "109M");
    auto c = controlsOf(*mask->drawingArea());
    ASSERT_TRUE(c.count("LAND") && c.count("LCODE"));
    for (bool activationFirst : {true, false}) {
        SCOPED_TRACE(activationFirst ? "activation, then the click" : "the click, then the activation");
        // The list in front, its browse focused: the mask is inactive, its focus on the country code.
        auto browse = xbp::partFromValue(list->m(zem::ZM::ZemTbObject));
        list->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list->widget(), 30'000));
        focus(browse);
        ASSERT_EQ(xbp::appFocus(), browse);
        QWidget* field = c["LAND"]->widget();
        const QPoint at = field->mapTo(field->window(), QPoint(field->width() - 6, field->height() / 2));
        QWindow* handle = mask->widget()->windowHandle();
        if (activationFirst) {
            mask->widget()->activateWindow();
            QTest::mousePress(handle, Qt::LeftButton, {}, at);
        } else {
            QTest::mousePress(handle, Qt::LeftButton, {}, at);
            mask->widget()->activateWindow();
        }
        settle();
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        settle();
        ASSERT_EQ(xbp::appFocus(), c["LAND"]) << "the focus is on " << nameOf(xbp::appFocus());
        const std::string before = xb::trimBlanks(editText(c["LAND"]));
        typeText(mask, "x");
        EXPECT_EQ(xb::trimBlanks(editText(c["LAND"])), before + "x") << "typed behind the text of the clicked field";
        press(mask, Qt::Key_U, Qt::ControlModifier);
    }
}

}  // namespace
}  // namespace paramtest
