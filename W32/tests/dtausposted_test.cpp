// Direct debits from posted invoices into the bank file a bank accepts. Thirty customers who pay by direct
// debit, their invoices posted from the invoice list; the set's bank file written from the set window's
// menu and read back by an independent reader of the format (dtauscheck.h). Names with umlauts, ß,
// accents, strokes and more than 27 characters reach the file in the bank's character set; customers
// whose bank connection cannot be debited (no holder's name, account 0, bank code 0, none at all) are
// named to the clerk at posting, left out of the file and named in the set's history.
#include "W32/tests/boxtext.h"
#include "W32/tests/dtauscheck.h"
#include "W32/tests/paymentkeys.h"
#include "W32/tests/postedfixture.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/setwindows.h"
#include "platform/macro/registry.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace w32test {
namespace {

namespace tr = w32::transfers;
using transfertest::appendRows;

struct Customer {
    std::string ref, kunr, name;
    const char* account;
    const char* blz;
    std::string holder;
    const char* refused;  // why the bank file leaves the customer out; nullptr: paid
    std::string payee;    // the payee's name as the file holds it (27 bytes)
};

class DtausPosted : public PostedDocs {
protected:
    void SetUp() override
    {
        PostedDocs::SetUp();
        if (HasFatalFailure())
            return;
        seedLorenzBank();
        tr::setCopyFolder("");
        xb::xbp::setStandardDialogHook([](QWidget* w) {
            if (auto* d = qobject_cast<QFileDialog*>(w))
                d->reject();
        });
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            texts.push_back(box.text);
            return answer;
        });
    }
    void TearDown() override
    {
        xb::xbp::setStandardDialogHook(nullptr);
        PostedDocs::TearDown();
    }
    std::vector<std::string> texts;
};

std::string padded(std::string bytes)
{
    bytes.resize(27, ' ');
    return bytes;
}

TEST_F(DtausPosted, DebitsOfPostedInvoicesGiveAFileTheBankAccepts)
{
    std::vector<Customer> customers{
        {"", "", "Buchhandlung Müller & Söhne", "12 345-67", "37040044", "Buchhandlung Müller & Söhne (Inh. J. Müller)",
         nullptr, "BUCHHANDLUNG M\x5DLLER & S\x5CHNE"},
        {"", "", "Straßburger Bücherstube", "4711", "50010517", "Straßburger Bücherstube", nullptr,
         padded("STRA\x7E" "BURGER B\x5D" "CHERSTUBE")},
        {"", "", "Librairie Générale", "987654321", "20050550", "Librairie Générale à Genève", nullptr,
         "LIBRAIRIE GENERALE A GENEVE"},
        {"", "", "Ångström & Søn", "55", "30020900", "Ångström & Søn – Æbeltoft", nullptr,
         padded("ANGSTR\x5CM & SON  AEBELTOFT")},
        {"", "", "Lange Namen", "1", "10020030", std::string(40, 'x') + " und Söhne", nullptr, std::string(27, 'X')},
        {"", "", "Ohne Inhaber", "4712", "37040044", "", "Name des Kontoinhabers fehlt", ""},
        {"", "", "Nur Zeichen", "4713", "37040044", "(éàè) wird zu EAE", nullptr, padded("EAE WIRD ZU EAE")},
        {"", "", "Konto Null", "0", "37040044", "Konto Null", "Kontonummer 0", ""},
        {"", "", "BLZ Null", "4714", "00000000", "BLZ Null", "Bankleitzahl 00000000", ""},
        {"", "", "Ohne Bank", "", "", "", "keine Bankverbindung", ""},
    };
    for (int i = 0; i < 20; ++i)
        customers.push_back({"", "", "Kunde " + std::to_string(i), "", "", "Bücherei Nummer " + std::to_string(i), nullptr,
                             padded("B\x5D" "CHEREI NUMMER " + std::to_string(i))});
    for (size_t i = 0; i < customers.size(); ++i) {
        Customer& c = customers[i];
        c.ref = "T0000001" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        c.kunr = std::to_string(30000 + i);
        if (!*c.account && !c.refused) {
            c.account = "123456";
            c.blz = "37040044";
        }
        seed("Adressen", {{{"DATAREFNR", Value(c.ref)}, {"KUNR", Value(c.kunr)}, {"NAME", Value(c.name)},
                           {"ORT", Value("Köln")}, {"DEBKONTO", Value(std::to_string(11000 + i))}, {"LS", Value("J")}}});
        if (*c.account)
            appendRows("Abanken", {{{"DATAREFNRK", Value(c.ref)}, {"KONTO", Value(c.account)}, {"BLZ", Value(c.blz)},
                                    {"ZVKTOBEZ1", Value(c.holder)}, {"KONTOBEZ", Value("")}}});
    }

    // Posting names each customer whose debit the bank file would leave out.
    for (size_t i = 0; i < customers.size(); ++i) {
        const Customer& c = customers[i];
        SCOPED_TRACE(c.name);
        texts.clear();
        posted(kInvoices, std::to_string(200200 + i), c.ref.c_str(), {{"1001", 1, 10.0 + double(i), 1}});
        const auto warned = std::find(shown.begin(), shown.end(), 2525);
        if (c.refused) {
            ASSERT_NE(warned, shown.end()) << ::testing::PrintToString(shown);
            std::string t = texts[size_t(warned - shown.begin())];
            std::replace(t.begin(), t.end(), '\n', ' ');
            EXPECT_NE(t.find(c.kunr + " " + c.name), std::string::npos) << t;
            EXPECT_NE(t.find(c.refused), std::string::npos) << t;
        } else {
            EXPECT_EQ(warned, shown.end()) << ::testing::PrintToString(texts);
        }
    }

    xb::callFunction("ZvExp", xb::Args());
    settle();
    ASSERT_TRUE(window("750"));
    shown.clear();
    texts.clear();
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei erstellen"));
    EXPECT_EQ(shown, (std::vector<int>{2519, 2513, 2514}));

    const std::vector<Row> sets = rowsOf("ZvExpCtl");
    ASSERT_EQ(sets.size(), 1u);
    const std::string path = tr::ZvExpDTAFName(Value(trim(sets[0].at("ZSNR"))));
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paid = 0;
    for (const Customer& c : customers)
        paid += c.refused ? 0 : 1;
    EXPECT_EQ(dtauscheck::checkFile(file), (long long)paid);
    // Every paid customer's record by its name.
    std::vector<std::string> payees;
    for (size_t base = 128; base + 256 <= file.size() && file[base + 4] == 'C'; base += 256)
        payees.push_back(file.substr(base + 93, 27));
    for (const Customer& c : customers) {
        if (!c.refused) {
            EXPECT_NE(std::find(payees.begin(), payees.end(), c.payee), payees.end()) << c.name << ": " << c.payee;
        }
    }

    // The refused ones are named in the set's history, each with its reason.
    std::vector<std::string> history;
    for (const Row& r : rowsOf("Dbchange"))
        if (trim(r.at("AKTION")) == "A")
            history.push_back(trim(r.at("CHANGES")));
    for (const Customer& c : customers) {
        if (!c.refused)
            continue;
        const std::string why = std::string(c.refused) == "keine Bankverbindung" ? "Fehler Kunden Bankkonto " + c.ref
                                                                                  : "Kunde " + c.ref + ": " + c.refused;
        EXPECT_EQ(std::count_if(history.begin(), history.end(), [&](const std::string& h) { return h.ends_with(why); }), 1)
            << why << "\n" << ::testing::PrintToString(history);
    }
}

// An invoice of a direct-debit customer posted into the set and paid in the payment mask before the set's
// bank file is written (the mask says it waits in the set, and it is booked): the file takes nothing of
// it and names it in its end box; the other customer's posted invoice is taken whole.
class PostedDebitPaid : public PaymentKeys<transfertest::BankFileByMenu<DtausPosted>> {};

TEST_F(PostedDebitPaid, APostedDebitPaidBeforeTheFileIsNotTakenAndIsNamed)
{
    const char* kBrandt = "T000000004";
    seed("Adressen", {{{"DATAREFNR", Value(kBrandt)}, {"KUNR", Value("20004")}, {"NAME", Value("Brandt")},
                       {"ORT", Value("Kiel")}, {"DEBKONTO", Value("10004")}, {"LS", Value("J")}}});
    appendRows("Abanken", {{{"DATAREFNRK", Value(kBrandt)}, {"KONTO", Value("5150")}, {"BLZ", Value("21050170")},
                            {"ZVKTOBEZ1", Value("Brandt")}}});
    posted(kInvoices, "100463", kLorenz, {{"1001", 1, 9.50, 1}});
    posted(kInvoices, "100464", kBrandt, {{"1001", 2, 19.00, 1}});
    const std::vector<Row> debits = rowsOf("ZvDetAuf");
    ASSERT_EQ(debits.size(), 2u);
    const long long lorenz = transfertest::cents(transfertest::num(debits[0], "ZABETRAG")),
                    brandt = transfertest::cents(transfertest::num(debits[1], "ZABETRAG"));
    ASSERT_GT(lorenz, 0);

    // Lorenz pays his invoice: Enter on the rest the mask proposes.
    xb::callFunction("WopDeb", xb::Args());
    settle();
    auto m = paymentMaskFor("100463");
    ASSERT_TRUE(m);
    shown.clear();
    texts.clear();
    press(amountField(*m), Qt::Key_Return);
    EXPECT_EQ(shown, std::vector<int>{2791}) << "the mask says the item waits in the set";
    EXPECT_TRUE(rowsWhere("Wopdeb", "RECHNUNG", "100463").empty()) << "settled";

    const std::string file = runBankFile();
    EXPECT_EQ(shown, (std::vector<int>{2790, 2514}));
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(boxLine(texts[0]).find("Beleg 100463 bezahlt, nicht eingezogen"), std::string::npos) << texts[0];
    ASSERT_EQ(dtauscheck::checkFile(file), 1);
    EXPECT_EQ(file.substr(128 + 21, 10), "0000005150") << "Brandt's debit alone";
    EXPECT_EQ(std::stoll(file.substr(128 + 79, 11)), brandt);
    EXPECT_EQ(file.find("100463"), std::string::npos);
}

}  // namespace
}  // namespace w32test
