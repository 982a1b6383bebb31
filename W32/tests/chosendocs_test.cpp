// An action of a document list acts on the document the clerk chose. Another station (this program run
// again) posts or deletes the document this station's list stands on; the list is refreshed as the idle
// loop does (its cursor then stands on a neighbour) or not yet; then the clerk posts, deletes or copies
// from the list by its keys. Nothing happens to any document, the clerk is told which one is gone (2810).
// And the posting's question names the documents it posts, the marked ones it passed over named after it.
#include "W32/documents/dockinds.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/menukeys.h"
#include "W32/tests/notesfixture.h"
#include "W32/tests/postedfixture.h"
#include "W32/tests/stations.h"
#include "WFUNX/browse/listwindow.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
using w32::documents::kindOfBrowse;

constexpr int kGone = 2810;      // the document chosen left the list: nothing done
constexpr int kPassedOver = 2812;  // the marked documents a posting passed over

// The list of a browse number: its window, browse, header area and number field.
struct DocList {
    int nr;
    std::string mask() const { return std::to_string(nr); }
    std::shared_ptr<zem::XbpZemBrowse> browse() const { return zem::XbpZemBrowse::find(Value(double(nr))); }
    std::string header() const
    {
        return zem::MskAliasget(Value(double(nr)), Value(w32::documents::headerSlotOf(nr))).toStr();
    }
    const char* numberField() const { return kindOfBrowse(nr)->numberField; }
    // The record of the document (deleted ones too); 0 when there is none.
    uint32_t recordOf(const std::string& number) const
    {
        dbe::WorkArea* wa = dbe::areaByAlias(header());
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted() && trim(wa->fieldGet(wa->fieldPos(numberField()))) == number)
                return r;
        return 0;
    }
    // The numbers of the documents the table holds, deleted ones left out; the area stays.
    std::vector<std::string> numbers() const
    {
        std::vector<std::string> out;
        dbe::WorkArea* wa = dbe::areaByAlias(header());
        const uint32_t here = wa->recNo();
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted())
                out.push_back(trim(wa->fieldGet(wa->fieldPos(numberField()))));
        wa->goTo(here);
        return out;
    }
    // The number the list's cursor stands on.
    std::string current() const
    {
        dbe::WorkArea* wa = dbe::areaByAlias(header());
        return wa->eof() ? std::string("(eof)") : trim(wa->fieldGet(wa->fieldPos(numberField())));
    }
    // The list on the document, as the clerk's keys leave it there.
    void standOn(const std::string& number) const
    {
        const uint32_t rec = recordOf(number);
        ASSERT_NE(rec, 0u) << number;
        dbe::areaByAlias(header())->goTo(rec);
        browse()->refreshAll();
        browse()->forceStable();
    }
};

template <class Base>
class ChosenFixture : public MenuKeys<Base> {
protected:
    // What another station does with a document of the list: "post" or "delete".
    void elsewhere(const DocList& l, const char* what, const std::string& number)
    {
        const oxatest::ChildRun r =
            actElsewhere(this->temp.path(), std::string(what) + ":" + std::to_string(l.nr) + ":" + number);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // The refresh of the idle loop.
    static void refresh()
    {
        zem::XbpZemBrowse::TbUpdate();
        Base::settle();
    }
};

// What the clerk does at this station, by keys.
enum class Action { Post, Delete, Copy };

class ChosenDocs : public ChosenFixture<PostedDocs> {
protected:
    void act(const DocList& l, Action a)
    {
        toFront(window(l.mask().c_str()));
        switch (a) {
        case Action::Post:
            key(Qt::Key_B, Qt::AltModifier);  // Bearbeiten
            ASSERT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget())) << "Alt+B opened no menu";
            key(Qt::Key_V);  // Verbuchen
            break;
        case Action::Delete:
            key(Qt::Key_L, Qt::AltModifier);
            break;
        case Action::Copy:
            click(xb::xbp::partFromValue(zem::listwin::barControl(Value(l.browse()), "Kopieren")));
            break;
        }
        settle();
    }
};

TEST_F(ChosenDocs, AnActionOnADocumentGoneElsewhereDoesNothingAndSaysSo)
{
    struct Case {
        const char* what;
        int list;
        const char* elsewhere;
        bool refreshed;
        Action action;
    };
    const Case cases[] = {
        {"invoice posted elsewhere, the list refreshed, Verbuchen", kInvoices, "post", true, Action::Post},
        {"invoice posted elsewhere, not yet refreshed, Verbuchen", kInvoices, "post", false, Action::Post},
        {"credit note posted elsewhere, the list refreshed, Verbuchen", kCredits, "post", true, Action::Post},
        {"invoice deleted elsewhere, the list refreshed, Verbuchen", kInvoices, "delete", true, Action::Post},
        {"invoice posted elsewhere, the list refreshed, Alt+L", kInvoices, "post", true, Action::Delete},
        {"credit note deleted elsewhere, not yet refreshed, Alt+L", kCredits, "delete", false, Action::Delete},
        {"invoice posted elsewhere, the list refreshed, Kopieren", kInvoices, "post", true, Action::Copy},
    };
    BoxTexts boxes;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DocList l{c.list};
        const std::string base = std::to_string(540 + ++n);
        const std::string before = base + "001", chosen = base + "002", after = base + "003";
        const char* customer = kKempe;
        for (const std::string& number : {before, chosen, after})
            document(c.list, number, customer, {}, {{"1001", 1, 10.0, 1}});
        l.standOn(chosen);
        elsewhere(l, c.elsewhere, chosen);
        const std::vector<std::string> left = l.numbers();
        ASSERT_EQ(std::count(left.begin(), left.end(), chosen), 0) << "gone at the other station";
        const size_t archivedBefore = rowsOf("WhRech").size();
        if (c.refreshed) {
            refresh();
            ASSERT_NE(l.current(), chosen) << "the refresh moved the cursor on";
        }
        shown.clear();
        boxes.all.clear();
        answer = 1;
        act(l, c.action);
        EXPECT_EQ(shown, std::vector<int>{kGone});
        ASSERT_EQ(boxes.all.size(), 1u);
        EXPECT_NE(boxes.all[0].find(std::string(kindOfBrowse(c.list)->name) + " " + chosen), std::string::npos)
            << boxes.all[0];
        EXPECT_EQ(l.numbers(), left) << "no document posted, deleted or made";
        EXPECT_EQ(rowsOf("WhRech").size(), archivedBefore) << "nothing archived";
        EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", chosen).size(), std::string(c.elsewhere) == "post" ? 1u : 0u);
        // Told, the clerk acts on what the list shows now, and its question names it.
        if (c.action == Action::Post) {
            shown.clear();
            boxes.all.clear();
            answer = 2;
            act(l, c.action);
            ASSERT_EQ(shown, std::vector<int>{c.list == kInvoices ? 2500 : 2501});
            EXPECT_EQ(boxes.all[0], "Soll die " + std::string(kindOfBrowse(c.list)->name) + " " + l.current() +
                                        " jetzt verbucht werden?");
        }
    }
}

// The question names the documents it posts: the one chosen, the marked one or each of the marked; marked
// ones posted elsewhere meanwhile are left out of it, passed over and named after the posting.
TEST_F(ChosenDocs, ThePostingNamesWhatItPostsAndWhatItPassedOver)
{
    const DocList l{kInvoices};
    for (const char* number : {"550001", "550002", "550003", "550004"})
        document(kInvoices, number, kKempe, {}, {{"1001", 1, 10.0, 1}});
    const auto mark = [&](std::vector<std::string> numbers) {
        std::vector<Value> recs;
        for (const std::string& number : numbers)
            recs.emplace_back(double(l.recordOf(number)));
        l.browse()->TBSetMArkArr(Value::array(std::move(recs)));
    };
    struct Case {
        const char* what;
        std::vector<std::string> marks;
        int answerGiven;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"none marked", {}, 2, {"Soll die Rechnung 550002 jetzt verbucht werden?"}},
        {"one marked", {"550003"}, 2, {"Soll die markierte Rechnung 550003 jetzt verbucht werden?"}},
        {"three marked",
         {"550004", "550001", "550003"},
         2,
         {"Soll jede der 3 markierten Rechnungen 550001, 550003 und 550004 jetzt verbucht werden?"}},
    };
    BoxTexts boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        l.standOn("550002");
        mark(c.marks);
        boxes.all.clear();
        answer = c.answerGiven;
        act(l, Action::Post);
        EXPECT_EQ(boxes.all, c.texts);
    }
    // 550002 of the marks posted at another station: the rest is asked for and posted, 550002 named.
    mark({"550002", "550004"});
    elsewhere(l, "post", "550002");
    refresh();
    boxes.all.clear();
    shown.clear();
    answer = 1;
    act(l, Action::Post);
    ASSERT_EQ(shown, (std::vector<int>{2500, kPassedOver}));
    EXPECT_EQ(boxes.all[0], "Soll die markierte Rechnung 550004 jetzt verbucht werden?");
    EXPECT_NE(boxes.all[1].find("nicht mehr in der Liste"), std::string::npos) << boxes.all[1];
    EXPECT_NE(boxes.all[1].find("\"Rechnung 550002\""), std::string::npos) << boxes.all[1];
    EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", "550002").size(), 1u) << "posted once, elsewhere";
    EXPECT_EQ(rowsWhere("WhRech", "RECHNUNG", "550004").size(), 1u);
    EXPECT_EQ(l.numbers(), (std::vector<std::string>{"550001", "550003"}));
}

// Delivery notes: "Verbuchen" and "Rechnung erstellen" of the print popup and Alt+L on a note posted at
// another station.
class ChosenNotes : public ChosenFixture<NoteList> {};

TEST_F(ChosenNotes, AnActionOnANoteGoneElsewhereDoesNothingAndSaysSo)
{
    struct Case {
        const char* what;
        bool refreshed;
        Qt::Key popupEntry;  // the entry's letter in the print popup; none: Alt+L
    };
    const Case cases[] = {
        {"posted elsewhere, the list refreshed, Verbuchen", true, Qt::Key_V},
        {"posted elsewhere, not yet refreshed, Verbuchen", false, Qt::Key_V},
        {"posted elsewhere, the list refreshed, Rechnung erstellen", true, Qt::Key_R},
        {"posted elsewhere, the list refreshed, Alt+L", true, Qt::Key_unknown},
    };
    const DocList l{kNoteList};
    BoxTexts boxes;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = std::to_string(560 + ++n);
        const std::string chosen = base + "002";
        for (const std::string& number : {base + "001", chosen, base + "003"})
            note(number, kMueller, kDay, {{"1001", 1}});
        l.standOn(chosen);
        elsewhere(l, "post", chosen);
        const std::vector<std::string> left = l.numbers();
        ASSERT_EQ(std::count(left.begin(), left.end(), chosen), 0) << "posted at the other station";
        const size_t archived = rowsOf("WLSH").size(), invoices = rowsOf("Wrech").size();
        if (c.refreshed) {
            refresh();
            ASSERT_NE(l.current(), chosen);
        }
        shown.clear();
        boxes.all.clear();
        answer = 1;
        toFront(window("520"));
        if (c.popupEntry != Qt::Key_unknown) {
            key(Qt::Key_D, Qt::AltModifier);
            ASSERT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget())) << "Alt+D opened no popup";
            key(c.popupEntry);
        } else {
            key(Qt::Key_L, Qt::AltModifier);
        }
        EXPECT_EQ(shown, std::vector<int>{kGone});
        ASSERT_EQ(boxes.all.size(), 1u);
        EXPECT_NE(boxes.all[0].find("Lieferschein " + chosen), std::string::npos) << boxes.all[0];
        EXPECT_EQ(l.numbers(), left);
        EXPECT_EQ(rowsOf("WLSH").size(), archived);
        EXPECT_EQ(rowsOf("Wrech").size(), invoices) << "no invoice made";
    }
}

// Another station, started by actElsewhere: OXA_ELSEWHERE_DO names what it does ("post:551:540002").
TEST(ChosenElsewhere, ActsAsAnotherStation)
{
    const char* root = std::getenv("OXA_ELSEWHERE_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the tests of the chosen document as another station";
    ASSERT_TRUE(startStation(root));
    const std::string what = std::getenv("OXA_ELSEWHERE_DO") ? std::getenv("OXA_ELSEWHERE_DO") : "";
    const size_t first = what.find(':'), second = what.find(':', first + 1);
    ASSERT_NE(second, std::string::npos) << what;
    const std::string action = what.substr(0, first), number = what.substr(second + 1);
    const DocList l{std::atoi(what.substr(first + 1, second - first - 1).c_str())};
    xb::macroEval(l.nr == kInvoices ? "Wrechnung()" : l.nr == kCredits ? "WGut()" : "WLS()");
    ASSERT_TRUE(l.browse());
    l.standOn(number);
    if (action == "delete")
        xb::macroEval("WDocDelete(" + std::to_string(l.nr) + ")");
    else
        xb::macroEval(l.nr == kInvoices ? "WRechVerbM()" : l.nr == kCredits ? "WGutVerbM()" : "WLSVerb()");
    EXPECT_EQ(l.recordOf(number), 0u) << what << " left it in the list";
}

}  // namespace
}  // namespace w32test
