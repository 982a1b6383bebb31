// The invoice archive over documents posted from the lists: the archive of one customer following the
// address list (its rows, first row, lines following), the archive of all documents opened on a record,
// credit notes' totals shown negated, nothing offered to change; and the credit-note generators as a case
// table of answers and sources over a five-line invoice, with the stock per warehouse, the progress counts,
// what a refused number leaves and an article held elsewhere while the run works; the stock footer of an
// open invoice's lines after a credit note.
#include "W32/documents/archive.h"
#include "W32/documents/creditnotes.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/lineeditor.h"
#include "W32/tests/boxbykeys.h"
#include "WFUNX/shell/eventloop.h"
#include "W32/tests/postedfixture.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "WFUNX/browsetools/tbget.h"
#include "platform/tools/format.h"
#include "platform/xbp/dialog.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
using namespace w32::documents;
using zem::TB;
using zem::XbpZemBrowse;
using Texts = std::vector<std::string>;

const xb::Date kLater = xb::Date::fromYmd(2026, 4, 2);

class InvoiceArchive : public PostedDocs {
protected:
    void SetUp() override
    {
        PostedDocs::SetUp();
        if (HasFatalFailure())
            return;
        // Each box is answered by its number (Ja unless told), and recorded.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            const auto it = answers.find(box.id);
            return it == answers.end() ? 1 : it->second;
        });
    }
    void TearDown() override
    {
        setCreditProgressHook({});
        PostedDocs::TearDown();
    }

    static std::shared_ptr<XbpZemBrowse> browseOf(const char* mask) { return XbpZemBrowse::of(zem::MskGetTb(Value(mask))); }
    // The texts of the column with that heading on the rows the browse shows, once it shows them.
    static Texts column(XbpZemBrowse& b, const std::string& heading)
    {
        b.forceStable();
        return columnTexts(b, heading);
    }
    static std::string current(const char* mask, const char* field)
    {
        return trim(zem::listwin::fieldOf(window(mask)->cargo[2].toStr(), field));
    }
    // Moves the address list down to the address.
    void addressListOn(const char* ref)
    {
        auto addresses = browseOf("2000");
        ASSERT_TRUE(addresses);
        const std::string alias = window("2000")->cargo[2].toStr();
        dbe::WorkArea& wa = area(alias);
        for (int i = 0; i < 40 && trim(wa.fieldGet(wa.fieldPos("DATAREFNR"))) != ref; ++i)
            press(addresses, Qt::Key_Down);
        ASSERT_EQ(trim(wa.fieldGet(wa.fieldPos("DATAREFNR"))), ref);
    }
    static void grab(const char* mask, const char* file)
    {
        auto w = window(mask);
        ASSERT_TRUE(w && w->widget());
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(w->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }

    std::map<int, int> answers;
};

// The archive windows offer nothing that changes a posted document.
void expectReadOnly(XbpZemBrowse& b)
{
    const std::string rights = b.m(TB::TBRights).toStr();
    for (char c : std::string(kArchiveWithheld))
        EXPECT_EQ(rights.find(c), std::string::npos) << c << " in " << rights;
}

// --- The archive of one customer ---------------------------------------------------------------------

TEST_F(InvoiceArchive, TheCustomersArchiveFollowsTheAddressListAndItsLinesFollowTheArchive)
{
    posted(kInvoices, "000101", kKempe, {{"1001", 2, 21.40, 1}, {"", 0, 0, 0}});
    posted(kCredits, "000201", kKempe, {{"1001", 1, 10.70, 1}});
    // The same number on another date: a document of its own with lines of its own.
    posted(kInvoices, "000101", kKempe, {{"1002", 5, 59.50, 2}}, {{"DATUM", Value(kLater)}});
    posted(kInvoices, "000102", kLorenz, {{"1002", 1, 11.90, 2}}, {{"KUNR", Value("20002")}});
    shown.clear();

    const int before = openAreas();
    WkunReH();
    EXPECT_FALSE(window("2000_RECH_H")) << "no address list, no archive";
    EXPECT_EQ(openAreas(), before);

    xb::macroEval("Adressen()");
    settle();
    addressListOn(kKempe);
    const int withAddresses = openAreas();
    xb::macroEval("WkunReH()");
    settle();
    auto archive = window("2000_RECH_H");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->getTitle(), "Rechnungsarchiv");
    expectTablesInSlots(kArchiveOfCustomer, {{16, "WhRech"}, {11, "WhRePos"}, {36, "AZAdr"}, {8, "WArtikel", "G"},
                                             {27, "Adressen"}});
    EXPECT_TRUE(zem::MskAliasget(Value(kArchiveOfCustomer), Value(56)).isNil()) << "the client has no serial numbers";
    auto b = browseOf("2000_RECH_H");
    ASSERT_TRUE(b);
    expectReadOnly(*b);
    // Kempe's documents by date; the credit note's totals negated, the invoices' as stored.
    EXPECT_EQ(column(*b, "Nummer"), (Texts{"000101", "000201", "000101"}));
    EXPECT_EQ(column(*b, "Summe netto"), (Texts{"20,00", "-10,00", "50,00"}));
    EXPECT_EQ(column(*b, "Summe brutto"), (Texts{"21,40", "-10,70", "59,50"}));
    EXPECT_EQ(current("2000_RECH_H", "RECHNUNG"), "000101");

    // The lines of the current document, following the archive's cursor.
    ASSERT_TRUE(chooseMenu(archive, "Bearbeiten", "Posten"));
    auto linesWindow = window("2000_RECH_H_P");
    ASSERT_TRUE(linesWindow);
    EXPECT_EQ(linesWindow->getTitle(), "Posten Rechnungen");
    auto lines = browseOf("2000_RECH_H_P");
    ASSERT_TRUE(lines);
    expectReadOnly(*lines);
    EXPECT_EQ(column(*lines, "Artikel-Nr."), (Texts{"1001"}));
    EXPECT_EQ(column(*lines, "Text"), (Texts{"Titel 1001", "Zwischensumme"}));
    grab("2000_RECH_H", "archive_customer.png");
    grab("2000_RECH_H_P", "archive_lines.png");
    press(b, Qt::Key_Down);
    EXPECT_EQ(column(*lines, "Artikel-Nr."), (Texts{"1001"}));
    EXPECT_EQ(column(*lines, "Gesamt"), (Texts{"-10,70"})) << "the credit note's line, stored negated";
    press(b, Qt::Key_Down);
    EXPECT_EQ(current("2000_RECH_H", "RECHNUNG"), "000101");
    EXPECT_EQ(column(*lines, "Artikel-Nr."), (Texts{"1002"})) << "the later 000101 has its own line";

    // Another customer in the address list: the archive shows his, from the first, and the lines follow.
    addressListOn(kLorenz);
    EXPECT_EQ(column(*b, "Nummer"), (Texts{"000102"}));
    EXPECT_EQ(current("2000_RECH_H", "RECHNUNG"), "000102");
    EXPECT_EQ(column(*lines, "Artikel-Nr."), (Texts{"1002"}));
    EXPECT_EQ(column(*lines, "Menge"), (Texts{"1,00"}));

    // A second call fronts the open windows; nothing is opened again.
    const int areas = openAreas();
    WkunReH();
    WRechHP(Value(kArchiveOfCustomer));
    EXPECT_EQ(window("2000_RECH_H"), archive);
    EXPECT_EQ(window("2000_RECH_H_P"), linesWindow);
    EXPECT_EQ(openAreas(), areas);

    // Closing the archive closes its lines and its tables; the address list stays.
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(window("2000_RECH_H"));
    EXPECT_FALSE(window("2000_RECH_H_P"));
    EXPECT_EQ(openAreas(), withAddresses);
    EXPECT_TRUE(zem::MskAliasget(Value(kArchiveOfCustomer)).isNil());
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// --- The archive of all documents --------------------------------------------------------------------

TEST_F(InvoiceArchive, TheArchiveOfAllDocumentsOpensOnTheRecordItIsGiven)
{
    const uint32_t first = posted(kInvoices, "000101", kKempe, {{"1001", 2, 21.40, 1}});
    const uint32_t second = posted(kCredits, "000201", kLorenz, {{"1001", 1, 10.70, 1}}, {{"KUNR", Value("20002")}});
    ASSERT_TRUE(first && second);
    const uint32_t last = uint32_t(rowsOf("WhRech").size());
    struct Case {
        const char* what;
        double rec;
        bool openBefore;
        std::vector<int> messages;
        const char* number;  // the current row's
    } cases[] = {
        {"record 0: where the table starts", 0, false, {}, nullptr},
        {"an existing record", double(second), false, {}, "000201"},
        {"one past the end: message, then the first row", double(last + 1), false, {2010}, nullptr},
        {"while open: the record is not applied", double(second), true, {}, "000101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        if (c.openBefore) {
            WkunReHAlle(Value(double(first)));
            settle();
            shown.clear();
        }
        xb::macroEval("WkunReHAlle(" + xb::xbStr(c.rec, -1, 0) + ")");
        settle();
        auto w = window("2545");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->getTitle(), "Rechnungsarchiv");
        EXPECT_EQ(shown, c.messages);
        auto b = browseOf("2545");
        ASSERT_TRUE(b);
        expectReadOnly(*b);
        if (c.number) {
            EXPECT_EQ(current("2545", "RECHNUNG"), c.number);
        } else if (!c.messages.empty()) {
            EXPECT_EQ(current("2545", "RECHNUNG"), column(*b, "Nummer").at(0)) << "the first row";
        }
        const Texts gross = column(*b, "Summe brutto");
        EXPECT_NE(std::find(gross.begin(), gross.end(), "-10,70"), gross.end()) << "the credit note negated";
        EXPECT_NE(std::find(gross.begin(), gross.end(), "21,40"), gross.end()) << "the invoice as stored";
        if (c.rec == 0) {
            // Neither new rows, deletions nor edits: the keys do nothing, the record mask saves nothing.
            const size_t rows = rowsOf("WhRech").size();
            const std::string number = current("2545", "RECHNUNG");
            press(b, Qt::Key_N, Qt::AltModifier);
            press(b, Qt::Key_L, Qt::AltModifier);
            press(b, Qt::Key_Delete);
            EXPECT_EQ(rowsOf("WhRech").size(), rows);
            EXPECT_EQ(current("2545", "RECHNUNG"), number);
            press(b, Qt::Key_M, Qt::AltModifier);
            auto mask = window("2545M");
            ASSERT_TRUE(mask);
            grab("2545", "archive_all.png");
            grab("2545M", "archive_all_mask.png");
            auto remark = field(*mask, "RECHTEXT");
            ASSERT_TRUE(remark);
            typeInto(remark, "geändert");
            press(remark, Qt::Key_S, Qt::ControlModifier);
            press(mask, Qt::Key_Escape);
            EXPECT_EQ(trim(rowsWhere("WhRech", "RECHNUNG", number).at(0).at("RECHTEXT")), "") << "nothing written";
            EXPECT_EQ(shown, c.messages);
        }
        press(b, Qt::Key_Escape);
        EXPECT_FALSE(window("2545"));
    }
}

// --- Credit notes from posted invoices ---------------------------------------------------------------

class CreditGenerators : public InvoiceArchive {
protected:
    // A five-line invoice of warehouse 2: 3 copies of 1001, a text line, 2 of 1002 without a gross total,
    // 1 of 1001 that is no stock article, 1 of 1002. Its archive row.
    uint32_t fiveLines(const std::string& number, Fields more = {})
    {
        more.emplace_back("DLAGER", Value(2.0));
        const uint32_t rec = posted(kInvoices, number, kKempe,
                                    {{"1001", 3, 32.10, 1, {{"LAGER", Value(true)}, {"VK_BRUTTO", Value(10.70)}}},
                                     {"", 0, 0, 0},
                                     {"1002", 2, 19.00, 2, {{"LAGER", Value(true)}, {"VK_BRUTTO", Value(9.50)}}},
                                     {"1001", 1, 10.70, 1, {{"LAGER", Value(false)}}},
                                     {"1002", 1, 11.90, 2, {{"LAGER", Value(true)}}}},
                                    more);
        // The archived gross totals: the second article line has none.
        EXPECT_TRUE(zem::NeUse(Value("WhRePos"), Value("FIX")));
        dbe::WorkArea& wa = area("FIX");
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (trim(wa.fieldGet(wa.fieldPos("RVERWEIS"))) != number + "20260320")
                continue;
            const double pos = wa.fieldGet(wa.fieldPos("LPOSITION")).toNum();
            storeField(&wa, "GESAMTB", Value(pos == 1 ? 32.10 : pos == 4 ? 10.70 : pos == 5 ? 11.90 : 0.0));
        }
        zem::NeUse(Value(), Value("FIX"));
        return rec;
    }
    // The archive of all documents standing on the record.
    void archiveOn(uint32_t rec)
    {
        if (auto open = browseOf("2545")) {
            press(open, Qt::Key_Escape);
            ASSERT_FALSE(window("2545"));
        }
        WkunReHAlle(Value(double(rec)));
        settle();
        ASSERT_TRUE(window("2545"));
    }
    static double stock(const char* article, const char* field)
    {
        const std::vector<Row> rows = rowsWhere("WArtikel", "DATAREFNR", article, "G");
        return rows.empty() ? -1 : rows[0].at(field).toNum();
    }
    struct Stock {
        double book, book2, calendar, calendar2;
        bool operator==(const Stock&) const = default;
    };
    static Stock stocks()
    {
        return {stock(kBook, "BESTAND"), stock(kBook, "BESTAND2"), stock(kCalendar, "BESTAND"),
                stock(kCalendar, "BESTAND2")};
    }
    // The credit notes not deleted, by number.
    static std::vector<Row> creditNotes() { return rowsOf("Wgut"); }
    double lastNumber() { return get(values, "L_RECHNUNG").toNum(); }
    void generate(bool cancellation)
    {
        xb::macroEval(cancellation ? "WgenGut(2545)" : "WgenlGut(2545)");
        settle();
    }
};

TEST_F(CreditGenerators, EachGeneratorByAnswerAndSource)
{
    enum Source { Invoice, Credit, Credited };
    struct Case {
        const char* what;
        bool cancellation;
        Source source;
        std::map<int, int> answers;
        std::vector<int> messages;
        bool made;
        bool stockBack;
    } cases[] = {
        {"credit note, question answered no", false, Invoice, {{2630, 2}}, {2630}, false, false},
        {"credit note to the invoice", false, Invoice, {}, {2630, 2632}, true, true},
        {"cancellation with the stock returned", true, Invoice, {}, {2630, 2631, 2632}, true, true},
        {"cancellation keeping the stock", true, Invoice, {{2631, 2}}, {2630, 2631, 2632}, true, false},
        {"cancellation, question answered no", true, Invoice, {{2630, 2}}, {2630}, false, false},
        {"credit note from a credit note", false, Credit, {}, {2630, 2633}, false, false},
        {"cancellation from a credit note", true, Credit, {}, {2630, 2631, 2633}, false, false},
        {"credit note to an invoice credited before: again", false, Credited, {}, {2630, 2664, 2632}, true, true},
        {"credit note to an invoice credited before: not again", false, Credited, {{2664, 2}}, {2630, 2664}, false,
         false},
        {"cancellation of an invoice credited before: again", true, Credited, {}, {2630, 2631, 2664, 2632}, true, true},
        {"cancellation of an invoice credited before: not again", true, Credited, {{2664, 2}}, {2630, 2631, 2664},
         false, false},
    };
    int n = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string invoice = "000" + std::to_string(++n);
        const uint32_t rec = c.source == Credit ? posted(kCredits, invoice, kKempe, {{"1001", 1, 10.70, 1}})
                                                : fiveLines(invoice);
        archiveOn(rec);
        std::string earlier;
        if (c.source == Credited) {
            answers.clear();
            generate(false);
            earlier = trim(creditNotes().back().at("GUTSCHRIFT"));
        }
        answers = c.answers;
        shown.clear();
        Texts details;
        setCreditProgressHook([&](const std::string& t) { details.push_back(t); });
        const size_t creditsBefore = creditNotes().size();
        const size_t linesBefore = rowsOf("WPosten").size();
        const Stock before = stocks();
        const double last = lastNumber();

        generate(c.cancellation);

        setCreditProgressHook({});
        EXPECT_EQ(shown, c.messages);
        EXPECT_FALSE(window("2545") && zem::MskAliasget(Value(kCreditRun)).isArray()) << "the run's areas are closed";
        const Stock after = stocks();
        if (!c.made) {
            EXPECT_EQ(creditNotes().size(), creditsBefore);
            EXPECT_EQ(rowsOf("WPosten").size(), linesBefore);
            EXPECT_EQ(after, before);
            EXPECT_TRUE(details.empty());
            continue;
        }
        ASSERT_EQ(creditNotes().size(), creditsBefore + 1);
        const Row h = creditNotes().back();
        const std::string number = trim(h.at("GUTSCHRIFT"));
        EXPECT_EQ(number, numberText(last + 1)) << "the next number of the invoice counter";
        if (!earlier.empty()) {
            EXPECT_GT(number, earlier) << "a second run, a second number";
        }
        EXPECT_EQ(trim(h.at("DATAREFNRK")), kKempe);
        EXPECT_EQ(h.at("DATUM").toDate(), xb::Date::today());
        EXPECT_EQ(h.at("DLAGER").toNum(), 2);
        EXPECT_TRUE(h.at("GUTFLAG").toBool());
        EXPECT_EQ(trim(h.at("LAGER")), c.stockBack ? "J" : "N");
        EXPECT_EQ(trim(h.at("STORNO")), c.cancellation ? "J" : "");
        EXPECT_EQ(trim(h.at("ZUR_RECH")), c.cancellation ? "" : invoice);
        EXPECT_EQ(h.at("VOM_DATUM").toDate(), c.cancellation ? xb::Date() : kDay);
        EXPECT_TRUE(h.at("DRUCKDATUM").toDate().empty());
        EXPECT_EQ(trim(h.at("VERBREF")), "") << "not being posted";

        const std::vector<Row> lines = rowsWhere("WPosten", "NUMMER", "G" + number);
        ASSERT_EQ(lines.size(), 5u);
        const Texts articles{"1001", "", "1002", "1001", "1002"};
        const std::vector<double> gross{32.10, 0, c.cancellation ? 19.00 : 0, 10.70, 11.90};
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(lines[i].at("LPOSITION").toNum(), double(i + 1)) << "in the archive's order";
            EXPECT_EQ(trim(lines[i].at("ARTNR")), articles[i]);
            EXPECT_EQ(lines[i].at("AHISTORIE").toBool(), i == 1) << "the text line is in the history";
            const bool managed = i == 0 || i == 2 || i == 4;
            EXPECT_EQ(lines[i].at("LAGER").toBool(), managed && c.stockBack) << "a line moves stock only when it did";
            EXPECT_NEAR(lines[i].at("GESAMTB").toNum(), gross[i], 0.001);
        }
        EXPECT_EQ(trim(lines[2].at("DATAREFNRA")), kCalendar);
        // Stock back into warehouse 2 only: 3 of 1001 (the fourth line is no stock article), 2 + 1 of 1002.
        const Stock expected = c.stockBack ? Stock{before.book, before.book2 + 3, before.calendar, before.calendar2 + 3}
                                           : before;
        EXPECT_EQ(after, expected);
        EXPECT_EQ(details, (Texts{"Kopf", "Details Position :          0", "Details Position :          1",
                                  "Details Position :          2", "Details Position :          3",
                                  "Details Position :          4", "Details Position :          5"}));
    }
}

// The calendar held at another station while a credit note is made: each of its two lines is told (102) over
// the run's progress window and answered by Enter there; the run goes on, the book's stock comes back, and
// the calendar's lines are marked as moving no stock, so that a later change of them moves none either.
TEST_F(CreditGenerators, AnArticleHeldElsewhereIsToldOverTheProgressWindowAndItsLinesMoveNoStock)
{
    archiveOn(fiveLines("000351"));
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.2));
    ASSERT_TRUE(zem::NeUse(Value("WArtikel"), Value("HELDART"), Value("G")));
    dbe::WorkArea& articles = area("HELDART");
    uint32_t calendar = 0;
    for (uint32_t r = 1; r <= articles.lastRec() && !calendar; ++r) {
        articles.goTo(r);
        if (trim(articles.fieldGet(articles.fieldPos("DATAREFNR"))) == kCalendar)
            calendar = r;
    }
    const std::string path = articles.path();
    zem::NeUse(Value(), Value("HELDART"));
    ASSERT_NE(calendar, 0u);
    const Stock before = stocks();
    const size_t credits = creditNotes().size();
    {
        oxa::test::HeldElsewhere other(path, calendar);
        ASSERT_TRUE(other.held());
        shown.clear();
        BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)}, &shown);
        generate(false);
        ASSERT_EQ(shown, (std::vector<int>{2630, zem::msg::RecordLockFailed, zem::msg::RecordLockFailed, 2632}));
        for (const size_t i : {size_t(1), size_t(2)}) {
            EXPECT_EQ(xb::trimBlanks(keys.boxes[i].under), "Generierung Gutchrift 000351") << i;
            EXPECT_TRUE(keys.boxes[i].front) << i;
        }
    }
    EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
    ASSERT_EQ(creditNotes().size(), credits + 1);
    const std::string number = trim(creditNotes().back().at("GUTSCHRIFT"));
    const std::vector<Row> lines = rowsWhere("WPosten", "NUMMER", "G" + number);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].at("LAGER").toBool(), i == 0) << "line " << i + 1;
    EXPECT_EQ(stocks(), (Stock{before.book, before.book2 + 3, before.calendar, before.calendar2}));
}

// A number that cannot be drawn leaves no credit note, no line and no stock behind.
TEST_F(CreditGenerators, ARefusedNumberLeavesNothing)
{
    archiveOn(fiveLines("000301"));
    set(values, {{"L_RECHNUNG", Value(999999)}});
    const size_t credits = creditNotes().size(), lines = rowsOf("WPosten").size();
    const Stock before = stocks();
    shown.clear();
    generate(false);
    EXPECT_EQ(shown, (std::vector<int>{2630, 2660, 2665}));
    EXPECT_EQ(creditNotes().size(), credits);
    EXPECT_EQ(rowsOf("WPosten").size(), lines);
    EXPECT_EQ(stocks(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(kCreditRun)).isNil());
}

// Both generators leave a credit note whose Summe is the sum of its lines, as every document's header holds
// it (the archive's Summe is the invoice's net with its freight), and which carries no cash discount.
TEST_F(CreditGenerators, TheCreditNoteHoldsItsLinesSumAndNoCashDiscount)
{
    const Fields terms{{"VERSANDDM", Value(8.50)}, {"SKTO1PCT", Value(2.0)}, {"SKTO1TAGE", Value(10.0)},
                       {"SKTO2PCT", Value(1.0)}, {"SKTO2TAGE", Value(20.0)}};
    int n = 350;
    for (const bool cancellation : {false, true}) {
        SCOPED_TRACE(cancellation ? "cancellation" : "credit note");
        const std::string invoice = "000" + std::to_string(++n);
        archiveOn(fiveLines(invoice, terms));
        const std::vector<Row> archived = rowsWhere("WhRech", "RECHNUNG", invoice);
        ASSERT_EQ(archived.size(), 1u);
        ASSERT_NE(centsOf(archived[0].at("SUMME")), 7370) << "the archive holds the net with the freight";
        answers.clear();
        generate(cancellation);
        const Row h = creditNotes().back();
        const std::string number = trim(h.at("GUTSCHRIFT"));
        long long lines = 0;
        for (const Row& l : rowsWhere("WPosten", "NUMMER", "G" + number))
            lines += centsOf(l.at("GESAMT"));
        EXPECT_EQ(lines, 7370);
        EXPECT_EQ(centsOf(h.at("SUMME")), lines);
        for (const char* term : {"SKTO1PCT", "SKTO1TAGE", "SKTO2PCT", "SKTO2TAGE"})
            EXPECT_EQ(h.at(term).toNum(), 0) << term;
    }
}

// The credit note made from an invoice stands in the credit-note list and posts with negated journal rows.
TEST_F(CreditGenerators, TheCreditNotePostsLikeOneTypedByHand)
{
    archiveOn(fiveLines("000301"));
    generate(false);
    const std::string number = trim(creditNotes().back().at("GUTSCHRIFT"));
    post(kCredits, number);
    EXPECT_EQ(shown, (std::vector<int>{2501}));
    const std::vector<Row> archived = rowsWhere("WhRech", "RECHNUNG", number);
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(trim(archived[0].at("TYP")), "G");
    EXPECT_EQ(trim(archived[0].at("ZUR_RECH")), "000301");
    const std::vector<Row> journal = rowsWhere("DtvBuch", "RECHNR", number);
    ASSERT_FALSE(journal.empty());
    for (const Row& r : journal)
        EXPECT_LT(std::stoll(trim(r.at("ERLOES0"))), 0) << "negated";
}

// An invoice's lines open with the stock of their article in the footer: a credit note made meanwhile from
// the archive returns stock of that article into the same warehouse, and the footer shows the new stock
// with the event loop's next pass, without a key in the lines.
TEST_F(CreditGenerators, TheLinesStockFooterShowsTheStockACreditNoteReturned)
{
    const uint32_t rec = fiveLines("000501");
    document(kInvoices, "000502", kKempe, {{"DLAGER", Value(2.0)}}, {{"1001", 1, 10.70, 1, {{"DATAREFNRA", Value(kBook)}}}});
    // The invoice list (the posted invoice has left it) comes to the new invoice, its lines follow.
    settle();
    zem::ZemAppEvent(Value(5), Value(0));
    settle();
    auto list = browseOf("551");
    ASSERT_TRUE(list);
    press(list, Qt::Key_End);
    press(list, Qt::Key_Home);
    ASSERT_EQ(current("551", "RECHNUNG"), "000502");
    Wposten(Value(kInvoices));
    settle();
    const LineEditorKind* kind = lineEditorOf(kInvoices);
    ASSERT_TRUE(kind);
    auto lines = window(kind->mask);
    ASSERT_TRUE(lines && lines->isVisible());
    const auto footer = [&] {
        Texts out;
        const Value list = xb::readMember(lines->m(zem::ZM::ZemWindowFooterobj), "OpDispArr");
        for (size_t i = 0; list.isArray() && i < list.arrayLen(); ++i)
            out.push_back(xb::readMember(list[i], "caption").toStr());
        return out;
    };
    const double before = stock(kBook, "BESTAND2");
    ASSERT_EQ(footer(), (Texts{" 2", xb::xbStr(before, 6, 0)}));

    archiveOn(rec);
    answers.clear();
    generate(false);
    ASSERT_EQ(stock(kBook, "BESTAND2"), before + 3) << "the credit note returned the invoice's 3 copies";
    settle();
    zem::ZemAppEvent(Value(5), Value(0));
    settle();
    EXPECT_EQ(footer(), (Texts{" 2", xb::xbStr(before + 3, 6, 0)}));
}

}  // namespace
}  // namespace w32test
