// New, copy and delete of records in a browse over real tables with copy references, and the texts the
// browse puts on the clipboard.
#include "WFUNX/browse/tests/recordfixture.h"

#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/records.h"
#include "platform/tools/dates.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/stddialogs.h"

#include <chrono>

namespace recordtest {
namespace {

using zem::MK;
namespace xbe = xb::xbe;

// Shared base for the tests of new and copied rows. The blocks it registers write into the same
// calls list as the other hooks, so one comparison of that list checks both which hooks ran and in
// what order.
class RecordNew : public RecordFixture {
protected:
    // Registers the record mask name with the new-record blocks that log their calls.
    void maskBlocks(const char* name, bool alternative)
    {
        zem::MskRegister(name, {});
        // The work area is looked up when the block runs, not when it is registered, so the entry
        // shows the lock state at that moment. "new:NIL:copy:locked" means the first argument was
        // NIL, the copy flag was set and the current record was still locked.
        zem::MskNewFunc(Value(name), Value(xb::makeBlock([this](xb::Args a) {
                            dbe::WorkArea* wa = dbe::areaByAlias(table);
                            calls.push_back(std::string("new:") + (xb::arg(a, 0).isNil() ? "NIL" : "?") + ":" +
                                            (xb::arg(a, 1).toBool() ? "copy" : "blank") +
                                            (wa && wa->isLocked(wa->recNo()) ? ":locked" : ":unlocked"));
                            return Value();
                        })));
        if (alternative)
            zem::MskNewAlterFunc(Value(name), Value(xb::makeBlock([this](xb::Args) {
                                     calls.push_back("alternative");
                                     return Value();
                                 })));
    }
    // The keys posted to the browse since the last call.
    std::vector<int> postedKeys(const std::shared_ptr<XbpZemBrowse>& b)
    {
        // Taking with a deadline of now does not wait, so the loop ends once the queue has nothing
        // left to give. Events of other kinds or for other objects are taken out and dropped as
        // well, which is why a call made just to empty the queue also works.
        std::vector<int> keys;
        auto q = xbp::currentEventQueue();
        xbp::AppEventRec ev;
        while (q->take(ev, std::chrono::steady_clock::now()))
            if (ev.event == xbe::P_Keyboard && ev.obj.get() == b.get())
                keys.push_back(int(ev.mp1.toNum()));
        return keys;
    }
    // Read by the mask block at call time. A test on another table must set it before the record
    // is made, or the block reports on the wrong area.
    std::string table = "AUFTRAG";
};

// The new record's reference number, found as the one the fixture did not write.
std::string lastRef(const char* table)
{
    // Takes the last row listed. When nothing was added this is an older row's number, which does
    // no harm because the cases that add nothing have no "@" in their expected rows.
    const auto all = dicttest::records(dicttest::path(table), {"DATAREFNR"});
    return all.empty() ? "" : all.back();
}

// One row of the table below. The expected lists are compared whole, so an extra dependent row,
// hook call or posted key fails the case just as a missing one does.
struct NewCase {
    const char* name;
    const char* table;
    const char* list;      // the list mask of the window
    Value mask;            // TbRecordNew's mask name
    // The record number to copy from, counted from 1. It also serves as an index into the listed
    // rows, less one.
    double source;         // 0: a blank record
    bool alternative;      // an alternative block registered for the mask
    int copyAnswer, dependentAnswer;
    bool result;
    int added;             // new records of the table
    std::vector<std::string> apos;    // APOS rows after the fixture's four (REF|ARTNR), "@" = new ref
    std::vector<std::string> anotiz;  // ANOTIZ rows after the fixture's two
    std::vector<std::string> calls;
    std::vector<int> keys;            // keys posted to the browse
    size_t questions;                 // message boxes shown
};

// An order copy gets "XX" plus its new reference as COPYNR. Notes link by that value and positions
// put an "A" before it, hence "XX@" and "AXX@"; ANGEBOT positions link by "A" and the plain
// reference. Declining the dependent question drops the positions but still copies the notes, and
// the count of two boxes shows that the notes are not asked about here. Where a record mask opens,
// the refresh comes before ZemMskStd.
const NewCase kNewCases[] = {
    {"blank record, record mask", "AUFTRAG", "700", Value("700M"), 0, false, 1, 1, true, 1, {}, {},
     {"new:NIL:blank:locked", "newrecordfunc", "refresh:T", "ZemMskStd:700M"}, {}, 0},
    {"copy with COPYNR", "AUFTRAG", "700", Value("700M"), 1, false, 1, 1, true, 1,
     {"AXX@|B1", "AXX@|B2"}, {"XX@|Notiz 1"},
     {"new:NIL:copy:locked", "newrecordfunc", "refresh:T", "ZemMskStd:700M"}, {}, 2},
    {"copy without COPYNR: equal link values copy nothing", "ANGEBOT", "710", Value("710M"), 1, false, 1, 1, true,
     1, {"A@|C1"}, {}, {"new:NIL:copy:locked", "newrecordfunc", "refresh:T", "ZemMskStd:710M"}, {}, 2},
    {"declined dependent kind", "AUFTRAG", "700", Value("700M"), 1, false, 1, 2, true, 1, {}, {"XX@|Notiz 1"},
     {"new:NIL:copy:locked", "newrecordfunc", "refresh:T", "ZemMskStd:700M"}, {}, 2},
    {"declined copy", "AUFTRAG", "700", Value("700M"), 1, false, 2, 1, false, 0, {}, {}, {}, {}, 1},
    {"alternative block on new", "AUFTRAG", "700", Value("700M"), 0, true, 1, 1, false, 0, {}, {},
     {"alternative"}, {}, 0},
    {"alternative block ignored on copy", "AUFTRAG", "700", Value("700M"), 2, true, 1, 1, true, 1,
     {"AXX@|B3"}, {"XX@|Notiz 2"}, {"new:NIL:copy:locked", "newrecordfunc", "refresh:T", "ZemMskStd:700M"}, {},
     2},
    {"mask name without M", "AUFTRAG", "700", Value("700"), 0, false, 1, 1, true, 1, {}, {},
     {"new:NIL:blank:locked", "newrecordfunc", "refresh:T"}, {}, 0},
    {"no mask name: in-place editing", "AUFTRAG", "700", Value(), 0, false, 1, 1, true, 1, {}, {},
     {"newrecordfunc", "refresh:T"}, {xbe::K_HOME, 13}, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of NewCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const NewCase& c, std::ostream* os) { *os << c.name; }

class NewAndCopy : public RecordNew, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewAndCopy, Case)
{
    const NewCase& c = GetParam();
    SCOPED_TRACE(c.name);
    table = c.table;
    // The in-place case passes NIL as mask and has no name to register blocks under.
    if (c.mask.isString())
        maskBlocks(c.mask.asStr().c_str(), c.alternative);
    auto b = browse(c.table, c.list);
    b->m(TB::NewRecordfunc) = Value(xb::makeBlock([this](xb::Args) {
        calls.push_back("newrecordfunc");
        return Value();
    }));
    copyAnswer = c.copyAnswer;
    dependentAnswer = c.dependentAnswer;
    const size_t before = rows(c.table, {"NR"}).size();
    // Keys and messages that came from opening the browse are dropped here, so the later checks
    // see only what TbRecordNew caused. The calls list is not cleared, so a hook that ran during
    // opening would fail the comparison.
    postedKeys(b);
    shown.clear();
    // A source of 0 is passed on as NIL, not as record number 0.
    const bool result = b->TbRecordNew(c.mask, c.source ? Value(c.source) : Value());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rows(c.table, {"NR"}).size(), before + size_t(c.added));
    const std::string ref = lastRef(c.table);
    // Replaces the first "@" of each text with the new reference, so "AXX@|B1" becomes "AXX", the
    // reference, then "|B1". The real number is known only after the call.
    auto expand = [&](std::vector<std::string> v) {
        for (auto& s : v)
            if (auto at = s.find('@'); at != std::string::npos)
                s.replace(at, 1, ref);
        return v;
    };
    // Cuts off the rows the fixture wrote. The list must hold at least n rows, since the start
    // iterator is moved without a check.
    auto after = [](std::vector<std::string> v, size_t n) { return std::vector<std::string>(v.begin() + long(n), v.end()); };
    EXPECT_EQ(after(rows("APOS", {"REF", "ARTNR"}), 4), expand(c.apos));
    EXPECT_EQ(after(rows("ANOTIZ", {"LINK", "TEXT"}), 2), expand(c.anotiz));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(postedKeys(b), c.keys);
    EXPECT_EQ(shown.size(), c.questions);
    if (c.added) {
        dbe::WorkArea* wa = dbe::areaByAlias(c.table);
        EXPECT_EQ(wa->recNo(), wa->lastRec()) << "the browse stands on the new record";
        // The mask block saw this record locked; by the time the call returns the lock must be
        // gone, or other stations could not edit the new row.
        EXPECT_FALSE(wa->isLocked(wa->recNo()));
        const auto h = history();
        // Stops the test here if there is no history, because back() on an empty list is
        // undefined.
        ASSERT_FALSE(h.empty());
        EXPECT_EQ(h.back(), std::string(c.table) + "|N|angelegt|" + ref);
        if (c.source) {
            // Each text is "NAME|DATAREFNR". The whole texts must differ while the parts before
            // the bar must match, so together the two checks prove that only the reference
            // changed. Source 1 compares the last row with names[0].
            const auto names = rows(c.table, {"NAME", "DATAREFNR"});
            EXPECT_NE(names.back(), names[size_t(c.source) - 1]) << "the copy keeps its own reference";
            EXPECT_EQ(names.back().substr(0, names.back().find('|')),
                      names[size_t(c.source) - 1].substr(0, names[size_t(c.source) - 1].find('|')));
        }
        if (std::string(c.table) == "AUFTRAG") {
            EXPECT_EQ(rows(c.table, {"COPYNR"}).back(), c.source ? "XX" + ref : "");
        }
    } else {
        EXPECT_TRUE(history().empty());
    }
}
// Test names may hold only letters, digits and underscores, and the case names contain blanks and
// colons, so the index is used: the first case is "c0".
INSTANTIATE_TEST_SUITE_P(Cases, NewAndCopy, ::testing::ValuesIn(kNewCases), [](const auto& i) { return "c" + std::to_string(i.index); });

// Both copies come from record 1 and the first is left as it is when the second is made. If they
// shared a link value, the positions of one would turn up under the other.
TEST_F(RecordNew, TwoOpenCopiesKeepTheirDependentsApart)
{
    auto b = browse("AUFTRAG");
    ASSERT_TRUE(b->TbRecordNew(Value("700"), Value(1)));
    const std::string first = lastRef("AUFTRAG");
    ASSERT_TRUE(b->TbRecordNew(Value("700"), Value(1)));
    const std::string second = lastRef("AUFTRAG");
    ASSERT_NE(first, second);
    // The four fixture rows stay untouched in front, followed by B1 and B2 once for each copy,
    // each pair under its own reference.
    EXPECT_EQ(rows("APOS", {"REF", "ARTNR"}),
              (std::vector<std::string>{"A0000000901|B1", "A0000000902|B3", "A0000000901|B2", "A0000000911|C1",
                                        "AXX" + first + "|B1", "AXX" + first + "|B2", "AXX" + second + "|B1",
                                        "AXX" + second + "|B2"}));
    EXPECT_EQ(rows("AUFTRAG", {"COPYNR"}), (std::vector<std::string>{"", "", "XX" + first, "XX" + second}));
}

TEST_F(RecordNew, AnErrorAfterTheFirstDependentCopyTakesEverythingBack)
{
    // List 720: the positions copy, then the notes name a field the order table lacks.
    auto b = browse("AUFTRAG", "720");
    EXPECT_FALSE(b->TbRecordNew(Value("720M"), Value(1)));
    // The copy question, the question for the positions, then the failure message.
    EXPECT_EQ(shown, (std::vector<int>{2061, 2, 2052}));
    // Taking back means deleting: the appended row stays in the file and is listed with a leading
    // "*". The row count therefore grows by one even though the copy failed.
    EXPECT_EQ(rows("AUFTRAG", {"NR", "NAME"}), (std::vector<std::string>{"000001|Dorn", "000002|Berg", "*000001|Dorn"}));
    const auto apos = rows("APOS", {"ARTNR"});
    // Must stop the test on a wrong count, as the next lines index the fifth and sixth row.
    ASSERT_EQ(apos.size(), 6u);
    EXPECT_EQ(apos[4], "*B1");
    EXPECT_EQ(apos[5], "*B2");
    EXPECT_TRUE(history().empty()) << "no history row";
    dbe::WorkArea* wa = dbe::areaByAlias("AUFTRAG");
    // Record 3 is the row appended after the two fixture orders; a failed copy must release its
    // lock too.
    EXPECT_FALSE(wa->isLocked(3));
    EXPECT_EQ(dbe::Alias(), "AUFTRAG") << "the selected area is given back";
}

// A dependent copy another station holds when the failed copy is taken back stays: the event log names it
// (table, record, why), the clerk's messages stay those of the failed copy.
TEST_F(RecordNew, ADependentCopyThatCannotBeTakenBackIsNamedInTheEventLog)
{
    using M = std::map<std::string, Value>;
    // The order of the two rows matters. The positions are valid and get copied first; the notes
    // then name the link field GIBTSNICHT, which the order table lacks, so the failure comes when
    // there are already dependents to take back.
    dicttest::fill(dicttest::path("DSTRUCC", "S"),
                   {M{{"REFMASKE", Value("730")}, {"DBNAME", Value("APOS")}, {"BENENNUNG", Value("Positionen")},
                      {"INDNAME", Value("REF")}, {"INDEXFELD", Value("DATAREFNR")}, {"INDEXFELDD", Value("REF")},
                      {"KONSTANTE", Value("A")}},
                    M{{"REFMASKE", Value("730")}, {"DBNAME", Value("ANOTIZ")}, {"BENENNUNG", Value("Notizen")},
                      {"INDNAME", Value("LINK")}, {"INDEXFELD", Value("GIBTSNICHT")}, {"INDEXFELDD", Value("LINK")}}});
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
    xb::ErrorRef err;
    // Another station's open of the positions: it takes the first copy's lock while the notes are asked for.
    auto other = dbe::WorkArea::open({path("APOS"), "", true, false}, err);
    ASSERT_TRUE(other);
    // Replaces the handler in use, so it has to record the message ids itself. It answers 1 to
    // each box, which lets the copy run on to the failure.
    zem::setMessageBoxFn([&](const zem::MessageBox& box) {
        shown.push_back(box.id);
        if (box.text.find("Kopieren der Notizen") != std::string::npos) {
            // Record 5 is the first copied position, after the four of the fixture. The notes
            // question comes after the positions are written and before the failure, the one
            // moment when this lock can hit a finished copy.
            EXPECT_TRUE(other->goTo(5) && other->lockRecord(5));
        }
        return 1;
    });
    const std::string runError = dicttest::path("RUNERROR", "C");
    // Counts the entries already in the log, so that only those added by this test are compared
    // below.
    const size_t logged = dicttest::records(runError, {"DURCHF"}).size();
    auto b = browse("AUFTRAG", "730");
    EXPECT_FALSE(b->TbRecordNew(Value("700M"), Value(1)));
    // Here both kinds of dependents ask, hence 2 twice, and the row that stays behind brings no
    // further message.
    EXPECT_EQ(shown, (std::vector<int>{2061, 2, 2, 2052}));
    EXPECT_EQ(rows("AUFTRAG", {"NR"}), (std::vector<std::string>{"000001", "000002", "*000001"}));
    const auto apos = rows("APOS", {"ARTNR"});
    ASSERT_EQ(apos.size(), 6u);
    EXPECT_EQ(apos[4], "B1") << "held by the other station";
    // One held row does not stop the taking back: the next copy is still deleted.
    EXPECT_EQ(apos[5], "*B2");
    other.reset();
    auto log = dicttest::records(runError, {"DURCHF", "DATEI"});
    log.erase(log.begin(), log.begin() + long(logged));
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "Angefangener Satz 5 in APOS.DBF nicht zurückgenommen|" + path("APOS"));
}

// A new-record block answering false refuses the row (a number that could not be drawn): the row goes
// again, no history is written, and the list adds no message to the block's own.
TEST_F(RecordNew, ARowTheNewRecordBlockRefusesGoesAgainQuietly)
{
    zem::MskRegister("700M", {});
    // The answer is false, which is not the same as no answer. The last part of this test swaps in
    // a block that returns NIL and expects the row to stay, so a check that treats both alike
    // would throw away the rows of blocks that return nothing.
    zem::MskNewFunc(Value("700M"), Value(xb::makeBlock([](xb::Args) { return Value(false); })));
    auto b = browse("AUFTRAG");
    const auto before = rows("AUFTRAG", {"NR", "NAME"});
    shown.clear();
    EXPECT_FALSE(b->TbRecordNew(Value("700M")));
    auto after = rows("AUFTRAG", {"NR", "NAME"});
    // The refused row is deleted but still in the file, so the list is one longer than before.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().front(), '*') << "the appended row is deleted";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_TRUE(history().empty());
    dbe::WorkArea* wa = dbe::areaByAlias("AUFTRAG");
    EXPECT_FALSE(wa->isLocked(wa->lastRec()));
    // A block answering nothing (NIL) keeps its row.
    zem::MskNewFunc(Value("700M"), Value(xb::makeBlock([](xb::Args) { return Value(); })));
    EXPECT_TRUE(b->TbRecordNew(Value("700M")));
}

TEST_F(RecordNew, ANewRecordOnAHeaderSortGoesBackToTheFirstIndex)
{
    auto b = browse("AUFTRAG");
    // The index box is a stand-in asked for its entries (TBSetIndex then finds no search definitions).
    auto* wa = dbe::areaByAlias("AUFTRAG");
    // An order with the tag "temp" over NAME plays the part of a sort made by clicking a column
    // header.
    dbe::OrderCreateSpec order;
    order.tag = "temp";
    order.keyText = "NAME";
    ASSERT_TRUE(dbe::OrderLayer::ensure(*wa).create(*wa, order));
    std::vector<std::string> log;
    auto recorder = std::make_shared<xb::DataObject>();
    // Two entries are offered, so that asking for the first is a real choice. The item number
    // arrives as the second argument of getItem.
    recorder->setMember("numItems", Value(xb::makeBlock([](xb::Args) { return Value(2); })));
    recorder->setMember("getItem", Value(xb::makeBlock([&log](xb::Args a) {
                            log.push_back("getItem:" + std::to_string(int(xb::arg(a, 1).toNum())));
                            return Value("Nummer");
                        })));
    b->m(TB::TBComboIndex) = Value(xb::ObjectRef(recorder));
    ASSERT_TRUE(b->TbRecordNew(Value("700")));
    // Exactly one request, for entry 1: the new record leaves the header sort for the first index
    // of the box.
    EXPECT_EQ(log, (std::vector<std::string>{"getItem:1"}));
}

struct DeleteCase {
    const char* name;
    std::vector<double> marks;
    uint32_t current;
    int answer;  // to message 115
    bool ownBlock;
    bool result;
    std::vector<double> marksAfter;
    std::vector<std::string> table;
};

// With marks {2, 1} and record 1 current, deleting leaves {2}; declining leaves both marks in
// their old order. The own block only answers true and deletes nothing, so both rows stay, yet the
// mark of record 2 goes: the marks follow the block's answer, not the state of the row.
const DeleteCase kDeleteCases[] = {
    {"an unmarked record leaves the marks", {2}, 1, 1, false, true, {2}, {"*Dorn", "Berg"}},
    {"a marked record leaves the marks", {2, 1}, 1, 1, false, true, {2}, {"*Dorn", "Berg"}},
    {"declined: marks stay", {2, 1}, 1, 2, false, false, {2, 1}, {"Dorn", "Berg"}},
    {"own delete block", {1, 2}, 2, 1, true, true, {1}, {"Dorn", "Berg"}},
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class RecordDelete : public RecordFixture, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(RecordDelete, MarksFollowTheDeletedRecord)
{
    const DeleteCase& c = GetParam();
    SCOPED_TRACE(c.name);
    zem::setMessageBoxFn([&](const zem::MessageBox& box) {
        shown.push_back(box.id);
        // Only message 115 gets the answer of the case; other boxes are answered with 1. The ids
        // are all recorded, so an unexpected box still fails the last check.
        return box.id == 115 ? c.answer : 1;
    });
    auto b = browse("AUFTRAG");
    std::vector<Value> marks;
    for (double r : c.marks)
        marks.push_back(Value(r));
    b->TBSetMArkArr(Value::array(marks));
    std::vector<std::string> log;
    if (c.ownBlock)
        b->TbDelModusfunc(Value(xb::makeBlock([&log, b](xb::Args a) {
            // The block must be handed the browse it was set on as its first argument; the log
            // shows whether it was that one.
            log.push_back(XbpZemBrowse::of(xb::arg(a, 0)) == b ? "browse" : "other");
            return Value(true);
        })));
    // The deletion works on the record the work area stands on, not on the marks, so the area is
    // placed first.
    dbe::areaByAlias("AUFTRAG")->goTo(c.current);
    EXPECT_EQ(b->TbrecDelete(), c.result);
    std::vector<double> after;
    for (const Value& v : b->m(TB::MArkArrTb).asArray().items)
        after.push_back(v.toNum());
    EXPECT_EQ(after, c.marksAfter);
    EXPECT_EQ(rows("AUFTRAG", {"NAME"}), c.table);
    // isMarked must agree with the list of marks for the current record, whether its mark was
    // removed or kept.
    EXPECT_EQ(b->isMarked(double(c.current)),
              std::find(c.marksAfter.begin(), c.marksAfter.end(), double(c.current)) != c.marksAfter.end());
    EXPECT_EQ(log, c.ownBlock ? std::vector<std::string>{"browse"} : std::vector<std::string>{});
    // A successful deletion refreshes the browse once, also when the own block did the work; a
    // declined one does not.
    EXPECT_EQ(calls, c.result ? std::vector<std::string>{"refresh:T"} : std::vector<std::string>{});
    // With an own block the standard question is not asked, so asking is left to the block.
    EXPECT_EQ(shown, c.ownBlock ? std::vector<int>{} : std::vector<int>{115});
}
INSTANTIATE_TEST_SUITE_P(Cases, RecordDelete, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& i) { return "c" + std::to_string(i.index); });

class Clipboard : public RecordFixture {
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        // A known text, so that a copy that fails can be told from one that wrote something.
        xbp::XbpClipboard().setText("vorher");
        using M = std::map<std::string, Value>;
        // These become records 3 and 4. They hold the awkward values: blanks around a name, a
        // sharp s, an amount long enough for thousands separators, a negative one to be rounded,
        // and in record 4 no date.
        dicttest::fill(path("AUFTRAG"), {M{{"NR", Value("000003")}, {"NAME", Value("  Groß ")}, {"BETRAG", Value(123456789.5)},
                                           {"DATUM", Value(xb::Date::fromYmd(2026, 2, 1))}, {"AKTIV", Value(true)}},
                                         M{{"NR", Value("000004")}, {"NAME", Value("Null")}, {"BETRAG", Value(-1234.567)}}});
    }
    void TearDown() override
    {
        // The switch is not part of the fixture object, so left on it would make the clipboard
        // fail in later tests too.
        xbp::setClipboardOpenFails(false);
        RecordFixture::TearDown();
    }
    static std::string clip() { return xbp::XbpClipboard().text(); }
};

TEST_F(Clipboard, OneCellAsText)
{
    auto b = browse("AUFTRAG");
    struct Case {
        uint32_t rec;
        int col;
        std::string text;
    };
    // One cell is copied trimmed and with a decimal point but no grouping: 123456789.5 gives
    // "123456789.50" and -1234.567 gives "-1234.57". The logical column and an empty date give an
    // empty text. Each empty case follows a filled one, so a copy that left the clipboard alone
    // would be noticed.
    const Case cases[] = {{3, 1, "Groß"}, {3, 2, "123456789.50"}, {3, 3, "01.02.2026"}, {3, 4, ""},
                          {4, 2, "-1234.57"}, {4, 3, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dbe::areaByAlias("AUFTRAG")->goTo(c.rec);
        b->setColPos(c.col);
        b->TbKopieCol();
        EXPECT_EQ(clip(), c.text);
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(Clipboard, MarkedRecordsByteExact)
{
    auto b = browse("AUFTRAG");
    // Deliberately not in record order: the lines below come out as 3, 1, 4, the order of marking.
    b->TBSetMArkArr(Value::array({Value(3), Value(1), Value(4)}));
    dbe::areaByAlias("AUFTRAG")->goTo(2);
    b->TbKopieCol();  // with marks: the marked records, not the cell
    // Unlike the single cell, amounts here use the German form with grouping, "123.456.789,50".
    // Each line, the heading included, ends with a tab before the line feed, and empty cells keep
    // their tab so the columns stay aligned.
    EXPECT_EQ(clip(),
              "Name\tBetrag\tDatum\tAktiv\t\n"
              "Groß\t123.456.789,50\t01.02.2026\t\t\n"
              "Dorn\t12,50\t\t\t\n"
              "Null\t-1.234,57\t\t\t\n");
    EXPECT_EQ(dbe::areaByAlias("AUFTRAG")->recNo(), 2u) << "back on the record it stood on";
    // Berg's amount is zero and comes out as an empty cell, not as "0,00". This time the copy of
    // the marks is called directly instead of through TbKopieCol.
    b->TBSetMArkArr(Value::array({Value(2)}));
    b->TBCopyMArk();
    EXPECT_EQ(clip(), "Name\tBetrag\tDatum\tAktiv\t\nBerg\t\t\t\t\n") << "zero is an empty cell";
}

TEST_F(Clipboard, AClipboardThatCannotBeOpenedKeepsItsText)
{
    auto b = browse("AUFTRAG");
    xbp::setClipboardOpenFails(true);
    // Without marks this takes the single-cell path; the second call, with a mark set, takes the
    // path for marked records. Both must report the failure and leave the text from SetUp in
    // place.
    b->TbKopieCol();
    b->TBSetMArkArr(Value::array({Value(1)}));
    b->TbKopieCol();
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::ClipboardFailed, zem::msg::ClipboardFailed}));
    EXPECT_EQ(clip(), "vorher");
}

}  // namespace
}  // namespace recordtest
