// The address actions over a new installation: opened from the address list's bar and from its close with
// marks, actions made by keys, the marks saved into them (asked before overwriting, locked elsewhere, the
// history row), taken back into the marks (adding or replacing, by record number or by identity) and
// removed from them.
#include "W32/addresses/actions.h"
#include "W32/tests/addresssublists.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/resultmarks.h"
#include "platform/dbe/dbe.h"
#include "platform/tools/format.h"

#include <algorithm>

#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Numbers = std::vector<double>;
using Texts = std::vector<std::string>;

class Actions : public w32test::AddressSublists {
protected:
    static std::shared_ptr<XbpZemBrowse> addresses() { return browseOf("2000"); }
    static std::shared_ptr<XbpZemBrowse> actions() { return browseOf("201"); }
    static Numbers marks()
    {
        Numbers out;
        const Value list = addresses()->m(TB::MArkArrTb);
        if (list.isArray())
            for (const Value& v : list.asArray().items)
                out.push_back(v.toNum());
        return out;
    }
    // Marks n addresses by Shift+Down from the current one; their record numbers in marking order.
    Numbers markByKeys(int n)
    {
        Numbers out;
        for (int i = 0; i < n; ++i) {
            out.push_back(double(areaOf("2000")->recNo()));
            press(addresses(), Qt::Key_Down, Qt::ShiftModifier);
        }
        return out;
    }
    void openActions()
    {
        auto button = xbp::partFromValue(zem::listwin::barControl(Value(addresses()), "Adress-Aktionen"));
        ASSERT_TRUE(button);
        click(button);
        ASSERT_TRUE(actions());
    }
    // A new action by keys: Alt+N, its name typed, Ctrl+S; Esc closes its mask.
    void newAction(const std::string& name)
    {
        press(actions(), Qt::Key_N, Qt::AltModifier);
        auto m = window("201M");
        ASSERT_TRUE(m && m->isVisible());
        typeInto(fieldIn("201M", "BEZEICH"), name);
        press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
        press(xbp::appFocus(), Qt::Key_Escape);
        ASSERT_EQ(stored("201", "BEZEICH"), name);
    }
    bool command(const std::string& entry) { return chooseMenu(window("201"), "Markierung", entry); }
    // The stored list of the current action as its texts.
    static Texts storedList()
    {
        Texts out;
        const Value list = zem::MemotoA(fieldText("ERGEBNIS"));
        for (const Value& v : list.isArray() ? list.asArray().items : std::vector<Value>{})
            out.push_back(v.isString() ? v.asStr() : xb::xbStr(v));
        return out;
    }
    static std::string fieldText(const char* name)
    {
        dbe::WorkArea* wa = areaOf("201");
        wa->goTo(wa->recNo());
        const Value v = wa->fieldGet(wa->fieldPos(name));
        return xb::trimBlanks(v.isDate() ? v.asDate().toDtos() : v.isNumeric() ? xb::xbStr(v) : v.toStr());
    }
    static Texts refsOf(const Numbers& recs)
    {
        Texts out;
        dbe::WorkArea* wa = areaOf("2000");
        const uint32_t keep = wa->recNo();
        for (double r : recs) {
            wa->goTo(uint32_t(r));
            out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()));
        }
        wa->goTo(keep);
        return out;
    }
    // Rows of Dbchange with that text.
    static int historyRows(const std::string& text)
    {
        zem::NeUse(Value("Dbchange"), Value("HIST"));
        dbe::WorkArea* wa = dbe::areaByAlias("HIST");
        int n = 0;
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            n += wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("CHANGES")).toStr()) == text &&
                 wa->fieldGet(wa->fieldPos("AKTION")).toStr() == " ";
        zem::NeUse(Value(), Value("HIST"));
        return n;
    }
    // The current action's list written as another program (an import run) would.
    static void storeList(const Value& list)
    {
        storeField(areaOf("201"), "ERGEBNIS", Value(zem::AtoMemo(list)));
    }
};

// From the bar: the window, its rights, its record mask, its commands; an action made by keys; the marks
// saved into it: empty, filled (no, yes), without marks, locked elsewhere; each save leaves a history row.
TEST_F(Actions, TheMarksAreSavedIntoAnAction)
{
    zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
    openAddresses();
    openActions();
    auto w = window("201");
    EXPECT_EQ(w->getTitle(), "Adress-Aktionen");
    EXPECT_EQ(w->owner(), window("2000"));
    EXPECT_EQ(actions()->m(TB::TBRights).toStr(), "KLMNS");
    EXPECT_EQ(actions()->m(TB::TbMAske).toStr(), "201M");
    EXPECT_EQ(w32test::rowTexts(*window("201M")->drawingArea(), aliasOf("201")),
              (Texts{"Aktion :|BEZEICH:50:", "letztes Mal am :|DATUM:10:", "", "Bemerkung :|BEMERKUNG:50:"}));
    auto date = fieldIn("201M", "DATUM");
    ASSERT_TRUE(date);
    EXPECT_FALSE(date->widget()->isEnabled());
    EXPECT_TRUE(shownRows("201", "BEZEICH").empty()) << "a new installation has no action";
    newAction("Fruehjahrsmailing");

    // Into the empty action: no question, three identities in marking order.
    const Numbers first = markByKeys(3);
    ASSERT_EQ(marks(), first);
    shown.clear();
    ASSERT_TRUE(command("Markierung sichern"));
    EXPECT_EQ(shown, std::vector<int>{201});
    EXPECT_EQ(fieldText("ANZAHL"), "3");
    EXPECT_EQ(fieldText("LDATUM"), xb::Date::today().toDtos());
    EXPECT_EQ(storedList(), refsOf(first));
    EXPECT_EQ(historyRows("Sicherung der MArkierung"), 1);

    // Filled: "no" keeps it; "yes" overwrites.
    const Numbers more = markByKeys(1);
    shown.clear();
    answer = 2;
    ASSERT_TRUE(command("Markierung sichern"));
    EXPECT_EQ(shown, std::vector<int>{200});
    EXPECT_EQ(fieldText("ANZAHL"), "3");
    answer = 1;
    shown.clear();
    ASSERT_TRUE(command("Markierung sichern"));
    EXPECT_EQ(shown, (std::vector<int>{200, 201}));
    EXPECT_EQ(fieldText("ANZAHL"), "4");
    EXPECT_EQ(storedList().back(), refsOf(more).front());

    // Locked at another workstation: nothing changes, the lock says why.
    const uint32_t recno = areaOf("201")->recNo();
    const int keep = dbe::Select();
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", areaOf("201")->path(), "HELD", true, false));
    ASSERT_TRUE(dbe::DbRLock(recno));
    dbe::DbSelectArea(keep);
    addresses()->TbArrdelete();
    shown.clear();
    ASSERT_TRUE(command("Markierung sichern"));
    dbe::DbSelectArea("HELD");
    dbe::DbCloseArea();
    dbe::DbSelectArea(keep);
    EXPECT_GE(shown.size(), 2u) << "200, then the lock's message";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 201), 0);
    EXPECT_EQ(fieldText("ANZAHL"), "4");

    // Without marks: an empty list, and the next save asks nothing.
    shown.clear();
    ASSERT_TRUE(command("Markierung sichern"));
    EXPECT_EQ(shown, (std::vector<int>{200, 201}));
    EXPECT_EQ(fieldText("ANZAHL"), "0");
    EXPECT_TRUE(storedList().empty());
    shown.clear();
    ASSERT_TRUE(command("Markierung sichern"));
    EXPECT_EQ(shown, std::vector<int>{201});
    EXPECT_EQ(historyRows("Sicherung der MArkierung"), 4);
    grab("201M", "addresses_action_mask.png");
    grab("201", "addresses_actions.png");
}

// Taken over: by identities (one address gone, its entry dropped) and by record numbers; with marks "yes"
// adds only what is not marked, "no" replaces; removal asks 167 and unmarks; the action's name shows in
// the status row. Another client or a pack keeps the addresses of a list of identities.
TEST_F(Actions, AnActionsListIsTakenOverAndRemoved)
{
    openAddresses();
    openActions();
    newAction("Import Messe");
    storeList(Value::array({Value("0000000103"), Value("0000009999"), Value("0000000101")}));

    shown.clear();
    ASSERT_TRUE(command("Markierung übernehmen"));
    EXPECT_TRUE(shown.empty()) << "no marks: no question";
    EXPECT_EQ(marks(), (Numbers{3, 1}));
    const Value result = window("2000")->m(zem::ZM::ZemStatusErgebnis);
    EXPECT_EQ(xbp::partFromValue(result)->cargo.toStr(), "Import Messe");

    storeList(Value::array({Value(5.0), Value(3.0)}));
    answer = 1;  // add
    ASSERT_TRUE(command("Markierung übernehmen"));
    EXPECT_EQ(shown, std::vector<int>{160});
    EXPECT_EQ(marks(), (Numbers{3, 1, 5}));
    answer = 2;  // replace
    ASSERT_TRUE(command("Markierung übernehmen"));
    EXPECT_EQ(marks(), (Numbers{5, 3}));

    storeList(Value::array({Value(3.0), Value(7.0)}));
    shown.clear();
    answer = 2;
    ASSERT_TRUE(command("Aus Markierung entfernen"));
    EXPECT_EQ(shown, std::vector<int>{167});
    EXPECT_EQ(marks(), (Numbers{5, 3})) << "no keeps the marks";
    answer = 1;
    ASSERT_TRUE(command("Aus Markierung entfernen"));
    EXPECT_EQ(marks(), Numbers{5});
    addresses()->TbArrdelete();
    shown.clear();
    ASSERT_TRUE(command("Aus Markierung entfernen"));
    EXPECT_TRUE(shown.empty()) << "nothing marked: nothing asked";

    // Any other list takes no identities; without the address list the message says so.
    EXPECT_TRUE(zem::storedRecords(Value::array({Value("0000000101")}), 560, aliasOf("2000")).empty());
    zem::TBTakeOverMark(Value("2000"), Value(2000), Value("999"), Value(true));
    EXPECT_EQ(shown.size(), 1u) << "\"Modul nicht geöffnet!\"";
}

// Closing the address list with marks asks 202; yes leaves the list open with the actions in front (no
// task object needed), no closes it. Without marks nothing is asked.
TEST_F(Actions, ClosingWithMarksReachesTheActions)
{
    openAddresses();
    addresses()->m(TB::TbTasksobj) = Value();
    markByKeys(2);
    shown.clear();
    answer = 1;
    press(addresses(), Qt::Key_Escape);
    EXPECT_EQ(shown, std::vector<int>{202});
    ASSERT_TRUE(window("2000"));
    ASSERT_TRUE(window("201"));
    EXPECT_TRUE(window("201")->isVisible());
    // A second call fronts the open window.
    const int areas = openAreas();
    w32::addresses::AkShowAction(Value(addresses()));
    EXPECT_EQ(openAreas(), areas);

    answer = 2;
    shown.clear();
    press(addresses(), Qt::Key_Escape);
    EXPECT_EQ(shown, std::vector<int>{202});
    EXPECT_FALSE(window("2000"));
    EXPECT_FALSE(window("201")) << "closed with its owner";
}

}  // namespace
