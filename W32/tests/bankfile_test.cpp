// The bank-file run of a payment-transfer set, started from the set window's menu as a clerk starts it.
// Each expected file is built here byte by byte from the record layouts (position, width, content as
// the bank's bytes), without the writer; a field parser checks every file's widths and padding and
// recomputes record E's sums from the C records. Cases: two direct debits; a credit transfer with the
// orderer's second name; a set without orders; orders that cannot be paid (left out, listed, named in the
// history); the own account missing or incomplete; a processed set and a re-run after a reset; a data
// directory that cannot be written; a collection while the file is written; the progress window.
#include "W32/tests/boxbykeys.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/dtauscheck.h"
#include "W32/tests/transfersfixture.h"
#include "W32/tests/w32fixture.h"
#include "W32/transfers/bankfile.h"
#include "W32/transfers/dtaus.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/setwindows.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/codepage.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using xb::Date;
using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace fs = std::filesystem;
namespace tr = w32::transfers;
using namespace transfertest;

constexpr const char* kSet = "0000123456";
const Date kSetDate = Date::fromYmd(2026, 3, 5);

// The bank's bytes (DIN 66003) for the umlauts the tests use.
constexpr const char* kUe = "\x5D";  // Ü
constexpr const char* kOe = "\x5C";  // Ö
constexpr const char* kAe = "\x5B";  // Ä

std::string pad(std::string bytes, size_t width)
{
    bytes.resize(width, ' ');
    return bytes;
}
std::string blanks(size_t n) { return std::string(n, ' '); }

// A record of size bytes from its fields (1-based position, width, bytes); every byte must be given once.
struct Fld {
    int pos;
    size_t len;
    std::string bytes;
};
std::string record(size_t size, const std::vector<Fld>& fields)
{
    std::string r(size, '\0');
    std::vector<int> given(size, 0);
    for (const Fld& f : fields) {
        EXPECT_EQ(f.bytes.size(), f.len) << "field at " << f.pos;
        for (size_t i = 0; i < f.len && f.pos - 1 + i < size; ++i) {
            r[f.pos - 1 + i] = i < f.bytes.size() ? f.bytes[i] : '?';
            ++given[f.pos - 1 + i];
        }
    }
    for (size_t i = 0; i < size; ++i)
        EXPECT_EQ(given[i], 1) << "byte " << i + 1 << " of a record of " << size;
    return r;
}

// The own account as the demo client has it.
struct Own {
    std::string blz = "12050555", account = "0012345678", name = pad("DEMO-VERLAG GMBH", 27),
                orderer = pad("DEMO-VERLAG GMBH", 27), more;  // more: 27 bytes, or empty without a second name
};

std::string recordA(bool debit, const Own& own, const std::string& ddmmyy)
{
    return record(128, {{1, 4, "0128"},
                        {5, 1, "A"},
                        {6, 2, debit ? "LK" : "GK"},
                        {8, 8, own.blz},
                        {16, 8, "00000000"},
                        {24, 27, own.name},
                        {51, 6, ddmmyy},
                        {57, 4, blanks(4)},
                        {61, 10, own.account},
                        {71, 10, std::string(kSet).substr(5, 4) + "000001"},
                        {81, 47, blanks(47)},
                        {128, 1, "1"}});
}

struct Pay {
    std::string blz, account, key, cents, payee, purpose, document;
};
std::string recordC(const Own& own, const Pay& p)
{
    return record(256, {{1, 4, own.more.empty() ? "0216" : "0245"},
                        {5, 1, "C"},
                        {6, 8, "00000000"},
                        {14, 8, p.blz},
                        {22, 10, p.account},
                        {32, 13, "0000000000000"},
                        {45, 5, p.key},
                        {50, 1, " "},
                        {51, 11, "00000000000"},
                        {62, 8, own.blz},
                        {70, 10, own.account},
                        {80, 11, p.cents},
                        {91, 3, blanks(3)},
                        {94, 27, p.payee},
                        {121, 8, blanks(8)},
                        {129, 27, own.orderer},
                        {156, 27, p.purpose},
                        {183, 1, "1"},
                        {184, 2, blanks(2)},
                        {186, 2, own.more.empty() ? "01" : "02"},
                        {188, 29, "02" + p.document},
                        {217, 29, own.more.empty() ? blanks(29) : "03" + own.more},
                        {246, 11, blanks(11)}});
}

std::string recordE(const std::string& count, const std::string& accounts, const std::string& blzs,
                    const std::string& amount)
{
    return record(128, {{1, 4, "0128"},
                        {5, 1, "E"},
                        {6, 5, blanks(5)},
                        {11, 7, count},
                        {18, 13, "0000000000000"},
                        {31, 17, accounts},
                        {48, 17, blzs},
                        {65, 13, amount},
                        {78, 51, blanks(51)}});
}

void checkFields(const std::string& file) { dtauscheck::checkFile(file); }

// Root may write anywhere: the test takes that right away from its thread while a directory is read-only.
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(fs::path dir) : dir_(std::move(dir))
    {
        fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ReadOnlyDirectory()
    {
        if (lowered_)
            syscall(SYS_capset, &header_, saved_);
        fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    }

private:
    fs::path dir_;
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

class BankFile : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        answerInTurn(shown, answers, answer, &texts);
        tr::setCopyFolder("");
        // The copy's save dialog is cancelled unless a test chooses a file.
        xb::xbp::setStandardDialogHook([this](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d)
                return;
            if (copyTo.empty()) {
                d->reject();
                return;
            }
            d->selectFile(QString::fromStdString(copyTo.string()));
            static_cast<QDialog*>(d)->accept();
        });
    }
    void TearDown() override
    {
        tr::setBankRunHook(nullptr);
        xb::xbp::setStandardDialogHook(nullptr);
        w32test::Session::TearDown();
    }

    // The set of the tests: its header, orders (customer, order number, document number, text key) and
    // the customers' documents (customer, amount, purpose).
    struct OrderSeed {
        const char* ref;
        const char* number;
        const char* document;
        const char* key = "05000";
    };
    struct DocSeed {
        const char* ref;
        double amount;
        const char* purpose;
    };
    static void seedSet(const char* kind, const char* account, const std::vector<OrderSeed>& orders,
                        const std::vector<DocSeed>& docs, Date date = kSetDate)
    {
        appendRows("ZvExpCtl", {{{"ZSNR", Value(kSet)}, {"ZSDATUM", Value(date)}, {"ZSTYP", Value(kind)},
                                 {"DTA", Value("J")}, {"ZSKONTO", Value(account)}, {"ZAANZAHL", Value(double(docs.size()))}}});
        std::vector<Fields> o, d;
        for (const OrderSeed& s : orders)
            o.push_back({{"ZSNR", Value(kSet)}, {"ZANR", Value(s.number)}, {"DATAREFNRK", Value(s.ref)},
                         {"BELNR", Value(s.document)}, {"ZATXTSCHL", Value(s.key)}, {"ZABETRAG", Value(1.0)}});
        for (const DocSeed& s : docs)
            d.push_back({{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value(s.ref)}, {"ZAZWECK", Value(s.purpose)},
                         {"ZABETRAG", Value(s.amount)}});
        appendRows("ZvExpAuf", o);
        if (std::string(kind) == "L")
            appendDebits(d);
        else
            appendRows("ZvDetAuf", d);
    }
    // Documents of a direct-debit set, each with the open item the bank file collects from (numbered here
    // unless the row names its document): an open invoice, or an open credit note for an amount below 0.
    static void appendDebits(std::vector<Fields> rows)
    {
        static int next = 0;
        for (Fields& row : rows) {
            std::string number, ref;
            double amount = 0;
            for (const auto& [name, v] : row) {
                const std::string field(name);
                number = field == "BELNR" ? v.toStr() : number;
                ref = field == "DATAREFNRK" ? v.toStr() : ref;
                amount = field == "ZABETRAG" ? v.toNum() : amount;
            }
            if (number.empty()) {
                number = std::to_string(810000 + ++next);
                row.emplace_back("BELNR", Value(number));
            }
            appendRows("Wopdeb", {{{"RECHNUNG", Value(number)}, {"TYP", Value(amount < 0 ? "G" : "R")},
                                   {"DATUM", Value(kSetDate)}, {"DATAREFNRK", Value(ref)}, {"SUMMEB", Value(amount)}}});
        }
        appendRows("ZvDetAuf", rows);
    }
    static void seedBank(const char* ref, const char* account, const char* blz, const char* holder,
                         const char* name = "")
    {
        appendRows("Abanken", {{{"DATAREFNRK", Value(ref)}, {"KONTO", Value(account)}, {"BLZ", Value(blz)},
                                {"ZVKTOBEZ1", Value(holder)}, {"KONTOBEZ", Value(name)}}});
    }
    // The two customers of the demo with their bank accounts.
    static void seedTwoCustomers()
    {
        seedBank("0000000101", "12 345-67", "37040044", "Buchhandlung Müller & Söhne (Inh. J. Müller)");
        seedBank("0000000102", "0987654321", "50010517", "", "Schäfer'sche Buchhandlung");
    }
    // A field of the client's own account (configuration directory), as the supervisor keeps it.
    static void setOwnAccount(const char* account, const char* field, const char* value)
    {
        ASSERT_TRUE(zem::NeUse(Value("MaBank"), Value("OWNBANK"), Value("C")));
        dbe::WorkArea* wa = dbe::areaByAlias("OWNBANK");
        for (wa->goTo(1); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("KONTO")).toStr()) == account)
                storeField(wa, field, Value(value));
        zem::NeUse(Value(), Value("OWNBANK"));
    }
    void openSets()
    {
        xb::callFunction("ZvExp", xb::Args());
        settle();
        ASSERT_TRUE(window("750"));
    }
    void runFromMenu()
    {
        shown.clear();
        texts.clear();
        ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei erstellen"));
    }
    static std::string bankFile() { return tr::ZvExpDTAFName(Value(kSet)); }
    static std::string fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static Row header()
    {
        for (const Row& r : rowsOf("ZvExpCtl"))
            if (text(r, "ZSNR") == kSet)
                return r;
        return {};
    }
    static Row order(const char* number)
    {
        for (const Row& r : rowsOf("ZvExpAuf"))
            if (text(r, "ZANR") == number)
                return r;
        return {};
    }
    static std::vector<std::string> history()
    {
        std::vector<std::string> out;
        for (const Row& r : rowsOf("Dbchange"))
            if (text(r, "AKTION") == "A")
                out.push_back(text(r, "CHANGES"));
        return out;
    }

    std::deque<int> answers;
    std::vector<std::string> texts;
    fs::path copyTo;
};

// The two demo customers' payments as the file must hold them.
const Pay kMuellerPays{"37040044", "0001234567", "05000", "00000015055",
                       std::string("BUCHHANDLUNG M") + kUe + "LLER & S" + kOe + "HNE",
                       std::string("RECHNUNG 100500 B") + kUe + "CHERSENDU", pad("BELEG  RE-2006/4711", 27)};
const Pay kSchaeferPays{"50010517", "0987654321", "05000", "00000003000",
                        pad(std::string("SCH") + kAe + "FERSCHE BUCHHANDLUNG", 27), pad("ABO 2026/", 27),
                        pad("BELEG  100510", 27)};

TEST_F(BankFile, TwoDirectDebitsGiveTheFileByteForByteAndMarkTheirOrders)
{
    seedTwoCustomers();
    seedSet("L", "0012345678", {{"0000000101", "000001", "RE-2006/4711"}, {"0000000102", "000002", "100510"}},
            {{"0000000101", 100.0, "Rechnung 100500: Büchersendung (März)"}, {"0000000101", 50.55, "Rg. 100501"},
             {"0000000102", 30.0, "Abo 2026"}});
    openSets();
    // While the file is written: the progress window, its picture.
    bool progressShown = false;
    tr::setBankRunHook([&] {
        auto w = window("750ZVGEN");
        EXPECT_FALSE(window("750")->isEnabled()) << "the set window waits for the run";
        progressShown = w && w->getTitle() == "Erstellung DTA Datei" && w->widget();
        if (progressShown)
            w->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/transfers_dtaprogress.png")));
    });
    runFromMenu();
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(window("750ZVGEN")) << "the progress window goes with the run";
    EXPECT_EQ(shown, (std::vector<int>{2513, 2514})) << "written; the copy was cancelled";

    const Own own;
    const std::string expected = recordA(true, own, "050326") + recordC(own, kMuellerPays) +
                                 recordC(own, kSchaeferPays) +
                                 recordE("0000002", "00000000988888888", "00000000087050561", "0000000018055");
    const std::string file = fileBytes(bankFile());
    EXPECT_EQ(file.size(), 768u);
    EXPECT_EQ(file, expected);
    checkFields(file);
    EXPECT_FALSE(fs::exists(bankFile() + ".neu"));

    const Row first = order("000001"), second = order("000002");
    EXPECT_TRUE(first.at("ZAVERARB").toBool());
    EXPECT_EQ(first.at("ZADATUM").toDate(), Date::today());
    EXPECT_EQ(cents(num(first, "ZABETRAG")), 15055);
    EXPECT_EQ(text(first, "ZAZWECK"), "Rechnung 100500: Büchersendung (März)/Rg. 100501/");
    EXPECT_EQ(text(first, "ZAKONTO"), "0001234567");
    EXPECT_TRUE(second.at("ZAVERARB").toBool());
    EXPECT_EQ(text(second, "ZAKONTO"), "0987654321");
    const Row h = header();
    EXPECT_EQ(num(h, "ZAANZAHL"), 2.0);
    EXPECT_EQ(cents(num(h, "ZSBETRAG")), 18055);
    EXPECT_EQ(h.at("ZSVERARB").toDate(), Date::today());
    EXPECT_EQ(text(h, "CHECKKONTO"), "00000000988888888");
    EXPECT_EQ(text(h, "CHECKBLZ"), "00000000087050561");
}

// A credit transfer from the second own account, whose orderer's name goes on in a second extension part.
TEST_F(BankFile, ACreditTransferWithTheOrderersSecondName)
{
    setOwnAccount("0087654321", "ZVKTOBEZ2", "Verlagsauslieferung Süd");
    seedBank("0000000105", "4711", "20050550", "Druckerei Hoffmann GmbH");
    seedSet("Ü", "0087654321", {{"0000000105", "000001", "L-2026/17", "51000"}}, {{"0000000105", 1234567.89, "RG : L-2026/17"}});
    openSets();
    runFromMenu();
    EXPECT_EQ(shown, (std::vector<int>{2513, 2514}));
    Own own;
    own.blz = "12060000";
    own.account = "0087654321";
    own.more = pad(std::string("VERLAGSAUSLIEFERUNG S") + kUe + "D", 27);
    const Pay pay{"20050550", "0000004711", "51000", "00123456789", pad("DRUCKEREI HOFFMANN GMBH", 27),
                  pad("RG  L-2026/17/", 27), pad("BELEG  L-2026/17", 27)};
    const std::string file = fileBytes(bankFile());
    EXPECT_EQ(file, recordA(false, own, "050326") + recordC(own, pay) +
                        recordE("0000001", "00000000000004711", "00000000020050550", "0000123456789"));
    checkFields(file);
}

// A run that would write no payment writes no file: first a set without orders, then the same set (still
// open) with orders that are all refused (a holder's name of letters the bank does not know, account 0,
// bank code 0). The clerk reads why (2524, the orders named), the set stays open and takes the next
// document, the reasons are in the history; once a customer's name is mended the next run pays him.
TEST_F(BankFile, ARunWithoutAPaymentWritesNoFileAndLeavesTheSetOpen)
{
    seedBank("0000000301", "4711", "37040044", "#:()", "");
    seedBank("0000000302", "0", "37040044", "Konto Null");
    seedBank("0000000303", "4712", "00000000", "BLZ Null");
    seedSet("L", "0012345678", {}, {}, Date::today());
    openSets();
    const auto noFile = [&](const std::vector<std::string>& left, const std::vector<std::string>& reasons) {
        runFromMenu();
        EXPECT_EQ(shown, std::vector<int>{2524}) << "no 2513, no copy";
        for (const std::string& n : left)
            EXPECT_NE(texts.at(0).find(n), std::string::npos) << texts[0];
        EXPECT_FALSE(fs::exists(bankFile()));
        EXPECT_TRUE(header().at("ZSVERARB").toDate().empty()) << "the set stays open";
        EXPECT_EQ(tr::ZvGetSet(Value("0012345678"), Value("L")), kSet) << "and takes the next document";
        EXPECT_EQ(history(), reasons);
        for (const std::string& n : left)
            EXPECT_FALSE(order(n.c_str()).at("ZAVERARB").toBool()) << n;
    };
    noFile({}, {});

    appendRows("ZvExpAuf", {{{"ZSNR", Value(kSet)}, {"ZANR", Value("000001")}, {"DATAREFNRK", Value("0000000301")},
                             {"BELNR", Value("A")}, {"ZATXTSCHL", Value("05000")}},
                            {{"ZSNR", Value(kSet)}, {"ZANR", Value("000002")}, {"DATAREFNRK", Value("0000000302")},
                             {"BELNR", Value("B")}, {"ZATXTSCHL", Value("05000")}},
                            {{"ZSNR", Value(kSet)}, {"ZANR", Value("000003")}, {"DATAREFNRK", Value("0000000303")},
                             {"BELNR", Value("C")}, {"ZATXTSCHL", Value("05000")}}});
    appendDebits({{{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value("0000000301")}, {"ZAZWECK", Value("Rg 1")}, {"ZABETRAG", Value(10.0)}},
                            {{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value("0000000302")}, {"ZAZWECK", Value("Rg 2")}, {"ZABETRAG", Value(20.0)}},
                            {{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value("0000000303")}, {"ZAZWECK", Value("Rg 3")}, {"ZABETRAG", Value(30.0)}}});
    const std::vector<std::string> reasons{"Fehler Auftrag 000001 Kunde 0000000301: Name des Kontoinhabers fehlt",
                                           "Fehler Auftrag 000002 Kunde 0000000302: Kontonummer 0",
                                           "Fehler Auftrag 000003 Kunde 0000000303: Bankleitzahl 00000000"};
    noFile({"000001", "000002", "000003"}, reasons);
    const Value result = tr::ZvExpDTACreate(Value(750));
    EXPECT_FALSE(result[0].toBool());
    EXPECT_EQ(result[1].arrayLen(), 3u);

    // The first customer's holder mended: his payment goes out, the other two are listed.
    ASSERT_TRUE(zem::NeUse(Value("Abanken"), Value("BANKS")));
    dbe::WorkArea* banks = dbe::areaByAlias("BANKS");
    for (banks->goTo(1); !banks->eof(); banks->skip(1))
        if (xb::trimBlanks(banks->fieldGet(banks->fieldPos("DATAREFNRK")).toStr()) == "0000000301")
            storeField(banks, "ZVKTOBEZ1", Value("Café Dürer"));
    zem::NeUse(Value(), Value("BANKS"));
    runFromMenu();
    EXPECT_EQ(shown, (std::vector<int>{2519, 2513, 2514}));
    const std::string file = fileBytes(bankFile());
    EXPECT_EQ(dtauscheck::checkFile(file), 1);
    EXPECT_EQ(file.substr(128 + 93, 27), pad("CAFE D\x5DRER", 27));
    EXPECT_EQ(header().at("ZSVERARB").toDate(), Date::today());
}

// Orders that cannot be paid stay out of the file: listed in the result and by 2519, each named in the
// set's history; the orders that can be paid are written and marked.
TEST_F(BankFile, OrdersThatCannotBePaidAreLeftOutListedAndNamed)
{
    seedTwoCustomers();
    seedBank("0000000201", "123456789012", "37040044", "Zu langes Konto");
    seedBank("0000000202", "4711", "3704004", "Kurze BLZ");
    seedBank("0000000204", "kein Konto", "37040044", "Ohne Ziffern");
    seedBank("0000000205", "4712", "37040044", "Zu viel");
    seedSet("L", "0012345678",
            {{"0000000101", "000001", "RE-2006/4711"},
             {"0000000103", "000002", "A"},
             {"0000000104", "000003", "B"},
             {"0000000201", "000004", "C"},
             {"0000000202", "000005", "D"},
             {"0000000203", "000006", "E"},
             {"0000000204", "000007", "F"},
             {"0000000205", "000008", "G"}},
            {{"0000000101", 100.0, "Rechnung 100500: Büchersendung (März)"},
             {"0000000101", 50.55, "Rg. 100501"},
             {"0000000103", 20.0, "Rg 1"},
             {"0000000103", -20.0, "Gs 1"},
             {"0000000104", -15.0, "Gs 2"},
             {"0000000201", 10.0, "Rg 3"},
             {"0000000202", 10.0, "Rg 4"},
             {"0000000203", 10.0, "Rg 5"},
             {"0000000204", 10.0, "Rg 6"},
             {"0000000205", 600000000.0, "Rg 7"},
             {"0000000205", 400000000.0, "Rg 8"}});
    openSets();
    const Value result = tr::ZvExpDTACreate(Value(750));
    ASSERT_EQ(result.arrayLen(), 2u);
    EXPECT_TRUE(result[0].toBool());
    std::vector<std::string> left;
    for (const Value& v : result[1].asArray().items)
        left.push_back(v.toStr());
    EXPECT_EQ(left, (std::vector<std::string>{"000002", "000003", "000004", "000005", "000006", "000007", "000008"}));
    EXPECT_EQ(shown, (std::vector<int>{2519, 2513, 2514}));
    for (const char* n : {"000002", "000008"})
        EXPECT_NE(texts[0].find(n), std::string::npos) << texts[0];

    const Own own;
    const std::string file = fileBytes(bankFile());
    EXPECT_EQ(file, recordA(true, own, "050326") + recordC(own, kMuellerPays) +
                        recordE("0000001", "00000000001234567", "00000000037040044", "0000000015055"));
    checkFields(file);
    EXPECT_TRUE(order("000001").at("ZAVERARB").toBool());
    for (const char* n : {"000002", "000003", "000004", "000005", "000006", "000007", "000008"}) {
        EXPECT_FALSE(order(n).at("ZAVERARB").toBool()) << n;
        EXPECT_TRUE(order(n).at("ZADATUM").toDate().empty()) << n;
    }
    // The sum is stored when it is not 0; an account is kept only when it fits.
    EXPECT_EQ(cents(num(order("000002"), "ZABETRAG")), 100);
    EXPECT_EQ(cents(num(order("000003"), "ZABETRAG")), -1500);
    EXPECT_EQ(text(order("000004"), "ZAKONTO"), "");
    EXPECT_EQ(text(order("000005"), "ZAKONTO"), "0000004711");
    EXPECT_EQ(history(), (std::vector<std::string>{"Fehler Auftrag 000002 Kunde 0000000103: Betrag 0 oder negativ",
                                                   "Fehler Auftrag 000003 Kunde 0000000104: Betrag 0 oder negativ",
                                                   "Fehler Auftrag 000004 Kunde 0000000201: Kontonummer länger als 10 Ziffern",
                                                   "Fehler Auftrag 000005 Kunde 0000000202: Bankleitzahl nicht achtstellig",
                                                   "Fehler Kunden Bankkonto 0000000203",
                                                   "Fehler Auftrag 000007 Kunde 0000000204: Kontonummer ohne Ziffern",
                                                   "Fehler Auftrag 000008 Kunde 0000000205: Betrag zu groß für die DTA-Datei",
                                                   "Fehler DTA Kopie"}));
    EXPECT_EQ(num(header(), "ZAANZAHL"), 1.0);
}

// Without a complete own account nothing is written and nothing marked (2512).
TEST_F(BankFile, TheOwnAccountMustBeCompleteOrNothingIsWritten)
{
    seedTwoCustomers();
    seedSet("L", "0000000999", {{"0000000101", "000001", "RE-2006/4711"}}, {{"0000000101", 10.0, "Rg"}});
    openSets();
    const Value missing = tr::ZvExpDTACreate(Value(750));
    EXPECT_FALSE(missing[0].toBool());
    EXPECT_EQ(shown, std::vector<int>{2512});
    EXPECT_FALSE(fs::exists(bankFile()));
    EXPECT_FALSE(order("000001").at("ZAVERARB").toBool());
    EXPECT_TRUE(header().at("ZSVERARB").toDate().empty());

    // The account there, its bank code one digit short.
    ASSERT_TRUE(zem::NeUse(Value("ZvExpCtl"), Value("SETHEAD")));
    storeField(dbe::areaByAlias("SETHEAD"), "ZSKONTO", Value("0012345678"));
    zem::NeUse(Value(), Value("SETHEAD"));
    // Then each field a bank requires in records A and C: bank code, account, the two names.
    const std::pair<const char*, const char*> faults[] = {
        {"BLZ", "1205055"}, {"BLZ", "00000000"}, {"KONTOBEZ", " "}, {"ZVKTOBEZ1", "(:)"}};
    for (const auto& [field, value] : faults) {
        SCOPED_TRACE(std::string(field) + " " + value);
        setOwnAccount("0012345678", field, value);
        shown.clear();
        EXPECT_FALSE(tr::ZvExpDTACreate(Value(750))[0].toBool());
        EXPECT_EQ(shown, std::vector<int>{2512});
        EXPECT_FALSE(fs::exists(bankFile()));
        EXPECT_FALSE(window("750ZVGEN"));
        setOwnAccount("0012345678", "BLZ", "12050555");
        setOwnAccount("0012345678", "KONTOBEZ", "Demo-Verlag GmbH");
        setOwnAccount("0012345678", "ZVKTOBEZ1", "Demo-Verlag GmbH");
    }
    // The own account number 0.
    ASSERT_TRUE(zem::NeUse(Value("ZvExpCtl"), Value("SETHEAD")));
    storeField(dbe::areaByAlias("SETHEAD"), "ZSKONTO", Value("0000000000"));
    zem::NeUse(Value(), Value("SETHEAD"));
    appendRows("MaBank", {{{"MANDNR", Value("M0001")}, {"KONTO", Value("0000000000")}, {"TYP", Value("L")},
                           {"BLZ", Value("12050555")}, {"KONTOBEZ", Value("Demo")}, {"ZVKTOBEZ1", Value("Demo")}}},
               "C");
    shown.clear();
    EXPECT_FALSE(tr::ZvExpDTACreate(Value(750))[0].toBool());
    EXPECT_EQ(shown, std::vector<int>{2512});
    EXPECT_FALSE(fs::exists(bankFile()));
}

// A processed set is refused; after the reset the run writes the file anew and marks again.
TEST_F(BankFile, AProcessedSetIsRefusedAndAResetSetIsWrittenAgain)
{
    seedTwoCustomers();
    seedSet("L", "0012345678", {{"0000000101", "000001", "RE-2006/4711"}}, {{"0000000101", 10.0, "Rg 1"}});
    openSets();
    // The orders and their documents open meanwhile: the run reads the tables in work areas of its own.
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Export einsehen"));
    ASSERT_TRUE(chooseMenu(window("750DT"), "Posten", "Posten anzeigen"));
    ASSERT_TRUE(window("750DTD"));
    runFromMenu();
    EXPECT_TRUE(window("750DT") && window("750DT")->isEnabled()) << "the run released its windows";
    const std::string before = fileBytes(bankFile());
    ASSERT_EQ(before.size(), 512u);
    runFromMenu();
    EXPECT_EQ(shown, std::vector<int>{2518});
    EXPECT_EQ(fileBytes(bankFile()), before);

    answers = {1};  // reset: yes
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    EXPECT_FALSE(fs::exists(bankFile()));
    EXPECT_TRUE(header().at("ZSVERARB").toDate().empty());
    // Another document of the customer before the second run.
    appendDebits({{{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value("0000000101")}, {"BELNR", Value("Rg 2")},
                             {"ZAZWECK", Value("Rg 2")}, {"ZABETRAG", Value(5.0)}}});
    runFromMenu();
    EXPECT_EQ(shown, (std::vector<int>{2513, 2514}));
    const std::string after = fileBytes(bankFile());
    checkFields(after);
    EXPECT_EQ(after.substr(128 + 79, 11), "00000001500");
    EXPECT_EQ(after.substr(128 + 155, 27), pad("RG 1/RG 2/", 27));
    EXPECT_TRUE(order("000001").at("ZAVERARB").toBool());
    EXPECT_EQ(cents(num(header(), "ZSBETRAG")), 1500);
}

// A data directory that cannot be written: no order marked, the set open, an earlier file unchanged (2523).
TEST_F(BankFile, AFileThatCannotBeWrittenMarksNothingAndKeepsTheOldFile)
{
    seedTwoCustomers();
    seedSet("L", "0012345678", {{"0000000101", "000001", "RE-2006/4711"}}, {{"0000000101", 10.0, "Rg 1"}});
    std::ofstream(bankFile(), std::ios::binary) << "alte Datei";
    openSets();
    {
        ReadOnlyDirectory readOnly(fs::path(bankFile()).parent_path());
        runFromMenu();
    }
    EXPECT_EQ(shown, std::vector<int>{2523});
    EXPECT_EQ(fileBytes(bankFile()), "alte Datei");
    EXPECT_FALSE(fs::exists(bankFile() + ".neu"));
    EXPECT_FALSE(order("000001").at("ZAVERARB").toBool());
    EXPECT_EQ(cents(num(order("000001"), "ZABETRAG")), 100) << "the order as it was";
    EXPECT_TRUE(header().at("ZSVERARB").toDate().empty());
    EXPECT_FALSE(window("750ZVGEN"));
    // The window takes input again, and the run goes through once the directory can be written.
    EXPECT_TRUE(window("750")->isEnabled());
    runFromMenu();
    EXPECT_EQ(shown, (std::vector<int>{2513, 2514}));
    EXPECT_EQ(fileBytes(bankFile()).size(), 512u);
}

// A collection while the file is written waits for the set's header: refused after its budget, and once
// the run has ended it opens a new set.
TEST_F(BankFile, ACollectionDuringTheRunNeverLandsInTheSetBeingWritten)
{
    seedTwoCustomers();
    seedSet("L", "0012345678", {{"0000000101", "000001", "RE-2006/4711"}}, {{"0000000101", 10.0, "Rg 1"}},
            Date::today());
    openSets();
    std::string during = "(nicht versucht)";
    tr::setBankRunHook([&] { during = tr::ZvGetSet(Value("0012345678"), Value("L")); });
    runFromMenu();
    EXPECT_EQ(during, "");
    EXPECT_EQ(shown, (std::vector<int>{2522, 2513, 2514}));
    const std::string after = tr::ZvGetSet(Value("0012345678"), Value("L"));
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, kSet);
    EXPECT_EQ(num(header(), "ZAANZAHL"), 1.0);
}

// What the file takes of each debit as its open item stands when the file is written: an item gone with
// its payment archived (paid) or without it (deleted), an item of that number of another customer only
// (not the debit's), a credit note settled in part (its rest lowers the debit), a blocked credit note (it
// lowers the debit all the same: leaving it out would take more than the customer owes), an item holding
// less than the debit's amount with nothing paid. Each document's note says what the file took and why;
// the orders' sums and purposes follow. Without the open items the file is not written and the set stays
// open (2523).
TEST_F(BankFile, EachDebitTakesWhatItsItemHoldsOpenWhenTheFileIsWritten)
{
    seedTwoCustomers();
    const char* m = "0000000101";
    const char* s = "0000000102";
    seedSet("L", "0012345678", {{m, "000001", "RE-1"}, {s, "000002", "RE-2"}}, {});
    const auto detail = [](const char* ref, const char* number, double amount) {
        return Fields{{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value(ref)}, {"BELNR", Value(number)},
                      {"ZAZWECK", Value(std::string("Rg ") + number)}, {"ZABETRAG", Value(amount)}};
    };
    appendRows("ZvDetAuf", {detail(m, "820001", 100.0), detail(m, "820002", 50.0), detail(m, "820003", 30.0),
                            detail(m, "820004", 20.0), detail(s, "820005", 80.0), detail(s, "820006", -30.0),
                            detail(s, "820007", -5.0), detail(s, "820008", 40.0)});
    const auto item = [](const char* ref, const char* number, const char* kind, double gross, double paid,
                         const char* blocked) {
        return Fields{{"RECHNUNG", Value(number)}, {"TYP", Value(kind)},         {"DATUM", Value(kSetDate)},
                      {"DATAREFNRK", Value(ref)},  {"SUMMEB", Value(gross)},     {"BEZAHLT", Value(paid)},
                      {"GESPERRTF", Value(blocked)}};
    };
    appendRows("Wopdeb", {item(s, "820003", "R", 30.0, 0, "N"), item(m, "820004", "R", 20.0, 0, "N"),
                          item(s, "820005", "R", 80.0, 0, "N"), item(s, "820006", "G", -30.0, -20.0, "N"),
                          item(s, "820007", "G", -5.0, 0, "J"), item(s, "820008", "R", 25.0, 0, "N")});
    appendRows("Wzlgein", {{{"RECHNUNG", Value("820001")}, {"DATAREFNRK", Value(m)}, {"SUMMEB", Value(100.0)},
                            {"DATUM", Value(kSetDate)}, {"BEZAHLT", Value("J")}}});
    openSets();
    runFromMenu();
    EXPECT_EQ(shown, (std::vector<int>{2790, 2514}));
    const std::string file = fileBytes(bankFile());
    ASSERT_EQ(dtauscheck::checkFile(file), 2);
    EXPECT_EQ(file.substr(128 + 79, 11), "00000002000") << "Müller: 820004 alone";
    EXPECT_EQ(file.substr(128 + 256 + 79, 11), "00000009000") << "Schäfer: 80.00 - 10.00 - 5.00 + 25.00";
    EXPECT_EQ(text(order("000001"), "ZAZWECK"), "Rg 820004/");
    EXPECT_EQ(text(order("000002"), "ZAZWECK"), "Rg 820005/Rg 820006/Rg 820007/Rg 820008/");
    EXPECT_EQ(cents(num(header(), "ZSBETRAG")), 11000);
    std::map<std::string, std::pair<std::string, long long>> notes;
    for (const Row& r : rowsOf("ZvDetAuf"))
        notes[text(r, "BELNR")] = {text(r, "ZAGRUND"), cents(num(r, "ZAEINZUG"))};
    EXPECT_EQ(notes, (std::map<std::string, std::pair<std::string, long long>>{
                         {"820001", {"bezahlt", 0}},
                         {"820002", {"gelöscht", 0}},
                         {"820003", {"gelöscht", 0}},
                         {"820004", {"", 0}},
                         {"820005", {"", 0}},
                         {"820006", {"teilweise bezahlt", -1000}},
                         {"820007", {"", 0}},
                         {"820008", {"weniger offen", 2500}}}));
    for (const char* part : {"Beleg 820001 bezahlt, nicht eingezogen (100,00 EUR)",
                             "Beleg 820002 gelöscht, nicht eingezogen (50,00 EUR)",
                             "Beleg 820006 teilweise bezahlt, -10,00 statt -30,00 EUR eingezogen",
                             "Beleg 820008 weniger offen, 25,00 statt 40,00 EUR eingezogen"}) {
        EXPECT_NE(w32test::boxLine(texts.at(0)).find(part), std::string::npos) << part << "\n" << texts[0];
    }

    // Reset; the open items cannot be opened: nothing is written, the set stays open.
    answers = {1};
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    const std::string items = zem::GenFname("Wopdeb");
    fs::rename(items, items + ".weg");
    runFromMenu();
    fs::rename(items + ".weg", items);
    EXPECT_EQ(shown, std::vector<int>{2523});
    EXPECT_NE(texts.at(0).find("Wopdeb"), std::string::npos) << texts[0];
    EXPECT_FALSE(fs::exists(bankFile()));
    EXPECT_TRUE(header().at("ZSVERARB").toDate().empty());
}

// The copy after the run takes the file to the medium the clerk chooses.
TEST_F(BankFile, TheFileIsCopiedThroughTheSaveDialog)
{
    seedTwoCustomers();
    seedSet("L", "0012345678", {{"0000000101", "000001", "RE-2006/4711"}}, {{"0000000101", 10.0, "Rg 1"}});
    openSets();
    copyTo = temp.path() / "dtaus";
    runFromMenu();
    EXPECT_EQ(shown, (std::vector<int>{2513, 2515}));
    EXPECT_EQ(fileBytes(copyTo), fileBytes(bankFile()));
    EXPECT_EQ(header().at("ZSDTACOPY").toDate(), Date::today());
}

// The run's boxes come up over its progress window while the set window waits, and take the clerk's keys.
// A set without a payment says so (2524, by Esc) and writes nothing; with a payable order added, the
// orders left out (2519, by Enter) and the file written (2513, by Esc): the run goes through to its file
// and marks.
TEST_F(BankFile, TheRunsBoxesComeUpOverItsProgressWindowAndTakeKeys)
{
    seedTwoCustomers();
    seedBank("0000000202", "4711", "3704004", "Kurze BLZ");
    seedSet("L", "0012345678", {{"0000000202", "000002", "D"}}, {{"0000000202", 10.0, "Rg 4"}});
    openSets();
    const struct {
        const char* what;
        std::vector<QKeyCombination> keys;
        std::vector<int> boxes;
        size_t inRun;  // the first boxes, which come while the run works
        bool written;
    } cases[] = {
        {"no payment", {Qt::Key_Escape}, {2524}, 1, false},
        {"one order left out", {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Escape}, {2519, 2513, 2514}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.written)
            appendRows("ZvExpAuf", {{{"ZSNR", Value(kSet)}, {"ZANR", Value("000001")}, {"DATAREFNRK", Value("0000000101")},
                                     {"BELNR", Value("RE-2006/4711")}, {"ZATXTSCHL", Value("05000")}}});
        if (c.written)
            appendDebits({{{"ZSNR", Value(kSet)}, {"DATAREFNRK", Value("0000000101")},
                                     {"ZAZWECK", Value("Rg 1")}, {"ZABETRAG", Value(10.0)}}});
        {
            w32test::BoxesByKeys keys(c.keys, &shown);
            runFromMenu();
            ASSERT_EQ(shown, c.boxes);
            EXPECT_EQ(keys.boxes[0].under, "Erstellung DTA Datei");
            for (size_t i = 0; i < c.inRun; ++i)
                EXPECT_TRUE(keys.boxes[i].front) << shown[i];
            EXPECT_NE(keys.boxes[0].text.find("000002"), std::string::npos) << keys.boxes[0].text;
        }
        EXPECT_FALSE(window("750ZVGEN")) << "the progress window goes with the run";
        EXPECT_TRUE(window("750")->isEnabled()) << "the set window takes input again";
        EXPECT_EQ(fs::exists(bankFile()), c.written);
        EXPECT_EQ(header().at("ZSVERARB").toDate(), c.written ? Date::today() : Date());
        EXPECT_FALSE(order("000002").at("ZAVERARB").toBool());
    }
    EXPECT_EQ(dtauscheck::checkFile(fileBytes(bankFile())), 1);
    EXPECT_TRUE(order("000001").at("ZAVERARB").toBool());
}

// The text conversion and the checks of a payment, without tables.
TEST(DtausRecords, TextConversionAndPaymentChecks)
{
    namespace d = w32::transfers::dtaus;
    const std::pair<const char*, std::string> texts[] = {
        {"", ""},
        {"Müller: (Café) a-z", "MÜLLER CAFE A-Z"},
        {"Œuvre, Ångström, Øre, Łódź", "OEUVRE, ANGSTRÖM, ORE, LODZ"},
        {"Æbelø Straße", "AEBELO STRAßE"},
        {"éàè", "EAE"},
        {"#:()<>;!?'\"", ""},
        {"äöü ÄÖÜ ß $%&*+,-./ 09", "ÄÖÜ ÄÖÜ ß $%&*+,-./ 09"},
        {"Straße #1 <Berlin>; Mitte!", "STRAßE 1 BERLIN MITTE"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
    };
    for (const auto& [in, out] : texts)
        EXPECT_EQ(d::convertText(in), out + blanks(27 - xb::utf8Length(out))) << in;
    EXPECT_EQ(tr::ZvExpDTAKonv(Value("é:ö")), "EÖ" + blanks(25));

    // Of a long document number the first 20 characters fit behind "BELEG  ".
    d::Header h{.ownBankCode = "12050555", .ownAccount = "12345678", .setNumber = kSet, .setDate = kSetDate};
    d::Payment p{.bankCode = "37040044", .account = "1", .textKey = "05000", .payee = "A", .document = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", .cents = 1};
    EXPECT_EQ(d::checkPayment(p), d::Fault::None);
    EXPECT_EQ(d::recordC(h, p).substr(187, 29), "02BELEG  ABCDEFGHIJKLMNOPQRST");
    const std::pair<d::Payment, d::Fault> faults[] = {
        {{.bankCode = "37040044", .account = "1", .textKey = "05000", .payee = "A", .cents = 0}, d::Fault::NotPositive},
        {{.bankCode = "37040044", .account = "1", .textKey = "05000", .payee = "A", .cents = 100000000000}, d::Fault::AmountTooLarge},
        {{.bankCode = "37040044", .account = "1", .textKey = "05000", .payee = "A", .cents = 99999999999}, d::Fault::None},
        {{.bankCode = "37040044", .account = "-", .textKey = "05000", .payee = "A", .cents = 1}, d::Fault::NoAccountDigits},
        {{.bankCode = "37040044", .account = "12345678901", .textKey = "05000", .payee = "A", .cents = 1}, d::Fault::AccountTooLong},
        {{.bankCode = "3704 044", .account = "1", .textKey = "05000", .payee = "A", .cents = 1}, d::Fault::BadBankCode},
        {{.bankCode = "37040044", .account = "1", .textKey = "", .payee = "A", .cents = 1}, d::Fault::BadTextKey},
        {{.bankCode = "37040044", .account = "0", .textKey = "05000", .payee = "A", .cents = 1}, d::Fault::AccountZero},
        {{.bankCode = "37040044", .account = "000-000", .textKey = "05000", .payee = "A", .cents = 1}, d::Fault::AccountZero},
        {{.bankCode = "00000000", .account = "1", .textKey = "05000", .payee = "A", .cents = 1}, d::Fault::BankCodeZero},
        {{.bankCode = "37040044", .account = "1", .textKey = "05000", .payee = " #:() ", .cents = 1}, d::Fault::NoPayee},
    };
    for (const auto& [pay, fault] : faults)
        EXPECT_EQ(d::checkPayment(pay), fault) << d::faultText(fault);
}

}  // namespace
