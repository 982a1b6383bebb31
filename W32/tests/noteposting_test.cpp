// The posting of delivery notes from the delivery-note list and the archive "LS-Archiv": a case table of
// notes posted from the list's menu (statistics rows, archive row, deleted header, lines kept, or nothing
// written), the refusal while the archive stands under the list's mask, the archive window driven by keys,
// and postings killed after each step by another station (this program run again, NotePostingChild) and
// completed by the next holder of the posting lock.
#include "W32/documents/deliverynotes.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/posting.h"
#include "W32/documents/salesrow.h"
#include "W32/tests/notesfixture.h"
#include "W32/tests/stations.h"
#include "app/tests/childrun.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "platform/dbe/fileswap.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <optional>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::documents;
using xb::Date;

// The six rows of an owner's quantity in the note's period.
void six(Stats& s, const std::string& owner, const Date& d, double quantity)
{
    // The owner and "MUMS" with three kinds give the six rows.
    for (const std::string& o : {owner, std::string("MUMS")})
        for (const char* kind : {"AF", "AFJAHR", "AFGESAMT"}) {
            auto& v = s[salesKey(o, kind, d)];
            // The second value counts hundredths, so a quantity of 2 adds 200. It is added rather
            // than set, so lines that share a row sum up; the first value, the amount, stays 0.
            v.second += std::llround(quantity * 100);
        }
}

// Each case posts a note of its own and compares what the posting added, so rows left by earlier
// cases do not matter. A posted note must have left the list for the archive with one log row; a
// refused one must still stand in the list with neither.
TEST_F(NoteList, EachNoteIsPostedWholeOrNotAtAll)
{
    const Date march = kDay;
    struct Case {
        const char* what;
        const char* customer;
        Date date;
        std::vector<NoteLine> lines;
        std::vector<int> messages;
        bool posted;
        std::function<void(Stats&)> stats;  // the rows added to
    } cases[] = {
        {"article and text lines: six rows per article line, none for the text", kMueller, march,
         {{"1001", 2}, {"", 0}, {"1002", 3}}, {}, true,
         [&](Stats& s) {
             // Both calls also add to the three "MUMS" rows, which therefore expect 200 + 300 =
             // 500 hundredths, while the rows of the two owners get 200 and 300.
             six(s, kBook, march, 2);
             six(s, kCalendar, march, 3);
         }},
        {"two lines of one article add into the same rows", kMueller, march, {{"1001", 2}, {"1001", 5}}, {}, true,
         [&](Stats& s) { six(s, kBook, march, 7); }},
        {"an article not found counts under the blank owner", kMueller, march, {{"9999", 4}}, {}, true,
         [&](Stats& s) { six(s, kBlank, march, 4); }},
        {"no date: rows without month and year", kMueller, Date(), {{"1001", 1}}, {}, true,
         [&](Stats& s) { six(s, kBook, Date(), 1); }},
        {"no lines: archived, no statistics", kMueller, march, {}, {}, true, [](Stats&) {}},
        {"the customer missing: 2611, nothing written", kNowhere, march, {{"1001", 1}}, {kPostingNoCustomer}, false,
         [](Stats&) {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives 000500, 000501 and so on; the number keeps six digits for up to ten
        // cases.
        const std::string number = "00050" + std::to_string(n++);
        const std::string ref = note(number, c.customer, c.date, c.lines);
        // Taken after the note is created and before it is posted, so the difference holds the
        // posting's own work.
        const Stats before = statistics();
        postByMenu(number);
        EXPECT_EQ(shown, c.messages);
        Stats expected;
        c.stats(expected);
        // Whole maps are compared, so a row too many fails as well as a missing or wrong one.
        EXPECT_EQ(changes(before, statistics()), expected);
        for (const auto& [key, v] : changes(before, statistics()))
            EXPECT_EQ(v.first, 0) << key << ": a delivery writes no amount";
        // A posted header can no longer be found in the list; a refused one can.
        EXPECT_EQ(standOn(number), !c.posted);
        const std::vector<Row> archived = rowsWhere("WLSH", "NUMMER", number);
        // An assertion that ends the test, because archived[0] is read below.
        ASSERT_EQ(archived.size(), c.posted ? 1u : 0u);
        // Lines are filed under "L" plus the note's number. Text lines count too, and the number
        // stays the same whether the note was posted or refused.
        EXPECT_EQ(rowsWhere("WPosten", "NUMMER", "L" + number).size(), c.lines.size()) << "the lines stay";
        if (!c.posted) {
            // A refused note must not even have begun a log row, and without an archive row the
            // checks below have nothing to read.
            EXPECT_TRUE(rowsWhere("WVerbLog", "NUMMER", number).empty());
            continue;
        }
        // The archive row keeps the note's identity and values, stamped by the posting user.
        const Row& a = archived[0];
        EXPECT_EQ(a.at("DATAREFNR").toStr(), ref);
        EXPECT_EQ(trim(a.at("DATAREFNRK")), c.customer);
        EXPECT_EQ(trim(a.at("IBESTELL")), "Bestellung " + number);
        EXPECT_EQ(a.at("DATUM").toDate(), c.date);
        // A filled VERBREF makes the list refuse a note as being posted, as the test with note
        // 000601 shows, so the mark must not travel into the archive.
        EXPECT_EQ(trim(a.at("VERBREF")), "");
        EXPECT_NE(trim(a.at("NEWUSER")), "");
        EXPECT_EQ(a.at("NEWDATUM").toDate(), Date::today());
        // The archive row counts as newly made, not as changed: the user stamp belongs in NEWUSER,
        // and CHANGEUSER stays blank.
        EXPECT_EQ(trim(a.at("CHANGEUSER")), "");
        const std::vector<Row> log = rowsWhere("WVerbLog", "NUMMER", number);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(trim(log[0].at("BELEGART")), "L");
        // A row still at "L" in this field is what leftBy counts as running; a completed posting
        // must have moved on to "F".
        EXPECT_EQ(trim(log[0].at("STATUS")), "F");
    }
}

// Alt+D opens the print popup (a separator is an entry without text); "Verbuchen" stands last, apart from
// the conversions into invoices, and V asks before anything is posted: "Nein" leaves the note in the
// list, "Ja" posts it.
TEST_F(NoteList, PostingByKeysAsksFirstAndStandsApartFromTheInvoiceEntries)
{
    note("000801", kMueller, kDay, {{"1001", 1}});
    const Stats before = statistics();
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("520")));
    ASSERT_TRUE(b);
    QWidget* w = b->widget()->window();
    w->raise();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // "Nein" (2) comes first because it leaves the note in place for "Ja" (1); the other way round
    // there would be no note left to decline.
    for (int answerGiven : {2, 1}) {
        SCOPED_TRACE(answerGiven == 1 ? "Ja" : "Nein");
        ASSERT_TRUE(standOn("000801"));
        b->refreshAll();
        // Set before the keys, since the question is answered while V is being handled; shown is
        // emptied so that it then holds that question alone.
        answer = answerGiven;
        shown.clear();
        press(b, Qt::Key_D, Qt::AltModifier);
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "Alt+D opened no popup";
        std::vector<std::string> entries;
        for (QAction* act : menu->actions())
            entries.push_back(act->isSeparator() || act->text().isEmpty()
                                  ? "-"
                                  : act->text().remove('&').section('\t', 0, 0).toStdString());
        // Ends the test on a short menu, because the last entry but one is indexed below; three
        // entries also leave room for something above the separator.
        ASSERT_GE(entries.size(), 3u) << ::testing::PrintToString(entries);
        EXPECT_EQ(entries.back(), "Verbuchen") << ::testing::PrintToString(entries);
        EXPECT_EQ(entries[entries.size() - 2], "-") << "the posting stands apart";
        QTest::keyClick(menu, Qt::Key_V);
        settle();
        EXPECT_EQ(shown, std::vector<int>{kNotePostQuestion});
        // The two counts mirror each other: the note stands in the archive or in the list, never
        // in both or in neither.
        EXPECT_EQ(rowsWhere("WLSH", "NUMMER", "000801").size(), answerGiven == 1 ? 1u : 0u);
        EXPECT_EQ(rowsWhere("WLSCH", "NUMMER", "000801").size(), answerGiven == 1 ? 0u : 1u);
        if (answerGiven == 2) {
            EXPECT_EQ(statistics(), before) << "nothing written on Nein";
        }
    }
}

TEST_F(NoteList, ANoteUnderPostingIsRefusedAndTheArchiveIsNeverPosted)
{
    // The mark is set by hand here, as if a posting held the note. The same note is refused with
    // it and posted once it is blank, so the mark alone decides.
    note("000601", kMueller, kDay, {{"1001", 1}});
    ASSERT_TRUE(standOn("000601"));
    set(header(), {{"VERBREF", Value("0000000777")}});
    postByMenu("000601");
    EXPECT_EQ(shown, std::vector<int>{kBeingPosted});
    EXPECT_TRUE(rowsWhere("WLSH", "NUMMER", "000601").empty());
    // The cursor is placed on the note again before its header is written, rather than relying on
    // where the refused posting left it.
    ASSERT_TRUE(standOn("000601"));
    set(header(), {{"VERBREF", Value("")}});
    postByMenu("000601");
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(rowsWhere("WLSH", "NUMMER", "000601").size(), 1u);

    // With the archive open under the list's mask its current note is not posted again.
    window("520")->callSlot("close", Value(), Value());
    // List and archive share the window name "520", so the list has to be closed before the
    // archive can open under it; the title tells which of the two is there.
    settle();
    xb::macroEval("WkunLSHAlle()");
    settle();
    ASSERT_TRUE(window("520"));
    EXPECT_EQ(window("520")->getTitle(), "LS-Archiv");
    const Stats before = statistics();
    shown.clear();
    // The posting command is called directly, without going through a menu, so the refusal has to
    // come from the command itself.
    xb::macroEval("WLSVerb()");
    EXPECT_EQ(shown, std::vector<int>{kNoteArchiveOpen});
    EXPECT_EQ(rowsWhere("WLSH", "NUMMER", "000601").size(), 1u);
    EXPECT_EQ(statistics(), before);
}

TEST_F(NoteList, TheArchiveShowsThePostedNotesWithTheirLinesAndChangesNothing)
{
    note("000701", kMueller, kDay, {{"1001", 2}, {"", 0}});
    note("000702", kMueller, kDay, {{"1002", 5}});
    postByMenu("000701");
    postByMenu("000702");
    ASSERT_TRUE(shown.empty());

    // Opened while the list is open, the list comes to the front.
    xb::macroEval("WkunLSHAlle()");
    settle();
    // The title is still the list's: asking for the archive while "520" is taken opens nothing
    // new.
    EXPECT_EQ(window("520")->getTitle(), "Lieferscheine");
    window("520")->callSlot("close", Value(), Value());
    settle();
    ASSERT_FALSE(window("520"));

    ASSERT_TRUE(chooseRootMenu({"Stammdaten", "Belege", "LS-Archiv"}));
    settle();
    auto w = window("520");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getTitle(), "LS-Archiv");
    // The archive's tables are looked up under the list's own name, kNoteList; the end of this
    // test checks that closing the window frees that name again.
    expectTablesInSlots(kNoteList, {{49, "WLSH"}, {7, "WPosten"}, {36, "AZAdr"}, {8, "WArtikel", "G"}, {27, "Adressen"}});
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("520")));
    ASSERT_TRUE(b);
    // None of the known rights letters may appear in the browse's rights.
    for (char c : std::string(zem::kAllRights))
        EXPECT_EQ(b->m(zem::TB::TBRights).toStr().find(c), std::string::npos) << c;
    b->forceStable();
    EXPECT_EQ(columnTexts(*b, "Lieferschein"), (std::vector<std::string>{"000701", "000702"}));
    // The lines of the current archived note, following the archive's cursor.
    auto linesWindow = window("520_POSTEN");
    ASSERT_TRUE(linesWindow) << "the lines open with the archive";
    auto lineBrowse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("520_POSTEN")));
    ASSERT_TRUE(lineBrowse);
    lineBrowse->forceStable();
    // The text line without an article is shown along with the article line.
    EXPECT_EQ(columnTexts(*lineBrowse, "Text"), (std::vector<std::string>{"Titel 1001", "Bitte Lieferung prüfen"}));
    auto mask = window("520M");
    ASSERT_TRUE(mask && mask->widget());
    zem::MskDisp(Value("520M"));
    settle();
    for (const auto& [part, name] : {std::pair{w, "ls_archive"}, {mask, "ls_archive_mask"}}) {
        const QString picture = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + name + ".png";
        ASSERT_TRUE(part->widget()->grab().save(picture));
        EXPECT_GT(QFileInfo(picture).size(), 2000);
    }
    press(b, Qt::Key_Down);
    lineBrowse->forceStable();
    EXPECT_EQ(columnTexts(*lineBrowse, "Text"), (std::vector<std::string>{"Titel 1002"}));

    // Neither new rows, deletions nor edits of the header.
    const size_t rows = rowsOf("WLSH").size();
    press(b, Qt::Key_N, Qt::AltModifier);
    press(b, Qt::Key_Delete);
    // Where the mask offers no such field, nothing is typed and the check of the rows below still
    // applies.
    if (auto order = field(*mask->drawingArea(), "->IBESTELL"))
        typeInto(order, "geändert");
    settle();
    EXPECT_EQ(rowsOf("WLSH").size(), rows);
    for (const Row& r : rowsOf("WLSH"))
        EXPECT_NE(trim(r.at("IBESTELL")), "geändert");

    // The delivery-note list asked for now fronts the archive.
    xb::macroEval("WLS()");
    settle();
    // The same window object proves that the list was not opened in its place.
    EXPECT_EQ(window("520"), w);
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window("520"));
    EXPECT_TRUE(zem::MskAliasget(Value(kNoteList)).isNil());
}

// --- Other stations ---------------------------------------------------------------------------------------

// Another station: run with OXA_NOTE_ROOT it logs in on that installation, opens the delivery-note list and
// posts the note OXA_NOTE_DOC.
TEST(NotePostingChild, PostsTheNamedNote)
{
    const char* root = std::getenv("OXA_NOTE_ROOT");
    // In an ordinary run of the test program the variable is unset and this test steps aside;
    // runChild sets it for the station it starts.
    if (!root)
        GTEST_SKIP() << "started by the delivery-note posting tests as another station";
    ASSERT_TRUE(startStation(root));
    xb::macroEval("WLS()");
    dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(kNoteList), Value(slot::WLSCH)).toStr());
    ASSERT_TRUE(wa);
    // The variable may be missing, and a std::string must not be built from a null pointer.
    const std::string number = std::getenv("OXA_NOTE_DOC") ? std::getenv("OXA_NOTE_DOC") : "";
    // Deleted records are passed over, so a header already removed under the same number is not
    // taken for the note.
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        if (!wa->deleted() && trim(wa->fieldGet(wa->fieldPos("NUMMER"))) == number)
            break;
    }
    ASSERT_FALSE(wa->eof());
    xb::macroEval("WLSVerb()");
}

// What a posted note left, without its identity.
std::vector<std::string> leftBy(const std::string& number, const std::string& ref)
{
    // The texts leave out the reference number and say "other" where it differs from the note's.
    // The note number remains inside IBESTELL, so a caller comparing two notes has to exchange it.
    std::vector<std::string> out;
    for (const Row& r : rowsWhere("WLSH", "NUMMER", number))
        out.push_back("archive " + trim(r.at("KUNR")) + " " + trim(r.at("IBESTELL")) +
                      (trim(r.at("VERBREF")).empty() ? "" : " marked") + (r.at("DATAREFNR").toStr() == ref ? "" : " other"));
    out.push_back("working " + std::to_string(rowsWhere("WLSCH", "NUMMER", number).size()));
    out.push_back("lines " + std::to_string(rowsWhere("WPosten", "NUMMER", "L" + number).size()));
    // Counts running rows of all notes, not just this one, so a posting left open by an earlier
    // step would show up here too.
    out.push_back("running " + std::to_string(rowsWhere("WVerbLog", "STATUS", "L").size()));
    return out;
}

// One undisturbed posting sets the standard. Then a note with the same lines is posted once per
// step by a station killed at that step, completed here, and must leave the same rows and
// statistics.
TEST_F(NoteList, APostingKilledAfterAnyStepIsCompletedAsIfItHadRunThrough)
{
    const std::vector<NoteLine> rows{{"1001", 2}, {"", 0}, {"1002", 4}, {"1001", 1}};
    struct Left {
        std::vector<std::string> own;
        Stats stats;
    };
    // Creates the note, has the child station post it, lets recover complete it if given, and
    // returns what is left together with the change in statistics.
    const auto postedBy = [&](const std::string& number, const std::string& crashAt, const std::function<void()>& recover) {
        const std::string ref = note(number, kMueller, kDay, rows);
        const Stats before = statistics();
        std::vector<std::pair<std::string, std::string>> env{
            {"OXA_NOTE_ROOT", temp.path().string()}, {"OXA_NOTE_DOC", number}, {"QT_QPA_PLATFORM", "offscreen"}};
        if (!crashAt.empty())
            env.emplace_back("OXA_CRASH_AT", crashAt);
        // Starts this same program again, limited to the child test, so the posting runs in a
        // process that can be killed without ending this one.
        const oxatest::ChildRun r =
            oxatest::runChild("/proc/self/exe", {"--gtest_filter=NotePostingChild.PostsTheNamedNote"}, {300, 0, env, {}});
        if (crashAt.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            // Death by SIGKILL shows that the step was reached; a child that passed it by would
            // have ended normally.
            EXPECT_EQ(r.signal, SIGKILL) << crashAt << r.err;
        }
        // Completion needs the locks the killed station held, so it must not start before they are
        // free.
        waitForTheLocksOfTheKilled({"WVerbLog", "WLSCH"});
        if (recover)
            recover();
        return Left{leftBy(number, ref), changes(before, statistics())};
    };
    const Left whole = postedBy("000800", "", nullptr);
    EXPECT_EQ(whole.own, (std::vector<std::string>{"archive 10000 Bestellung 000800", "working 0", "lines 4",
                                                   "running 0"}));
    // The undisturbed run is checked against figures worked out here before it serves as the
    // standard: article 1001 has 2 + 1 = 3, article 1002 has 4, and the text line adds nothing.
    Stats expected;
    six(expected, kBook, kDay, 3);
    six(expected, kCalendar, kDay, 4);
    EXPECT_EQ(whole.stats, expected);

    int n = 0;
    for (const std::string& step : notePostingSteps()) {
        SCOPED_TRACE(step);
        // Numbers start at 000810, clear of the undisturbed note 000800.
        const std::string number = "0008" + std::to_string(10 + n);
        // The parity is taken before the counter moves on, so the steps alternate between the two
        // ways of completion, beginning with atStart true.
        const bool atStart = n++ % 2 == 0;
        // What the killed station wrote reaches the disk before the header goes and before the row is done.
        std::optional<DiskOrder> disk;
        const Left left = postedBy(number, "noteposting-" + step, [&] {
            // Recording begins after the child is dead, so it covers the completing station's
            // writes alone.
            if (step == "archive" || step == "header")
                disk.emplace();
            completeKilledPosting(step, atStart, [&] { return standOn(number); }, header());
        });
        if (disk) {
            // Each value is a file's position in the recorded order of syncs; a position below
            // size() means the sync took place.
            const size_t marked = disk->synced("WVERBLOG.DBF"), headerGone = disk->synced("WLSCH.DBF");
            EXPECT_LT(marked, disk->size()) << disk->text();
            for (const char* file : {"WKUMSATZ.DBF", "WLSH.DBF", "WLSH.FPT"}) {
                EXPECT_LT(disk->synced(file), marked) << file << "\n" << disk->text();
                // After a kill at "header" the order against the header's table is not asked for;
                // there the files need only precede the log row.
                if (step == "archive") {
                    EXPECT_LT(disk->synced(file), headerGone) << file << "\n" << disk->text();
                }
            }
            // The log row comes last: once it is marked done, the header's removal must already be
            // on disk.
            EXPECT_LT(headerGone, marked) << disk->text();
            disk.reset();
        }
        std::vector<std::string> own = whole.own;
        own[0] = "archive 10000 Bestellung " + number;
        EXPECT_EQ(left.own, own);
        // Differences are compared, not totals: the rows keep growing from step to step, but the
        // same lines on the same day must add the same amounts.
        EXPECT_EQ(left.stats, whole.stats);
    }
}

}  // namespace
}  // namespace w32test
