// The files for the accounting program: the bookings file Fib0.asc line by line against its field table,
// the runs over the journal (range, marks, refusals, target, an unread Fib0.asc), the undo of one run, the
// customer master file, the three dialogs by keys and clicks, two stations running at once and a run
// killed after each of its steps.
#include "w32fixture.h"
#include "transfersfixture.h"

#include "W32/subscriptions/runwindow.h"
#include "W32/tests/boxbykeys.h"
#include "W32/transfers/fibu.h"
#include "W32/transfers/fibulines.h"
#include "app/tests/childrun.h"
#include "platform/dbe/fileswap.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"

#include <QPushButton>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace w32test {
namespace {

namespace fibu = w32::transfers::fibu;
namespace fs = std::filesystem;
namespace tr = w32::transfers;
namespace dbe = xb::dbe;
using transfertest::Fields;
using transfertest::Row;

// --- The lines ------------------------------------------------------------------------------------------

// One field of a line as the field table gives it: its width and the exact text it must hold.
struct Cut {
    // The width counts characters, not bytes: "Müller" is 6 wide although its UTF-8 text takes 7
    // bytes.
    size_t width;
    std::string text;
};

std::string blanks(size_t n) { return std::string(n, ' '); }

// Cuts the line at the table's widths and compares field by field; the line must be exactly as long.
void expectFields(const std::string& line, const std::vector<Cut>& table, const std::string& name)
{
    // The expectation is checked first. A text typed too short or too long in the table is
    // reported as the table's own mistake, before the line is compared with it.
    size_t total = 0;
    for (const Cut& c : table) {
        ASSERT_EQ(xb::utf8Length(c.text), c.width) << name << ": the table's own field \"" << c.text << "\"";
        total += c.width;
    }
    // The length must match before any field is cut out, because the offsets below are meaningful
    // only in a line of the right length. The assertion leaves this helper alone; the calling test
    // goes on with its next check.
    ASSERT_EQ(xb::utf8Length(line), total) << name << ": " << line;
    size_t at = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        // Positions in the table are characters while substr takes bytes, so both ends are
        // converted. After an umlaut the byte offset runs ahead of the character offset by one,
        // and a plain substr would cut every later field wrongly.
        const size_t from = xb::utf8Offset(line, at), to = xb::utf8Offset(line, at + table[i].width);
        EXPECT_EQ(line.substr(from, to - from), table[i].text) << name << ": field " << i + 1 << " at " << at + 1;
        at += table[i].width;
    }
}

// The 22 fields of a bookings line, with the stored RECHNR, KOST1 and EGLS at their width.
std::vector<Cut> bookingFields(const std::string& sign, const std::string& gkonto, const std::string& rechNr,
                               const std::string& ddmmyy, const std::string& konto, const std::string& kost1,
                               const std::string& text30, const std::string& egls, const std::string& ust13,
                               const std::string& units8, const std::string& cents2)
{
    // The order here is the record layout itself. The fixed fields add up to 110 characters, so a
    // line is 110 plus the widths of RECHNR, KOST1 and EGLS, which are taken from the texts passed
    // in. The sign stands twice, as the first field and again before the amount, and the units and
    // cents themselves carry none. RECHNR begins after 1 + 10 + 1 + 1 + 5 = 18 characters, an
    // offset that later checks on whole files rely on.
    return {{1, sign},
            {10, blanks(10)},
            {1, "0"},
            {1, "0"},
            {5, gkonto},
            {xb::utf8Length(rechNr), rechNr},
            {6, blanks(6)},
            {2, ddmmyy.substr(0, 2)},
            {2, ddmmyy.substr(2, 2)},
            {2, ddmmyy.substr(4, 2)},
            {5, konto},
            {xb::utf8Length(kost1), kost1},
            {10, blanks(10)},
            {30, text30},
            {xb::utf8Length(egls), egls},
            {13, ust13},
            {4, "0000"},
            {1, sign},
            {8, units8},
            {2, cents2},
            {6, blanks(6)},
            {1, "2"}};
}

// Gives the whole expected line, so that a test can compare it in one piece besides going field by
// field.
std::string joined(const std::vector<Cut>& table)
{
    std::string s;
    for (const Cut& c : table)
        s += c.text;
    return s;
}

// Accounts go in exactly as given, blanks and zeros included, because how they are stored is part
// of what the cases vary. The amount is a text of cents set right in 12 places, as in the journal.
// The fixed date 5 March 2008 must appear in the line as 050308.
fibu::Booking booking(std::string konto, std::string gkonto, std::string cents, std::string text = "Text")
{
    fibu::Booking b;
    b.konto = std::move(konto);
    b.gkonto = std::move(gkonto);
    b.erloes0 = xb::padL(cents, 12);
    b.rechNr = "004711";
    b.kost1 = "  12";
    b.betext = std::move(text);
    b.egls = "  ";
    b.rdate = xb::Date::fromYmd(2008, 3, 5);
    return b;
}

// Widths of a fixture dictionary: RECHNR 6, KOST1 4, EGLS 2, so a line is 122 long.
TEST(FibuLines, BookingLinesFieldByField)
{
    // 8 characters, so the 30 wide text field needs 22 blanks behind it.
    const std::string text8 = "Miete 03";
    struct Case {
        const char* name;
        fibu::Booking b;
        std::vector<Cut> fields;
    };
    // 100 cents with a 15 character VAT number: the line must hold the first 13 characters of it,
    // with EGLS in the field just before.
    fibu::Booking vat = booking("  10001", "   8400", "100");
    vat.egls = "DE";
    vat.ustIdNr = "123456789012345";
    // The amount is split into sign, units and cents: -12345 gives "-", "     123" and "45", and
    // -7 gives "-", "       0" and "07", so a negative amount below one unit keeps its sign.
    // Accounts lose their blanks and are filled with zeros to 5 places: "   8400" and "008400"
    // both become 08400, and an empty account becomes 00000. 9999999999 cents is the limit, since
    // it fills all 8 places of units with 99 cents left over.
    const std::vector<Case> cases{
        {"the worked example: -123.45, accounts stored 7 wide",
         booking("  10001", "   8400", "-12345", text8),
         bookingFields("-", "08400", "004711", "050308", "10001", "  12", text8 + blanks(22), "  ", blanks(13),
                       "     123", "45")},
        {"accounts stored 9 wide", booking("    10001", "     8400", "-12345", text8),
         bookingFields("-", "08400", "004711", "050308", "10001", "  12", text8 + blanks(22), "  ", blanks(13),
                       "     123", "45")},
        {"below one unit", booking("  10001", "   8400", "5"),
         bookingFields("+", "08400", "004711", "050308", "10001", "  12", "Text" + blanks(26), "  ", blanks(13),
                       "       0", "05")},
        {"below one unit, negative", booking("  10001", "   8400", "-7"),
         bookingFields("-", "08400", "004711", "050308", "10001", "  12", "Text" + blanks(26), "  ", blanks(13),
                       "       0", "07")},
        {"largest amount", booking("99999", "1", "9999999999"),
         bookingFields("+", "00001", "004711", "050308", "99999", "  12", "Text" + blanks(26), "  ", blanks(13),
                       "99999999", "99")},
        {"empty accounts, a leading zero", booking("", "008400", "0"),
         bookingFields("+", "08400", "004711", "050308", "00000", "  12", "Text" + blanks(26), "  ", blanks(13),
                       "       0", "00")},
        {"a long text with umlauts is cut to 30 characters",
         booking("1", "2", "-100", "Schäfer'sche Buchhandlung Müller & Söhne"),
         bookingFields("-", "00002", "004711", "050308", "00001", "  12", "Schäfer'sche Buchhandlung Müll", "  ",
                       blanks(13), "       1", "00")},
        {"VAT id cut to 13, country code as stored", vat,
         bookingFields("+", "08400", "004711", "050308", "10001", "  12", "Text" + blanks(26), "DE",
                       "1234567890123", "       1", "00")},
    };
    for (const Case& c : cases) {
        // An empty reason means that the booking fits. It is asked before the line is built,
        // because the layout has no room for an account or amount that is too long.
        EXPECT_EQ(fibu::bookingFault(c.b), "") << c.name;
        const std::string line = fibu::bookingLine(c.b);
        expectFields(line, c.fields, c.name);
        EXPECT_EQ(line, joined(c.fields)) << c.name;
    }
    // size() counts bytes. That equals the 122 characters here because the first case holds no
    // umlaut: 110 fixed characters plus 6, 4 and 2.
    EXPECT_EQ(fibu::bookingLine(cases[0].b).size(), 122u);
}

// Each case changes one thing in a booking that otherwise fits, so the reason found can come from
// that one field. 10000000000 cents are 100000000 units, nine digits, one cent above the largest
// amount that the line takes. With a minus sign the digits alone count, so the limit is the same.
TEST(FibuLines, BookingsThatDoNotFitTheLine)
{
    struct Case {
        const char* name;
        fibu::Booking b;
        const char* fault;  // a part of the reason
    };
    fibu::Booking undated = booking("1", "2", "100");
    undated.rdate = xb::Date();
    const std::vector<Case> cases{
        {"account of six digits", booking("  100000", "8400", "100"), "Konto 100000"},
        {"contra account of six digits", booking("10001", "  123456", "100"), "Gegenkonto 123456"},
        {"negative account", booking("-5", "8400", "100"), "Konto -5"},
        {"nine digits of units", booking("10001", "8400", "10000000000"), "8 Stellen"},
        {"nine digits of units, negative", booking("10001", "8400", "-10000000000"), "8 Stellen"},
        {"amount that is no number of cents", booking("10001", "8400", "12.50"), "kein Betrag"},
        {"no booking date", undated, "Buchungsdatum"},
    };
    // The reason is searched for a part, not compared whole, so its wording may change as long as
    // it still names the field and, for an account, the offending value without its blanks.
    for (const Case& c : cases)
        EXPECT_NE(fibu::bookingFault(c.b).find(c.fault), std::string::npos) << c.name << ": " << fibu::bookingFault(c.b);
}

// CR LF ends each line, the last one too; it is not a separator between lines. An empty list still
// gives one CR LF, so a run without bookings writes a file of two bytes and not an empty one.
TEST(FibuLines, FileTextJoinsByCrLf)
{
    EXPECT_EQ(fibu::fileText({}), "\r\n");
    EXPECT_EQ(fibu::fileText({"a"}), "a\r\n");
    EXPECT_EQ(fibu::fileText({"a", "b", "c"}), "a\r\nb\r\nc\r\n");
}

// The 12 fields of a customer line (KUNR 5 wide as installed: 233 characters).
std::vector<Cut> customerFields(const std::string& kunr, const std::string& full, const std::string& zusatz,
                                const std::string& anrede, const std::string& name20, const std::string& strasse,
                                const std::string& plz, const std::string& ort, const std::string& country,
                                const std::string& vat13, const std::string& lcode)
{
    // The widths add up to 5 + 40 + 40 + 30 + 20 + 10 + 30 + 10 + 30 + 2 + 13 + 3 = 233. The name
    // goes out twice, once in full with title and first name in 40 places and once as the surname
    // alone in 20. The ten blanks after it are a fixed part of the record.
    return {{5, kunr},      {40, full},   {40, zusatz}, {30, anrede},  {20, name20}, {10, blanks(10)},
            {30, strasse},  {10, plz},    {30, ort},    {2, country},  {13, vat13},  {3, lcode}};
}

std::string padded(const std::string& s, size_t n) { return xb::padR(s, n); }

TEST(FibuLines, CustomerLinesFieldByField)
{
    // The blanks before the ZUSATZ text must survive while those around "Frau" must go, so the two
    // fields are treated differently. The VAT id is split after two characters, into DE and
    // 123456789.
    fibu::Address full{"70001", "Dr.", "Hannelore", "Weiß", "  z. Hd. Einkauf", "  Frau ", "Goethestraße 7",
                       "04109", "Leipzig", "DE123456789", "D"};
    fibu::Address plain{"70002", "", "Jürgen", "Müller", "", "Herr", "Königstraße 12", "70173", "Stuttgart", "", "D"};
    // The name has 45 characters. The 40 wide field ends after "Breisgau" and the 20 wide one
    // after "Schäfer", both counted in characters, so no umlaut is cut in half.
    fibu::Address firm{"70003", "", "", "Buchhandlung Schäfer & Söhne im Breisgau GmbH", "", "Firma", "Münsterplatz 3",
                       "79098", "Freiburg im Breisgau", "ATU12", "A"};
    // The id has 16 characters: FR goes to the country field and 13 digits follow, which leaves
    // the last digit out. A title on its own must not bring along the blank that would part it
    // from a name.
    fibu::Address nameless{"70004", "Prof.", "", "", "", "", "", "", "", "FR12345678901234", "F"};
    struct Case {
        const char* name;
        // A reference, so the addresses above must be declared before the cases and outlive them.
        const fibu::Address& a;
        std::vector<Cut> fields;
    };
    const std::vector<Case> cases{
        {"title and first name", full,
         customerFields("70001", padded("Dr. Hannelore Weiß", 40), padded("  z. Hd. Einkauf", 40), padded("Frau", 30),
                        padded("Weiß", 20), padded("Goethestraße 7", 30), padded("04109", 10), padded("Leipzig", 30),
                        "DE", padded("123456789", 13), "D  ")},
        {"first name, no title, empty VAT id", plain,
         customerFields("70002", padded("Jürgen Müller", 40), blanks(40), padded("Herr", 30), padded("Müller", 20),
                        padded("Königstraße 12", 30), padded("70173", 10), padded("Stuttgart", 30), "  ", blanks(13),
                        "D  ")},
        {"neither: the surname alone, cut; a short VAT id", firm,
         customerFields("70003", "Buchhandlung Schäfer & Söhne im Breisgau", blanks(40), padded("Firma", 30),
                        "Buchhandlung Schäfer", padded("Münsterplatz 3", 30), padded("79098", 10),
                        padded("Freiburg im Breisgau", 30), "AT", padded("U12", 13), "A  ")},
        {"a title and no surname: no trailing blank; VAT id cut at 15", nameless,
         customerFields("70004", padded("Prof.", 40), blanks(40), blanks(30), blanks(20), blanks(30), blanks(10),
                        blanks(30), "FR", "1234567890123", "F  ")},
    };
    // As with the bookings, the fields are checked one by one. The fixed total of 233 is then
    // checked apart from the table, so a wrong width in customerFields cannot pass unnoticed
    // together with the same mistake in the line.
    for (const Case& c : cases) {
        const std::string line = fibu::customerLine(c.a);
        expectFields(line, c.fields, c.name);
        EXPECT_EQ(xb::utf8Length(line), 233u) << c.name;
    }
}

// --- Runs over the journal ----------------------------------------------------------------------------

std::string fileBytes(const fs::path& p)
{
    // Read in binary, so that CR LF and the code page 850 bytes arrive unchanged. A file that
    // cannot be opened gives an empty text, which differs from the two bytes of a run without
    // bookings.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Expected texts are written in UTF-8 in this source and converted before they are compared with a
// file. In code page 850 an umlaut is one byte, so in the files characters and byte offsets agree.
std::string cp850(const std::string& s) { return xb::fromUtf8(s, xb::CodePage::CP850); }

// March 2026 is the default because the fixture's range is 1 to 31 March; another month puts a
// booking outside it.
xb::Date day(int d, int m = 3) { return xb::Date::fromYmd(2026, m, d); }

// The lines of a file without its CR LFs; a file that does not end in CR LF gives one line more.
std::vector<std::string> linesOf(const std::string& bytes)
{
    // "a\r\nb\r\n" gives two entries. A lone CR LF gives one empty entry, which callers that count
    // bookings have to pass over.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        out.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? bytes.size() : end + 2;
    }
    return out;
}

// Works on a demo installation in a temporary folder. The runs take range, target and run counter
// from record 1 of MValues and bookings from DtvBuch, so a test prepares those two, starts a run
// and then reads the files, the marks and the counter. The message numbers of the boxes are
// collected in shown, their texts in texts.
class FibuTest : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        // A failed assertion in the base class returns from that function alone, so without this
        // check the set-up would go on without a session.
        if (HasFatalFailure())
            return;
        // The values table stays open for the whole test. Its alias is stored under ValAlias
        // because setValues and valueOf look the work area up by that entry.
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        // DATEVLW below holds the bare folder name, so the run has to find it below the
        // installation's base path. The folder must exist beforehand: a missing one is refused,
        // not created.
        target = temp.path() / "base" / "FIBUZIEL";
        fs::create_directories(target);
        // The starting point that the tests build on: the range is all of March 2026 and the
        // counter is 0, so the first run gets number 1.
        setValues({{"DATEVLW", Value("FIBUZIEL")}, {"DTVVDATUM", Value(day(1))}, {"DTVBDATUM", Value(day(31))},
                   {"DATEVABR", Value(0.0)}});
        // Questions answered from answers in turn, then with answer; the texts shown kept.
        transfertest::answerInTurn(shown, answers, answer, &texts);
    }
    void TearDown() override
    {
        // Taken out before the session closes, so that no hook set during a test is called while
        // the tables are being closed or in the next test.
        dbe::setCrashHook(nullptr);
        Session::TearDown();
    }
    // Writes fields of record 1 as a station would: position, lock, put, commit, unlock. The
    // record lock comes before the first put because the table is shared with other stations, and
    // the commit comes before the unlock so that the next station to get the lock finds the new
    // values.
    static void setValues(const std::vector<std::pair<const char*, Value>>& values)
    {
        const std::string alias = zem::ZemDef().getStr(zem::ZD::ValAlias);
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        ASSERT_TRUE(wa);
        wa->goTo(1);
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        for (const auto& [f, v] : values) {
            // A misspelt field name stops here by name instead of being passed on to fieldPut as
            // an invalid position.
            ASSERT_GT(wa->fieldPos(f), 0) << f;
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos(f), v));
        }
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }
    static Value valueOf(const char* field)
    {
        // Goes back to record 1 each time, because a run or dialog in between may have left the
        // work area on another record. The field must exist; the position is not checked here.
        dbe::WorkArea* wa = dbe::areaByAlias(zem::ZemDef().getStr(zem::ZD::ValAlias));
        wa->goTo(1);
        return wa->fieldGet(wa->fieldPos(field));
    }
    // A booking as the invoice posting writes it: accounts Str(n, 7), the amount in cents in 12.
    static Fields row(const std::string& doc, const xb::Date& d, long long cents, const char* konto = "  10000",
                      const char* gkonto = "   8400")
    {
        // These values and expectedLine belong together: text, cost centre, EGLS and VAT number
        // are fixed in both, so a change here needs the same change there. 12 places hold even the
        // 10000000000 cents of the refusal cases.
        return {{"RECHNR", Value(doc)},    {"RDATE", Value(d)},          {"KONTO", Value(konto)},
                {"GKONTO", Value(gkonto)}, {"ERLOES0", Value(xb::padL(std::to_string(cents), 12))},
                {"KOST1", Value("  12")},  {"BETEXT", Value("Buchhandlung Müller & Söhne")},
                {"EGLS", Value("DE")},     {"USTIDNR", Value("123456789")}};
    }
    static void emptyJournal()
    {
        // In xBase a ZAP needs the table in exclusive use, so the journal must not be open in
        // another work area when this is called. The alias is given up again afterwards, so that
        // runs and other stations can open the table.
        ASSERT_TRUE(zem::NeUse(Value("DtvBuch"), Value("T_EMPTY"), Value(), Value(), Value(), Value(true)));
        EXPECT_TRUE(dbe::current()->zap());
        zem::NeUse(Value(), Value("T_EMPTY"));
    }
    // The marks of each booking by document number: "run/line", "" while open.
    static std::map<std::string, std::string> marks()
    {
        // Keyed by document number, so a test must give each booking its own; of two with the same
        // number the map would hold just the later.
        std::map<std::string, std::string> out;
        for (const Row& r : transfertest::rowsOf("DtvBuch")) {
            // The date of transfer and the run number are set and cleared together. A row with one
            // and without the other is half marked and fails here in any test that reads the
            // marks.
            const bool open = r.at("UEBERGABE").toDate().empty();
            EXPECT_EQ(open, transfertest::text(r, "DATEVABR").empty()) << transfertest::text(r, "RECHNR");
            out[transfertest::text(r, "RECHNR")] =
                open ? "" : r.at("DATEVABR").toStr() + "/" + r.at("SATZ").toStr();
        }
        return out;
    }
    // The line of the installed journal (RECHNR 10, KOST1 8, EGLS 2: 130 characters) of a row written by row().
    static std::string expectedLine(const std::string& doc, const xb::Date& d, long long cents)
    {
        // The sign has a field of its own, so the digits come from the absolute amount: -12345
        // gives 123 units and 45 cents, and 5 gives 0 and 05.
        const long long whole = std::llabs(cents);
        // Two digits each, the year without its century: 1 March 2026 becomes 010326.
        const std::string ddmmyy =
            fibu::zeroPadded(d.day(), 2) + fibu::zeroPadded(d.month(), 2) + fibu::zeroPadded(d.year() % 100, 2);
        // The accounts are the defaults of row(), so this serves bookings that keep them. RECHNR
        // and KOST1 are padded to their stored widths of 10 and 8, and with EGLS at 2 the line
        // comes to 110 + 20 = 130 characters.
        const auto fields = bookingFields(cents < 0 ? "-" : "+", "08400", padded(doc, 10), ddmmyy, "10000",
                                          padded("  12", 8), padded("Buchhandlung Müller & Söhne", 30), "DE",
                                          padded("123456789", 13), xb::padL(std::to_string(whole / 100), 8),
                                          fibu::zeroPadded(whole % 100, 2));
        std::string line = joined(fields);
        // Checks the expectation itself. With the line joined from the same table, what can fail
        // here is a text that does not have its stated width, such as an amount too long for its
        // field.
        expectFields(line, fields, doc);
        return line;
    }
    // Each run writes its lines twice: to this one name in the target, which the next run
    // replaces, and to a file of its own that keeps the run's number.
    fs::path targetFile() const { return target / "Fib0.asc"; }
    static fs::path keptFile(int run) { return tr::fibuRunFile(run); }

    fs::path target;
    std::deque<int> answers;
    // Filled as the boxes appear. A test that looks at the first or last text clears the list
    // before the step in question.
    std::vector<std::string> texts;
};

// The run's questions answered yes; the bounds inclusive; the file as the field table says, in code page
// 850; each booking marked with run and line; the kept file equal to the target's.
TEST_F(FibuTest, ARunTransfersTheOpenBookingsOfTheRange)
{
    // The demo installation may hold bookings of its own; with the journal empty, line numbers and
    // counts depend on the test's rows alone.
    emptyJournal();
    // 1 and 31 March lie on the bounds and must go; 28 February and 1 April lie a day outside and
    // must stay. The amounts cover a negative one, one below a unit and a large one.
    transfertest::appendRows("DtvBuch", {row("000101", day(1), -12345), row("000102", day(28, 2), 100),
                                         row("000103", day(31), 5), row("000104", day(1, 4), 700),
                                         row("000105", day(15), 999999999)});
    // Already transferred: left as it is.
    auto done = row("000106", day(10), 4200);
    done.push_back({"UEBERGABE", Value(day(2))});
    done.push_back({"DATEVABR", Value("000007")});
    done.push_back({"SATZ", Value("00003")});
    transfertest::appendRows("DtvBuch", {done});
    shown.clear();
    // The result is the number of the run, which must also be the counter left in MValues.
    EXPECT_EQ(tr::fibuTransfer(true), 1);
    EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuStart});
    EXPECT_EQ(valueOf("DATEVABR").toNum(), 1);
    const std::string expected = cp850(expectedLine("000101", day(1), -12345) + "\r\n" +
                                       expectedLine("000103", day(31), 5) + "\r\n" +
                                       expectedLine("000105", day(15), 999999999) + "\r\n");
    EXPECT_EQ(fileBytes(targetFile()), expected);
    EXPECT_EQ(fileBytes(keptFile(1)), expected);
    EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"000101", "000001/00001"},
                                                           {"000102", ""},
                                                           {"000103", "000001/00002"},
                                                           {"000104", ""},
                                                           {"000105", "000001/00003"},
                                                           {"000106", "000007/00003"}}));
    // The mark carries the day of the run, not the date of the booking.
    for (const Row& r : transfertest::rowsOf("DtvBuch")) {
        if (transfertest::text(r, "DATEVABR") == "000001") {
            EXPECT_EQ(r.at("UEBERGABE").toDate(), xb::Date::today());
        }
    }
    // Nothing left: a file of CR LF, 1307, and still a new run number.
    shown.clear();
    // Fib0.asc of the first run still lies in the target, so this run asks one more question,
    // whether to replace it, and 1 is the answer for yes.
    answer = 1;
    // A run that finds nothing still uses up a number and replaces the file, so the accounting
    // program cannot read the old bookings a second time from the target.
    EXPECT_EQ(tr::fibuTransfer(true), 2);
    EXPECT_EQ(shown, (std::vector<int>{tr::kMsgFibuStart, tr::kMsgFibuReplace, tr::kMsgFibuNothing}));
    EXPECT_EQ(fileBytes(targetFile()), "\r\n");
    EXPECT_EQ(valueOf("DATEVABR").toNum(), 2);
}

// What the range selects, and what refuses a run before anything is written or marked.
TEST_F(FibuTest, RangesAndRefusals)
{
    // One journal, one range and the full outcome. The flag counted stands for two things that go
    // together: the run number is raised and Fib0.asc is written. A refused run does neither,
    // while a run that selects nothing does both.
    struct Case {
        const char* name;
        std::vector<Fields> rows;
        Value from, to;
        std::vector<int> messages;  // after the start question
        std::map<std::string, std::string> marks;
        bool counted;       // the run number raised
        const char* named;  // the booking 1313 names
    };
    // The two empty bounds work differently. Without a lower bound, 5 January goes too; an empty
    // upper bound lets no dated booking through. One booking that does not fit stops the whole
    // run, so 000204 stays open although it would fit. The check covers the selected range alone:
    // 000208, dated 5 April with an account of six digits, does not stop 000207.
    const std::vector<Case> cases{
        {"an empty upper bound selects no dated booking", {row("000201", day(5), 100)}, Value(day(1)),
         Value(xb::Date()), {tr::kMsgFibuNothing}, {{"000201", ""}}, true, ""},
        {"an empty lower bound puts no lower bound", {row("000202", day(5, 1), 100), row("000203", day(5, 4), 100)},
         Value(xb::Date()), Value(day(31)), {}, {{"000202", "000001/00001"}, {"000203", ""}}, true, ""},
        {"an account of six digits refuses the run",
         {row("000204", day(5), 100), row("000205", day(6), 100, "  123456")}, Value(day(1)), Value(day(31)),
         {tr::kMsgFibuBooking}, {{"000204", ""}, {"000205", ""}}, false, "Beleg 000205 vom 06.03.2026"},
        {"nine digits of units refuse the run", {row("000206", day(5), 10000000000LL)}, Value(day(1)),
         Value(day(31)), {tr::kMsgFibuBooking}, {{"000206", ""}}, false, "Beleg 000206"},
        {"a booking out of range that does not fit is no matter",
         {row("000207", day(5), 100), row("000208", day(5, 4), 100, "  123456")}, Value(day(1)), Value(day(31)), {},
         {{"000207", "000001/00001"}, {"000208", ""}}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyJournal();
        // Without a file left from the case before, no replace question comes, and a file found
        // afterwards was written by this case.
        fs::remove(targetFile());
        // The counter goes back to 0, so each case that counts expects run 1 in its marks.
        setValues({{"DTVVDATUM", c.from}, {"DTVBDATUM", c.to}, {"DATEVABR", Value(0.0)}});
        transfertest::appendRows("DtvBuch", c.rows);
        shown.clear();
        texts.clear();
        tr::fibuTransfer(true);
        // The refusals come after the start question, so the clerk has already answered yes when
        // the journal is checked.
        std::vector<int> expected{tr::kMsgFibuStart};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(marks(), c.marks);
        EXPECT_EQ(valueOf("DATEVABR").toNum(), c.counted ? 1 : 0);
        EXPECT_EQ(fs::exists(targetFile()), c.counted);
        // An empty name means that the case shows no booking. Otherwise the last box must name the
        // document at fault, so that the clerk can find it.
        if (*c.named) {
            ASSERT_FALSE(texts.empty());
            EXPECT_NE(texts.back().find(c.named), std::string::npos) << texts.back();
        }
    }
}

// A target that is not ready: 1308 and nothing at all; Fib0.asc of an earlier run replaced only when the
// clerk says it was read (by keys on the question over the run's progress window), and no other file of
// the target touched.
TEST_F(FibuTest, TargetsAndAnUnreadFile)
{
    emptyJournal();
    transfertest::appendRows("DtvBuch", {row("000301", day(5), 100)});
    const fs::path readOnly = temp.path() / "base" / "NURLESEN";
    fs::create_directories(readOnly);
    // Reading and entering are allowed, writing is not: the folder exists, so a check for its
    // existence alone would accept it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    const bool rootWrites = ::access(readOnly.c_str(), W_OK) == 0;  // root writes anyway
    struct Case {
        const char* name;
        std::string lw;
    };
    // "FIBUZIEL/../.." leads to the test's temporary folder, which exists and can be written to.
    // It is refused for leading out of the base path, not for being absent.
    std::vector<Case> cases{{"a missing folder", "FEHLT"}, {"a drive letter", "A:\\"}, {"a drive's folder", "C:\\FIBU"},
                            {"climbing out", "FIBUZIEL/../.."}, {"empty", ""}};
    // Permission bits do not hold root back, so this case would fail for root and is left out
    // there.
    if (!rootWrites)
        cases.push_back({"a read-only folder", "NURLESEN"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setValues({{"DATEVLW", Value(c.lw)}});
        shown.clear();
        // 1308 is the sole box: the target is checked before the start question, and the result 0
        // stands for no run.
        EXPECT_EQ(tr::fibuTransfer(true), 0);
        EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuTarget});
    }
    EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"000301", ""}}));
    EXPECT_EQ(valueOf("DATEVABR").toNum(), 0);
    EXPECT_FALSE(fs::exists(keptFile(1)));

    // An absolute folder works as one below the base path. The field holds 50 characters, and the test's
    // own folder may lie deeper than that: the folder is reached through a short link.
    std::string shortName = (fs::path("/tmp") / "oxa-fibu-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
    // shortName holds the real folder name afterwards.
    ASSERT_TRUE(::mkdtemp(shortName.data()));
    const fs::path link = fs::path(shortName) / "ziel";
    fs::create_directory_symlink(target, link);
    ASSERT_LE(link.string().size(), 50u);
    setValues({{"DATEVLW", Value(link.string())}});
    // Reads the path back, since a field too short would cut it silently and the run would then be
    // tested with another folder.
    ASSERT_EQ(xb::trimBlanks(valueOf("DATEVLW").toStr()), link.string());
    // Stands for a file that the accounting program has not read yet. Its content differs from
    // anything a run writes, so a replaced file is recognised at once. The two files beside it
    // must outlast the run.
    std::ofstream(targetFile(), std::ios::binary) << "alt\r\n";
    std::ofstream(target / "FIB1.ASC") << "x";
    std::ofstream(target / "notiz.asc") << "x";
    // The start by Alt+J; the question whether the unread file goes, which comes over the run's progress
    // window, by Alt+N (the run stops, nothing marked or counted) and then by Alt+J (the run goes on).
    for (const Qt::Key replace : {Qt::Key_N, Qt::Key_J}) {
        SCOPED_TRACE(replace == Qt::Key_N ? "replace: Nein" : "replace: Ja");
        shown.clear();
        {
            BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::AltModifier, replace)},
                             &shown);
            // The refused pass uses up no number, so the run that goes on is number 1 and not 2.
            EXPECT_EQ(tr::fibuTransfer(true), replace == Qt::Key_N ? 0 : 1);
            ASSERT_EQ(keys.boxes.size(), 2u);
            EXPECT_EQ(keys.boxes[1].under, "Übergabe Fibu");
            EXPECT_TRUE(keys.boxes[1].front);
            // The box returns the number of its button, 1 for Ja and 2 for Nein.
            EXPECT_EQ(keys.boxes[1].answer, replace == Qt::Key_N ? 2 : 1);
        }
        EXPECT_EQ(shown, (std::vector<int>{tr::kMsgFibuStart, tr::kMsgFibuReplace}));
        EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
        // What follows in the loop holds for the refused pass alone; the result of the accepted
        // one is checked after the loop.
        if (replace == Qt::Key_J)
            break;
        EXPECT_EQ(fileBytes(targetFile()), "alt\r\n");
        EXPECT_EQ(marks().at("000301"), "");
        EXPECT_EQ(valueOf("DATEVABR").toNum(), 0);
        EXPECT_FALSE(fs::exists(keptFile(1)));
    }
    EXPECT_EQ(fileBytes(targetFile()), cp850(expectedLine("000301", day(5), 100) + "\r\n"));
    EXPECT_TRUE(fs::exists(target / "FIB1.ASC"));
    EXPECT_TRUE(fs::exists(target / "notiz.asc"));
    // The finished file must stand in the target under its own name, with nothing left under this
    // second name.
    EXPECT_FALSE(fs::exists(target / "Fib0.asc.neu"));
    // Write permission is given back so that the temporary folder can be cleared away.
    fs::permissions(readOnly, fs::perms::owner_all);
    // remove_all deletes the symbolic link itself and does not follow it, so the target folder
    // behind it stays for the fixture to remove.
    fs::remove_all(shortName);
}

// Three runs; the second undone: only its marks go, and the next run sends exactly its bookings again.
TEST_F(FibuTest, UndoOfTheSecondOfThreeRuns)
{
    emptyJournal();
    // From the second run on, the file of the run before lies in the target and its replacement
    // has to be agreed to.
    answer = 1;
    // Each pass adds two bookings. The earlier ones are already marked, so run 1 holds the pair
    // 000401a and b, run 2 the pair 000402a and b, and so on.
    for (int run = 1; run <= 3; ++run) {
        transfertest::appendRows("DtvBuch", {row("00040" + std::to_string(run) + "a", day(run), 100 * run),
                                             row("00040" + std::to_string(run) + "b", day(run), -100 * run)});
        EXPECT_EQ(tr::fibuTransfer(false), run);
    }
    // Kept now, to be compared with what run 4 sends after the undo.
    const std::string second = fileBytes(keptFile(2));
    shown.clear();
    // The result is the number of bookings set back. Called directly it shows no box; the question
    // and the final message belong to the dialog.
    EXPECT_EQ(tr::fibuUndo(2), 2);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"000401a", "000001/00001"},
                                                           {"000401b", "000001/00002"},
                                                           {"000402a", ""},
                                                           {"000402b", ""},
                                                           {"000403a", "000003/00001"},
                                                           {"000403b", "000003/00002"}}));
    EXPECT_EQ(valueOf("DATEVABR").toNum(), 3) << "the counter only grows";
    // The undo must leave a trace that names the run and the number of bookings, so the log is
    // searched for that sentence; other entries do not matter.
    bool logged = false;
    for (const Row& r : transfertest::rowsOf("RunError", "C"))
        logged |= transfertest::text(r, "DURCHF").find("Lauf 000002 zurückgesetzt: 2 Buchungen") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(tr::fibuTransfer(false), 4);
    // Byte for byte the same file, because a line holds no run number. The marks do change: the
    // bookings now belong to run 4, with lines counted from 1 again.
    EXPECT_EQ(fileBytes(targetFile()), second);
    EXPECT_EQ(marks().at("000402a"), "000004/00001");
    EXPECT_EQ(marks().at("000402b"), "000004/00002");
}

// --- The customer master file --------------------------------------------------------------------------

TEST_F(FibuTest, CustomerFile)
{
    // The demo's addresses out of the file, then the fixture's.
    ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADRFIBU")));
    dbe::WorkArea* wa = dbe::areaByAlias("ADRFIBU");
    // Each address of the demo is set to N first, so the expected file holds the test's own
    // addresses and nothing else.
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        storeField(wa, "FIBU", Value("N"));
    }
    zem::NeUse(Value(), Value("ADRFIBU"));
    // Four addresses for four outcomes: a capital J goes into the file, while a small j and an
    // empty flag do not. 70004 goes too, with most of its fields empty.
    transfertest::appendRows(
        "Adressen",
        {{{"KUNR", Value("70001")}, {"FIBU", Value("J")}, {"TITEL", Value("Dr.")}, {"VORNAME", Value("Hannelore")},
          {"NAME", Value("Weiß")}, {"ANREDE", Value("Frau")}, {"STRASSE", Value("Goethestraße 7")},
          {"PLZ", Value("04109")}, {"ORT", Value("Leipzig")}, {"USTIDNR", Value("DE12")}, {"LCODE", Value("D")}},
         {{"KUNR", Value("70002")}, {"FIBU", Value("j")}, {"NAME", Value("Klein")}},
         {{"KUNR", Value("70003")}, {"FIBU", Value("")}, {"NAME", Value("Leer")}},
         {{"KUNR", Value("70004")}, {"FIBU", Value("J")}, {"NAME", Value("Buchhandlung Schäfer")},
          {"ZUSATZ", Value(" im Hof")}, {"ANREDE", Value("Firma")}}});
    setValues({{"DTVFNAME", Value("Kunden.asc")}});
    const std::string first =
        joined(customerFields("70001", padded("Dr. Hannelore Weiß", 40), blanks(40), padded("Frau", 30),
                              padded("Weiß", 20), padded("Goethestraße 7", 30), padded("04109", 10),
                              padded("Leipzig", 30), "DE", padded("12", 13), "D  "));
    // Fields without a value come out as blanks at full width, so the line keeps its 233
    // characters. The blank before "im Hof" is kept.
    const std::string second =
        joined(customerFields("70004", padded("Buchhandlung Schäfer", 40), padded(" im Hof", 40),
                              padded("Firma", 30), "Buchhandlung Schäfer", blanks(30), blanks(10), blanks(30), "  ",
                              blanks(13), "   "));
    shown.clear();
    // The result is the number of customers written.
    EXPECT_EQ(tr::fibuCustomers(true), 2);
    EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuCustomersWrite});
    EXPECT_EQ(fileBytes(target / "Kunden.asc"), cp850(first + "\r\n" + second + "\r\n"));

    // A rerun replaces the file: the address flagged no more is gone.
    ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADRFIBU")));
    // The alias was closed in between, so the work area is looked up again; the earlier pointer
    // must not be used any more.
    wa = dbe::areaByAlias("ADRFIBU");
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("KUNR")).toStr()) == "70004")
            storeField(wa, "FIBU", Value("N"));
    zem::NeUse(Value(), Value("ADRFIBU"));
    // The count falls to 1 and the file holds the first line alone, so a rerun writes the file
    // anew and does not append to it.
    EXPECT_EQ(tr::fibuCustomers(false), 1);
    EXPECT_EQ(fileBytes(target / "Kunden.asc"), cp850(first + "\r\n"));
    EXPECT_FALSE(fs::exists(target / "Kunden.asc.neu"));

    // A name that is no plain file name writes nothing.
    for (const char* name : {"../x.asc", "sub/x.asc", "a\\b", "..", ""}) {
        // The name is joined to the target folder, so separators of either kind, ".." and an empty
        // name must be refused. The result -1 tells this apart from a file with 0 customers.
        SCOPED_TRACE(name);
        setValues({{"DTVFNAME", Value(name)}});
        shown.clear();
        EXPECT_EQ(tr::fibuCustomers(true), -1);
        EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuTarget});
    }
    // From the target, "../x.asc" would land in the base folder and "sub/x.asc" in a new folder
    // below the target; neither may appear.
    EXPECT_FALSE(fs::exists(temp.path() / "base" / "x.asc"));
    EXPECT_FALSE(fs::exists(target / "sub"));
}

// --- The dialogs ---------------------------------------------------------------------------------------

QPushButton* buttonTipped(const std::shared_ptr<zem::XbpZemDialog>& w, const char* tip)
{
    // The buttons are found by their tooltips, so changing a tooltip in the program means changing
    // it here too. Null comes back when no button has this tip.
    for (auto* b : w->widget()->findChildren<QPushButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

// One story in which each part builds on the one before: the dates typed first are the range of
// the later run, that run is the one undone, and the undo leaves the transfer dialog open. The
// parts cannot be reordered.
TEST_F(FibuTest, TheDialogsByKeysAndClicks)
{
    namespace sub = w32::subscriptions;
    emptyJournal();
    transfertest::appendRows("DtvBuch", {row("000501", day(5), 100), row("000502", day(20), 200)});
    // Empty dates at the start, so the values found after Esc can come from the typing alone.
    setValues({{"DTVVDATUM", Value(xb::Date())}, {"DTVBDATUM", Value(xb::Date())}});
    answer = 1;
    shown.clear();
    xb::callFunction("UeFibu", xb::Args());
    settle();
    EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuAsk});
    auto w = window(tr::kFibuMask);
    ASSERT_TRUE(w && w->isVisible());
    auto run = sub::RunWindow::of(tr::kFibuMask);
    ASSERT_TRUE(run);
    EXPECT_EQ(xb::trimBlanks(run->field("Laufwerk :")->editBuffer()), "FIBUZIEL");
    // Typed as day, month, year without dots: 1 to 10 March 2026. The booking of the 20th falls
    // outside, which the later run depends on.
    typeInto(run->field("von Datum :"), "01032026");
    typeInto(run->field("bis Datum :"), "10032026");
    w->widget()->grab().save(QString(W32_GALLERY_DIR) + "/fibu_transfer.png");
    // Esc where the last Tab left the focus (the target, not edited) keeps the values and transfers
    // nothing (Esc in a field puts that field back, as in every mask).
    shown.clear();
    press(xb::xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(window(tr::kFibuMask));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? 0 : shown[0]) << (texts.empty() ? "" : texts.back());
    EXPECT_EQ(valueOf("DTVVDATUM").toDate(), day(1));
    EXPECT_EQ(valueOf("DTVBDATUM").toDate(), day(10));
    EXPECT_EQ(xb::trimBlanks(valueOf("DATEVLW").toStr()), "FIBUZIEL");
    EXPECT_FALSE(fs::exists(targetFile()));
    EXPECT_EQ(valueOf("DATEVABR").toNum(), 0);

    // Closed by its frame with a target that is not there: the values kept, 1308.
    xb::callFunction("UeFibu", xb::Args());
    settle();
    run = sub::RunWindow::of(tr::kFibuMask);
    ASSERT_TRUE(run);
    // Closing the window by its frame takes the path of a transfer and not that of Esc, so the
    // missing folder is noticed and reported.
    typeInto(run->field("Laufwerk :"), "GIBTESNICHT");
    shown.clear();
    window(tr::kFibuMask)->widget()->close();
    settle();
    EXPECT_FALSE(window(tr::kFibuMask));
    EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuTarget});
    EXPECT_EQ(xb::trimBlanks(valueOf("DATEVLW").toStr()), "GIBTESNICHT");
    // The dialog has stored the missing folder, so the right one is put back before the run by
    // button.
    setValues({{"DATEVLW", Value("FIBUZIEL")}});

    // The check mark runs: the one booking of the range goes.
    xb::callFunction("UeFibu", xb::Args());
    settle();
    w = window(tr::kFibuMask);
    ASSERT_TRUE(w);
    shown.clear();
    // The dates come from the values that the first dialog kept, 1 to 10 March, so 000501 goes and
    // 000502 stays open.
    QTest::mouseClick(buttonTipped(w, "Übergabe starten"), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuStart});
    EXPECT_FALSE(window(tr::kFibuMask));
    EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"000501", "000001/00001"}, {"000502", ""}}));

    // The undo arrow of the dialog offers the last run; its button asks 1305 with the number, then 1310.
    xb::callFunction("UeFibu", xb::Args());
    settle();
    w = window(tr::kFibuMask);
    ASSERT_TRUE(w);
    QTest::mouseClick(buttonTipped(w, "Rücksetzen"), Qt::LeftButton);
    settle();
    auto undo = window(tr::kFibuUndoMask);
    ASSERT_TRUE(undo && undo->isVisible());
    auto undoRun = sub::RunWindow::of(tr::kFibuUndoMask);
    // The offered number is the last run, written with six digits as in the bookings' marks.
    EXPECT_EQ(xb::trimBlanks(undoRun->field("Lauf :")->editBuffer()), "000001");
    undo->widget()->grab().save(QString(W32_GALLERY_DIR) + "/fibu_undo.png");
    texts.clear();
    shown.clear();
    QTest::mouseClick(buttonTipped(undo, "Zurücksetzen"), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown, (std::vector<int>{tr::kMsgFibuUndo, tr::kMsgFibuUndone}));
    ASSERT_FALSE(texts.empty());
    // The first text is the question. It has to name the run, so that the clerk sees what is about
    // to be set back.
    EXPECT_NE(texts[0].find("000001"), std::string::npos) << texts[0];
    EXPECT_FALSE(window(tr::kFibuUndoMask));
    EXPECT_EQ(marks().at("000501"), "");
    // The transfer dialog is still open after the undo and has to be closed before the next one is
    // started.
    press(sub::RunWindow::of(tr::kFibuMask)->field("Laufwerk :"), Qt::Key_Escape);

    // The customers' dialog: its fields typed, Esc keeps them.
    shown.clear();
    xb::callFunction("UeFibuK", xb::Args());
    settle();
    EXPECT_EQ(shown, std::vector<int>{tr::kMsgFibuCustomersAsk});
    auto customers = window(tr::kFibuCustomerMask);
    ASSERT_TRUE(customers && customers->isVisible());
    auto k = sub::RunWindow::of(tr::kFibuCustomerMask);
    typeInto(k->field("Dateiname :"), "KD.ASC");
    // Esc in an edited field would merely restore that field, so the test first makes sure that
    // the focus has moved on to the next one.
    ASSERT_EQ(xb::xbp::appFocus(), k->field("Laufwerk :"));
    customers->widget()->grab().save(QString(W32_GALLERY_DIR) + "/fibu_customers.png");
    press(xb::xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(window(tr::kFibuCustomerMask));
    EXPECT_EQ(xb::trimBlanks(valueOf("DTVFNAME").toStr()), "KD.ASC");
    EXPECT_FALSE(fs::exists(target / "KD.ASC"));
}

// --- Other stations --------------------------------------------------------------------------------------

void stopAt(const char* step)
{
    // Called with the name of each step reached. SIGKILL cannot be caught, so no destructor runs
    // and nothing is flushed or unlocked by the program, which is the state a killed station
    // leaves behind. Without the variable the run passes every step.
    const char* at = std::getenv("OXA_CRASH_AT");
    if (at && std::strcmp(at, step) == 0)
        std::raise(SIGKILL);
}

// Another station: this program again with OXA_FIBU_ROOT set logs in on that installation and runs the
// transfer over the stored dates and target, answering every question yes.
TEST(FibuChild, RunsTheTransfer)
{
    // In a normal run of the whole suite the variable is missing and the test skips itself.
    const char* root = std::getenv("OXA_FIBU_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the transfer tests as another station";
    // This test does not use the Session fixture, so it sets up by itself what a station needs, in
    // this order: the application, the class and function registries, the box answers and the
    // hook, and then the login.
    ASSERT_TRUE(xb::xbp::ensureGuiApplication());
    zem::ZemDef().Initclass();
    zem::MskResetRegistry();
    oxa::registerAllFunctions();
    zem::setMessageBoxFn([](const zem::MessageBox&) { return 1; });
    // Set before the login, so it is in place for every step of the transfer.
    dbe::setCrashHook(&stopAt);
    ASSERT_TRUE(paramtest::openDemoSession(root));
    // A station waits for the other's run as long as a busy machine may need.
    zem::ZemDef().set(zem::ZD::NetDelay, Value(30));
    ASSERT_TRUE(zem::NeUse(Value("MValues")));
    zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
    // The result is not checked here. The starting test judges the run by the files, the marks and
    // the way the process ended.
    tr::fibuTransfer(false);
}

oxatest::ChildRun station(const fs::path& root, const std::string& crashAt = "")
{
    // The root folder is what makes the child take part at all. The offscreen platform lets Qt
    // start without a display.
    std::vector<std::pair<std::string, std::string>> env{{"OXA_FIBU_ROOT", root.string()},
                                                         {"QT_QPA_PLATFORM", "offscreen"}};
    if (!crashAt.empty())
        env.emplace_back("OXA_CRASH_AT", crashAt);
    // /proc/self/exe is, on Linux, the program now running, so the child has the same build. The
    // filter must match the suite and name of the test above; if they differ, the child would run
    // no test and transfer nothing.
    return oxatest::runChild("/proc/self/exe", {"--gtest_filter=FibuChild.RunsTheTransfer"}, {300, 0, env, {}});
}

// Every marked booking has its line in the kept file of its run, at its line number; the count of marked.
size_t expectMarkedInKeptFiles()
{
    // Each kept file is read once, at the first booking that names its run.
    std::map<std::string, std::vector<std::string>> files;
    size_t marked = 0;
    for (const Row& r : transfertest::rowsOf("DtvBuch")) {
        const std::string run = transfertest::text(r, "DATEVABR");
        if (run.empty())
            continue;
        ++marked;
        if (!files.count(run))
            files[run] = linesOf(fileBytes(tr::fibuRunFile(std::atoll(run.c_str()))));
        const std::vector<std::string>& lines = files[run];
        // SATZ counts from 1, so "00002" means lines[1]. Both bounds are tested before the index
        // is used.
        const size_t satz = size_t(std::atoll(r.at("SATZ").toStr().c_str()));
        // Taken with its trailing blanks, so the comparison covers the full stored width and T100
        // could not pass for T1000.
        const std::string doc = r.at("RECHNR").toStr();
        // 18 is the place of RECHNR after sign, ten blanks, two zeros and the five digit contra
        // account. Everything before it has a fixed width, so the offset holds for each bookings
        // line.
        EXPECT_TRUE(satz >= 1 && satz <= lines.size() && lines[satz - 1].substr(18, doc.size()) == doc)
            << doc << " marked " << run << "/" << satz << " without its line";
    }
    return marked;
}

TEST_F(FibuTest, TwoStationsPutEachBookingIntoExactlyOneFile)
{
    emptyJournal();
    std::vector<Fields> rows;
    // T1000 to T1299, dated 1 to 28 March in turn, so all 300 lie in the fixture's range and each
    // has a number of its own.
    for (int i = 0; i < 300; ++i)
        rows.push_back(row("T" + std::to_string(1000 + i), day(1 + i % 28), 100 + i));
    transfertest::appendRows("DtvBuch", rows);
    oxatest::ChildRun first, second;
    // One station is started from a second thread so that both run at the same time. Each thread
    // writes its own result, and the join comes before either is read.
    std::thread other([&] { second = station(temp.path()); });
    first = station(temp.path());
    other.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(expectMarkedInKeptFiles(), 300u);
    // Each document in one line of one file.
    std::map<std::string, int> seen;
    // The counter tells how many runs there were. The split between the two stations is left open:
    // one may get all the bookings and the other a file of a single CR LF, whose empty line is
    // skipped.
    for (int run = 1; run <= int(valueOf("DATEVABR").toNum()); ++run)
        for (const std::string& line : linesOf(fileBytes(keptFile(run))))
            if (!line.empty())
                ++seen[xb::trimBlanks(line.substr(18, 10))];
    // 300 different numbers show that none was lost; the count of 1 for each shows that none was
    // sent twice.
    EXPECT_EQ(seen.size(), 300u);
    for (const auto& [doc, n] : seen)
        EXPECT_EQ(n, 1) << doc;
}

// The steps are tried one after another on the same installation, so each round also starts from
// what the recovery of the round before has left.
TEST_F(FibuTest, ARunKilledAfterAnyStepMarksNothingWithoutItsLine)
{
    emptyJournal();
    int n = 0;
    for (const char* step : {"fibu-locked", "fibu-number", "fibu-file", "fibu-mark", "fibu-marked", "fibu-copied"}) {
        SCOPED_TRACE(step);
        // The number of the round is part of the document number, so bookings of different rounds
        // stay apart in the journal and in the files.
        transfertest::appendRows("DtvBuch", {row("K" + std::to_string(n) + "a", day(3), 100),
                                             row("K" + std::to_string(n) + "b", day(4), 200)});
        ++n;
        const oxatest::ChildRun r = station(temp.path(), step);
        // The child must have died by the signal. If it ended normally, the step was not reached
        // and the round would prove nothing.
        EXPECT_EQ(r.signal, SIGKILL) << r.err;
        // Right after the kill, bookings may still be open, so the count is ignored. What must
        // hold is that each one marked already has its line in the kept file, which therefore has
        // to be written before the marks.
        expectMarkedInKeptFiles();
        // The lock went with the process; a run stopped after its marks is delivered first, then the rest goes.
        shown.clear();
        tr::fibuTransfer(false);
        // At these two steps bookings may be marked while the target has not yet received the
        // run's file. The next call then delivers that file and reports it, and it takes a second
        // call to send what is still open.
        const bool stoppedBeforeCopy = std::string(step) == "fibu-mark" || std::string(step) == "fibu-marked";
        if (stoppedBeforeCopy) {
            EXPECT_EQ(shown.front(), tr::kMsgFibuUndelivered);
            tr::fibuTransfer(false);
        }
        EXPECT_EQ(std::count(shown.begin(), shown.end(), tr::kMsgFibuBusy), 0);
        const size_t marked = expectMarkedInKeptFiles();
        // n has already been raised, so after the third round 6 bookings must be marked: the two
        // of this round and all those before.
        EXPECT_EQ(marked, size_t(2 * n)) << "every booking transferred";
    }
}

}  // namespace
}  // namespace w32test
