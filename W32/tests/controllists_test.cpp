// The control lists of a payment-transfer set, printed from the set window's print popup and the orders
// window's menu as a clerk prints them (form choice, print dialog, PDF read back). Cases: only the orders
// in the bank file, with their customers and the set's totals; the detail list with the customer on the
// first document row of its order and an order whose documents are gone; one order of the orders window;
// a set before its run; the windows the lists need closed; the designer's samples.
#include "W32/tests/listprintfixture.h"
#include "W32/tests/transfersfixture.h"
#include "W32/transfers/controllists.h"
#include "platform/macro/registry.h"

namespace {

using xb::Date;
using xb::Value;
using transfertest::appendRows;
namespace tr = w32::transfers;

constexpr const char* kSet = "0000123456";

class ControlLists : public w32test::ListPrintSession {
protected:
    // A processed set: orders of customers 100 (in the file, its documents gone since), 101 (three
    // documents), 102 (one) in the file, 103 left out by the run.
    static void seedSet(bool processed = true)
    {
        using V = Value;
        appendRows("ZvExpCtl", {{{"ZSNR", V(kSet)}, {"ZSDATUM", V(Date::today())}, {"ZSTYP", V("L")}, {"DTA", V("J")},
                                 {"ZSKONTO", V("0012345678")}, {"ZAANZAHL", V(processed ? 3.0 : 5.0)},
                                 {"ZSBETRAG", V(processed ? 180.55 : 200.55)},
                                 {"ZSVERARB", V(processed ? Date::today() : Date())},
                                 {"CHECKKONTO", V(processed ? "00000000988888888" : "")},
                                 {"CHECKBLZ", V(processed ? "00000000087050561" : "")}}});
        auto order = [processed](const char* ref, const char* number, double amount, bool written) {
            return transfertest::Fields{{"ZSNR", V(kSet)},        {"ZANR", V(number)},
                                        {"DATAREFNRK", V(ref)},   {"BELNR", V("RE-" + std::string(number))},
                                        {"ZABETRAG", V(amount)},  {"ZAVERARB", V(processed && written)},
                                        {"ZAKONTO", V("0001234567")}};
        };
        appendRows("ZvExpAuf", {order("0000000101", "000001", 150.55, true), order("0000000102", "000002", 30.0, true),
                                order("0000000103", "000003", 20.0, false), order("0000000100", "000004", 0.0, true)});
        auto doc = [](const char* ref, const char* number, const char* purpose, double amount) {
            return transfertest::Fields{{"ZSNR", V(kSet)}, {"DATAREFNRK", V(ref)}, {"BELNR", V(number)},
                                        {"ZAZWECK", V(purpose)}, {"ZABETRAG", V(amount)}};
        };
        appendRows("ZvDetAuf", {doc("0000000101", "100500", "Rechnung 100500", 100.0),
                                doc("0000000101", "100501", "Rechnung 100501", 50.0),
                                doc("0000000101", "100502", "Rechnung 100502", 0.55),
                                doc("0000000102", "100510", "Abo 2026", 30.0),
                                doc("0000000103", "100520", "Rechnung 100520", 20.0)});
    }
    void openSets()
    {
        xb::callFunction("ZvExp", xb::Args());
        settle();
        ASSERT_TRUE(window("750"));
    }
    std::string variable(const char* name) const
    {
        return variables.count(name) ? xb::trimBlanks(variables.at(name)) : std::string("(none)");
    }
};

TEST_F(ControlLists, TheOrderListPrintsTheOrdersInTheFileWithTheirCustomersAndTheSetsTotals)
{
    seedSet();
    openSets();
    ASSERT_TRUE(choosePrintPopup("750", "Kontrollliste"));
    printFirstForm();
    EXPECT_EQ(column("ZANR"), (std::vector<std::string>{"000004", "000001", "000002"}));
    EXPECT_EQ(column("KUNDENNAME"), (std::vector<std::string>{"", "Buchhandlung Müller & Söhne", "Schäfer'sche Buchhandlung"}));
    EXPECT_EQ(column("KUNDENNR"), (std::vector<std::string>{"", "10000", "10001"}));
    EXPECT_EQ(variable("AUFTRAEGE"), "3");
    EXPECT_EQ(variable("GESAMTBETRAG"), "180.55");
    EXPECT_EQ(variable("KONTO"), "0012345678");
    EXPECT_EQ(variable("BANK"), "Sparkasse Musterstadt");
    EXPECT_EQ(variable("KONTROLLE_KONTO"), "00000000988888888");
    EXPECT_EQ(variable("KONTROLLE_BLZ"), "00000000087050561");
    const std::string pdf = pdfText();
    EXPECT_NE(pdf.find("Buchhandlung Müller & Söhne"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("00000000988888888"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("000003"), std::string::npos) << "left out by the run";
}

TEST_F(ControlLists, TheDetailListShowsTheCustomerOnTheFirstDocumentRowOfItsOrder)
{
    seedSet();
    openSets();
    ASSERT_TRUE(choosePrintPopup("750", "Detailliste"));
    printFirstForm();
    // The order whose documents are gone prints nothing, and the list goes on.
    EXPECT_EQ(column("ZANR"), (std::vector<std::string>{"000001", "000001", "000001", "000002"}));
    EXPECT_EQ(column("BELEG"), (std::vector<std::string>{"100500", "100501", "100502", "100510"}));
    EXPECT_EQ(column("ZWECK"), (std::vector<std::string>{"Rechnung 100500", "Rechnung 100501", "Rechnung 100502", "Abo 2026"}));
    std::vector<std::string> amounts;
    for (const std::string& a : column("BETRAG"))
        amounts.push_back(xb::trimBlanks(a));
    EXPECT_EQ(amounts, (std::vector<std::string>{"100.00", "50.00", "0.55", "30.00"}));
    EXPECT_EQ(column("KUNDENNAME"), (std::vector<std::string>{"Buchhandlung Müller & Söhne", "", "", "Schäfer'sche Buchhandlung"}));
    EXPECT_EQ(column("KUNDENNR"), (std::vector<std::string>{"10000", "", "", "10001"}));
    EXPECT_EQ(variable("KONTROLLE_BLZ"), "00000000087050561");
    const std::string pdf = pdfText();
    EXPECT_NE(pdf.find("Rechnung 100502"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("Rechnung 100520"), std::string::npos);
}

// One order: the order current in the orders window, which the entry needs.
TEST_F(ControlLists, OneOrderIsTheOrderCurrentInTheOrdersWindow)
{
    seedSet();
    openSets();
    shown.clear();
    tr::ZvPrnBeleg(Value(true));
    settle();
    EXPECT_EQ(shown, std::vector<int>{2688}) << "no orders window";
    EXPECT_FALSE(window("200"));

    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Export einsehen"));
    ASSERT_TRUE(window("750DT"));
    press(xb::xbp::partFromValue(zem::MskGetTb(Value("750DT"))), Qt::Key_Down);
    ASSERT_TRUE(chooseMenu(window("750DT"), "Posten", "Auftrag drucken"));
    printFirstForm();
    EXPECT_EQ(column("ZANR"), std::vector<std::string>{"000001"});
    EXPECT_EQ(column("KUNDENNAME"), std::vector<std::string>{"Buchhandlung Müller & Söhne"});
}

// Before the run no order is marked: the lists print no row, their variables the totals collected.
TEST_F(ControlLists, ASetBeforeItsRunPrintsNoOrder)
{
    seedSet(false);
    openSets();
    ASSERT_TRUE(choosePrintPopup("750", "Kontrollliste"));
    printFirstForm();
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(std::filesystem::exists(pdf()));
    designerNames.clear();
    tr::ZVPrnBFunc(Value("750"), Value(true), Value("ZVKONTROLLE"), Value("Entwurf"));
    settle();
    EXPECT_EQ(xb::trimBlanks(designerNames["Auftraege"]), "5");
    EXPECT_EQ(xb::trimBlanks(designerNames["Kontrolle_Konto"]), "");
}

// Without the set window both lists refuse (2688) and nothing opens.
TEST_F(ControlLists, WithoutTheSetWindowNothingIsPrinted)
{
    seedSet();
    for (const char* entry : {"ZvPrnBeleg", "ZvPrnBelegDetail"}) {
        shown.clear();
        xb::callFunction(entry, xb::Args());
        settle();
        EXPECT_EQ(shown, std::vector<int>{2688}) << entry;
        EXPECT_FALSE(window("200")) << entry;
    }
    shown.clear();
    tr::ZVPrnDetailFunc(Value("750D"), Value(false), Value("ZVDETAIL"), Value("Detailliste"));
    EXPECT_EQ(shown, std::vector<int>{2688});
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(printDialogs, 0);
}

TEST_F(ControlLists, TheDesignerSeesTheSamples)
{
    seedSet();
    openSets();
    tr::ZVPrnDetailFunc(Value("750D"), Value(true), Value("ZVDETAIL"), Value("Entwurf"));
    settle();
    EXPECT_EQ(dialogs, std::vector<std::string>{"Designer"});
    for (const auto& [name, sample] : std::map<std::string, std::string>{{"KundenName", w32::lists::kSampleName},
                                                                         {"KundenNr", "1234567"},
                                                                         {"Zweck", "Zweck"},
                                                                         {"Beleg", "123456"},
                                                                         {"Auftraege", "3"},
                                                                         {"Konto", "0012345678"}})
        EXPECT_EQ(designerNames.count(name) ? xb::trimBlanks(designerNames.at(name)) : "(missing)", sample) << name;
    EXPECT_EQ(xb::trimBlanks(designerNames["Betrag"]), "100.00");
    EXPECT_TRUE(designerNames.count("ZANR")) << "the order's own fields";
}

}  // namespace
