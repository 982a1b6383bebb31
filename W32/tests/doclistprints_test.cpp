// The lists of document lines as a clerk prints them: the delivery notes' "Belegliste" from the open list's
// print menu, the orders and purchase orders from the main menu (opening their tables themselves, or over
// a list that registered them), the reservations list of the order lines, and the purchase side (goods
// receipts, one receipt's note, supplier invoices, payables, payments). Each printed row is read from the
// report job as it prints; the PDF through pdftotext.
#include "W32/lists/doclists.h"
#include "W32/lists/purchaselists.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/docfixture.h"
#include "W32/tests/listprintfixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"

#include <algorithm>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace lists = w32::lists;
namespace slot = zem::slot;
using Texts = std::vector<std::string>;

// Demo customers and suppliers.
constexpr const char* kNobody = "T000000099";
constexpr const char* kNorth = "Z000000001";     // an extra address
constexpr const char* kDangling = "Z000000099";  // named by a document, not on file

std::string trim(const Value& v) { return xb::trimBlanks(v.toStr()); }
xb::Date day(int m, int d) { return xb::Date::fromYmd(2026, m, d); }

// A line: the article ("" a text line) and the quantity.
struct DocLine {
    const char* article;
    double quantity = 1;
};

class DocListPrints : public ListPrinting<DocSession> {
protected:
    void SetUp() override
    {
        ListPrinting<DocSession>::SetUp();
        if (HasFatalFailure())
            return;
        seed("AZADR", {{{"DATAREFNR", Value(kNorth)}, {"DATAREFNRK", Value(std::string(kMueller) + "L")},
                        {"ANREDE", Value("Firma")}, {"NAME", Value("Lager Nord")}, {"VORNAME", Value("Müller")},
                        {"STRASSE", Value("Hafenweg 3")}, {"PLZ", Value("6020")}, {"ORT", Value("Innsbruck")},
                        {"LCODE", Value("A")}}});
    }
    // The lines of document key (kind letter and number), positions from 1.
    static void linesOf(const std::string& key, const std::vector<DocLine>& lines)
    {
        ASSERT_TRUE(zem::NeUse(Value("WPosten"), Value("SEEDL")));
        dbe::WorkArea* wa = dbe::areaByAlias("SEEDL");
        int position = 0;
        for (const DocLine& l : lines) {
            ASSERT_TRUE(wa->append());
            const bool text = !*l.article;
            const auto put = [&](const char* name, const Value& v) { EXPECT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name; };
            put("NUMMER", Value(key));
            put("LPOSITION", Value(double(++position)));
            put("PTEXT", Value(text));
            put("TEXT", Value(text ? std::string("Hinweis zur Lieferung") : std::string("Titel ") + l.article));
            if (!text) {
                put("ARTNR", Value(l.article));
                put("MENGE", Value(l.quantity));
                put("EINHEIT", Value("Stück"));
                put("VK", Value(10.0));
                put("GESAMT", Value(10.0 * l.quantity));
            }
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
        zem::NeUse(Value(), Value("SEEDL"));
    }
    size_t pdfPages() const { return xb::report::test::pdfPages(pdf().string()).size(); }
};

// ---- the delivery notes' list ------------------------------------------------------------------------

class NoteListPrint : public DocListPrints {
protected:
    void SetUp() override
    {
        DocListPrints::SetUp();
        if (HasFatalFailure())
            return;
        auto note = [](const char* number, const char* customer, const char* extra) {
            return std::vector<std::pair<const char*, Value>>{{"NUMMER", Value(number)}, {"DATUM", Value(day(3, 20))},
                                                              {"DATAREFNRK", Value(customer)}, {"DATAREFNR1", Value(extra)},
                                                              {"NAME", Value("Kopfname")}};
        };
        seed("WLSCH", {note("000101", kMueller, ""), note("000102", kMueller, kNorth), note("000103", kMueller, ""),
                       note("000104", kSchaefer, kDangling), note("000105", kNobody, "")});
        linesOf("L000101", {{"1005", 2}, {""}, {"1008", 3}});
        linesOf("L000102", {{"1002", 4}});
        linesOf("L000103", {{""}, {""}});
        linesOf("L000104", {{""}, {"1003", 5}});
        linesOf("L000105", {{"1001", 6}});
        runText("WLS");
        ASSERT_TRUE(window("520"));
    }
    static std::string lineAlias() { return zem::MskAliasget(Value(520), Value(slot::WPosten)).toStr(); }
    static std::string headerAlias() { return zem::MskAliasget(Value(520), Value(slot::WLSCH)).toStr(); }
    void printNoteList()
    {
        rows.clear();
        ASSERT_TRUE(choosePrintPopup("520", "Belegliste"));
        printFirstForm();
    }
};

// One row per article line, positions restarting per note and skipping text lines; a note of text lines
// only prints nothing. The address printed: the extra delivery address when found, else the customer
// (also for a reference not on file), the not-found address when neither is; the address overrides the
// header's own field of the same name; "Land" is the country code.
TEST_F(NoteListPrint, EachArticleLinePrintsWithItsDocumentAndAddress)
{
    printNoteList();
    EXPECT_EQ(trimmedColumn("NUMMER"), (Texts{"000101", "000101", "000102", "000104", "000105"}));
    EXPECT_EQ(trimmedColumn("ARTIKEL"), (Texts{"1005", "1008", "1002", "1003", "1001"}));
    EXPECT_EQ(numbers("ARTIKEL_POSITION"), (std::vector<double>{1, 2, 1, 1, 1}));
    EXPECT_EQ(numbers("ARTIKEL_MENGE"), (std::vector<double>{2, 3, 4, 5, 6}));
    EXPECT_EQ(trimmedColumn("NAME"), (Texts{"Buchhandlung Müller & Söhne", "Buchhandlung Müller & Söhne", "Lager Nord",
                                            "Schäfer'sche Buchhandlung", ""}));
    EXPECT_EQ(trimmedColumn("VORNAME")[4], "** nicht gefunden **");
    EXPECT_EQ(trimmedColumn("ORT")[2], "Innsbruck");
    EXPECT_EQ(trimmedColumn("LAND")[2], "A") << "the code, not the country's name";
    EXPECT_EQ(trimmedColumn("ARTIKEL_BEZ_ZEILE_1"), (Texts{"Titel 1005", "Titel 1008", "Titel 1002", "Titel 1003", "Titel 1001"}));
    EXPECT_EQ(trimmedColumn("ARTIKEL_EINHEIT")[0], "Stück");
    EXPECT_EQ(numbers("ARTIKEL_GESAMT"), (std::vector<double>{20, 30, 40, 50, 60}));
    const std::string text = pdfText();
    EXPECT_NE(text.find("Lager Nord"), std::string::npos);
    EXPECT_NE(text.find("Titel 1003"), std::string::npos);
    EXPECT_EQ(text.find("Hinweis zur Lieferung"), std::string::npos) << "no text line";
}

// A note with more lines than a page holds: each row once, the positions running on over the page break.
TEST_F(NoteListPrint, ARowBreakingThePageKeepsItsPosition)
{
    seed("WLSCH", {{{"NUMMER", Value("000106")}, {"DATAREFNRK", Value(kSchaefer)}}});
    std::vector<DocLine> many(70, DocLine{"1002"});
    many.insert(many.begin() + 35, DocLine{""});
    linesOf("L000106", many);
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("520")));
    b->refreshAll();
    printNoteList();
    std::vector<double> positions = numbers("ARTIKEL_POSITION");
    positions.erase(positions.begin(), positions.begin() + 5);
    std::vector<double> expected(70);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = double(i + 1);
    EXPECT_EQ(positions, expected);
    EXPECT_GE(pdfPages(), 2u);
}

// After the print the list stands on the note it stood on, and the line editor shows that note's lines on
// the line it stood on; the list's tables stay open and registered, nothing more is open.
TEST_F(NoteListPrint, TheListIsPutBackOnItsDocument)
{
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("520")));
    ASSERT_TRUE(b);
    dbe::WorkArea& header = area(headerAlias());
    press(b, Qt::Key_PageUp, Qt::ControlModifier);
    for (int i = 0; i < 10 && trim(header.fieldGet(header.fieldPos("NUMMER"))) != "000101"; ++i)
        press(b, Qt::Key_Down);
    ASSERT_EQ(trim(header.fieldGet(header.fieldPos("NUMMER"))), "000101");
    auto lineBrowse = zem::XbpZemBrowse::of(zem::Tbget(Value(521)));
    ASSERT_TRUE(lineBrowse) << "the line editor is open";
    dbe::WorkArea& lines = area(lineAlias());
    press(lineBrowse, Qt::Key_Down);
    const uint32_t headerRecord = header.recNo(), lineRecord = lines.recNo();
    const std::string lineKey = trim(lines.fieldGet(lines.fieldPos("NUMMER")));
    ASSERT_EQ(lineKey, "L000101");
    const int areas = openAreas();
    const Texts shown = shownIn(*lineBrowse, 1);
    ASSERT_EQ(shown, (Texts{"1005", "1008"})) << "the article cells of the note's lines";

    printNoteList();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(header.recNo(), headerRecord);
    EXPECT_EQ(lines.recNo(), lineRecord);
    EXPECT_EQ(openAreas(), areas);
    EXPECT_EQ(zem::MskAliasget(Value(520), Value(slot::WPosten)).toStr(), lineAlias()) << "still registered";
    lineBrowse->refreshAll();
    EXPECT_EQ(shownIn(*lineBrowse, 1), shown) << "the note's lines";
    press(lineBrowse, Qt::Key_Down);
    EXPECT_EQ(trim(lines.fieldGet(lines.fieldPos("NUMMER"))), "L000101");
}

// Without the delivery-note list nothing is offered: message 2688, no form choice; also for the set-up
// called by name.
TEST_F(DocListPrints, WithoutTheDeliveryNoteListNothingPrints)
{
    runText("Wlls");
    EXPECT_EQ(shown, std::vector<int>{2688});
    EXPECT_FALSE(window("200"));
    shown.clear();
    lists::WlAufFunc(Value("520_LST"), Value(false), Value("LIEFERSCHEINLISTE"), Value("Lieferscheinliste"), Value(),
                     520, 'L');
    EXPECT_EQ(shown, std::vector<int>{2688});
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(printDialogs, 0);
}

// ---- orders and purchase orders ------------------------------------------------------------------------

class OrderListPrint : public DocListPrints {
protected:
    void SetUp() override
    {
        DocListPrints::SetUp();
        if (HasFatalFailure())
            return;
        // Besides the demo orders 000001 (Müller) and 000002 (Weiß): an extra invoice address found and one not.
        seed("WAUFTRAG", {{{"NUMMER", Value("000003")}, {"DATAREFNRK", Value(kMueller)}, {"DATAREFNR2", Value(kNorth)}},
                          {{"NUMMER", Value("000004")}, {"DATAREFNRK", Value(kSchaefer)}, {"DATAREFNR2", Value(kDangling)}}});
        linesOf("B000003", {{"1003", 7}});
        linesOf("B000004", {{"1002", 8}, {"1003", 9}});
        // Besides the demo purchase order 000001 (Hoffmann): a supplier not on file.
        seed("WBESTELL", {{{"BESTNR", Value("000002")}, {"DATAREFNRL", Value(kNobody)}, {"DATAREFNRK", Value(kMueller)}}});
        linesOf("E000002", {{"1001", 500}});
    }
};

// Without a list the entries open the tables themselves, print every document and close them again,
// registrations too. Orders: the extra invoice address when found, else the customer; purchase orders:
// the supplier, and the not-found address rather than any customer.
TEST_F(OrderListPrint, WithoutTheirListEveryDocumentPrints)
{
    const int areas = openAreas();
    const struct {
        const char* entry;
        const char* numberField;
        Texts numbers, articles, names;
        std::vector<double> positions;
    } cases[] = {
        {"Auftragsliste", "NUMMER", {"000001", "000001", "000002", "000003", "000004", "000004"},
         {"1005", "1008", "1008", "1003", "1002", "1003"},
         {"Buchhandlung Müller & Söhne", "Buchhandlung Müller & Söhne", "Weiß", "Lager Nord",
          "Schäfer'sche Buchhandlung", "Schäfer'sche Buchhandlung"},
         {1, 2, 1, 1, 1, 2}},
        {"Bestellliste", "BESTNR", {"000001", "000002"}, {"1008", "1001"}, {"Druckerei Hoffmann GmbH", ""}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        printFromMenu(c.entry);
        EXPECT_EQ(trimmedColumn(c.numberField), c.numbers);
        EXPECT_EQ(trimmedColumn("ARTIKEL"), c.articles);
        EXPECT_EQ(trimmedColumn("NAME"), c.names);
        EXPECT_EQ(numbers("ARTIKEL_POSITION"), c.positions);
        EXPECT_EQ(openAreas(), areas) << "every table closed";
        for (int browse : {524, 540})
            EXPECT_TRUE(zem::MskAliasget(Value(browse), Value(slot::WPosten)).isNil()) << "no registration left";
        EXPECT_NE(pdfText().find(c.articles.back()), std::string::npos);
    }
    EXPECT_EQ(trimmedColumn("VORNAME").back(), "** nicht gefunden **");
}

// With a list of orders open (registering its tables as the delivery-note list does), the print goes over
// that list's tables: nothing more opens, nothing of the list closes, the list keeps its record.
TEST_F(OrderListPrint, WithTheirListOpenTheListsTablesPrint)
{
    using namespace zem::listwin;
    const ListDef def{.function = "AUFTRAEGE",
                      .table = "WAuftrag",
                      .slot = slot::WAuftrag,
                      .tables = {{.table = "WPosten", .slot = slot::WPosten, .order = "WPNRPOS"},
                                 {.table = "AZAdr", .slot = slot::AzAdr, .order = "AZREF"},
                                 {.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
                      .title = "Aufträge",
                      .mask = "524",
                      .browse = 524,
                      .rightsKey = "",
                      .history = false};
    ASSERT_TRUE(openList(def, ListCall{}));
    settle();
    auto b = zem::XbpZemBrowse::of(zem::Tbget(Value(524)));
    ASSERT_TRUE(b);
    dbe::WorkArea& header = area(b->alias());
    press(b, Qt::Key_Down);
    const uint32_t record = header.recNo();
    const int areas = openAreas();
    printFromMenu("Auftragsliste");
    EXPECT_EQ(trimmedColumn("NUMMER"), (Texts{"000001", "000001", "000002", "000003", "000004", "000004"}));
    EXPECT_EQ(trimmedColumn("NAME")[3], "Lager Nord");
    EXPECT_EQ(openAreas(), areas);
    EXPECT_EQ(header.recNo(), record);
    EXPECT_EQ(zem::MskAliasget(Value(524), Value(slot::WAuftrag)).toStr(), b->alias()) << "the list's registration stays";
}

// The designer offers the address and line fields with their samples besides the header's fields.
TEST_F(OrderListPrint, TheDesignerSeesTheSamples)
{
    lists::WlAufFunc(Value("524_LST"), Value(true), Value("AUFTRAGSLISTE"), Value("Entwurf"), Value(), 524, 'B');
    settle();
    EXPECT_EQ(dialogs, std::vector<std::string>{"Designer"});
    for (const auto& [name, sample] : std::map<std::string, std::string>{
             {"Vorname", "Vorname"}, {"Name", "Name"}, {"plz", "Plz"}, {"Ort", "ort"}, {"Land", "Land"}, {"Anrede", ""}})
        EXPECT_EQ(designerNames.count(name) ? xb::trimBlanks(designerNames.at(name)) : "(missing)", sample) << name;
    for (const char* name : {"Artikel_Position", "Artikel", "Artikel_Bez_Zeile_1", "Artikel_Gesamt", "LIEFKW"})
        EXPECT_TRUE(designerNames.count(name)) << name;
}

// ---- reservations --------------------------------------------------------------------------------------

class ReservationList : public DocListPrints {
protected:
    void SetUp() override
    {
        DocListPrints::SetUp();
        if (HasFatalFailure())
            return;
        seed("WAUFTRAG", {{{"NUMMER", Value("000011")}, {"DATUM", Value(day(3, 9))}, {"DATAREFNRK", Value(kSchaefer)},
                           {"LIEFKW", Value("15/2026")}}});
        linesOf("B000011", {{"1002", 3}, {""}, {"1008", 4}});
        linesOf("B000012", {{"1001", 9}});  // no header
        linesOf("L000011", {{"1001", 1}});
        linesOf("R000011", {{"1003", 1}});
        linesOf("E000011", {{"1005", 1}});
    }
    // An empty table of the structure given, with one tag.
    std::string emptyTable(const char* name, const std::vector<std::pair<const char*, int>>& fields, const char* key)
    {
        std::vector<Value> structure;
        for (const auto& [field, width] : fields)
            structure.push_back(Value::array({Value(field), Value("C"), Value(double(width)), Value(0.0)}));
        const std::string path = (temp.path() / (std::string(name) + ".dbf")).string();
        EXPECT_TRUE(dbe::DbCreate(path, Value::array(structure)));
        const int selected = dbe::Select();
        EXPECT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, name, false, false));
        dbe::WorkArea* wa = dbe::areaByAlias(name);
        dbe::OrderCreateSpec order;
        order.tag = "KEY";
        order.keyText = key;
        EXPECT_TRUE(wa && dbe::OrderLayer::ensure(*wa).create(*wa, order));
        dbe::DbSelectArea(selected);
        return name;
    }
};

// Only order lines (kind "B") whose order exists, text lines left out, sorted by article; the demo orders'
// lines among them. Each row: the customer's number and name, the order's date and delivery week.
TEST_F(ReservationList, OrderLinesPrintByArticleWithTheirCustomer)
{
    printFromMenu("Reservierungen");
    Texts articles = trimmedColumn("ARTIKEL");
    EXPECT_EQ(articles, (Texts{"1002", "1005", "1008", "1008", "1008"}));
    std::map<std::string, std::string> customerOf, weekOf, dateOf;
    for (const Row& r : rows) {
        customerOf[xb::trimBlanks(r.at("NUMMER")) + xb::trimBlanks(r.at("ARTIKEL"))] = xb::trimBlanks(r.at("ARTIKEL_KUNDE"));
        weekOf[xb::trimBlanks(r.at("NUMMER"))] = xb::trimBlanks(r.at("ARTIKEL_KW"));
        dateOf[xb::trimBlanks(r.at("NUMMER"))] = r.at("ARTIKEL_DATUM");
    }
    EXPECT_EQ(customerOf["B0000111002"], "10001 Schäfer'sche Buchhandlung");
    EXPECT_EQ(customerOf["B0000111008"], "10001 Schäfer'sche Buchhandlung");
    EXPECT_EQ(customerOf["B0000011005"], "10000 Buchhandlung Müller & Söhne");
    EXPECT_EQ(customerOf["B0000021008"], "20000 Weiß");
    EXPECT_EQ(weekOf["B000011"], "15/2026");
    EXPECT_EQ(dateOf["B000011"], "09.03.2026");
    EXPECT_EQ(numbers("ARTIKEL_MENGE")[0], 3);
    EXPECT_NE(pdfText().find("15/2026"), std::string::npos);
}

// Two orders of one article print next to each other; an order whose customer is not on file prints with
// an empty customer; an empty order table or an empty address table prints nothing.
TEST_F(ReservationList, EdgeTablesPrintWhatTheyHold)
{
    seed("WAUFTRAG", {{{"NUMMER", Value("000013")}, {"DATAREFNRK", Value(kNobody)}}});
    linesOf("B000013", {{"1002", 1}});
    printFromMenu("Reservierungen");
    EXPECT_EQ(trimmedColumn("ARTIKEL"), (Texts{"1002", "1002", "1005", "1008", "1008", "1008"}));
    for (const Row& r : rows)
        if (xb::trimBlanks(r.at("NUMMER")) == "B000013") {
            EXPECT_EQ(xb::trimBlanks(r.at("ARTIKEL_KUNDE")), "");
        }

    const std::string noOrders = emptyTable("LEERAUF", {{"NUMMER", 6}, {"DATAREFNRK", 10}}, "NUMMER");
    const std::string noAddresses = emptyTable("LEERADR", {{"DATAREFNR", 10}, {"KUNR", 5}, {"NAME", 40}}, "DATAREFNR");
    const struct {
        const char* what;
        std::string orders, addresses;
    } cases[] = {{"no orders", noOrders, ""}, {"no addresses", "", noAddresses}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lists::ListTables tables(0);
        ASSERT_TRUE(tables.open("WPosten", 0, "WpNrPos"));
        const std::string lines = tables.lastAlias();
        ASSERT_TRUE(tables.open("WAuftrag", 0, "WauNr"));
        const std::string orders = c.orders.empty() ? tables.lastAlias() : c.orders;
        ASSERT_TRUE(tables.open("Adressen", 0, "AdrDref"));
        const std::string addresses = c.addresses.empty() ? tables.lastAlias() : c.addresses;
        auto def = lists::listDefinition(false, Value("Reservierungen"), lines, Value("RESERVIERUNGEN"), Value("WPosten"),
                                         Value("524_LST_"));
        def->set(zem::OD::Einzel, Value(true));
        rows.clear();
        lists::runList(def, [&](const zem::ZemOutputDefRef& d) { return lists::WlrESERVIERUNG2Controll(d, addresses, orders); }, {});
        EXPECT_TRUE(rows.empty());
    }
    for (const char* alias : {"LEERAUF", "LEERADR"}) {
        dbe::DbSelectArea(dbe::Select(alias));
        dbe::DbCloseArea();
    }
}

// ---- the purchase side ---------------------------------------------------------------------------------

class PurchaseLists : public DocListPrints {
protected:
    void SetUp() override
    {
        DocListPrints::SetUp();
        if (HasFatalFailure())
            return;
        // A supplier on file without a name, and a receipt of an article not on file.
        seed("ALIEF", {{{"DATAREFNR", Value("0000000198")}, {"LNR", Value("70009")}}});
        seed("WEIN", {{{"WENR", Value("000005")}, {"DATAREFNRA", Value("0000009999")}, {"DATAREFNRL", Value("0000000198")},
                       {"BEMERKUNG", Value("Setzerei Kunze")}, {"MENGE", Value(10.0)}, {"DATUM", Value(day(4, 9))}}});
    }
    // The rows by receipt number and article: supplier name, supplier number.
    std::map<std::string, std::pair<std::string, std::string>> suppliersByRow(const char* key) const
    {
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const Row& r : rows)
            out[xb::trimBlanks(r.at(key)) + "/" + xb::trimBlanks(r.count("ARTIKEL") ? r.at("ARTIKEL") : "")] = {
                xb::trimBlanks(r.at("LIEFERANTENNAME")), xb::trimBlanks(r.at("LIEFERANTENNR"))};
        return out;
    }
};

// Every receipt row with its supplier (the remark when the supplier is not on file or has no name) and its
// article (empty texts and a price of 0 when the article is not on file).
TEST_F(PurchaseLists, AllGoodsReceiptsPrintWithSupplierAndArticle)
{
    printFromMenu("Wareneingänge");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(suppliersByRow("WENR"), (std::map<std::string, P>{{"000001/1001", {"Druckerei Hoffmann GmbH", "70001"}},
                                                                {"000002/1001", {"Druckerei Hoffmann GmbH", "70001"}},
                                                                {"000003/1005", {"Papier Köhler KG", "70002"}},
                                                                {"000003/1008", {"Papier Köhler KG", "70002"}},
                                                                {"000004/1008", {"Buchbinderei Berger", ""}},
                                                                {"000005/", {"Setzerei Kunze", "70009"}}}));
    for (const Row& r : rows)
        if (xb::trimBlanks(r.at("WENR")) == "000005") {
            EXPECT_EQ(xb::trimBlanks(r.at("ARTIKEL_BEZEICHNUNG")), "");
            EXPECT_EQ(std::stod(r.at("ARTIKEL_VK")), 0);
        } else if (xb::trimBlanks(r.at("WENR")) == "000003" && xb::trimBlanks(r.at("ARTIKEL")) == "1005") {
            EXPECT_EQ(xb::trimBlanks(r.at("ARTIKEL_BEZEICHNUNG")), "Pilze sammeln im Spreewald");
        }
    EXPECT_TRUE(variables.count("WENR") == 0 || xb::trimBlanks(variables["WENR"]).empty()) << "no receipt's variables";
    EXPECT_NE(pdfText().find("Setzerei Kunze"), std::string::npos);
}

// The note of one receipt: its rows only, two copies, its number, warehouses, date and supplier as page
// variables. A number not on file (nor a prefix of one) prints no row, and the supplier's samples stand
// in its variables.
TEST_F(PurchaseLists, OneReceiptPrintsItsNoteInTwoCopies)
{
    std::string copies;
    zem::setPrintDialogHook([this, &copies](const zem::PrintDialogView& v) {
        for (const auto& r : v.rows)
            if (r.label == "Kopien : ")
                copies = xb::trimBlanks(xb::sendMethod(Value(r.control), "editBuffer").toStr());
        onPrintDialog(v);
    });
    runText("WlWein('000003')");
    printFirstForm();
    Texts articles = trimmedColumn("ARTIKEL");
    std::sort(articles.begin(), articles.end());
    EXPECT_EQ(articles, (Texts{"1005", "1008"}));
    EXPECT_EQ(copies, "2");
    EXPECT_EQ(xb::trimBlanks(variables["WENR"]), "000003");
    EXPECT_EQ(xb::trimBlanks(variables["AN LAGER"]), "1");
    EXPECT_EQ(xb::trimBlanks(variables["DATUM"]), "10.03.2026");
    EXPECT_EQ(xb::trimBlanks(variables["LIEFERANTENNAME"]), "Papier Köhler KG");
    EXPECT_EQ(xb::trimBlanks(variables["LIEFERANTENNR"]), "70002");
    EXPECT_NE(pdfText().find("Wareneingang 000003"), std::string::npos);

    for (const char* number : {"3", "999999"}) {
        SCOPED_TRACE(number);
        runText(std::string("WlWein('") + number + "')");
        printFirstForm();
        EXPECT_TRUE(rows.empty());
        designerNames.clear();
        lists::WlWEINFunc(Value("582"), Value(true), Value("WARENEINGANGSSCHEIN"), Value("Entwurf"), Value(), Value(number));
        settle();
        EXPECT_EQ(xb::trimBlanks(designerNames["WeNr"]), "");
        EXPECT_EQ(xb::trimBlanks(designerNames["Lieferantenname"]), lists::kSampleName);
        EXPECT_EQ(xb::trimBlanks(designerNames["LieferantenNr"]), "12345");
    }
    designerNames.clear();
    lists::WlWEINFunc(Value("582"), Value(true), Value("WARENEINGANGSSCHEIN"), Value("Entwurf"), Value(), Value("000003"));
    settle();
    EXPECT_EQ(xb::trimBlanks(designerNames["WeNr"]), "000003") << "the designer sees the receipt's variables";
}

// The receipts window's menu prints the note of the receipt under its cursor.
TEST_F(PurchaseLists, TheReceiptsWindowPrintsTheCurrentReceiptsNote)
{
    using namespace zem::listwin;
    const ListDef def{.function = "WARTWE", .table = "Wein", .slot = slot::WEin, .title = "Protokoll Wareneingang",
                      .mask = "550", .browse = 550, .rightsKey = "", .menu = "52003", .history = false};
    ASSERT_TRUE(openList(def, ListCall{}));
    settle();
    auto b = zem::XbpZemBrowse::of(zem::Tbget(Value(550)));
    ASSERT_TRUE(b);
    dbe::WorkArea& receipts = area(b->alias());
    press(b, Qt::Key_PageUp, Qt::ControlModifier);
    for (int i = 0; i < 10 && trim(receipts.fieldGet(receipts.fieldPos("WENR"))) != "000003"; ++i)
        press(b, Qt::Key_Down);
    ASSERT_EQ(trim(receipts.fieldGet(receipts.fieldPos("WENR"))), "000003");
    ASSERT_TRUE(chooseMenu(window("550"), "Wareneingang", "Wareneingangsschein"));
    printFirstForm();
    EXPECT_EQ(trimmedColumn("WENR"), (Texts{"000003", "000003"}));
    EXPECT_EQ(xb::trimBlanks(variables["WENR"]), "000003");
}

// The three supplier lists: every row with the supplier's name, the remark for a supplier not on file.
TEST_F(PurchaseLists, SupplierListsNameTheSupplierOrTheRemark)
{
    using P = std::pair<std::string, std::string>;
    const struct {
        const char* entry;
        std::map<std::string, P> suppliers;
    } cases[] = {
        {"Eingangsrechnungen", {{"DH-2026-014/", {"Druckerei Hoffmann GmbH", "70001"}},
                                {"PK-7781/", {"Papier Köhler KG", "70002"}},
                                {"BB-118/", {"Buchbinderei Berger", ""}}}},
        {"Offene Verbindlichkeiten", {{"PK-7781/", {"Papier Köhler KG", "70002"}}, {"BB-118/", {"Buchbinderei Berger", ""}}}},
        {"Zahlungsausgänge", {{"DH-2026-014/", {"Druckerei Hoffmann GmbH", "70001"}}, {"PK-7781/", {"Papier Köhler KG", "70002"}}}},
    };
    const int areas = openAreas();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        printFromMenu(c.entry);
        EXPECT_EQ(suppliersByRow("RECHNUNG"), c.suppliers);
        EXPECT_EQ(openAreas(), areas);
        EXPECT_NE(pdfText().find("PK-7781"), std::string::npos);
    }
}

// The designers: the supplier samples besides the table's fields; the receipts' article samples from the
// first article.
TEST_F(PurchaseLists, TheDesignerSeesTheSamples)
{
    lists::WlEinRechOPFunc(Value("2550_OP"), Value(true), Value("KREDITOREN_OP"), Value("Entwurf"));
    settle();
    EXPECT_EQ(xb::trimBlanks(designerNames["Lieferantenname"]), lists::kSampleName);
    EXPECT_EQ(xb::trimBlanks(designerNames["LieferantenNr"]), "12345");
    EXPECT_TRUE(designerNames.count("BEZAHLT"));
    designerNames.clear();
    lists::WlWEINFunc(Value("581"), Value(true), Value("WARENEINGANG"), Value("Entwurf"), Value(), Value());
    settle();
    EXPECT_EQ(xb::trimBlanks(designerNames["Artikel"]), "1001");
    EXPECT_EQ(xb::trimBlanks(designerNames["Artikel_Bezeichnung"]), "Die Stadt am Fluss");
    EXPECT_TRUE(designerNames.count("WENR"));
}

// A table held by another workstation ends the run before anything prints: message 1550, every table
// the run opened closed again and its registrations gone.
TEST_F(PurchaseLists, ATableHeldElsewherePrintsNothingAndLeavesNothingOpen)
{
    const struct {
        const char* entry;
        const char* table;
        const char* dir;
    } cases[] = {
        {"Auftragsliste", "WPOSTEN", nullptr},   {"Bestellliste", "AZADR", nullptr},
        {"Reservierungen", "WPOSTEN", nullptr},  {"Reservierungen", "ADRESSEN", nullptr},
        {"Wareneingänge", "ALIEF", nullptr},     {"Wareneingänge", "WARTIKEL", "G"},
        {"Eingangsrechnungen", "WRECHEIN", nullptr}, {"Offene Verbindlichkeiten", "ADRESSEN", nullptr},
        {"Zahlungsausgänge", "WZLGAUS", nullptr},
    };
    const int areas = openAreas();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.table);
        shown.clear();
        oxa::test::HeldElsewhere held(zem::GenFname(c.table, c.dir ? Value(c.dir) : Value()));
        ASSERT_TRUE(held.held());
        printFromMenu(c.entry);
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(shown, std::vector<int>{1550});
        EXPECT_EQ(openAreas(), areas);
        for (int browse : {524, 540, lists::kReceiptsList, lists::kPurchaseList})
            for (int s : {slot::WPosten, slot::WhRech, slot::WAuftrag, slot::WBestell})
                EXPECT_TRUE(zem::MskAliasget(Value(browse), Value(s)).isNil()) << browse << "/" << s;
    }
}

}  // namespace
}  // namespace w32test
