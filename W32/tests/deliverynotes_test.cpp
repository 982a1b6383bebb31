// The delivery-note list, driven by keys: it opens once with its tables and header mask, alone or for an
// open address window (then scoped to that address and following it); a new note is numbered with the
// focus in the customer field; the warehouse, the remark and the details lead to the lines; a note
// prints through the document print to a PDF read back; the freight order proposes, saves and prints.
#include "W32/documents/deliverynotes.h"
#include "W32/documents/docfields.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doclists.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/printdriver.h"
#include "W32/documents/stock.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/docfixture.h"
#include "W32/tests/maskrows.h"
#include "W32/tests/pdfcapture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;
using namespace w32::documents;
using Rows = std::vector<std::string>;
using xb::Date;

// The number keys the list in the alias registry. Its windows are named by the same digits as
// text: "520" the list, "520M" the header mask, "520_POSTEN" the lines and "520FRACHT" the
// freight-order dialog.
constexpr int kNotes = 520;
// Demo customers: Müller (10000) and Schäfer (10001); the demo article 1001.

class DeliveryNotes : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        // A failed ASSERT in the base set-up leaves only that function, so the result is asked for
        // here. Without the return the steps below would go on to tables that may not be open.
        if (HasFatalFailure())
            return;
        // The parameter table is put on its first record before the counter is written. With
        // L_LSCHEIN at 41 the first note a test makes is 000042 and the second 000043, numbers the
        // tests below rely on.
        area(values).goTop();
        set(values, {{"L_LSCHEIN", Value(41)}});
        // Messages from the set-up are dropped, so a test that compares the list of shown messages
        // sees just its own.
        shown.clear();
    }

    // The alias is looked up at every call and not kept, because it exists only while the list is
    // open: once the list is closed, or was refused, the registry has nothing under 520.
    static std::string header() { return zem::MskAliasget(Value(kNotes), Value(slot::WLSCH)).toStr(); }
    static std::string lines() { return zem::MskAliasget(Value(kNotes), Value(slot::WPosten)).toStr(); }
    static std::shared_ptr<zem::XbpZemBrowse> browse()
    {
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value("520")));
    }
    // Fields are found by the ending "->NAME", so the alias in front need not be known. The result
    // is null while the mask is not open, which is why callers assert it before use.
    static std::shared_ptr<zem::XbpGet> maskField(const std::string& name)
    {
        auto m = window("520M");
        return m ? field(*m->drawingArea(), "->" + name) : nullptr;
    }
    // The warehouse is a combobox and no plain input field, so it is looked up as a control by its
    // full name, alias included, and then cast. A null result means the mask is closed or the
    // control is of another type.
    static std::shared_ptr<zem::XbpGetCombobox> warehouseBox()
    {
        auto m = window("520M");
        return m ? std::dynamic_pointer_cast<zem::XbpGetCombobox>(
                       zem::listwin::controlOf(*m->drawingArea(), header() + "->DLAGER"))
                 : nullptr;
    }
    // "Neu" of the list's bar by its key.
    static void newNote()
    {
        auto b = browse();
        ASSERT_TRUE(b);
        press(b, Qt::Key_N, Qt::AltModifier);
    }
    // Lines of the current note ({article, quantity, price}; an empty article: a text line).
    static void addLines(const std::vector<std::tuple<const char*, double, double>>& rows)
    {
        // Lines are keyed by the note's number behind the letter L: the lines of note 000043 carry
        // L000043. The list must therefore stand on the wanted note when this is called.
        const std::string key = "L" + text(header(), "NUMMER");
        dbe::WorkArea& wa = area(lines());
        // Positions count from 1 within one call, text lines included: three rows get 1, 2 and 3.
        // A second call for the same note would begin at 1 again, so a test passes all lines of a
        // note together.
        int position = 0;
        for (const auto& [article, quantity, price] : rows) {
            ASSERT_TRUE(zem::NeAppend(Value(lines())));
            put(lines(), {{"NUMMER", Value(key)}, {"LPOSITION", Value(double(++position))}});
            if (*article) {
                put(lines(), {{"ARTNR", Value(article)}, {"MENGE", Value(quantity)}, {"VK", Value(price)},
                              {"MWST", Value(1.0)}, {"TEXT", Value(std::string("Titel ") + article)}});
                // The totals are computed from the fields just put, so this comes after quantity,
                // price and tax code, and before the commit that stores the row as a whole.
                computeLineTotals(wa);
            } else {
                // A text line has the PTEXT mark and its text but no article, quantity or price,
                // so no totals are computed for it. The print test looks for this very text on
                // paper.
                put(lines(), {{"PTEXT", Value(true)}, {"TEXT", Value("Bitte Lieferung prüfen")}});
            }
            EXPECT_TRUE(zem::NeCommit(Value(lines())));
            zem::NeUnlock(Value(lines()));
        }
    }
    // A new note by keys with the customer typed.
    void noteFor(const char* customer)
    {
        newNote();
        ASSERT_TRUE(typeInto(maskField("KUNR"), customer));
        // Leaving the customer field stores the customer's data in the note; the row is read again
        // so that what a test looks at next is the stored state.
        area(header()).refresh();
    }
};

// Its title, tables in their slots, header-mask rows, the number never reached by Tab; a second call
// fronts it and opens nothing more.
TEST_F(DeliveryNotes, TheListOpensOnceWithItsTablesAndHeaderMask)
{
    const int before = openAreas();
    runText("WLS");
    auto l = window("520");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getTitle(), "Lieferscheine");
    expectTablesInSlots(kNotes, {{49, "WLSCH"}, {27, "Adressen"}, {9, "WopDeb"}, {36, "AZAdr"}, {55, "WArtGrpR"},
                                 {17, "WartPrku"}, {11, "Whrepos"}, {10, "AKondVor", "D"}, {26, "WKumsatz"},
                                 {7, "WPosten"}, {8, "WArtikel", "G"}, {21, "WTxtSp"}});
    // The twelve are the tables listed above. The header mask and the lines window, open by now as
    // well, work on these and add no table of their own.
    EXPECT_EQ(openAreas(), before + 12);
    auto m = window("520M");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getTitle(), "Maske Lieferscheine");
    EXPECT_TRUE(window("520_POSTEN")) << "the lines of the current note";
    // Each text is caption, bar, field name, length and, if there is one, the picture: "Kunden-Nr.
    // :|KUNR:5:99999" is the field KUNR, five long, digits as its picture. An empty text is a row
    // without either, and <DLAGER> stands for the combobox.
    const Rows expected{"Lieferschein :|NUMMER:6:", "Kunden-Nr. :|KUNR:5:99999", "Datum :|DATUM:10:",
                        "Ihre Bestellung :|IBESTELL:50:", "vom :|IBESTLDAT:10:", "", "Lager :|<DLAGER>",
                        "vom :|AUFTRAGDAT:10:", "", "Bemerkung :|LIEFTEXT:50:"};
    const Rows rows = rowTexts(*m->drawingArea(), header());
    // Just the first ten rows are compared; the mask may have more below them. The size is
    // asserted first because the iterator range on the next line would run past the end of a
    // shorter vector.
    ASSERT_GE(rows.size(), expected.size());
    EXPECT_EQ(Rows(rows.begin(), rows.begin() + std::ptrdiff_t(expected.size())), expected);
    auto number = maskField("NUMMER");
    auto customer = maskField("KUNR");
    ASSERT_TRUE(number && customer);
    xbp::setAppFocus(customer);
    settle();
    // The focus is set on the customer field beforehand, so the walk has a known start, and it is
    // read anew for every key because Tab moves it. The number is checked after each step and not
    // just at the end.
    for (int i = 0; i < 12; ++i) {
        press(xbp::appFocus(), Qt::Key_Tab);
        EXPECT_NE(xbp::appFocus(), number);
    }
    const int areas = openAreas();
    runText("WLS");
    EXPECT_EQ(window("520"), l);
    EXPECT_EQ(openAreas(), areas);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A table of the list held exclusively elsewhere: the failure said, no window, nothing left open.
TEST_F(DeliveryNotes, ATableHeldElsewhereOpensNoWindow)
{
    const int before = openAreas();
    oxa::test::HeldElsewhere other(zem::GenFname("WartPrku"));
    // Unless the table is really held, the checks below would say nothing about a refused opening.
    // The hold lasts until the end of the test, so it covers the whole call.
    ASSERT_TRUE(other.held());
    runText("WLS");
    EXPECT_FALSE(window("520"));
    // Tables that were opened before the held one was met have to be closed again, and the
    // registry may keep no alias for the list; otherwise a later call would find the remains of
    // this one.
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(kNotes)).isNil());
    EXPECT_FALSE(shown.empty());
}

// Opened for the open address list: only the current address's notes, following the list; a new note
// there is that customer's. Named after a window that is not open: every note.
TEST_F(DeliveryNotes, AnAddressWindowScopesTheListAndIsFollowed)
{
    // The notes are entered with falling numbers and the customers mixed. A list in the order of
    // entry would show 000003 before 000001, so the expected texts below check the sorting along
    // with the scope.
    seed("WLSCH", {{{"NUMMER", Value("000003")}, {"DATAREFNRK", Value(kMueller)}, {"KUNR", Value("10000")}},
                   {{"NUMMER", Value("000002")}, {"DATAREFNRK", Value(kSchaefer)}, {"KUNR", Value("10001")}},
                   {{"NUMMER", Value("000001")}, {"DATAREFNRK", Value(kMueller)}, {"KUNR", Value("10000")}}});
    runText("Adressen");
    auto addresses = window("2000");
    ASSERT_TRUE(addresses);
    const std::string adr = addresses->cargo[2].toStr();
    // The record pointer is moved directly and not by a key, so the address window has to be told:
    // MskDisp shows it anew, and the note list follows from there. A reference that is not in the
    // table ends at eof and fails with its name.
    const auto standOn = [&](const char* ref) {
        dbe::WorkArea& wa = area(adr);
        for (wa.goTop(); !wa.eof() && xb::trimBlanks(text(adr, "DATAREFNR")) != ref; wa.skip(1)) {
        }
        ASSERT_FALSE(wa.eof()) << ref;
        zem::MskDisp(Value("2000"));
        settle();
    };
    standOn(kMueller);
    runText("WLS(NIL, '2000')");
    auto b = browse();
    ASSERT_TRUE(b);
    b->refreshAll();
    settle();
    EXPECT_EQ(shownIn(*b, 1), (Rows{"000001", "000003"}));
    standOn(kSchaefer);
    // No refreshAll comes before this check, unlike the one above: the list has to have changed to
    // the other customer's notes by itself when the address window was shown anew.
    EXPECT_EQ(shownIn(*b, 1), (Rows{"000002"}));
    newNote();
    EXPECT_EQ(text(header(), "NUMMER"), "000042");
    EXPECT_EQ(xb::trimBlanks(text(header(), "DATAREFNRK")), kSchaefer) << "a new note is the address's";
    EXPECT_EQ(xb::trimBlanks(text(header(), "KUNR")), "10001");
    EXPECT_EQ(get(header(), "OPLIMIT").toNum(), 3000) << "with the customer's conditions";
    b->refreshAll();
    settle();
    EXPECT_EQ(shownIn(*b, 1), (Rows{"000002", "000042"}));

    awaitMaskJobs();
    window("520")->callSlot("close", Value(), Value());
    settle();
    // The list must be gone before the next call, since WLS on an open list just brings it to the
    // front. The scope named 'XYZ' would then not be tried at all.
    ASSERT_FALSE(window("520"));
    runText("WLS(NIL, 'XYZ')");
    b = browse();
    ASSERT_TRUE(b);
    b->refreshAll();
    settle();
    // The new note got no input of the clerk's: it went with the list, its number back to the counter.
    EXPECT_EQ(shownIn(*b, 1), (Rows{"000001", "000003", "000002"})) << "every note";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A new note: the next number of L_LSCHEIN, today, blocked, the focus in the customer field; an unknown
// number is refused with 2503 and an empty one quietly; the customer is stored with his conditions. With
// the parameter record held elsewhere no note is made.
TEST_F(DeliveryNotes, ANewNoteIsNumberedAndTakesItsCustomerByKeys)
{
    runText("WLS");
    newNote();
    const std::string notes = header();
    EXPECT_EQ(text(notes, "NUMMER"), "000042");
    EXPECT_EQ(get(notes, "DATUM").asDate(), Date::today());
    EXPECT_EQ(text(notes, "SPERRE"), "J");
    EXPECT_EQ(get(notes, "DLAGER").toNum(), 1);
    auto customer = maskField("KUNR");
    ASSERT_TRUE(customer);
    EXPECT_EQ(xbp::appFocus(), customer) << "the focus waits in the customer field";
    // 99999 fits the field's picture of five digits, so it is the search for the customer that
    // refuses it and not the input itself. typeInto answers false when the field does not accept
    // the text.
    EXPECT_FALSE(typeInto(customer, "99999"));
    EXPECT_EQ(shown, std::vector<int>{2503});
    shown.clear();
    EXPECT_FALSE(typeInto(customer, ""));
    EXPECT_TRUE(shown.empty()) << "an empty number is refused without a message";
    EXPECT_TRUE(typeInto(customer, "10001"));
    area(notes).refresh();
    EXPECT_EQ(xb::trimBlanks(text(notes, "DATAREFNRK")), kSchaefer);
    EXPECT_EQ(get(notes, "OPLIMIT").toNum(), 3000);
    // The number is taken once, when the note is made: 41 became 42, and neither the two refused
    // inputs nor the accepted customer has moved the counter since.
    EXPECT_EQ(get(values, "L_LSCHEIN").toNum(), 42);

    const int rows = liveRows(notes);
    {
        // The second argument holds record 1, the one with the counter, and not the whole file,
        // which the session itself has open. The block around it releases the record before the
        // counts below are read.
        oxa::test::HeldElsewhere other(area(values).path(), 1);
        ASSERT_TRUE(other.held());
        shown.clear();
        newNote();
    }
    // Making a note has to get the counter first. Were the row appended before the number is
    // certain, the refused attempt would leave one live row more here.
    EXPECT_EQ(liveRows(notes), rows) << "no unnumbered note";
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_EQ(get(values, "L_LSCHEIN").toNum(), 42);
}

// The warehouse stores the number of the entry chosen, and can be chosen only while the note has no line.
TEST_F(DeliveryNotes, TheWarehouseIsChosenOnlyWithoutLines)
{
    runText("WLS");
    noteFor("10001");
    auto warehouse = warehouseBox();
    ASSERT_TRUE(warehouse);
    // What is stored is the number at the front of the entry: "3 - Druckerei" gives 3, and a bare
    // "2" gives 2, so the name behind the number plays no part.
    for (const auto& [chosen, stored] : {std::pair{"3 - Druckerei", 3}, {"2", 2}}) {
        // The combobox's data block is called directly and writes into the note, so the test has
        // to lock the row before it and commit and unlock after it.
        ASSERT_TRUE(zem::NeRLock(Value(header())));
        xb::evalBlockWith(warehouse->dataLink, Value(chosen));
        EXPECT_TRUE(zem::NeCommit(Value(header())));
        zem::NeUnlock(Value(header()));
        EXPECT_EQ(get(header(), "DLAGER").toNum(), stored) << chosen;
    }
    EXPECT_TRUE(warehouse->isEnabled());
    addLines({{"1001", 1, 12.50}});
    // The line went straight into the table, past the mask. Showing the mask anew makes it decide
    // again whether the warehouse may be chosen.
    zem::MskDisp(Value("520M"));
    settle();
    EXPECT_FALSE(warehouse->isEnabled()) << "a line: the warehouse stays";
    ASSERT_TRUE(zem::NeRLock(Value(lines())));
    // The line is not deleted but given a key that belongs to no note. The lines' table still
    // stands on the row addLines appended last, so this is the row that is locked and changed.
    put(lines(), {{"NUMMER", Value("XXXXXX")}});
    EXPECT_TRUE(zem::NeCommit(Value(lines())));
    zem::NeUnlock(Value(lines()));
    zem::MskDisp(Value("520M"));
    settle();
    EXPECT_TRUE(warehouse->isEnabled()) << "the line gone: it can be chosen again";
}

// Leaving the remark opens the lines; the details (Alt+T and the menu) tell a reached credit limit and
// open the lines anyway.
TEST_F(DeliveryNotes, TheRemarkAndTheDetailsLeadToTheLines)
{
    runText("WLS");
    noteFor("10001");
    // The lines window opens together with the list, so it must be closed before each way of
    // opening it is tried. Without that, the checks that it is open would hold even if nothing had
    // opened it.
    const auto closeLines = [] {
        zem::Mskdel(Value("520_POSTEN"));
        settle();
        ASSERT_FALSE(window("520_POSTEN"));
    };
    closeLines();
    auto remark = maskField("LIEFTEXT");
    ASSERT_TRUE(remark);
    typeInto(remark, "eilt");
    EXPECT_TRUE(window("520_POSTEN")) << "leaving the remark opened the lines";

    set(header(), {{"OPLIMIT", Value(10.0)}, {"SUMME", Value(20.0)}});
    // The limit of 10 set above is exceeded by the sum of 20, so both ways meet the credit notice.
    // The messages are cleared on each pass, so 2608 has to come once for each way.
    for (const char* way : {"Alt+T", "menu"}) {
        SCOPED_TRACE(way);
        closeLines();
        shown.clear();
        if (std::string(way) == "menu")
            ASSERT_TRUE(chooseMenu(window("520"), "Bearbeiten", "Posten Lieferscheine"));
        else
            press(browse(), Qt::Key_T, Qt::AltModifier);
        EXPECT_EQ(shown, std::vector<int>{2608});
        EXPECT_TRUE(window("520_POSTEN")) << "the notice only informs";
    }
}

// The list's delete takes the lines' stock back and frees them before the header goes.
TEST_F(DeliveryNotes, DeleteGivesTheStockBack)
{
    runText("WLS");
    noteFor("10001");
    const std::string articles = zem::MskAliasget(Value(kNotes), Value(slot::WArtikel)).toStr();
    ASSERT_TRUE(seekArticle(area(articles), kNovel));
    const double stock = get(articles, "BESTAND").toNum();
    // addLines writes the line but books no stock. The booking is therefore made by hand below:
    // the line gets the article's identity and the LAGER mark, and the article's stock is lowered
    // by the same 3.
    addLines({{"1001", 3, 12.50}});
    set(lines(), {{"DATAREFNRA", Value(kNovel)}, {"LAGER", Value(true)}});
    // The record number is kept because the line loses the note's key when it is freed and could
    // not be found by that key afterwards.
    const uint32_t line = area(lines()).recNo();
    ASSERT_TRUE(seekArticle(area(articles), kNovel));
    set(articles, {{"BESTAND", Value(stock - 3)}});
    const int rows = liveRows(header());
    shown.clear();
    EXPECT_TRUE(WDocDelete(Value(kNotes)));
    EXPECT_EQ(shown, std::vector<int>{115});
    EXPECT_EQ(liveRows(header()), rows - 1);
    area(lines()).goTo(line);
    // The line's row remains in the table, now under the key of freed lines. Only the first six
    // characters are compared, since the field is longer than that key.
    EXPECT_EQ(text(lines(), "NUMMER").substr(0, 6), kFreedKey);
    ASSERT_TRUE(seekArticle(area(articles), kNovel));
    // The stock was lowered by 3 and the delete adds the line's 3 again, so it is back at the
    // value read at the start. The article is sought once more because the delete may have moved
    // the pointer.
    EXPECT_EQ(get(articles, "BESTAND").toNum(), stock);
}

// A note printed from the list's Druck through the document print: its delivery address, number and
// lines on paper, no posting question, today as its print date; a marked second note is not printed
// with it. WpLs offers the same forms, WpLsch('F') the freight order's.
TEST_F(DeliveryNotes, ANotePrintsWithItsAddressNumberAndLines)
{
    PdfCapture pdf(temp.path());
    PdfCapture::startsOn("PDF", {"LIEFERSCHEIN.LST", "SPEDITION.LST"});
    runText("WLS");
    noteFor("10000");
    // This note is 000042 and the one made next is 000043, on which the list then stands. The
    // record number is kept because marks are set by record and not by note number.
    const uint32_t other = area(header()).recNo();
    noteFor("10001");
    set(header(), {{"IBESTELL", Value("Herbst 2026")}});
    addLines({{"1001", 2, 12.50}, {"", 0, 0}, {"1002", 5, 9.90}});
    browse()->TBSetMArkArr(Value::array({Value(double(other))}));
    shown.clear();
    ASSERT_TRUE(choosePrintPopup("520", "Lieferscheine"));
    auto forms = zem::XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(forms) << "the form choice opened";
    EXPECT_EQ(shownIn(*forms, 1), Rows{"Lieferschein"});
    press(forms, Qt::Key_Return);
    settle();
    const std::vector<std::string> texts = pdf.pdfs();
    ASSERT_EQ(texts.size(), 1u) << "the current note only";
    const std::string& page = texts[0];
    // The address comes from the demo customer 10001, the order reference from the header, and the
    // titles and the text line from addLines. Number 000043 shows that the current note was
    // printed and not the marked 000042.
    for (const char* part : {"Lieferschein Nr. 000043", "Schäfer'sche Buchhandlung", "Münsterplatz 3",
                             "79098 Freiburg im Breisgau", "Herbst 2026", "Titel 1001", "Titel 1002",
                             "Bitte Lieferung prüfen"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    EXPECT_TRUE(shown.empty()) << "no posting question: " << ::testing::PrintToString(shown);
    EXPECT_EQ(get(header(), "DRUCKDATUM").asDate(), Date::today());
    // The picture for the gallery is made only where pdftoppm is installed; elsewhere this step is
    // left out and the test does not fail for it.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        const std::string cmd = "pdftoppm -r 60 -png '" + pdf.file(1).string() + "' '" + W32_GALLERY_DIR +
                                "/document_deliverynote'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // A form choice still open after the print is closed first. The loop below looks for window
    // 200 again and must find the one its own call has opened.
    if (auto choice = window("200"))
        choice->callSlot("close", Value(), Value());
    settle();

    for (const auto& [text, formName] : {std::pair{"WpLs()", "Lieferschein"}, {"WpLsch('F')", "Speditionsauftrag"}}) {
        SCOPED_TRACE(text);
        runText(text);
        forms = zem::XbpZemBrowse::find(Value(200));
        ASSERT_TRUE(forms);
        EXPECT_EQ(shownIn(*forms, 1), Rows{formName});
        window("200")->callSlot("close", Value(), Value());
        settle();
    }
}

// What a note's job declares, as the report designer and the form see it: the customer's own address as
// the address, even with an invoice address named; every delivery variable from the delivery address; no
// number, no footer and no invoice reference; a marked other note is not printed.
TEST_F(DeliveryNotes, ANotesJobDeclaresTheCustomerAndTheDeliveryAddress)
{
    PdfCapture pdf(temp.path());
    PdfCapture::startsOn("PDF", {"LIEFERSCHEIN.LST"});
    runText("WLS");
    const std::string extra = zem::MskAliasget(Value(kNotes), Value(slot::AzAdr)).toStr();
    // An additional address has a reference of its own in DATAREFNR and belongs to the customer by
    // DATAREFNRK. The fields passed in are put after these two, and the row is committed and
    // released as one.
    const auto extraAddress = [&](const char* ref, const Fields& fields) {
        ASSERT_TRUE(zem::NeAppend(Value(extra)));
        put(extra, {{"DATAREFNR", Value(ref)}, {"DATAREFNRK", Value(kSchaefer)}});
        put(extra, fields);
        EXPECT_TRUE(zem::NeCommit(Value(extra)));
        zem::NeUnlock(Value(extra));
    };
    // The note names this address in DATAREFNR2 as its invoice address and the next one,
    // T000000032, in DATAREFNR1 as its delivery address. None of the texts given here may turn up
    // among the values expected below.
    extraAddress("T000000031", {{"NAME", Value("Schäfer Buchhaltung")}, {"STRASSE", Value("Postfach 12")}});
    extraAddress("T000000032", {{"ANREDE", Value("Firma")}, {"NAME", Value("Schäfer Lager")},
                                {"ZUSATZ", Value("Tor 2")}, {"STRASSE", Value("Ringstraße 8")},
                                {"PLZ", Value("79108")}, {"ORT", Value("Freiburg")}, {"LCODE", Value("CH")}});
    // The customer's own third addition and title, which a delivery address has not.
    const std::string addresses = zem::MskAliasget(Value(kNotes), Value(slot::Adressen)).toStr();
    ASSERT_TRUE(seekUnderTag(area(addresses), "ADRDREF", Value(kSchaefer)));
    set(addresses, {{"ZUSATZIII", Value("Haus am Münster")}, {"TITEL", Value("Prof.")}});
    noteFor("10000");
    const uint32_t other = area(header()).recNo();
    noteFor("10001");
    set(header(), {{"DATAREFNR1", Value("T000000032")}, {"DATAREFNR2", Value("T000000031")}});
    addLines({{"1001", 2, 12.50}});
    browse()->TBSetMArkArr(Value::array({Value(double(other))}));

    std::vector<std::vector<xb::report::DefinedName>> jobs;
    // The hook copies the names a job has declared at the moment it is called, so they can be
    // checked at leisure after the printing is over. One entry for each job also gives the number
    // of jobs.
    setDocumentPrintHook([&](int job) { jobs.push_back(xb::report::definedNames(job)); });
    shown.clear();
    // The result is kept and asserted later. The hook refers to the local vector, so it has to be
    // taken off before any ASSERT can leave the test; for the same reason the form choice is
    // checked with EXPECT and an if.
    const bool chosen = choosePrintPopup("520", "Lieferscheine");
    if (chosen) {
        auto forms = zem::XbpZemBrowse::find(Value(200));
        EXPECT_TRUE(forms) << "the form choice opened";
        if (forms)
            press(forms, Qt::Key_Return);
        settle();
    }
    setDocumentPrintHook(nullptr);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(jobs.size(), 1u) << "the current note only";
    EXPECT_EQ(pdf.pdfs().size(), 1u);
    // Only entries of kind 0 are searched, and a missing name gives null. The pointer goes into
    // the first job's vector, so this may be called only after the number of jobs has been
    // asserted.
    const auto var = [&](const std::string& name) -> const xb::report::DefinedName* {
        for (const auto& n : jobs[0])
            if (n.kind == 0 && n.name == name)
                return &n;
        return nullptr;
    };
    // The plain names hold the customer's own address, the Lief_ names the address T000000032.
    // That one has no title and no third addition, so these stay empty and do not fall back to the
    // customer's "Prof." and "Haus am Münster".
    const struct {
        const char* name;
        const char* value;
    } expected[] = {
        {"Name", "Schäfer'sche Buchhandlung"}, {"Strasse", "Münsterplatz 3"}, {"ZusatzIII", "Haus am Münster"},
        {"Titel", "Prof."}, {"Lief_Anrede", "Firma"}, {"Lief_Name", "Schäfer Lager"}, {"Lief_Zusatz", "Tor 2"},
        {"Lief_ZusatzIII", ""}, {"Lief_ZusatzIV", ""}, {"Lief_Titel", ""}, {"Lief_Strasse", "Ringstraße 8"},
        {"Lief_plz", "79108"}, {"Lief_Ort", "Freiburg"}, {"Lief_Land", "CH"}, {"Beleg_Nummer", ""},
    };
    for (const auto& e : expected) {
        const xb::report::DefinedName* n = var(e.name);
        // A name expected to be empty must still be declared: Beleg_Nummer has to exist without
        // contents. That differs from FussText below, which may not be declared at all.
        ASSERT_NE(n, nullptr) << e.name;
        EXPECT_EQ(xb::trimBlanks(n->contents), e.value) << e.name;
    }
    EXPECT_EQ(var("FussText"), nullptr) << "a note prints no footer";
    EXPECT_EQ(var("Zur_Rechnung"), nullptr);
    EXPECT_NE(var("Lief_Land_Bezeichnung"), nullptr);
    EXPECT_TRUE(shown.empty()) << "no posting question: " << ::testing::PrintToString(shown);
    if (auto choice = window("200"))
        choice->callSlot("close", Value(), Value());
    settle();
}

// --- The freight order -----------------------------------------------------------------------------------

enum class End { EnterInField, Button, Esc, CloseBox };

// WpLsFracht runs the dialog in a loop of its own and returns when it has ended, so whatever
// concerns the open dialog is done in the hook and the rest after the call. One note serves all
// cases: its freight fields are reset, the case's own are set, and the dialog is ended in the way
// the case names.
TEST_F(DeliveryNotes, TheFreightOrderProposesSavesAndPrints)
{
    PdfCapture pdf(temp.path());
    PdfCapture::startsOn("PDF", {"SPEDITION.LST"});
    zem::ZemDefClass& ctx = zem::ZemDef();
    const std::string clientName = xb::trimBlanks(ctx.get(zem::ZD::Name).toStr());
    const std::string clientAddition = xb::trimBlanks(ctx.get(zem::ZD::Zusatz).toStr());
    // The sender's first line is compared with this name later. If it were empty, a field that was
    // not filled at all would pass too.
    ASSERT_FALSE(clientName.empty());
    // The reference field holds 60 characters: 50 X, one blank and the first 9 of the 20 Y fill it
    // exactly, and the other 11 are cut.
    const std::string xs(50, 'X'), ys(20, 'Y');
    const Value march5(Date::fromYmd(2007, 3, 5));
    // The proposed reference is the order reference, a blank, the second reference and then " vom
    // " with the date: A1, B2 and 5 March 2007 give "A1 B2 vom 05.03.2007". Without a second
    // reference both blanks remain, "A1  vom 05.03.2007". Where the case sets FBESTELL itself,
    // that text is expected unchanged.
    struct Case {
        const char* what;
        Fields before;
        End end;
        std::string orderRef;  // FBESTELL afterwards, trailing blanks cut
        std::string sender2;   // FABS2 afterwards
        std::string consignee2;  // FKUNDE2 afterwards
        bool confirmed;
    } cases[] = {
        {"composed with the second reference, Enter in a field",
         {{"IBESTELL", Value("A1")}, {"IBESTELL2", Value("B2")}, {"IBESTLDAT", march5}}, End::EnterInField,
         "A1 B2 vom 05.03.2007", clientAddition, "Wareneingang", true},
        {"without the second reference, the button", {{"IBESTELL", Value("A1")}, {"IBESTLDAT", march5}},
         End::Button, "A1  vom 05.03.2007", clientAddition, "Wareneingang", true},
        {"a reference of its own is kept, Esc",
         {{"FBESTELL", Value("Eigene")}, {"IBESTELL", Value("A1")}, {"IBESTLDAT", march5}}, End::Esc, "Eigene",
         clientAddition, "Wareneingang", false},
        {"a long reference is cut, the close box", {{"IBESTELL", Value(xs)}, {"IBESTELL2", Value(ys)}},
         End::CloseBox, xs + " " + ys.substr(0, 9), clientAddition, "Wareneingang", false},
        {"the sender's first line empty: all four replaced",
         {{"FABS2", Value("alte Zeile")}, {"FBESTELL", Value("x")}}, End::Esc, "x", clientAddition,
         "Wareneingang", false},
        {"the consignee's first line empty: all four replaced",
         {{"FKUNDE2", Value("alte Zeile")}, {"FBESTELL", Value("x")}}, End::Esc, "x", clientAddition,
         "Wareneingang", false},
        {"a consignee of its own is kept",
         {{"FKUNDE1", Value("Spedition Nord")}, {"FKUNDE2", Value("Halle 4")}, {"FBESTELL", Value("x")}},
         End::Esc, "x", clientAddition, "Halle 4", false},
    };
    runText("WLS");
    // The customer's freight address.
    const std::string adr = zem::MskAliasget(Value(kNotes), Value(slot::Adressen)).toStr();
    noteFor("10001");
    // The consignee's four lines are proposed from FR1 to FR4 of the customer's address, which is
    // why "Wareneingang", the second of them, is expected in FKUNDE2 unless the case brings a
    // consignee of its own.
    ASSERT_TRUE(seekUnderTag(area(adr), "ADRDREF", Value(kSchaefer)));
    set(adr, {{"FR1", Value("Schäfer'sche Buchhandlung")}, {"FR2", Value("Wareneingang")},
              {"FR3", Value("Münsterplatz 3")}, {"FR4", Value("79098 Freiburg")}});
    addLines({{"1001", 2, 12.50}});
    auto list = window("520");
    ASSERT_TRUE(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Proposals are stored even when the dialog is cancelled, so the note still has those of
        // the case before. They are blanked first; otherwise they would count as entries of the
        // note's own and be kept.
        const std::string notes = header();
        set(notes, {{"FBESTELL", Value("")}, {"FABS1", Value("")}, {"FABS2", Value("")}, {"FKUNDE1", Value("")},
                    {"FKUNDE2", Value("")}, {"IBESTELL", Value("")}, {"IBESTELL2", Value("")},
                    {"IBESTLDAT", Value(Date())}, {"FBEZ1", Value("")}, {"FHAUS", Value("N")}});
        set(notes, c.before);
        const int savedBefore = pdf.saved;
        // Both start with the value that fails the checks below. If the hook is not called at all,
        // the test therefore reports it and does not pass by default.
        bool listWaited = false, secondCall = true;
        std::string title;
        auto previous = setFreightOrderHook([&](const std::shared_ptr<zem::XbpZemDialog>& d) {
            // A check failing below ends the dialog too.
            struct Ends {
                // An ASSERT that fails inside the hook returns from the hook alone, and the
                // dialog's loop would go on waiting for a key that nobody presses. The destructor
                // closes the dialog in that case; answered is set once the ending key or click has
                // been given, so that it is not closed twice.
                std::shared_ptr<zem::XbpZemDialog> d;
                bool answered = false;
                ~Ends()
                {
                    if (!answered)
                        d->callSlot("close", Value(), Value());
                }
            } ends{d};
            title = d->getTitle();
            listWaited = !list->widget()->isEnabled();
            // The proposals are stored before the dialog shows.
            area(notes).refresh();
            EXPECT_EQ(xb::trimBlanks(text(notes, "FBESTELL")), c.orderRef);
            // The text is taken untrimmed here: the field is 60 wide whatever the length of the
            // reference in it.
            EXPECT_EQ(text(notes, "FBESTELL").size(), 60u);
            // A second call fronts the dialog and answers false.
            secondCall = WpLsFracht();
            auto goods = field(*d->drawingArea(), "FBEZ1");
            ASSERT_TRUE(goods);
            // The text is typed without leaving the field, so the Enter or Esc that follows meets
            // the dialog with the focus still in it. Whether "Buecher" reaches the note tells a
            // confirmed end from a cancelled one.
            type(goods, "Buecher");
            // The dialog's own loop takes the last key: it is left in the queue for it.
            QWindow* keys = keytest::keyWindow(goods->widget());
            switch (c.end) {
            case End::EnterInField: QTest::keyClick(keys, Qt::Key_Return); break;
            case End::Button: {
                std::shared_ptr<xbp::XbpPushButton> ok;
                // The loop does not stop at the first match, so the button clicked is the last
                // push button among the dialog's children.
                for (const auto& p : d->drawingArea()->childList())
                    if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(p))
                        ok = b;
                ASSERT_TRUE(ok);
                click(ok);
                break;
            }
            case End::Esc: QTest::keyClick(keys, Qt::Key_Escape); break;
            case End::CloseBox: d->callSlot("close", Value(), Value()); break;
            }
            ends.answered = true;
            // The two pointers are compared and not the texts. As c refers to the array's own
            // element, this holds for the first case alone, and the picture is taken once.
            if (c.what == cases[0].what) {
                EXPECT_TRUE(d->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/520_freight.png"))));
            }
        });
        shown.clear();
        const bool result = WpLsFracht();
        if (c.confirmed) {
            auto forms = zem::XbpZemBrowse::find(Value(200));
            ASSERT_TRUE(forms) << "the form choice of 520F";
            EXPECT_EQ(shownIn(*forms, 1), Rows{"Speditionsauftrag"});
            press(forms, Qt::Key_Return);
            window("200")->callSlot("close", Value(), Value());
            settle();
        }
        setFreightOrderHook(previous);
        EXPECT_EQ(title, "Speditionsauftrag");
        EXPECT_TRUE(listWaited) << "the list waited";
        EXPECT_FALSE(secondCall);
        EXPECT_EQ(result, c.confirmed);
        EXPECT_FALSE(window("520FRACHT")) << "the dialog is gone";
        EXPECT_TRUE(list->widget()->isEnabled()) << "the list is released";
        area(notes).refresh();
        // The proposals are in the note however the dialog ended, after Esc and the close box as
        // well. Of the fields checked here only FBEZ1 depends on the confirmation.
        EXPECT_EQ(xb::trimBlanks(text(notes, "FBESTELL")), c.orderRef);
        EXPECT_EQ(xb::trimBlanks(text(notes, "FABS1")), clientName);
        EXPECT_EQ(xb::trimBlanks(text(notes, "FABS2")), c.sender2);
        EXPECT_EQ(xb::trimBlanks(text(notes, "FKUNDE2")), c.consignee2);
        EXPECT_EQ(xb::trimBlanks(text(notes, "FBEZ1")), c.confirmed ? "Buecher" : "") << "saved only when confirmed";
        // A confirmed dialog leads to the form choice and one more PDF; a cancelled one must leave
        // the count as it was.
        EXPECT_EQ(pdf.saved, savedBefore + (c.confirmed ? 1 : 0));
        if (c.confirmed) {
            // The text read back from the PDF keeps one blank of a run.
            const auto squeezed = [](std::string t) {
                // Runs of blanks shrink to one, so "A1  vom 05.03.2007" becomes "A1 vom
                // 05.03.2007". The expected reference goes through the same function, or the case
                // without a second reference would not be found on the page.
                t.erase(std::unique(t.begin(), t.end(), [](char a, char b) { return a == ' ' && b == ' '; }), t.end());
                return t;
            };
            const std::string page = squeezed(pdf.pdfs().back());
            for (const std::string& part : {std::string("Speditionsauftrag"), clientName, squeezed(c.orderRef),
                                            std::string("Buecher"), std::string("Wareneingang"),
                                            std::string("Titel 1001")})
                EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
        }
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    }
}

// The freight order needs the list and a current note; the program's end while the dialog is open gives
// the list back.
TEST_F(DeliveryNotes, TheFreightOrderWithoutAListAndAtTheProgramsEnd)
{
    // No hook is set for these two calls: they have to answer false before any dialog opens, first
    // for want of the list and then for want of a current note.
    EXPECT_FALSE(WpLsFracht()) << "no list";
    runText("WLS");
    EXPECT_FALSE(WpLsFracht()) << "no note";
    noteFor("10001");
    // All windows are closed from within the dialog's own loop, as at the program's end. The call
    // must still come back, and with false, since nothing was confirmed.
    auto previous = setFreightOrderHook([](const std::shared_ptr<zem::XbpZemDialog>&) { zem::MskCloseAll(); });
    EXPECT_FALSE(WpLsFracht());
    setFreightOrderHook(previous);
    settle();
    EXPECT_FALSE(window("520FRACHT"));
    // Closing all windows may have taken the list along, so it is looked up again; if it is still
    // there, it must not have stayed disabled.
    if (auto l = window("520")) {
        EXPECT_TRUE(l->widget()->isEnabled());
    }
}

TEST_F(DeliveryNotes, ListAndHeaderMaskAsPictures)
{
    runText("WLS");
    noteFor("10001");
    set(header(), {{"IBESTELL", Value("Herbst 2026")}, {"LIEFTEXT", Value("Lieferung frei Haus")}});
    addLines({{"1001", 2, 12.50}, {"1002", 5, 9.90}});
    // Header fields and lines were written past the mask, so it is shown anew before the picture
    // is taken.
    zem::MskDisp(Value("520M"));
    settle();
    for (const auto& [w, name] : {std::pair{window("520"), "list"}, {window("520M"), "mask"}}) {
        ASSERT_TRUE(w) << name;
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/520_")) + name + ".png";
        ASSERT_TRUE(w->widget()->grab().save(path));
        // The size is a rough check that the file was written and has some content; what the
        // picture shows is not compared.
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
}

}  // namespace
}  // namespace w32test
