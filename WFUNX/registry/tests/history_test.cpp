/*
 * Writes rows to the change table through MskDbHistorie, NeAppend and NeDelete and reads them back
 * with rows() to check their content, their deletion marks and the moment they are committed. The
 * fixture switches the history on; each test opens the table the changes are about, and that work
 * area has to stay selected after a call. A DataRefHold keeps the change table open between calls,
 * and a HistoryBatch inside it puts the commit off to its own end. A call that fails after its
 * append shows HistoryNotWritten and leaves the record marked as deleted.
 */
#include "WFUNX/registry/tests/registryfixture.h"

#include "WFUNX/registry/history.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/winapi.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <fstream>

namespace regtest {
namespace {

namespace dbe = xb::dbe;

// One record copied out of the table, so it stays valid after the work area is closed.
struct Row {
    bool deleted;
    std::map<std::string, Value> f;
    std::string s(const char* name) const
    {
        // An unknown field name gives "?" and not an empty text, so a misspelt name cannot pass
        // where an empty field is expected. Trailing blanks are cut because character fields are
        // stored at full width.
        auto it = f.find(name);
        return it == f.end() ? std::string("?") : std::string(xb::rtrim(it->second.toStr()));
    }
};

class HistoryTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        zem::registerHistoryFunctions();
        install();
        // With this switch off MskDbHistorie writes nothing, as the test of the switched-off
        // history shows.
        zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
    }
    void TearDown() override
    {
        zem::setMskDbHistorie(nullptr);
        RegistryTest::TearDown();
    }

    // Reads the change table through a work area of its own, in record order and with the deleted
    // records included, so a removed row still counts. The work area ends with the call. A table
    // that cannot be opened gives an empty list, so tests that expect rows check the size before
    // they index.
    std::vector<Row> rows()
    {
        std::vector<Row> out;
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({zem::GenFname("DBCHANGE", Value("M"), Value("D")), "", true, true}, err);
        if (!wa)
            return out;
        // Record and field numbers both start at 1.
        for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            Row row{wa->deleted(), {}};
            for (int i = 1; i <= wa->fieldCount(); ++i)
                row.f[wa->field(i).name] = wa->fieldGet(i);
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(HistoryTest, OneRowPerCallWithTheConversions)
{
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("PROFILE"), Value("C")));  // a table without DATAREFNR
    // original is a std::string because some of the expected texts are built at run time by xbStr
    // and dtoc; a plain pointer to them would dangle.
    struct Case {
        const char* what;
        Value kind, text, field, old;
        const char* changes;
        std::string original;
        const char* feld;
    } cases[] = {
        {"field change, number", Value("K"), Value("13.75"), Value("PREIS"), Value(12.5), "13.75", xb::xbStr(Value(12.5)), "PREIS"},
        {"field change, date", Value("K"), Value("02.01.2026"), Value("DATUM"), Value(xb::Date::fromYmd(2025, 12, 31)),
         "02.01.2026", xb::dtoc(xb::Date::fromYmd(2025, 12, 31)), "DATUM"},
        {"field change, true", Value("K"), Value("N"), Value("AKTIV"), Value(true), "N", "J", "AKTIV"},
        {"field change, false", Value("K"), Value("J"), Value("AKTIV"), Value(false), "J", "N", "AKTIV"},
        {"field change, text", Value("K"), Value("Neu"), Value("NAME"), Value("Alt"), "Neu", "Alt", "NAME"},
        {"created, NIL text", Value("N"), Value(), Value(), Value(), "", "", ""},
        {"deleted", Value("L"), Value("gelöscht"), Value(), Value(), "gelöscht", "", ""},
        {"restored", Value("R"), Value("Wiederhergestellt"), Value(), Value(), "Wiederhergestellt", "", ""},
        {"print", Value("D"), Value("Mahnung 1 RG 4711"), Value(), Value(), "Mahnung 1 RG 4711", "", ""},
        {"payment", Value("A"), Value("Rücksetzen DTA"), Value(), Value(), "Rücksetzen DTA", "", ""},
        {"task", Value("F"), Value("Abbruch"), Value(""), Value(""), "Abbruch", "", ""},
        {"generated", Value("Ü"), Value("Generierung RG 4711"), Value(), Value(), "Generierung RG 4711", "", ""},
        {"marks", Value(" "), Value("Sicherung der MArkierung"), Value(), Value(), "Sicherung der MArkierung", "", ""},
    };
    for (const Case& c : cases)
        zem::MskDbHistorie(Value("PROFILE"), c.kind, c.text, c.field, c.old);
    EXPECT_EQ(xb::dbe::Alias(), "PROFILE") << "the caller's work area stays selected";

    std::vector<Row> written = rows();
    ASSERT_EQ(written.size(), std::size(cases));
    // toDtos gives yyyymmdd, so the comparison does not depend on the date format that is set.
    const std::string today = xb::Date::today().toDtos();
    for (size_t i = 0; i < written.size(); ++i) {
        const Case& c = cases[i];
        const Row& r = written[i];
        EXPECT_FALSE(r.deleted) << c.what;
        EXPECT_EQ(r.s("DBNAME"), "PROFILE") << c.what;
        EXPECT_EQ(r.f.at("DATUM").toDate().toDtos(), today) << c.what;
        // The time of writing is not known here, so only its form is checked: eight characters
        // with a colon at index 2, as in 14:05:09.
        EXPECT_EQ(r.s("ZEIT").size(), 8u) << c.what;
        EXPECT_EQ(r.s("ZEIT")[2], ':') << c.what;
        EXPECT_EQ(r.s("USER"), "DEMO") << c.what;
        EXPECT_EQ(r.s("STATION"), zem::NetName()) << c.what;
        // The kind " " comes back as an empty text, because s() cuts the blank that was stored.
        EXPECT_EQ(r.s("AKTION"), xb::alltrim(c.kind.asStr()).empty() ? "" : c.kind.asStr()) << c.what;
        EXPECT_EQ(r.s("CHANGES"), c.changes) << c.what;
        // Blanks are cut on the right only, on both sides, so leading blanks that xbStr puts
        // before a number have to match.
        EXPECT_EQ(r.s("ORIGINAL"), std::string(xb::rtrim(c.original))) << c.what;
        EXPECT_EQ(r.s("FELD"), c.feld) << c.what;
        EXPECT_EQ(r.s("DATAREFNR"), "") << c.what;
    }
    EXPECT_TRUE(shown.empty());
}

// Under a hold (a posting run) the change table is opened once for all rows, each row on disk as it is
// written; the hold's end closes it.
TEST_F(HistoryTest, AHoldKeepsTheTableOpenForTheNextRow)
{
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("PROFILE"), Value("C")));
    // Counts the work areas in use by number, so a table left open is noticed whatever its alias
    // is.
    const auto openAreas = [] {
        int n = 0;
        for (int i = 1; i <= 255; ++i)
            n += dbe::areaAt(i) != nullptr;
        return n;
    };
    const int before = openAreas();
    {
        zem::DataRefHold run;
        // Counted again inside the hold, so that anything the hold itself opens is not taken for
        // the change table.
        const int held = openAreas();
        for (const char* text : {"erste", "zweite", "dritte"}) {
            zem::MskDbHistorie(Value("PROFILE"), Value("D"), Value(text));
            // The count is one higher after the first row and the same after the third: the table
            // was opened once and kept.
            EXPECT_EQ(openAreas(), held + 1) << text;
            EXPECT_EQ(xb::dbe::Alias(), "PROFILE");
            ASSERT_FALSE(rows().empty());
            // rows() opens the file a second time while the hold still has it, so the row can be
            // seen outside the writing work area.
            EXPECT_EQ(rows().back().s("CHANGES"), text);
        }
    }
    EXPECT_EQ(openAreas(), before);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_TRUE(shown.empty());
}

// A batch (a print of many letters) writes each row as it comes and commits the table once at its end; a
// row that fails inside it is removed as outside, the others stay.
TEST_F(HistoryTest, ABatchCommitsItsRowsTogetherAndLosesNone)
{
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("PROFILE"), Value("C")));
    zem::ZemDef().set(zem::ZD::IsAdmin, Value(true));
    // The record count the table's header states.
    const auto headerCount = [] {
        std::ifstream in(zem::GenFname("DBCHANGE", Value("M"), Value("D")), std::ios::binary);
        unsigned char h[8] = {};
        in.read(reinterpret_cast<char*>(h), sizeof h);
        return uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
    };
    {
        zem::DataRefHold run;
        {
            zem::HistoryBatch batch;
            zem::MskDbHistorie(Value("PROFILE"), Value("D"), Value("erste"));
            // An array has no text form, so this call fails after its record was appended.
            zem::MskDbHistorie(Value("PROFILE"), Value("K"), Value("neu"), Value("FELD"), Value::array({Value(1)}));
            EXPECT_EQ(shown, std::vector<int>{zem::msg::HistoryNotWritten});
            zem::MskDbHistorie(Value("PROFILE"), Value("D"), Value("zweite"));
            // Each row is in the file as it is written.
            ASSERT_EQ(rows().size(), 3u);
            EXPECT_EQ(rows().back().s("CHANGES"), "zweite");
        }
        // Committed at the batch's end, not only when the hold closes the table.
        EXPECT_EQ(headerCount(), 3u);
        zem::MskDbHistorie(Value("PROFILE"), Value("D"), Value("dritte"));
        EXPECT_EQ(headerCount(), 4u) << "outside a batch each row is committed";
    }
    const std::vector<Row> written = rows();
    ASSERT_EQ(written.size(), 4u);
    const std::pair<const char*, bool> expected[] = {{"erste", false}, {"neu", true}, {"zweite", false}, {"dritte", false}};
    for (size_t i = 0; i < written.size(); ++i) {
        // Text is compared for the surviving rows only; for the failed one the deletion mark is
        // what counts.
        if (!expected[i].second) {
            EXPECT_EQ(written[i].s("CHANGES"), expected[i].first);
        }
        EXPECT_EQ(written[i].deleted, expected[i].second) << i;
    }
    // Still the one message from inside the batch: neither its end nor the later row added
    // another.
    EXPECT_EQ(shown, std::vector<int>{zem::msg::HistoryNotWritten});
}

TEST_F(HistoryTest, NoRowWhenSwitchedOffOrTheTextIsNoText)
{
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("PROFILE"), Value("C")));
    // The history is still switched on here; a new value that is a number or a logical is enough
    // to write no row.
    zem::MskDbHistorie(Value("PROFILE"), Value("K"), Value(13.75), Value("PREIS"), Value(12.5));
    zem::MskDbHistorie(Value("PROFILE"), Value("K"), Value(true), Value("AKTIV"), Value(false));
    zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(false));
    for (const char* kind : {"K", "N", "L", "R", "D", "A", "F", "Ü", " "})
        zem::MskDbHistorie(Value("PROFILE"), Value(kind), Value("x"));
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(HistoryTest, ReferenceNumberOfTheRecordIsCopied)
{
    ASSERT_TRUE(zem::NeUse(Value("Tasks"), Value("TASKS"), Value("D")));
    // The second record carries the reference number 0000000002, which both rows below have to
    // show.
    ASSERT_TRUE(xb::dbe::DbGoto(2));
    zem::MskDbHistorie(Value("TASKS"), Value("F"), Value("Aufgabe nicht gefunden 0000000002"), Value(""), Value(""));
    // Stored texts call it with the alias as they know it.
    xb::macroEval("MskDbHistorie('TASKS', 'D', 'gedruckt')");
    std::vector<Row> written = rows();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].s("DATAREFNR"), "0000000002");
    EXPECT_EQ(written[1].s("CHANGES"), "gedruckt");
    EXPECT_EQ(written[1].s("DATAREFNR"), "0000000002");
}

TEST_F(HistoryTest, NeAppendAndNeDeleteWriteThroughTheHistory)
{
    ASSERT_TRUE(zem::NeUse(Value("Tasks"), Value("TASKS"), Value("D")));
    // The fourth argument asks for the history row; the last append below leaves it out and adds
    // none.
    ASSERT_TRUE(zem::NeAppend(Value("TASKS"), Value(), Value(), Value(true)));
    // The append leaves the new record current, so its reference number can be read at once for
    // the comparison below.
    std::string newRef(xb::alltrim(xb::dbe::FieldGet("DATAREFNR").toStr()));
    zem::NeUnlock(Value("TASKS"));
    ASSERT_TRUE(zem::NeDelete(Value("TASKS"), Value(false), Value(), Value(), Value("Tasks")));
    ASSERT_TRUE(zem::NeAppend(Value("TASKS")));  // without history
    std::vector<Row> written = rows();
    // Two rows for three operations, in the order they were made: created, then deleted.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].s("AKTION"), "N");
    EXPECT_EQ(written[0].s("CHANGES"), "angelegt");
    EXPECT_EQ(written[0].s("DBNAME"), "TASKS");
    EXPECT_EQ(written[0].s("DATAREFNR"), newRef);
    EXPECT_EQ(written[1].s("AKTION"), "L");
    EXPECT_EQ(written[1].s("CHANGES"), "gelöscht");
    EXPECT_EQ(written[1].s("DATAREFNR"), newRef);
}

TEST_F(HistoryTest, ErrorAfterTheAppendLeavesNoRowBehind)
{
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("PROFILE"), Value("C")));
    zem::ZemDef().set(zem::ZD::IsAdmin, Value(true));  // no error dialog for an administrator either
    struct Case {
        const char* what;
        Value table;
        Value old;
    } cases[] = {
        {"an old value that has no text form", Value("PROFILE"), Value::array({Value(1)})},
        {"a table that names no work area", Value("NOTOPEN"), Value("x")},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that exactly one message per failing call is expected.
        shown.clear();
        zem::MskDbHistorie(c.table, Value("K"), Value("neu"), Value("FELD"), c.old);
        EXPECT_EQ(shown, std::vector<int>{zem::msg::HistoryNotWritten}) << c.what;
        // MSKDBCHANGE is the alias the change table is written under; 0 means no work area has it
        // any more.
        EXPECT_EQ(xb::dbe::Select("MSKDBCHANGE"), 0) << c.what << ": table closed";
        EXPECT_EQ(xb::dbe::Alias(), "PROFILE") << c.what;
    }
    std::vector<Row> written = rows();
    // This holds for any number of rows: a call may fail before its append and leave none, but a
    // row that was begun must be marked as deleted.
    for (const Row& r : written)
        EXPECT_TRUE(r.deleted) << "begun rows are removed";

    // The rows are unlocked: another work area locks them at once.
    ASSERT_TRUE(zem::NeUse(Value("Dbchange"), Value("OTHER")));
    // A lock left behind by a failed call would make the lock from this second work area fail.
    for (uint32_t r = 1; r <= xb::dbe::LastRec(); ++r)
        EXPECT_TRUE(xb::dbe::DbRLock(r)) << "record " << r;
    // The test's own locks are released before the next call writes to the same table.
    xb::dbe::DbUnlock();
    // The next call writes a good row again.
    zem::MskDbHistorie(Value("PROFILE"), Value("K"), Value("neu"), Value("FELD"), Value("alt"));
    written = rows();
    ASSERT_FALSE(written.empty());
    // The new row is appended after the removed ones, so it is the last in record order.
    EXPECT_FALSE(written.back().deleted);
    EXPECT_EQ(written.back().s("ORIGINAL"), "alt");
}

}  // namespace
}  // namespace regtest
