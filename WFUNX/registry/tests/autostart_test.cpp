// The autostart list across simulated logins: marked in the editing state by posted menu choices,
// stored in User.Autostart in the order of the menus, run at the next login, deleted.
#include "WFUNX/registry/tests/menufixture.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/xbp/eventqueue.h"

namespace regtest {
namespace {

class AutostartTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        menuRows({
            {"500", "\\Stammdaten", "", kAll, "!"},
            {"50001", "A\\1", "TestCall(\"a1\")", kAll, "!"},
            {"50002", "A\\2", "TestCall(\"a2\")", kAll, "!"},
            {"50003", "\\Gleich", "TestCall(\"gleich-a\")", kAll, "!"},
            {"650", "\\Druck", "", kAll, "!"},
            {"65001", "B\\1", "TestCall(\"b1\")", kAll, "!"},
            {"65002", "\\Gleich", "TestCall(\"gleich-b\")", kAll, "!"},
            {"65003", "\\Fehler", "Scheitert()", kAll, "!"},
            {"65004", "B\\4", "TestCall(\"b4\")", kAll, "!"},
        });
        setUserChangeFlag(false);
        // An entry whose screen is built but fails when it runs.
        xb::registerFunction("Scheitert", [](xb::Args) {
            return xb::raiseError(xb::makeError(xb::eg::ARG, 1, "SCHEITERT", "fails on purpose"));
        });
    }
    void TearDown() override
    {
        xb::xbp::setAppWindow(nullptr);
        setUserChangeFlag(false);
        ZemDef().set(ZD::Autostart, Value(false));
        clearAutostartEntries();
        MenuTest::TearDown();
    }

    // What the login does: the stored list run (unless it is being edited), then the main menu built.
    int login()
    {
        setUserChangeFlag(false);
        MnResetCallstack();
        called.clear();
        const int ran = MnRunAutostart();
        if (menuWindow)
            menuWindow->destroy();
        auto b = bar();
        xb::xbp::setAppWindow(menuWindow);
        MenuBuild mb;
        mb.menuBar = b;
        mb.head = "500";
        mb.reset = mb.print = mb.autostart = true;
        MenuCreate(mb);
        return ran;
    }
    std::shared_ptr<xb::xbp::XbpMenuBase> pullDown(int n) { return subOf(menuWindow->menuBar()->getItem(n)); }
    // Chooses items of a pull-down as clicks would: posted, then handled.
    void choose(int pull, std::initializer_list<int> items)
    {
        for (int i : items)
            EXPECT_TRUE(pullDown(pull)->selectItem(i));
        xb::xbp::dispatchPendingEvents();
    }
    std::vector<bool> marks(int pull)
    {
        std::vector<bool> out;
        auto m = pullDown(pull);
        for (int i = 1; i <= m->numItems(); ++i)
            out.push_back(m->isItemChecked(i));
        return out;
    }
    static std::vector<std::string> stored()
    {
        std::vector<std::string> out;
        Value list = MemotoA(readUserField("AUTOSTART").toStr());
        for (size_t i = 0; list.isArray() && i < list.arrayLen(); ++i)
            out.push_back(list[i][0].toStr() + "=" + list[i][1].toStr());
        return out;
    }
};

TEST_F(AutostartTest, MarkedInTheMenuStoredRunAtTheNextLoginThenDeleted)
{
    EXPECT_EQ(login(), 0);
    EXPECT_EQ(ZemDef().get(ZD::AutoArr).arrayLen(), 0u);

    // No to message 2017 changes nothing; yes switches the editing state on and changes the user.
    answer = 0;
    MnAutokorr();
    EXPECT_EQ(shown.back(), msg::AutostartEdit);
    EXPECT_FALSE(ZemDef().getBool(ZD::Autostart));
    EXPECT_FALSE(userChangeFlagged());
    answer = 1;
    MnAutokorr();
    EXPECT_TRUE(ZemDef().getBool(ZD::Autostart));
    EXPECT_TRUE(userChangeFlagged());

    // Second login, editing: check items, none marked; a choice toggles its mark and runs nothing.
    EXPECT_EQ(login(), 0);
    EXPECT_EQ(marks(1), (std::vector<bool>{false, false, false}));
    choose(1, {1, 2});
    choose(2, {1, 2, 3, 4, 4});  // B4 marked and unmarked again
    EXPECT_EQ(marks(1), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(marks(2), (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(called.empty());

    // Stored from the last pull-down to the first, each from its last item up; each item keeps its
    // own call, also the two with one caption.
    const size_t before = shown.size();
    MnAutosave();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back(), msg::AutostartSaved);
    EXPECT_FALSE(ZemDef().getBool(ZD::Autostart));
    EXPECT_TRUE(userChangeFlagged());
    EXPECT_EQ(autostartEntries().arrayLen(), 0u);
    EXPECT_EQ(stored(), (std::vector<std::string>{"~Fehler=Scheitert()", "~Gleich=TestCall(\"gleich-b\")",
                                                  "B~1=TestCall(\"b1\")", "A~2=TestCall(\"a2\")",
                                                  "A~1=TestCall(\"a1\")"}));

    // Third login: the entries run in stored order; the failing one is reported and skipped.
    const size_t beforeRun = shown.size();
    EXPECT_EQ(login(), 4);
    EXPECT_EQ(called, (std::vector<std::string>{"gleich-b", "b1", "a2", "a1"}));
    EXPECT_EQ(shown.size(), beforeRun + 1) << "one message for the failing entry";
    EXPECT_EQ(MngetCallstack().arrayLen(), 5u) << "recorded like menu choices";

    // Editing again: the stored entries start marked, matched by their calls.
    ZemDef().set(ZD::Autostart, Value(true));
    EXPECT_EQ(login(), 0);
    EXPECT_EQ(marks(1), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(marks(2), (std::vector<bool>{true, true, true, false}));

    // Deleting: no changes nothing; yes empties the list and leaves the editing state without a message.
    answer = 0;
    MnAutoDel();
    EXPECT_EQ(shown.back(), msg::AutostartDelete);
    EXPECT_EQ(stored().size(), 5u);
    answer = 1;
    const size_t beforeDel = shown.size();
    MnAutoDel();
    EXPECT_EQ(shown.size(), beforeDel + 1);
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(ZemDef().getBool(ZD::Autostart));
    EXPECT_EQ(marks(1), (std::vector<bool>{true, true, false})) << "the menu stays until the next login";
    EXPECT_EQ(login(), 0);
    EXPECT_TRUE(called.empty());

    // Saving with nothing marked stores an empty list.
    ZemDef().set(ZD::Autostart, Value(true));
    login();
    MnAutosave();
    EXPECT_TRUE(stored().empty());
}

TEST_F(AutostartTest, AStoredListWithBadEntriesNeverLocksTheUserOut)
{
    // Entries that do not compile, try to break out of their call, or are not entries at all.
    ASSERT_TRUE(writeUserField("AUTOSTART", Value(AtoMemo(Value::array({
        Value::array({Value("A"), Value("TestCall(\"eins\"")}),
        Value::array({Value("B"), Value("TestCall(\"zwei\")}, {|| TestCall(\"drei\")")}),
        Value("kein Eintrag"),
        Value::array({Value("C"), Value("")}),
        Value::array({Value("D"), Value("TestCall(\"vier\")")}),
    })))));
    const size_t before = shown.size();
    EXPECT_EQ(login(), 1);
    EXPECT_EQ(called, (std::vector<std::string>{"vier"}));
    EXPECT_EQ(shown.size(), before + 2);
}

}  // namespace
}  // namespace regtest
