// Identity and reference checks on fixture tables: hits and misses of every kind, empty keys, identities
// already given, a counter locked and a table opened by another process, the question answered "no".
#include "dictfixture.h"

#include "WFUNX/dictionary/refcheck.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace dicttest {
namespace {

// In these texts "@" names the table, "F" a field with type and length, "I" a tag with its key
// expression. DATAREFNR is not listed here or in kAdressen, yet SetUp fills it, because creating
// the table adds it.
inline const char* kArtikel = R"(@ WARTIKEL | Artikel
F ARTNR C 10 | Artikelnummer
I WAAN | ARTNR | Nummer
)";
// The tags for supplier, agent and author put a flag before the number. The key sought is "J" and
// the number, so a record with number L9 but an empty flag is not found under "JL9".
inline const char* kAdressen = R"(@ ADRESSEN | Adressen
F KUNR  C 6 | Kunde
F LNR   C 6 | Lieferant
F VERNR C 6 | Vertreter
F ANR   C 6 | Autor
F FLAGL C 1 | ist Lieferant
F FLAGV C 1 | ist Vertreter
F FLAGA C 1 | ist Autor
I ADRKUNR  | KUNR        | Kunde
I ADRFLAGL | FLAGL+LNR   | Lieferant
I ADRFLAGV | FLAGV+VERNR | Vertreter
I ADRFLAGA | FLAGA+ANR   | Autor
)";
// A field beginning with DATAREFNR counts as the identity group: the table lists its own.
inline const char* kZiel = R"(@ ZIEL | Belege
F ARTNR      C 10 | Artikel
F KUNR       C  6 | Kunde
F LNR        C  6 | Lieferant
F VERNR      C  6 | Vertreter
F ANR        C  6 | Autor
F DATAREFNR  C 10 | Identität
F DATAREFNRA C 10 | Artikelreferenz
F DATAREFNRK C 10 | Kundenreferenz
F DATAREFNRL C 10 | Lieferantenreferenz
F DATAREFNRV C 10 | Vertreterreferenz
)";
// Has the reference field but no ARTNR to look up, which must end a check of kind "A" with a
// message naming the missing field.
inline const char* kOhneArt = R"(@ OHNEART | ohne Artikelnummer
F DATAREFNRA C 10 | Artikelreferenz
)";
inline const char* kFehlt = R"(@ FEHLT | Tabelle ohne Datei
F NAME C 10 | Name
)";

// A child process that holds a table open (shared) and, when asked, the lock of its first record, until
// release() or the end of the test.
class Holder {
public:
    // Returns only once the child has reported: one byte through ready, '1' if it holds what was
    // asked for. The child then waits on done until the parent closes its end. A test must ask
    // held() before relying on the table being in use.
    Holder(const std::string& table, const char* dir, bool lockFirst)
    {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must close its copy of the writing end; while that stayed open, its read
            // below would never see the end of the pipe and it would not stop.
            close(done[1]);
            bool ok = zem::NeUse(Value(table), Value("HOLD"), Value(dir));
            if (ok && lockFirst) {
                xb::dbe::DbGoTop();
                ok = zem::NeRLock(Value("HOLD"), Value(false));
            }
            char c = ok ? '1' : '0';
            (void)!write(ready[1], &c, 1);
            (void)!read(done[0], &c, 1);
            // Leaves without running the exit handlers and static destructors copied from the test
            // process.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting ends the read below
        // with 0 bytes, and held_ stays false instead of the test hanging.
        close(ready[1]);
        close(done[0]);
        release_ = done[1];
        char c = '0';
        held_ = read(ready[0], &c, 1) == 1 && c == '1';
        close(ready[0]);
    }
    ~Holder() { release(); }
    bool held() const { return held_; }
    // Closing the pipe ends the child's read and so the child; its open files and locks go with
    // it. Waiting for it makes sure they are gone on return. The pid is then reset, so the
    // destructor may call this again.
    void release()
    {
        if (pid_ <= 0)
            return;
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

class RefCheck : public DictRuntimeTest {
protected:
    void SetUp() override
    {
        DictRuntimeTest::SetUp();
        // Answers each message box without showing it and notes its id. In these tests 1 is "yes"
        // and 0 is "no". The function captures this, so TearDown must put the previous one back
        // before the fixture is gone.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
        std::string error;
        ASSERT_TRUE(oxa::test::installation(root,
                                            {{"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt"},
                                             {{"WARTIKEL.txt", kArtikel},
                                              {"ADRESSEN.txt", kAdressen},
                                              {"ZIEL.txt", kZiel},
                                              {"OHNEART.txt", kOhneArt},
                                              {"FEHLT.txt", kFehlt},
                                              {"PARAMS.txt", kParams}},
                                             std::nullopt},
                                            &error))
            << error;
        zem::ZemDef().set(zem::ZD::NetDelay, Value(1));
        // The identities come from separate ranges, 101 for the article and 201 to 204 for the
        // addresses, so a hit in the wrong table or under the wrong tag shows up in the copied
        // value.
        fill(path("WARTIKEL"), {{{"ARTNR", Value("A1")}, {"DATAREFNR", Value("0000000101")}}});
        fill(path("ADRESSEN"),
             {{{"KUNR", Value("K1")}, {"DATAREFNR", Value("0000000201")}},
              {{"LNR", Value("L1")}, {"FLAGL", Value("J")}, {"DATAREFNR", Value("0000000202")}},
              {{"VERNR", Value("V1")}, {"FLAGV", Value("J")}, {"DATAREFNR", Value("0000000203")}},
              {{"ANR", Value("U1")}, {"FLAGA", Value("J")}, {"DATAREFNR", Value("0000000204")}},
              // A supplier number without the flag is no supplier.
              {{"LNR", Value("L9")}, {"DATAREFNR", Value("0000000299")}}});
        // Record 1 has a hit for each key. Record 2 has only misses, an identity already given and
        // an old customer reference. Record 3 has empty keys and a reference that must stay. The
        // expected vectors below follow this order.
        fill(path("ZIEL"),
             {{{"ARTNR", Value("A1")}, {"KUNR", Value("K1")}, {"LNR", Value("L1")}, {"VERNR", Value("V1")},
               {"ANR", Value("U1")}},
              {{"ARTNR", Value("A9")}, {"KUNR", Value("K9")}, {"LNR", Value("L9")}, {"VERNR", Value("V9")},
               {"ANR", Value("U9")}, {"DATAREFNR", Value("0000000005")}, {"DATAREFNRK", Value("alt")}},
              {{"DATAREFNRA", Value("leer")}}});
        // Removed after the installation, so the dictionary still knows the table while its file
        // is missing.
        fsys::remove(path("FEHLT"));
        // Read last, so that the tests count from where the installation and the filling left the
        // counter.
        start = counter();
    }
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        DictRuntimeTest::TearDown();
    }
    // Gives -1 if the counter table has no record, which no real counter value would match.
    static long counter()
    {
        auto rows = records(path("DATAREF", "D"), {"DATAREFNR"});
        return rows.empty() ? -1 : std::stol(rows[0]);
    }
    static std::vector<std::string> ziel(const char* field) { return records(path("ZIEL"), {field}); }
    static std::string id(long n) { return zem::DataRefCounter::text(n); }

    int answer = 1;
    long start = 0;
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

TEST_F(RefCheck, IdentityCheckNumbersEmptyIdentitiesOnly)
{
    EXPECT_EQ(zem::UtCheckHandle(Value(), "Dstrucd", "ZIEL    "), "ZIEL     OK!");
    // Records 1 and 3 had no identity and take the next two numbers in file order; record 2 keeps
    // its 5 and uses up none, so the counter rises by 2 for three records.
    EXPECT_EQ(ziel("DATAREFNR"), (std::vector<std::string>{id(start + 1), "0000000005", id(start + 2)}));
    EXPECT_EQ(counter(), start + 2);
    // A second run finds nothing to do.
    EXPECT_EQ(zem::UtCheckHandle(Value(), "Dstrucd", "ZIEL    "), "ZIEL     OK!");
    EXPECT_EQ(counter(), start + 2);

    struct Case {
        const char* dict;
        const char* table;
        const char* result;
    } cases[] = {
        {"Dstrucs", "PARAMS  ", "PARAMS   Dataref fehlt"},
        {"Dstrucd", "NICHTDA ", "Strukturdatei nicht gefunden NICHTDA "},
        {"Dstrucd", "FEHLT   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zem::UtCheckHandle(Value(), c.dict, c.table), c.result) << c.table;
    // The cases may show message boxes, but then all with the same id.
    EXPECT_TRUE(shown.empty() || shown == std::vector<int>(shown.size(), shown[0]));
}

TEST_F(RefCheck, ReferenceKindsFillHitsAndListMisses)
{
    // The result lists the missed keys between asterisks at full key width: "A9" fills ten places,
    // "JL9" is the flag and six places. The empty key of record 3 is not listed. The cases build
    // on each other: "U" replaces the 203 written by "V" with 204, and "X" finds the field as "A"
    // left it.
    struct Case {
        const char* kind;
        const char* field;
        const char* result;
        std::vector<std::string> values;
    } cases[] = {
        {"A", "DATAREFNRA", "ZIEL    *A9        * OK!", {"0000000101", "", "leer"}},
        {"K", "DATAREFNRK", "ZIEL    *K9    * OK!", {"0000000201", "alt", ""}},
        {"L", "DATAREFNRL", "ZIEL    *JL9    * OK!", {"0000000202", "", ""}},
        {"V", "DATAREFNRV", "ZIEL    *JV9    * OK!", {"0000000203", "", ""}},
        // "U" fills the same field as "V".
        {"U", "DATAREFNRV", "ZIEL    *JU9    * OK!", {"0000000204", "", ""}},
        {"X", "DATAREFNRA", "ZIEL     Dataref für X fehlt", {"0000000101", "", "leer"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zem::UtCheckDataHandle(Value(), "Dstrucd", "ZIEL    ", c.kind), c.result) << c.kind;
        EXPECT_EQ(ziel(c.field), c.values) << c.kind;
    }
    EXPECT_EQ(zem::UtCheckDataHandle(Value(), "Dstrucd", "OHNEART ", "A"), "OHNEART  Feld Artnr fehlt");
    EXPECT_EQ(zem::UtCheckDataHandle(Value(), "Dstrucd", "FEHLT   ", "A"), "");
    // Without the lookup table the pass ends, nothing is sought elsewhere.
    fsys::remove(path("WARTIKEL"));
    EXPECT_EQ(zem::UtCheckDataHandle(Value(), "Dstrucd", "ZIEL    ", "A"), "ZIEL     WArtikel nicht geöffnet");
    // Checking references copies identities but gives out none, so the counter has not moved.
    EXPECT_EQ(counter(), start);
}

TEST_F(RefCheck, LockedCounterAndTableInUseElsewhere)
{
    // A short wait makes the run give up soon on the locked counter. The setting outlives the
    // fixture, so the end of the test sets ten seconds again.
    zem::setDataRefWait(std::chrono::milliseconds(200));
    {
        // The child locks the counter's record, so no number can be drawn; the run reports an
        // error and leaves both empty identities empty. The block's end releases the child before
        // the next one starts.
        Holder holder("DataRef", "D", true);
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(zem::UtCheckHandle(Value(), "Dstrucd", "ZIEL    "), "ZIEL     Fehler!");
        EXPECT_EQ(ziel("DATAREFNR"), (std::vector<std::string>{"", "0000000005", ""}));
    }
    {
        // No record is locked here: being open in another process is enough for both checks to
        // turn the table down.
        Holder holder("ZIEL", "M", false);
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(zem::UtCheckHandle(Value(), "Dstrucd", "ZIEL    "), "ZIEL     in Benutzung");
        EXPECT_EQ(zem::UtCheckDataHandle(Value(), "Dstrucd", "ZIEL    ", "K"), "ZIEL     in Benutzung");
    }
    EXPECT_EQ(ziel("DATAREFNR"), (std::vector<std::string>{"", "0000000005", ""}));
    EXPECT_EQ(counter(), start);
    zem::setDataRefWait(std::chrono::seconds(10));
}

TEST_F(RefCheck, NoToTheQuestionChangesNothing)
{
    answer = 0;
    zem::UtCheckRef(Value(), Value(), Value(), Value("K"));
    // One box only: after "no" the run neither touches a table nor writes a protocol row.
    EXPECT_EQ(shown, std::vector<int>{2072});
    EXPECT_EQ(ziel("DATAREFNRK"), (std::vector<std::string>{"", "alt", ""}));
    EXPECT_EQ(records(path("RUNERROR", "C"), {"DURCHF"}).size(), 0u);
    // "Yes" while the list is not open: a message, nothing done.
    answer = 1;
    shown.clear();
    zem::UtCheckRef();
    // The question comes first, then the message that the list is missing.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(counter(), start);
}

}  // namespace
}  // namespace dicttest
