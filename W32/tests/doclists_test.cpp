// The invoice and credit-note lists, driven by keys: each opens once with its tables, header mask and
// footer; a new document is numbered with the focus in the customer field (a refused number leaves no
// row); the customer, warehouse and revenue fields store what they should; the delete takes the lines'
// stock back first; the texts are filled and shown in their windows.
#include "W32/documents/doclists.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/doctexts.h"
#include "W32/documents/stock.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/docfixture.h"
#include "W32/tests/maskrows.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <QFileInfo>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace slot = zem::slot;
using namespace w32::documents;
using Rows = std::vector<std::string>;

// The demo article 1001, which moves stock.
// The demo customer the cases invoice (invoices take customer numbers from 20000 on).
constexpr const char* kCustomerRef = "0000000101";
constexpr const char* kCustomer = "20001";

struct TableSlot {
    int slot;
    const char* table;
    const char* dir = nullptr;
};

struct ListCase {
    int nr;
    const char* function;
    const char* title;
    const char* numberField;
    std::vector<TableSlot> tables;
    Rows rows;
};

const ListCase kInvoiceCase{
    551,
    "Wrechnung",
    "Rechnungen",
    "RECHNUNG",
    {{2, "Wrech"}, {27, "Adressen"}, {9, "WopDeb"}, {11, "Whrepos"}, {10, "AKondVor", "D"}, {36, "AZAdr"},
     {26, "WKumsatz"}, {7, "WPosten"}, {8, "WArtikel", "G"}, {21, "WTxtSp"}},
    {"Rechnungs-Nr. :|RECHNUNG:6:", "Kunden-Nr. :|KUNR:5:99999", "Rechnungsdatum :|DATUM:10:",
     "Lieferdatum :|LIEFDATUM:10:", "Ihre Bestellung :|IBESTELL:50:", "vom :|IBESTLDAT:10:", "",
     "Lager :|<DLAGER>", "Sonderverkauf :|[SONDERVK]", "Erlöskonto :|<AERLKTO>", "", "Pakete :|PAKETE:3:999",
     "Gewicht (gr.) :|GEWICHT:12:@Z 99,999,999.99", "Versandkosten :|VERSANDDM:12:@Z 99,999,999.99", "",
     "Projekt Nr. :|PROJEKTNR:10:", "Bemerkung :|RECHTEXT:50:"}};
const ListCase kCreditCase{
    554,
    "WGut",
    "Gutschriften",
    "GUTSCHRIFT",
    {{20, "Wgut"}, {27, "Adressen"}, {9, "WopDeb"}, {36, "AZAdr"}, {11, "Whrepos"}, {10, "AKondVor", "D"},
     {26, "WKumsatz"}, {7, "WPosten"}, {8, "WArtikel", "G"}, {21, "WTxtSp"}},
    {"Gutschrifts-Nr. :|GUTSCHRIFT:6:", "Kunden-Nr. :|KUNR:5:99999", "Gutschriftsdatum :|DATUM:10:", "",
     "zur Rechnung :|ZUR_RECH:10:", "vom :|VOM_DATUM:10:", "", "Ihre Bestellung :|IBESTELL:50:",
     "vom :|IBESTLDAT:10:", "", "Lager :|<DLAGER>", "Erlöskonto :|<AERLKTO>", "", "Pakete :|PAKETE:3:999",
     "Gewicht (gr.) :|GEWICHT:12:@Z 99,999,999.99", "Versandkosten :|VERSANDDM:12:@Z 99,999,999.99", "",
     "Projekt Nr. :|PROJEKTNR:10:", "Bemerkung :|GUTTEXT:50:"}};

class DocLists : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        if (HasFatalFailure())
            return;
        area(values).goTop();
        set(values, {{"L_RECHNUNG", Value(41)}});
        // The first demo customer gets an invoice customer's number.
        giveCustomerNumber(kCustomerRef, kCustomer);
        if (HasFatalFailure())
            return;
        shown.clear();
    }

    static std::string headerOf(int nr) { return zem::MskAliasget(Value(nr), Value(nr == 551 ? 2 : 20)).toStr(); }
    static std::shared_ptr<zem::XbpZemBrowse> browseOf(int nr)
    {
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value(std::to_string(nr))));
    }
    static std::shared_ptr<zem::XbpZemDialog> maskOf(int nr) { return window((std::to_string(nr) + "M").c_str()); }
    static std::shared_ptr<zem::XbpGet> maskField(int nr, const std::string& name)
    {
        auto m = maskOf(nr);
        return m ? field(*m->drawingArea(), "->" + name) : nullptr;
    }
    // The invoice's live lines as "article x quantity", in the order they were stored.
    static std::vector<std::string> invoiceLines(const std::string& key)
    {
        const std::string lines = zem::MskAliasget(Value(551), Value(slot::WPosten)).toStr();
        std::vector<std::string> found;
        dbe::WorkArea& wa = area(lines);
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (!wa.deleted() && text(lines, "NUMMER") == key)
                found.push_back(xb::trimBlanks(text(lines, "ARTNR")) + " x " + xb::xbStr(get(lines, "MENGE"), 1, 0));
        }
        return found;
    }
    // "Neu" of the list's bar by its key.
    static void newDocument(int nr)
    {
        auto b = browseOf(nr);
        ASSERT_TRUE(b);
        press(b, Qt::Key_N, Qt::AltModifier);
    }
};

// Per list: its title, tables in their slots and orders, header-mask rows top-down, the number never
// reached by Tab; a second call fronts it; both lists open at once, each with its own work areas.
TEST_F(DocLists, EachListOpensOnceWithItsTablesAndHeaderMask)
{
    const int before = openAreas();
    for (const ListCase* c : {&kInvoiceCase, &kCreditCase}) {
        SCOPED_TRACE(c->title);
        runText(c->function);
        auto l = window(std::to_string(c->nr).c_str());
        ASSERT_TRUE(l);
        EXPECT_EQ(l->getTitle(), c->title);
        for (const TableSlot& t : c->tables)
            expectTablesInSlots(c->nr, {{t.slot, t.table, t.dir}});
        for (const auto& [tableSlot, order] : {std::pair{27, "ADRDREF"}, {7, "WPNRPOS"}, {8, "WADREF"}, {36, "AZREF"}}) {
            dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(c->nr), Value(tableSlot)).toStr());
            ASSERT_TRUE(wa);
            auto* layer = dbe::OrderLayer::of(*wa);
            ASSERT_TRUE(layer);
            EXPECT_EQ(xb::upperAscii(layer->orderName(layer->focus())), order) << tableSlot;
        }
        auto m = maskOf(c->nr);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->getTitle(), std::string("Maske ") + c->title);
        const Rows rows = rowTexts(*m->drawingArea(), headerOf(c->nr));
        ASSERT_GE(rows.size(), c->rows.size());
        EXPECT_EQ(Rows(rows.begin(), rows.begin() + std::ptrdiff_t(c->rows.size())), c->rows);
        // Tab runs through the mask and never stops in the number.
        auto number = maskField(c->nr, c->numberField);
        auto customer = maskField(c->nr, "KUNR");
        ASSERT_TRUE(number && customer);
        xbp::setAppFocus(customer);
        settle();
        for (int i = 0; i < 25; ++i) {
            press(xbp::appFocus(), Qt::Key_Tab);
            EXPECT_NE(xbp::appFocus(), number);
        }
        // The mask reads top-down: number first.
        EXPECT_EQ(rows.front(), c->rows.front());
        const int areas = openAreas();
        runText(c->function);
        EXPECT_EQ(window(std::to_string(c->nr).c_str()), l);
        EXPECT_EQ(openAreas(), areas);
    }
    EXPECT_EQ(openAreas(), before + 20) << "each list with its own ten work areas";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A new invoice by "Neu": the next number, today as invoice and delivery date, warehouse 1, the focus in
// the customer field; the customer typed is stored with his reference, and the field shows the
// referenced address's number. A new credit note draws from the same counter and gets its four flags.
TEST_F(DocLists, NewDocumentsAreNumberedAndTakeTheirCustomerByKeys)
{
    runText("Wrechnung");
    newDocument(551);
    const std::string invoices = headerOf(551);
    EXPECT_EQ(text(invoices, "RECHNUNG"), "000042");
    EXPECT_EQ(get(invoices, "DATUM").asDate(), xb::Date::today());
    EXPECT_EQ(get(invoices, "LIEFDATUM").asDate(), xb::Date::today());
    EXPECT_EQ(get(invoices, "DLAGER").toNum(), 1);
    auto customer = maskField(551, "KUNR");
    ASSERT_TRUE(customer);
    EXPECT_EQ(xbp::appFocus(), customer) << "the focus waits in the customer field";
    EXPECT_TRUE(typeInto(customer, kCustomer));
    area(invoices).refresh();
    EXPECT_EQ(xb::trimBlanks(text(invoices, "KUNR")), kCustomer);
    EXPECT_EQ(xb::trimBlanks(text(invoices, "DATAREFNRK")), kCustomerRef);
    // Another number in KUNR: the field shows the number of the address the reference names.
    set(invoices, {{"KUNR", Value("99999")}});
    zem::MskDisp(Value("551M"));
    settle();
    EXPECT_EQ(xb::trimBlanks(customer->m(zem::GM::value).toStr()), kCustomer);
    // The number is drawn, never typed: a click does not enter it either.
    auto number = maskField(551, "RECHNUNG");
    ASSERT_TRUE(number && number->widget());
    click(number);
    EXPECT_FALSE(xbp::appFocus() == number || number->widget()->hasFocus()) << "the click entered the number";

    runText("WGut");
    newDocument(554);
    const std::string credits = headerOf(554);
    EXPECT_EQ(text(credits, "GUTSCHRIFT"), "000043");
    EXPECT_EQ(get(credits, "DATUM").asDate(), xb::Date::today());
    for (const auto& [name, value] : {std::pair{"PORTO", "J"}, {"STORNO", "N"}, {"LAGER", "J"}})
        EXPECT_EQ(text(credits, name), value) << name;
    EXPECT_TRUE(get(credits, "GUTFLAG").toBool());
    EXPECT_EQ(xbp::appFocus(), maskField(554, "KUNR"));
    EXPECT_EQ(get(values, "L_RECHNUNG").toNum(), 43);
}

// An invoice made by keys only: "Neu" in the list, the customer typed, two lines added in the line editor
// ("Neu" there opens the article cell of a new line), each article typed with Enter, Tab on to its quantity.
TEST_F(DocLists, AnInvoiceWithACustomerAndTwoLinesByKeys)
{
    runText("Wrechnung");
    newDocument(551);
    const std::string invoices = headerOf(551);
    ASSERT_TRUE(typeInto(maskField(551, "KUNR"), kCustomer));
    auto editor = zem::XbpZemBrowse::of(zem::MskGetTb(Value(lineEditorOf(551)->mask)));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->colCount(), 8) << "the standard columns of the lines";
    auto openCell = [] {
        auto active = zem::XbpGetColumn::activeColumn();
        return active && active->isOpen() ? zem::XbpGet::of(Value(active->editor())) : nullptr;
    };
    for (const auto& [article, quantity] : {std::pair{"1001", "2"}, {"1002", "3"}}) {
        SCOPED_TRACE(article);
        press(editor, Qt::Key_N, Qt::AltModifier);
        auto cell = openCell();
        ASSERT_TRUE(cell) << "the article cell of the new line is open";
        type(cell, article);
        press(cell, Qt::Key_Return);
        // Enter takes the article and stays in its cell; Tab goes on to the quantity (over the text).
        cell = openCell();
        ASSERT_TRUE(cell);
        press(cell, Qt::Key_Tab);
        cell = openCell();
        ASSERT_TRUE(cell) << "the quantity cell is open";
        EXPECT_TRUE(xb::upperUtf8(cell->m(zem::GM::OrgField).toStr()).ends_with("MENGE"));
        type(cell, quantity);
        press(cell, Qt::Key_Return);
        if (auto open = openCell())
            press(open, Qt::Key_Escape);
    }
    EXPECT_EQ(invoiceLines("R000042"), (std::vector<std::string>{"1001 x 2", "1002 x 3"}));
    editor->panHome();
    editor->forceStable();
    // The text column is no wider than the window: it shows beside the article number.
    EXPECT_TRUE(editor->cellRect(1, 2).isArray()) << "the text column is not shown";
    area(invoices).refresh();
    EXPECT_EQ(xb::trimBlanks(text(invoices, "DATAREFNRK")), kCustomerRef);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Keys go to the window in front, as at a desktop, and Esc comes while the program is still busy with the
// quantity's Enter (on a loaded machine): the grid has the focus until the next cell opens. That Esc ends
// the cell's edit; the line window stays, and the next line's "Neu" is the line editor's, not the list's.
TEST_F(DocLists, AnEscTypedAheadOfTheNextCellLeavesTheLineWindowOpen)
{
    runText("Wrechnung");
    newDocument(551);
    ASSERT_TRUE(typeInto(maskField(551, "KUNR"), kCustomer));
    auto editor = zem::XbpZemBrowse::of(zem::MskGetTb(Value(lineEditorOf(551)->mask)));
    auto lineWindow = zem::XbpZemDialog::of(zem::MskGet(Value(lineEditorOf(551)->mask)));
    ASSERT_TRUE(editor && lineWindow);
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        ASSERT_TRUE(QGuiApplication::focusWindow());
        QTest::keyClick(QGuiApplication::focusWindow(), k, m);
    };
    auto typed = [&](const std::string& text) {
        for (char c : text) {
            key(Qt::Key(QChar(c).toUpper().unicode()));
            settle();
        }
    };
    xbp::setAppFocus(editor);
    settle();
    const int invoices = liveRows(headerOf(551));
    for (const auto& [article, quantity] : {std::pair{"1001", "2"}, {"1002", "3"}}) {
        SCOPED_TRACE(article);
        key(Qt::Key_N, Qt::AltModifier);
        settle();
        typed(article);
        key(Qt::Key_Return);
        settle();
        key(Qt::Key_Tab);
        settle();
        typed(quantity);
        key(Qt::Key_Return);
        // Only the Enter is handled before the Esc arrives.
        Value mp1, mp2;
        xb::ObjectRef obj;
        const int event = xbp::appEvent(mp1, mp2, obj, 1);
        xbp::dispatchAppEvent({event, mp1, mp2, obj});
        key(Qt::Key_Escape);
        settle();
        ASSERT_TRUE(lineWindow->widget()->isVisible()) << "the Esc closed the line window";
        auto active = zem::XbpGetColumn::activeColumn();
        EXPECT_FALSE(active && active->isOpen());
    }
    EXPECT_EQ(liveRows(headerOf(551)), invoices) << "no second invoice";
    EXPECT_EQ(invoiceLines("R000042"), (std::vector<std::string>{"1001 x 2", "1002 x 3"}));
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The parameter record held by another workstation: the lock's message, and the new row is gone again
// (no unnumbered document, no message of the list's own).
TEST_F(DocLists, ARefusedNumberLeavesNoRow)
{
    runText("Wrechnung");
    const std::string invoices = headerOf(551);
    const int rows = liveRows(invoices);
    {
        oxa::test::HeldElsewhere other(area(values).path(), 1);
        ASSERT_TRUE(other.held());
        newDocument(551);
    }
    EXPECT_EQ(liveRows(invoices), rows);
    EXPECT_EQ(shown, (std::vector<int>{102}));
    EXPECT_EQ(get(values, "L_RECHNUNG").toNum(), 41);
}

// The warehouse stores the number of the entry chosen and is disabled once the document has a line; the
// revenue account stores its digit.
TEST_F(DocLists, WarehouseAndRevenueCombosStoreTheirCodes)
{
    runText("Wrechnung");
    newDocument(551);
    const std::string invoices = headerOf(551);
    auto m = maskOf(551);
    ASSERT_TRUE(m);
    auto warehouse = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
        zem::listwin::controlOf(*m->drawingArea(), invoices + "->DLAGER"));
    auto revenue = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
        zem::listwin::controlOf(*m->drawingArea(), invoices + "->AERLKTO"));
    ASSERT_TRUE(warehouse && revenue);
    ASSERT_TRUE(zem::NeRLock(Value(invoices)));
    xb::evalBlockWith(warehouse->dataLink, Value("3 - Druckerei"));
    xb::evalBlockWith(revenue->dataLink, Value("1 - 8300 Erlöse 7 %"));
    EXPECT_TRUE(zem::NeCommit(Value(invoices)));
    zem::NeUnlock(Value(invoices));
    EXPECT_EQ(get(invoices, "DLAGER").toNum(), 3);
    EXPECT_EQ(text(invoices, "AERLKTO"), "1");
    EXPECT_EQ(xb::evalBlock(warehouse->dataLink).toStr(), "3");
    EXPECT_TRUE(warehouse->isEnabled());
    // A line of the document: the warehouse can no longer change.
    const std::string lines = zem::MskAliasget(Value(551), Value(slot::WPosten)).toStr();
    ASSERT_TRUE(zem::NeAppend(Value(lines)));
    put(lines, {{"NUMMER", Value("R000042")}, {"LPOSITION", Value(2000)}});
    EXPECT_TRUE(zem::NeCommit(Value(lines)));
    zem::NeUnlock(Value(lines));
    zem::MskDisp(Value("551M"));
    settle();
    EXPECT_FALSE(warehouse->isEnabled());
}

// In the line editor by keys: the warehouse is disabled as soon as the first line is there, and enabled
// again when that line, left empty, is freed.
TEST_F(DocLists, TheWarehouseFollowsTheLinesEnteredInTheEditor)
{
    runText("Wrechnung");
    newDocument(551);
    auto m = maskOf(551);
    ASSERT_TRUE(m);
    auto warehouse = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
        zem::listwin::controlOf(*m->drawingArea(), headerOf(551) + "->DLAGER"));
    ASSERT_TRUE(warehouse);
    EXPECT_TRUE(warehouse->isEnabled());
    auto editor = zem::XbpZemBrowse::of(zem::MskGetTb(Value(lineEditorOf(551)->mask)));
    ASSERT_TRUE(editor);
    auto articleCell = [] {
        auto active = zem::XbpGetColumn::activeColumn();
        return active && active->isOpen() ? zem::XbpGet::of(Value(active->editor())) : nullptr;
    };
    press(editor, Qt::Key_N, Qt::AltModifier);
    auto cell = articleCell();
    ASSERT_TRUE(cell);
    EXPECT_FALSE(warehouse->isEnabled()) << "a new line is there";
    press(cell, Qt::Key_Escape);
    EXPECT_FALSE(articleCell());
    EXPECT_TRUE(warehouse->isEnabled()) << "the empty line is freed";

    press(editor, Qt::Key_N, Qt::AltModifier);
    cell = articleCell();
    ASSERT_TRUE(cell);
    type(cell, "1001");
    press(cell, Qt::Key_Return);
    if (auto next = articleCell())
        press(next, Qt::Key_Escape);
    EXPECT_FALSE(warehouse->isEnabled());
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The list's delete: a document of three lines gives their stock back, frees the lines and archives the
// header; "no" to the question and a document being posted keep everything.
TEST_F(DocLists, DeleteTakesTheLinesBackBeforeTheHeader)
{
    runText("Wrechnung");
    newDocument(551);
    const std::string invoices = headerOf(551);
    const std::string lines = zem::MskAliasget(Value(551), Value(slot::WPosten)).toStr();
    const std::string articles = zem::MskAliasget(Value(551), Value(slot::WArtikel)).toStr();
    ASSERT_TRUE(seekArticle(area(articles), kNovel));
    const double stock = get(articles, "BESTAND").toNum();
    std::vector<uint32_t> made;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(zem::NeAppend(Value(lines)));
        put(lines, {{"NUMMER", Value("R000042")}, {"LPOSITION", Value(2000.0 * i)}, {"ARTNR", Value("1001")},
                    {"DATAREFNRA", Value(kNovel)}, {"LAGER", Value(true)}, {"MENGE", Value(double(i))}});
        made.push_back(area(lines).recNo());
        EXPECT_TRUE(zem::NeCommit(Value(lines)));
        zem::NeUnlock(Value(lines));
    }
    // Stock taken out as the line editor would have: 1 + 2 + 3.
    ASSERT_TRUE(seekArticle(area(articles), kNovel));
    set(articles, {{"BESTAND", Value(stock - 6)}});
    auto b = browseOf(551);
    ASSERT_TRUE(b);
    auto deleteButton = xbp::partFromValue(zem::listwin::barControl(Value(b), "Löschen ALT+L"));
    ASSERT_TRUE(deleteButton);

    answer = 2;
    click(deleteButton);
    EXPECT_EQ(liveRows(invoices), 1) << "no: nothing deleted";
    set(invoices, {{"VERBREF", Value("0000000999")}});
    answer = 1;
    shown.clear();
    click(deleteButton);
    EXPECT_EQ(shown, (std::vector<int>{2661}));
    EXPECT_EQ(liveRows(invoices), 1) << "being posted: nothing deleted";
    set(invoices, {{"VERBREF", Value("")}});

    shown.clear();
    click(deleteButton);
    EXPECT_EQ(shown, (std::vector<int>{115})) << "one question for the document, none per line";
    EXPECT_EQ(liveRows(invoices), 0);
    for (uint32_t rec : made) {
        area(lines).goTo(rec);
        EXPECT_EQ(text(lines, "NUMMER").substr(0, 6), kFreedKey);
    }
    ASSERT_TRUE(seekArticle(area(articles), kNovel));
    EXPECT_EQ(get(articles, "BESTAND").toNum(), stock);
    // The header kept in the deleted-records archive.
    ASSERT_TRUE(zem::NeUse(Value(zem::deletedArchivePath(area(invoices).path())), Value("DELARCH")));
    bool archived = false;
    for (area("DELARCH").goTop(); !area("DELARCH").eof(); area("DELARCH").skip(1))
        archived = archived || text("DELARCH", "RECHNUNG") == "000042";
    zem::NeUse(Value(), Value("DELARCH"));
    EXPECT_TRUE(archived);
}

// A table of the list held exclusively elsewhere: the failure said, no window, nothing left open.
TEST_F(DocLists, ATableHeldElsewhereOpensNoWindow)
{
    const int before = openAreas();
    oxa::test::HeldElsewhere other(zem::GenFname("WKumsatz"));
    ASSERT_TRUE(other.held());
    runText("Wrechnung");
    EXPECT_FALSE(window("551"));
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(551)).isNil());
    EXPECT_FALSE(shown.empty());
}

// The texts of the list's current document: an own footer text is kept, an empty one takes the text of
// the payment condition (its code in lower case finds the condition stored in capitals), else the
// client's default; the head text of an invoice comes from the default and has its window only with
// RGKOPF "J"; a header held elsewhere keeps its texts (message 102) and the windows open on them.
TEST_F(DocLists, TextsAreFilledAndShownInTheirWindows)
{
    struct Case {
        const char* name;
        int nr;
        const char* own;
        const char* condition;
        const char* rgkopf;
        bool held;
        const char* footer;
        const char* head;  // nullptr: no head-text window
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"own text", 551, "Eigener Fuß", "zx", "N", false, "Eigener Fuß", nullptr, {}},
        {"condition text", 551, "", "zx", "N", false, "Zahlbar sofort rein netto", nullptr, {}},
        {"default", 551, "", "", "J", false, "Zahlbar in 30 Tagen", "Wir berechnen Ihnen", {}},
        {"unknown condition", 551, "", "99", "N", false, "Zahlbar in 30 Tagen", nullptr, {}},
        {"held elsewhere", 551, "", "zx", "J", true, "", "", {102}},
        {"credit note: condition", 554, "", "zx", "N", false, "Zahlbar sofort rein netto", nullptr, {}},
        {"credit note: default", 554, "", "", "N", false, "Zahlbar in 30 Tagen", nullptr, {}},
        {"credit note: own", 554, "Gutschrift Text", "zx", "N", false, "Gutschrift Text", nullptr, {}},
    };
    runText("Wrechnung");
    runText("WGut");
    const std::string conditions = zem::MskAliasget(Value(551), Value(slot::AKondVor)).toStr();
    ASSERT_TRUE(zem::NeAppend(Value(conditions)));
    put(conditions, {{"KENNUNG", Value("KZ")}, {"KONDITION", Value("ZX")}, {"KONDTEXT", Value("Zahlbar sofort rein netto")}});
    EXPECT_TRUE(zem::NeCommit(Value(conditions)));
    zem::NeUnlock(Value(conditions));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(values, {{"R_TEXTE", Value("Zahlbar in 30 Tagen")}, {"R_TEXTK", Value("Wir berechnen Ihnen")},
                     {"RGKOPF", Value(c.rgkopf)}});
        newDocument(c.nr);
        const std::string header = headerOf(c.nr);
        set(header, {{"R_TEXTE", Value(c.own)}, {"ZKONDITION", Value(c.condition)}});
        if (c.nr == 551)
            set(header, {{"R_TEXTK", Value("")}});
        shown.clear();
        {
            std::unique_ptr<oxa::test::HeldElsewhere> other;
            if (c.held) {
                other = std::make_unique<oxa::test::HeldElsewhere>(area(header).path(), area(header).recNo());
                ASSERT_TRUE(other->held());
            }
            runText(c.nr == 551 ? "WRechtexte" : "WGuttexte");
        }
        area(header).refresh();
        EXPECT_EQ(xb::trimBlanks(text(header, "R_TEXTE")), c.footer);
        if (c.nr == 551) {
            EXPECT_EQ(xb::trimBlanks(text(header, "R_TEXTK")), c.held ? "" : "Wir berechnen Ihnen");
        }
        EXPECT_EQ(shown, c.messages);
        const std::string mask = std::to_string(c.nr);
        auto foot = window((mask + "_TEXT2").c_str());
        ASSERT_TRUE(foot);
        EXPECT_EQ(bool(window((mask + "_TEXT1").c_str())), c.head != nullptr);
        // A second call opens nothing new.
        runText(c.nr == 551 ? "WRechtexte" : "WGuttexte");
        EXPECT_EQ(window((mask + "_TEXT2").c_str()), foot);
        if (std::string(c.name) == "default") {
            const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/551_texts.png"));
            ASSERT_TRUE(foot->widget()->grab().save(path));
        }
        for (const char* suffix : {"_TEXT1", "_TEXT2"})
            zem::Mskdel(Value(mask + suffix));
        settle();
    }
}

// The archive's texts are shown read-only, the head text only with RGKOPF "J".
TEST_F(DocLists, ArchiveTextsAreReadOnly)
{
    runText("Wrechnung");
    newDocument(551);
    set(values, {{"RGKOPF", Value("J")}});
    shown.clear();
    runText("WArchivRechtexte('551')");
    for (const char* name : {"551_TEXT1", "551_TEXT2"}) {
        auto w = window(name);
        ASSERT_TRUE(w) << name;
        auto memo = std::dynamic_pointer_cast<zem::XbpGetMemo>(zem::listwin::controlOf(
            *w->drawingArea(), headerOf(551) + (std::string(name).ends_with("1") ? "->R_TEXTK" : "->R_TEXTE")));
        ASSERT_TRUE(memo) << name;
        EXPECT_FALSE(memo->editable) << name;
    }
}

// "Konditionen" of the list's menu: the conditions window over the current document.
TEST_F(DocLists, TheConditionsOfTheCurrentDocument)
{
    runText("Wrechnung");
    newDocument(551);
    auto l = window("551");
    ASSERT_TRUE(l);
    ASSERT_TRUE(chooseMenu(l, "Bearbeiten", "Konditionen"));
    EXPECT_TRUE(window("551_KOND"));
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

TEST_F(DocLists, ListsWithHeaderMaskAndFooterAsPictures)
{
    for (const ListCase* c : {&kInvoiceCase, &kCreditCase}) {
        runText(c->function);
        newDocument(c->nr);
        EXPECT_TRUE(typeInto(maskField(c->nr, "KUNR"), c->nr == 551 ? kCustomer : "10001"));
        auto l = window(std::to_string(c->nr).c_str());
        auto m = maskOf(c->nr);
        ASSERT_TRUE(l && m);
        for (const auto& [w, name] : {std::pair{l, "list"}, {m, "mask"}}) {
            const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + QString::number(c->nr) + "_" + name + ".png";
            ASSERT_TRUE(w->widget()->grab().save(path));
            EXPECT_GT(QFileInfo(path).size(), 2000);
        }
    }
}


// The line editor of a new invoice shows an empty row: Return on it opens the article cell of a new line,
// as "Neu" (Alt+N) does, for the first invoice and for the next one made after it: with the last cell left
// open or closed, with the line window closed by Esc and opened again from the list's menu ("Posten
// Rechnungen"), and reached by a click on its first row; every invoice gets the one line typed.
TEST_F(DocLists, ReturnOnTheEmptyLineRowOpensANewLineInEveryInvoice)
{
    auto openCell = [] {
        auto active = zem::XbpGetColumn::activeColumn();
        return active && active->isOpen() ? zem::XbpGet::of(Value(active->editor())) : nullptr;
    };
    const std::string mask = lineEditorOf(551)->mask;
    int invoice = 42;
    enum class Leave { CellOpen, CellClosed, WindowClosed };
    for (const auto& [leave, byMouse] : {std::pair{Leave::CellOpen, false}, {Leave::CellClosed, false},
                                         {Leave::WindowClosed, false}, {Leave::CellClosed, true},
                                         {Leave::CellOpen, true}}) {
        SCOPED_TRACE(std::to_string(int(leave)) + (byMouse ? " by mouse" : " by keys"));
        const bool closeLines = leave == Leave::WindowClosed;
        runText("Wrechnung");
        for (const char* article : {"1001", "1002"}) {
            SCOPED_TRACE(article);
            newDocument(551);
            ASSERT_TRUE(typeInto(maskField(551, "KUNR"), kCustomer));
            if (auto lines = zem::XbpZemDialog::of(zem::MskGet(Value(mask))); !lines || !lines->isVisible()) {
                auto list = window("551");
                ASSERT_TRUE(list);
                ASSERT_TRUE(chooseMenu(list, "Bearbeiten", "Posten Rechnungen"));
            }
            auto lines = zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
            ASSERT_TRUE(lines && lines->isVisible()) << "no line window for the invoice";
            auto editor = zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
            ASSERT_TRUE(editor);
            if (byMouse) {
                // The clerk comes from the header mask by a click on the line window's first row.
                QWidget* rows = editor->dataViewport();
                ASSERT_TRUE(rows);
                QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(20, 6));
                settle();
                QTest::keyClick(keytest::keyWindow(rows), Qt::Key_Return);
                settle();
            } else {
                // The line window brought to the front as by a click on its title: the key goes to
                // whatever has its keyboard, no focus set by hand.
                QWidget* front = lines->widget()->window();
                front->raise();
                front->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(front, 30'000));
                settle();
                QTest::keyClick(front->windowHandle(), Qt::Key_Return);
                settle();
            }
            auto cell = openCell();
            ASSERT_TRUE(cell) << "Return on the empty row opened no cell";
            EXPECT_TRUE(xb::upperUtf8(cell->m(zem::GM::OrgField).toStr()).ends_with("ARTNR"));
            type(cell, article);
            press(cell, Qt::Key_Return);
            if (auto open = openCell(); open && leave != Leave::CellOpen)
                press(open, Qt::Key_Escape);
            if (closeLines)
                press(editor, Qt::Key_Escape);
            // Back to the list for the next invoice.
            if (auto m = maskOf(551); m && m->isVisible())
                press(maskField(551, "KUNR"), Qt::Key_Escape);
            settle();
            char number[8];
            std::snprintf(number, sizeof number, "R%06d", invoice++);
            EXPECT_EQ(invoiceLines(number).size(), 1u) << number;
        }
        press(browseOf(551), Qt::Key_Escape);
        settle();
    }
}

// Tab through each document header mask by real Tab keys: from the field a new document starts in, every
// Tab goes on in reading order (a row below, or further right on the same row) until it comes back round;
// the number stands first, above every field Tab reaches.
TEST_F(DocLists, TabRunsThroughEachHeaderMaskTopDown)
{
    for (const auto& [function, nr] : {std::pair{"Wrechnung", 551}, {"WGut", 554}, {"WLS", 520}}) {
        SCOPED_TRACE(function);
        runText(function);
        newDocument(nr);
        auto mask = maskOf(nr);
        ASSERT_TRUE(mask && mask->isVisible());
        auto number = maskField(nr, nr == 554 ? "GUTSCHRIFT" : nr == 520 ? "NUMMER" : "RECHNUNG");
        // The customer typed (an empty one keeps the caret), then Tab on from its field.
        auto customer = maskField(nr, "KUNR");
        ASSERT_TRUE(customer && typeInto(customer, kCustomer));
        xbp::setAppFocus(customer);
        settle();
        QWidget* first = QApplication::focusWidget();
        ASSERT_TRUE(first);
        ASSERT_EQ(first->window(), mask->widget()->window()) << "the new document starts in its mask";
        const auto place = [](const QWidget* w) { return w->mapToGlobal(QPoint(0, 0)); };
        if (number) {
            EXPECT_LT(place(number->widget()).y(), place(first).y() + 3) << "the number stands first";
        }
        std::vector<QPoint> seen{place(first)};
        QWidget* now = first;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(now->window()->windowHandle(), Qt::Key_Tab);
            settle();
            now = QApplication::focusWidget();
            ASSERT_TRUE(now);
            if (now == first || now->window() != mask->widget()->window()) {
                break;
            }
            const QPoint here = place(now), before = seen.back();
            // The same row within a few pixels: further right; else lower.
            const bool sameRow = std::abs(here.y() - before.y()) <= 4;
            EXPECT_TRUE(sameRow ? here.x() > before.x() : here.y() > before.y())
                << "Tab " << i + 1 << " went from " << before.x() << "," << before.y() << " to " << here.x() << ","
                << here.y();
            seen.push_back(here);
        }
        EXPECT_GT(seen.size(), 3u) << "Tab reaches the header's fields";
        if (auto m = maskOf(nr); m && m->isVisible())
            press(maskField(nr, "KUNR"), Qt::Key_Escape);
        press(browseOf(nr), Qt::Key_Escape);
        settle();
    }
}

}  // namespace
}  // namespace w32test
