// Invoices from delivery notes, both conversions from the delivery-note list's print menu: a case table of
// notes of article and text lines made into a new invoice or taken into the current invoice (positions,
// heading, freed and trimmed text lines, Liefdatum, Liefschein, the note deleted), the refusals, a line held
// by another station (a clean split, a second run takes the rest) and a station killed mid-way, whose rest
// a second run takes: each line in exactly one document, Summe the sum of its lines.
#include "W32/documents/fromnotes.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/lineedits.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/notesfixture.h"
#include "W32/tests/stations.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "app/tests/childrun.h"
#include "platform/tools/dates.h"

namespace w32test {
namespace {

namespace dbe = xb::dbe;
using namespace w32::documents;

constexpr int kInvoiceList = 551;

class NoteInvoices : public NoteList {
protected:
    void SetUp() override
    {
        NoteList::SetUp();
        if (HasFatalFailure())
            return;
        area(values).goTop();
        set(values, {{"L_RECHNUNG", Value(300)}});
        shown.clear();

    }
    static std::string invoices() { return zem::MskAliasget(Value(kInvoiceList), Value(slot::Wrech)).toStr(); }
    // The lines of a document by key in their order: "position text" or "position article total".
    static std::vector<std::string> linesOf(const std::string& key)
    {
        std::vector<std::pair<double, std::string>> rows;
        for (const Row& r : rowsWhere("WPosten", "NUMMER", key)) {
            const bool text = r.at("PTEXT").toBool();
            const auto whole = [](const Value& v) { return std::to_string(std::llround(v.toNum())); };
            rows.emplace_back(r.at("LPOSITION").toNum(),
                              whole(r.at("LPOSITION")) + " " +
                                  (text ? trim(r.at("TEXT")) : trim(r.at("ARTNR")) + " " + whole(r.at("GESAMT"))));
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& [p, s] : rows)
            out.push_back(s);
        return out;
    }
    // "Druck" entries of the delivery-note list on the note.
    void convert(const std::string& number, const char* entry)
    {
        ASSERT_TRUE(standOn(number)) << number;
        shown.clear();
        ASSERT_TRUE(choosePrintPopup("520", entry));
        settle();
    }
    // An invoice of the invoice list with a line at position 4000 (total 5), current in the list.
    void openInvoice(const std::string& number)
    {
        xb::macroEval("Wrechnung()");
        settle();
        const std::string h = invoices();
        ASSERT_TRUE(zem::NeAppend(Value(h)));
        put(h, {{"RECHNUNG", Value(number)}, {"DATUM", Value(kDay)}, {"DATAREFNRK", Value(kMueller)},
                {"KUNR", Value("10000")}, {"LPOSITION", Value(4000.0)}, {"SUMME", Value(5.0)}});
        EXPECT_TRUE(zem::NeCommit(Value(h)));
        zem::NeUnlock(Value(h));
        const std::string l = zem::MskAliasget(Value(kInvoiceList), Value(slot::WPosten)).toStr();
        ASSERT_TRUE(zem::NeAppend(Value(l)));
        put(l, {{"NUMMER", Value("R" + number)}, {"LPOSITION", Value(4000.0)}, {"ARTNR", Value("1002")},
                {"GESAMT", Value(5.0)}});
        EXPECT_TRUE(zem::NeCommit(Value(l)));
        zem::NeUnlock(Value(l));
    }
    static double summeOf(const std::string& invoice)
    {
        const std::vector<Row> r = rowsWhere("Wrech", "RECHNUNG", invoice);
        return r.size() == 1 ? r[0].at("SUMME").toNum() : -1;
    }
    static double lineSum(const std::string& key)
    {
        double s = 0;
        for (const Row& r : rowsWhere("WPosten", "NUMMER", key))
            s += r.at("GESAMT").toNum();
        return s;
    }
};

// Two article lines, a text line, an empty one, one of a line break alone, one ending in a line break.
const std::vector<NoteLine> kMixed{{"1001", 2, 20}, {"", 0}, {"", 0, 0, "   "}, {"", 0, 0, "\r\n"},
                                   {"", 0, 0, "Mit Gruß\r\n"}, {"1002", 1, 12}};

TEST_F(NoteInvoices, BothConversionsMoveTheLinesAndDeleteTheNote)
{
    const std::string today = xb::dtoc(Date::today());
    struct Case {
        const char* what;
        const char* entry;
        bool intoInvoice;
        std::vector<std::string> lines;  // of the invoice afterwards
        double summe, lposition;
    } cases[] = {
        {"a new invoice: positions kept", "Rechnung erstellen", false,
         {"2000 1001 20", "4000 Bitte Lieferung prüfen", "10000 Mit Gruß", "12000 1002 12"}, 32, 0},
        {"into the invoice: heading, then 2000 apart behind its last position", "In Rechnung übernehmen", true,
         {"4000 1002 5", "5000 Lieferschein vom : 000902 vom 20.03.2026", "6000 1001 20",
          "8000 Bitte Lieferung prüfen", "14000 Mit Gruß", "16000 1002 12"},
         37, 16000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = "00090" + std::to_string(++n);
        if (c.intoInvoice)
            openInvoice("000777");
        const size_t freed = rowsWhere("WPosten", "NUMMER", kFreedKey).size();
        note(number, kMueller, kDay, kMixed);
        convert(number, c.entry);
        EXPECT_EQ(shown, (std::vector<int>{c.intoInvoice ? 2652 : 2649}));
        const std::string invoice = c.intoInvoice ? "000777" : "000301";
        const std::vector<Row> header = rowsWhere("Wrech", "RECHNUNG", invoice);
        ASSERT_EQ(header.size(), 1u);
        EXPECT_EQ(linesOf("R" + invoice), c.lines);
        EXPECT_DOUBLE_EQ(header[0].at("SUMME").toNum(), c.summe);
        if (c.intoInvoice) {
            EXPECT_DOUBLE_EQ(header[0].at("LPOSITION").toNum(), c.lposition);
        } else {
            EXPECT_EQ(trim(header[0].at("LIEFSCHEIN")), number);
            EXPECT_EQ(header[0].at("LIEFDATUM").toDate(), kDay);
            EXPECT_EQ(header[0].at("DATUM").toDate(), Date::today()) << today;
            EXPECT_TRUE(header[0].at("DRUCKDATUM").toDate().empty());
            EXPECT_EQ(trim(header[0].at("DATAREFNRK")), kMueller);
        }
        EXPECT_TRUE(rowsWhere("WPosten", "NUMMER", "L" + number).empty());
        EXPECT_EQ(rowsWhere("WPosten", "NUMMER", kFreedKey).size(), freed + 2) << "the empty text lines freed";
        EXPECT_FALSE(standOn(number)) << "the note deleted";
        EXPECT_TRUE(rowsWhere("WLSCH", "NUMMER", number).empty());
        if (c.intoInvoice)
            window("551")->callSlot("close", Value(), Value());
        settle();
    }
}

// A note's lines go only into an invoice of the note's warehouse: deleting them there gives the stock back
// to the warehouse the note took it from. Warehouse 0 is warehouse 1.
TEST_F(NoteInvoices, IntoAnInvoiceOfTheNotesWarehouseOnly)
{
    const auto stock = [](const char* field) {
        const std::vector<Row> rows = rowsWhere("WArtikel", "ARTNR", "1001", "G");
        return rows.size() == 1 ? rows[0].at(field).toNum() : -1.0;
    };
    struct Case {
        const char* what;
        double noteWarehouse, invoiceWarehouse;
        bool taken;
        const char* field;  // where the deleted line's quantity goes back
    } cases[] = {
        {"warehouse 2 into an invoice of warehouse 1: refused", 2, 1, false, nullptr},
        {"warehouse 1 into an invoice of warehouse 3: refused", 1, 3, false, nullptr},
        {"warehouse 2 into an invoice of warehouse 2", 2, 2, true, "BESTAND2"},
        {"warehouse 0 into an invoice of warehouse 1", 0, 1, true, "BESTAND"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = "00092" + std::to_string(++n), invoice = "00078" + std::to_string(n);
        openInvoice(invoice);
        set(invoices(), {{"DLAGER", Value(c.invoiceWarehouse)}});
        note(number, kMueller, kDay, {{"1001", 5, 50}});
        set(header(), {{"DLAGER", Value(c.noteWarehouse)}});
        const std::string l = lines();
        uint32_t line = 0;
        for (uint32_t r = 1; r <= area(l).lastRec() && !line; ++r)
            if (area(l).goTo(r) && !area(l).deleted() && trim(get(l, "NUMMER")) == "L" + number)
                line = r;
        ASSERT_NE(line, 0u);
        set(l, {{"LAGER", Value(true)}, {"DATAREFNRA", Value("0000000201")}});
        const double before[] = {stock("BESTAND"), stock("BESTAND2"), stock("BESTAND3")};

        convert(number, "In Rechnung übernehmen");
        if (!c.taken) {
            EXPECT_EQ(shown, std::vector<int>{notemsg::OtherWarehouse});
            EXPECT_EQ(rowsWhere("WPosten", "NUMMER", "L" + number).size(), 1u) << "the line stays with the note";
            EXPECT_TRUE(standOn(number));
            EXPECT_EQ(linesOf("R" + invoice), std::vector<std::string>{"4000 1002 5"});
        } else {
            EXPECT_EQ(shown, std::vector<int>{notemsg::IntoInvoice});
            ASSERT_EQ(linesOf("R" + invoice).size(), 3u);
            // The invoice's lines deleted as the line window deletes them: the stock goes back.
            dbe::WorkArea& heads = area(invoices());
            for (uint32_t r = 1; r <= heads.lastRec(); ++r)
                if (heads.goTo(r) && !heads.deleted() && trim(get(invoices(), "RECHNUNG")) == invoice)
                    break;
            ASSERT_TRUE(deleteDocumentLines(kInvoiceList));
            EXPECT_EQ(stock(c.field), before[std::string(c.field) == "BESTAND" ? 0 : 1] + 5) << c.field;
            for (const char* other : {"BESTAND", "BESTAND2", "BESTAND3"})
                if (std::string(other) != c.field) {
                    EXPECT_EQ(stock(other), before[other[7] == '2' ? 1 : other[7] == '3' ? 2 : 0]) << other;
                }
        }
        window("551")->callSlot("close", Value(), Value());
        settle();
    }
}

TEST_F(NoteInvoices, RefusedRunsChangeNothing)
{
    note("000911", kMueller, kDay, {{"1001", 1, 10}});
    const auto unchanged = [&] {
        EXPECT_EQ(rowsWhere("WPosten", "NUMMER", "L000911").size(), 1u);
        EXPECT_TRUE(standOn("000911"));
        EXPECT_TRUE(rowsOf("Wrech").empty());
    };
    // No invoice list: 2653 before any question.
    convert("000911", "In Rechnung übernehmen");
    EXPECT_EQ(shown, std::vector<int>{notemsg::NoInvoiceList});
    unchanged();
    // The question answered no.
    answer = 2;
    convert("000911", "Rechnung erstellen");
    EXPECT_EQ(shown, std::vector<int>{notemsg::MakeInvoice});
    unchanged();
    answer = 1;
    // The counter's record held elsewhere: no number, no invoice, nothing moved.
    {
        oxa::test::HeldElsewhere other(area(values).path(), 1);
        ASSERT_TRUE(other.held());
        convert("000911", "Rechnung erstellen");
    }
    EXPECT_EQ(shown.front(), notemsg::MakeInvoice);
    unchanged();
    // The note being posted: 2661.
    ASSERT_TRUE(standOn("000911"));
    set(header(), {{"VERBREF", Value("0000000777")}});
    convert("000911", "Rechnung erstellen");
    EXPECT_EQ(shown, (std::vector<int>{notemsg::MakeInvoice, kBeingPosted}));
    unchanged();
    // No note: the list closed.
    window("520")->callSlot("close", Value(), Value());
    settle();
    shown.clear();
    xb::macroEval("WLsGenRg()");
    xb::macroEval("WLsGenInRg()");
    EXPECT_EQ(shown, (std::vector<int>{notemsg::NoCurrentNote, notemsg::NoCurrentNote}));
    EXPECT_TRUE(rowsOf("Wrech").empty());
}

TEST_F(NoteInvoices, ALineHeldElsewhereSplitsCleanlyAndASecondRunTakesTheRest)
{
    note("000921", kMueller, kDay, kMixed);
    const std::vector<Row> all = rowsWhere("WPosten", "NUMMER", "L000921");
    // The second text line held by another station.
    uint32_t held = 0;
    dbe::WorkArea& wa = area(lines());
    for (uint32_t r = 1; r <= wa.lastRec() && !held; ++r) {
        wa.goTo(r);
        if (trim(wa.fieldGet(wa.fieldPos("NUMMER"))) == "L000921" && wa.fieldGet(wa.fieldPos("TEXT")).toStr() == "   ")
            held = r;
    }
    ASSERT_NE(held, 0u);
    {
        oxa::test::HeldElsewhere other(wa.path(), held);
        ASSERT_TRUE(other.held());
        {
            // The question by Alt+J; the held line's box over the run's progress window, by Enter there.
            BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)}, &shown);
            convert("000921", "Rechnung erstellen");
            ASSERT_EQ(keys.boxes.size(), 2u);
            EXPECT_EQ(xb::trimBlanks(keys.boxes[1].under), "Übernahme Lieferschein 000921");
            EXPECT_TRUE(keys.boxes[1].front);
        }
        EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
        EXPECT_EQ(shown, (std::vector<int>{notemsg::MakeInvoice, notemsg::LineHeld}));
        EXPECT_EQ(linesOf("R000301"), (std::vector<std::string>{"2000 1001 20", "4000 Bitte Lieferung prüfen"}));
        EXPECT_EQ(rowsWhere("WPosten", "NUMMER", "L000921").size(), 4u) << "the rest stays with the note";
        EXPECT_TRUE(standOn("000921"));
        EXPECT_DOUBLE_EQ(summeOf("000301"), 20);
    }
    // Run again: the rest goes into the same invoice, the note goes.
    convert("000921", "Rechnung erstellen");
    EXPECT_EQ(shown, std::vector<int>{notemsg::MakeInvoice});
    EXPECT_EQ(rowsOf("Wrech").size(), 1u);
    EXPECT_EQ(linesOf("R000301"),
              (std::vector<std::string>{"2000 1001 20", "4000 Bitte Lieferung prüfen", "10000 Mit Gruß", "12000 1002 12"}));
    EXPECT_DOUBLE_EQ(summeOf("000301"), 32);
    EXPECT_FALSE(standOn("000921"));
}

// Another station: run with OXA_NOTE_ROOT it opens the delivery-note list and makes the note OXA_NOTE_DOC
// an invoice.
TEST(NoteInvoiceChild, MakesTheNamedNoteAnInvoice)
{
    const char* root = std::getenv("OXA_NOTE_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the delivery-note conversion tests as another station";
    ASSERT_TRUE(startStation(root));
    xb::macroEval("WLS()");
    dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(kNoteList), Value(slot::WLSCH)).toStr());
    ASSERT_TRUE(wa);
    wa->goTop();
    xb::macroEval("WLsGenRg()");
}

TEST_F(NoteInvoices, AStationKilledMidWayLeavesEachLineInOneDocumentAndASecondRunTakesTheRest)
{
    note("000931", kMueller, kDay, kMixed);
    const std::vector<std::pair<std::string, std::string>> env{{"OXA_NOTE_ROOT", temp.path().string()},
                                                               {"QT_QPA_PLATFORM", "offscreen"},
                                                               {"OXA_CRASH_AT", "noteinvoice-line"}};
    const oxatest::ChildRun r =
        oxatest::runChild("/proc/self/exe", {"--gtest_filter=NoteInvoiceChild.MakesTheNamedNoteAnInvoice"}, {300, 0, env, {}});
    EXPECT_EQ(r.signal, SIGKILL) << r.err;
    waitForTheLocksOfTheKilled({"WLSCH", "Wrech", "WPosten"});
    // Killed after its first line: that line is the invoice's, the others the note's.
    EXPECT_EQ(linesOf("R000301"), (std::vector<std::string>{"2000 1001 20"}));
    EXPECT_EQ(rowsWhere("WPosten", "NUMMER", "L000931").size(), 5u);
    convert("000931", "Rechnung erstellen");
    EXPECT_EQ(shown, std::vector<int>{notemsg::MakeInvoice});
    EXPECT_EQ(rowsOf("Wrech").size(), 1u);
    EXPECT_EQ(linesOf("R000301"),
              (std::vector<std::string>{"2000 1001 20", "4000 Bitte Lieferung prüfen", "10000 Mit Gruß", "12000 1002 12"}));
    EXPECT_DOUBLE_EQ(summeOf("000301"), lineSum("R000301"));
    EXPECT_DOUBLE_EQ(summeOf("000301"), 32);
    EXPECT_FALSE(standOn("000931"));
}

}  // namespace
}  // namespace w32test
