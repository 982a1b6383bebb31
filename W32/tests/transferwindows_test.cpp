// The windows of the payment-transfer sets, driven by keys and menus: the set window from its menu entry
// (a second call fronts it), the orders and the details opened from the window menus and following their
// parent's row, the column functions, a new set by hand, the detail mask keeping the totals in step, the
// copy of the bank file (cancelled, done, header locked) and the reset (answered both ways, of a copied
// set); pictures of the windows.
#include "W32/tests/transfersfixture.h"
#include "W32/tests/w32fixture.h"
#include "W32/transfers/sets.h"
#include "W32/transfers/settables.h"
#include "W32/transfers/setwindows.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/macro/registry.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

#include <deque>
#include <filesystem>
#include <fstream>

namespace {

using xb::Date;
using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace fs = std::filesystem;
namespace tr = w32::transfers;
using namespace transfertest;

constexpr const char* kSetA = "0000090001";
constexpr const char* kSetB = "0000090002";

class TransferWindows : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        answerInTurn(shown, answers, answer);
        tr::setCopyFolder("");
        // Set A with two customers (two invoices and one), set B processed with one customer whose order
        // went into its file.
        appendRows("ZvExpCtl", {{{"ZSNR", Value(kSetA)}, {"ZSDATUM", Value(Date::today())}, {"ZSTYP", Value("L")},
                                 {"DTA", Value("J")}, {"ZSKONTO", Value("0012345678")}, {"ZSBETRAG", Value(180.0)},
                                 {"ZAANZAHL", Value(3.0)}},
                                {{"ZSNR", Value(kSetB)}, {"ZSDATUM", Value(Date::today())}, {"ZSTYP", Value("L")},
                                 {"DTA", Value("J")}, {"ZSKONTO", Value("0012345678")}, {"ZSBETRAG", Value(42.0)},
                                 {"ZAANZAHL", Value(1.0)}, {"ZSVERARB", Value(Date::today())}}});
        appendRows("ZvExpAuf", {{{"ZSNR", Value(kSetA)}, {"ZANR", Value("000001")}, {"DATAREFNRK", Value("0000000101")},
                                 {"BELNR", Value("100500")}, {"ZABETRAG", Value(150.0)}},
                                {{"ZSNR", Value(kSetA)}, {"ZANR", Value("000002")}, {"DATAREFNRK", Value("0000000102")},
                                 {"BELNR", Value("100510")}, {"ZABETRAG", Value(30.0)}},
                                {{"ZSNR", Value(kSetB)}, {"ZANR", Value("000001")}, {"DATAREFNRK", Value("0000000103")},
                                 {"BELNR", Value("100300")}, {"ZABETRAG", Value(42.0)}, {"ZAVERARB", Value(true)}}});
        appendRows("ZvDetAuf", {{{"ZSNR", Value(kSetA)}, {"DATAREFNRK", Value("0000000101")}, {"BELNR", Value("100500")},
                                 {"ZAZWECK", Value("100500")}, {"ZABETRAG", Value(100.0)}},
                                {{"ZSNR", Value(kSetA)}, {"DATAREFNRK", Value("0000000101")}, {"BELNR", Value("100501")},
                                 {"ZAZWECK", Value("100501")}, {"ZABETRAG", Value(50.0)}},
                                {{"ZSNR", Value(kSetA)}, {"DATAREFNRK", Value("0000000102")}, {"BELNR", Value("100510")},
                                 {"ZAZWECK", Value("Abo")}, {"ZABETRAG", Value(30.0)}},
                                {{"ZSNR", Value(kSetB)}, {"DATAREFNRK", Value("0000000103")}, {"BELNR", Value("100300")},
                                 {"ZAZWECK", Value("100300")}, {"ZABETRAG", Value(42.0)}}});
    }
    void TearDown() override
    {
        xb::xbp::setStandardDialogHook(nullptr);
        w32test::Session::TearDown();
    }
    static std::shared_ptr<XbpZemBrowse> browseOf(const char* mask)
    {
        return XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    }
    static std::string current(const char* mask, const char* field)
    {
        auto w = window(mask);
        return w ? xb::trimBlanks(zem::listwin::fieldOf(w->cargo[2].toStr(), field).toStr()) : "(zu)";
    }
    void openAll()
    {
        xb::callFunction("ZvExp", xb::Args());
        settle();
        ASSERT_TRUE(window("750"));
        ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Export einsehen"));
        ASSERT_TRUE(window("750DT"));
        ASSERT_TRUE(chooseMenu(window("750DT"), "Posten", "Posten anzeigen"));
        ASSERT_TRUE(window("750DTD"));
    }
    static Row header(const char* set)
    {
        for (const Row& r : rowsOf("ZvExpCtl"))
            if (text(r, "ZSNR") == set)
                return r;
        return {};
    }
    static std::string bankFile(const char* set) { return tr::ZvExpDTAFName(Value(set)); }
    static void writeBankFile(const char* set, const std::string& content = "0128ALK...")
    {
        std::ofstream(bankFile(set), std::ios::binary) << content;
    }
    std::deque<int> answers;
};

TEST_F(TransferWindows, TheWindowsOpenFromTheirMenusAndFollowEachOther)
{
    openAll();
    expectTablesInSlots(750, {{zem::slot::ZvExpCtl, "ZvExpCtl"}, {zem::slot::MaBank, "MaBank", "C"},
                              {zem::slot::Adressen, "Adressen"}});
    expectTablesInSlots(751, {{zem::slot::ZvExpAuf, "ZvExpAuf"}, {zem::slot::ZvDetAuf, "ZvDetAuf"},
                              {zem::slot::Adressen, "Adressen"}});
    expectTablesInSlots(752, {{zem::slot::ZvDetAuf, "ZvDetAuf"}, {zem::slot::Adressen, "Adressen"}});
    EXPECT_EQ(window("750")->getTitle(), "Zahlungsverkehr");
    EXPECT_EQ(window("750DT")->getTitle(), "Zahlungsset Aufträge");
    EXPECT_EQ(window("750DTD")->getTitle(), "Zahlungsset Auftrags-Details");
    EXPECT_TRUE(window("750DTDM"));

    // Set A: its two orders; the first order's two documents.
    EXPECT_EQ(current("750", "ZSNR"), kSetA);
    EXPECT_EQ(shownIn(*browseOf("750DT"), 1), (std::vector<std::string>{"000001", "000002"}));
    EXPECT_EQ(shownIn(*browseOf("750DTD"), 1), (std::vector<std::string>{"100500", "100501"}));
    // The column functions of the first order.
    EXPECT_EQ(tr::ZvExpGetbetrag(Value(751)), 150.0);
    EXPECT_EQ(tr::ZvExpGetAnzahl(Value(751)), 2.0);
    EXPECT_EQ(tr::ZvExpGebucht(Value(751)), "       ");
    EXPECT_EQ(tr::ZvExpKunde(Value(751), Value()), "Buchhandlung Müller & Söhne");

    // Down in the orders: the details of the second order.
    press(browseOf("750DT"), Qt::Key_Down);
    EXPECT_EQ(current("750DT", "ZANR"), "000002");
    EXPECT_EQ(shownIn(*browseOf("750DTD"), 1), (std::vector<std::string>{"100510"}));
    // Down in the sets: set B's order, already in its bank file, and its document.
    press(browseOf("750"), Qt::Key_Down);
    EXPECT_EQ(current("750", "ZSNR"), kSetB);
    EXPECT_EQ(shownIn(*browseOf("750DT"), 1), (std::vector<std::string>{"000001"}));
    EXPECT_EQ(tr::ZvExpGebucht(Value(751)), "gebucht");
    EXPECT_EQ(tr::ZvExpGetbetrag(Value(751)), 42.0);
    EXPECT_EQ(shownIn(*browseOf("750DTD"), 1), (std::vector<std::string>{"100300"}));

    // A second call fronts the open window and opens nothing more.
    const int areas = openAreas();
    xb::callFunction("ZvExp", xb::Args());
    xb::callFunction("ZvExpEinsehen", xb::Args());
    settle();
    EXPECT_EQ(openAreas(), areas);

    // Esc closes from the details up; the tables of each window go with it.
    press(browseOf("750DTD"), Qt::Key_Escape);
    EXPECT_FALSE(window("750DTD"));
    press(browseOf("750DT"), Qt::Key_Escape);
    EXPECT_FALSE(window("750DT"));
    EXPECT_TRUE(window("750"));
    press(browseOf("750"), Qt::Key_Escape);
    EXPECT_FALSE(window("750"));
    for (const char* table : {"ZVEXPCTL", "ZVEXPAUF", "ZVDETAUF", "MABANK"})
        EXPECT_FALSE(dbe::areaByAlias(table)) << table;
}

TEST_F(TransferWindows, OrdersAndDetailsNeedTheirParentWindow)
{
    const int areas = openAreas();
    xb::callFunction("ZvExpEinsehen", xb::Args());
    xb::callFunction("ZvExpPosDisp", xb::Args());
    settle();
    EXPECT_FALSE(window("750DT"));
    EXPECT_FALSE(window("750DTD"));
    EXPECT_EQ(openAreas(), areas);
}

// "Neu" (Alt+N and the button) and "Kopieren" in the set window make no set and say why: sets come from the
// postings, and one made here would stay empty. A set header made by hand by name takes the client's
// first own account, even one for credit transfers only; a copied one starts empty.
TEST_F(TransferWindows, NewAndCopySayWhyTheyMakeNoSetAndAHandMadeSetTakesTheFirstAccount)
{
    appendRows("MaBank", {{{"MANDNR", Value("M0001")}, {"KONTO", Value("0000000007")}, {"TYP", Value("Ü")},
                           {"BANK", Value("Stadtbank")}}},
               "C");
    xb::callFunction("ZvExp", xb::Args());
    settle();
    ASSERT_TRUE(window("750"));
    shown.clear();
    press(browseOf("750"), Qt::Key_N, Qt::AltModifier);
    click(xb::xbp::partFromValue(zem::listwin::barControl(Value(browseOf("750")), "Neu     ALT+N")));
    click(xb::xbp::partFromValue(zem::listwin::barControl(Value(browseOf("750")), "Kopieren")));
    EXPECT_EQ(shown, std::vector<int>(3, w32::transfers::kMsgNoSetByHand));
    ASSERT_EQ(rowsOf("ZvExpCtl").size(), 2u) << "no set made";

    // By name, on a header appended as the browse appends one, and on a copy of processed set B.
    const std::string alias = window("750")->cargo[2].toStr();
    dbe::WorkArea* ctl = dbe::areaByAlias(alias);
    ASSERT_TRUE(ctl);
    uint32_t processed = 0;
    for (uint32_t r = 1; r <= ctl->lastRec(); ++r)
        if (ctl->goTo(r) && xb::trimBlanks(zem::listwin::fieldOf(alias, "ZSNR").toStr()) == kSetB)
            processed = r;
    ASSERT_TRUE(processed);
    for (const uint32_t source : {0u, processed}) {
        ASSERT_TRUE(zem::NeAppend(Value(alias)));
        if (source) {
            EXPECT_TRUE(zem::CopyRec(Value(alias), Value("COPYNR"), Value(double(source))));
        }
        tr::ZvExpNewrecord(Value(750));
        zem::NeUnlock(Value(alias));
    }
    const auto heads = rowsOf("ZvExpCtl");
    ASSERT_EQ(heads.size(), 4u);
    for (const Row& made : {heads[2], heads[3]}) {
        EXPECT_EQ(text(made, "ZSNR"), text(made, "DATAREFNR"));
        EXPECT_EQ(made.at("ZSDATUM").toDate(), Date::today());
        EXPECT_EQ(text(made, "ZSTYP"), "L");
        EXPECT_EQ(text(made, "DTA"), "J");
        EXPECT_EQ(text(made, "ZSKONTO"), "0000000007");
        EXPECT_EQ(num(made, "ZSBETRAG"), 0.0);
        EXPECT_EQ(num(made, "ZAANZAHL"), 0.0);
        EXPECT_TRUE(made.at("ZSVERARB").toDate().empty());
    }
}

// An amount typed into the detail mask moves its order's and its set's totals; a processed set's detail
// is not changed.
TEST_F(TransferWindows, TheDetailMaskKeepsTheTotalsInStep)
{
    openAll();
    // Enter on the document brings its mask up.
    press(browseOf("750DTD"), Qt::Key_Return);
    auto mask = window("750DTDM");
    ASSERT_TRUE(mask && mask->isVisible());
    auto amount = field(*mask->drawingArea(), "ZABETRAG");
    ASSERT_TRUE(amount);
    EXPECT_TRUE(typeInto(amount, "120"));
    press(amount, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(cents(num(rowsOf("ZvDetAuf")[0], "ZABETRAG")), 12000);
    EXPECT_EQ(cents(num(rowsOf("ZvExpAuf")[0], "ZABETRAG")), 17000);
    EXPECT_EQ(cents(num(header(kSetA), "ZSBETRAG")), 20000);

    press(browseOf("750"), Qt::Key_Down);  // set B, processed
    ASSERT_EQ(current("750DTD", "BELNR"), "100300");
    shown.clear();
    press(browseOf("750DTD"), Qt::Key_Return);
    amount = field(*window("750DTDM")->drawingArea(), "ZABETRAG");
    typeInto(amount, "1");
    press(amount, Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(std::find(shown.begin(), shown.end(), 2518), shown.end());
    EXPECT_EQ(cents(num(rowsOf("ZvDetAuf")[3], "ZABETRAG")), 4200);
    EXPECT_EQ(cents(num(header(kSetB), "ZSBETRAG")), 4200);
}

TEST_F(TransferWindows, CopyOfTheBankFile)
{
    xb::callFunction("ZvExp", xb::Args());
    settle();
    ASSERT_TRUE(window("750"));
    // No file yet.
    shown.clear();
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei kopieren"));
    EXPECT_EQ(shown, std::vector<int>{2517});

    writeBankFile(kSetA, std::string(256, 'A'));
    const fs::path target = fs::path(temp.path()) / "medium";
    fs::create_directories(target);
    // Cancelled: 2514 and the history entry.
    std::string offered;
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle().toStdString(), "Speichern der DTAUS Datei");
        offered = d->selectedFiles().value(0).toStdString();
        d->reject();
    });
    shown.clear();
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei kopieren"));
    EXPECT_EQ(shown, std::vector<int>{2514});
    EXPECT_EQ(fs::path(offered).filename(), "dtaus");
    bool logged = false;
    for (const Row& r : rowsOf("Dbchange"))
        logged = logged || (text(r, "CHANGES") == "Fehler DTA Kopie" && text(r, "AKTION") == "A");
    EXPECT_TRUE(logged);
    EXPECT_TRUE(header(kSetA).at("ZSDTACOPY").toDate().empty());

    // Done: the file is there, the set stamped; the next dialog offers the same folder.
    auto saveTo = [&](const fs::path& file) {
        xb::xbp::setStandardDialogHook([&, file](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(d);
            offered = d->selectedFiles().value(0).toStdString();
            d->selectFile(QString::fromStdString(file.string()));
            static_cast<QDialog*>(d)->accept();
        });
    };
    saveTo(target / "dtaus");
    shown.clear();
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei kopieren"));
    EXPECT_EQ(shown, std::vector<int>{2515});
    EXPECT_EQ(fs::file_size(target / "dtaus"), 256u);
    EXPECT_EQ(header(kSetA).at("ZSDTACOPY").toDate(), Date::today());
    saveTo(target / "dtaus2");
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei kopieren"));
    EXPECT_EQ(fs::path(offered), target / "dtaus");

    // The header locked elsewhere: the copy is made, the stamp is not.
    storeField(dbe::areaByAlias(window("750")->cargo[2].toStr()), "ZSDTACOPY", Value(Date()));
    {
        oxa::test::HeldElsewhere held(zem::GenFname("ZvExpCtl"), 1);
        ASSERT_TRUE(held.held());
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
        saveTo(target / "dtaus3");
        shown.clear();
        ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "DTA-Datei kopieren"));
        EXPECT_EQ(shown, (std::vector<int>{102, 2515}));
        EXPECT_TRUE(fs::exists(target / "dtaus3"));
    }
    EXPECT_TRUE(header(kSetA).at("ZSDTACOPY").toDate().empty());
}

TEST_F(TransferWindows, ResetAnsweredBothWaysAndOfACopiedSet)
{
    xb::callFunction("ZvExp", xb::Args());
    settle();
    ASSERT_TRUE(window("750"));
    press(browseOf("750"), Qt::Key_Down);  // set B, processed
    writeBankFile(kSetB);

    answers = {2};  // no
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    EXPECT_FALSE(header(kSetB).at("ZSVERARB").toDate().empty());
    EXPECT_TRUE(fs::exists(bankFile(kSetB)));

    answers = {1};  // yes: open again, the file gone
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    EXPECT_TRUE(header(kSetB).at("ZSVERARB").toDate().empty());
    EXPECT_FALSE(fs::exists(bankFile(kSetB)));
    bool logged = false;
    for (const Row& r : rowsOf("Dbchange"))
        logged = logged || text(r, "CHANGES") == "Rücksetzen DTA";
    EXPECT_TRUE(logged);

    // Processed and copied out: a second question; no keeps all, yes keeps the old file under a dated name.
    dbe::WorkArea* sets = dbe::areaByAlias(window("750")->cargo[2].toStr());
    storeField(sets, "ZSVERARB", Value(Date::today()));
    storeField(sets, "ZSDTACOPY", Value(Date::today()));
    writeBankFile(kSetB, "die erste Datei");
    answers = {1, 2};
    shown.clear();
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    EXPECT_EQ(shown, (std::vector<int>{2516, 2520}));
    EXPECT_FALSE(header(kSetB).at("ZSDTACOPY").toDate().empty());
    answers = {1, 1};
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    EXPECT_TRUE(header(kSetB).at("ZSDTACOPY").toDate().empty());
    EXPECT_TRUE(header(kSetB).at("ZSVERARB").toDate().empty());
    EXPECT_FALSE(fs::exists(bankFile(kSetB)));
    const std::string kept = bankFile(kSetB) + "_" + Date::today().toDtos();
    ASSERT_TRUE(fs::exists(kept));
    std::ifstream in(kept);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "die erste Datei");

    // A set never processed: the dates stay empty, no file is there, the history has the entry.
    press(browseOf("750"), Qt::Key_Up);
    answers = {1};
    shown.clear();
    ASSERT_TRUE(chooseMenu(window("750"), "Exporte", "Zurücksetzen"));
    EXPECT_EQ(shown, std::vector<int>{2516});
    EXPECT_TRUE(header(kSetA).at("ZSVERARB").toDate().empty());
}

// The collection opens the set tables in areas of its own while the windows hold them, and leaves the
// windows' areas where they were.
TEST_F(TransferWindows, TheSetsAreWrittenWhileTheWindowsHoldTheirTables)
{
    openAll();
    const int areas = openAreas();
    const std::string sets = window("750")->cargo[2].toStr();
    const double row = dbe::areaByAlias(sets)->recNo();
    EXPECT_EQ(tr::ZvGetSet(), kSetA);  // set B, newer, is processed
    tr::ZvSetSet(Value(kSetA), Value(10.0));
    EXPECT_EQ(cents(num(header(kSetA), "ZSBETRAG")), 19000);
    EXPECT_EQ(int(num(header(kSetA), "ZAANZAHL")), 4);
    EXPECT_EQ(openAreas(), areas);
    EXPECT_EQ(dbe::areaByAlias(sets)->recNo(), row);
    // In a run the tables stay open until it ends.
    xb::Value on[] = {Value(true)}, off[] = {Value(false)};
    xb::callFunction("ZvSetRun", xb::Args(on));
    EXPECT_EQ(tr::ZvGetSet(), kSetA);
    EXPECT_EQ(tr::ZvMaGetKonto(Value("L")), "0012345678");
    EXPECT_EQ(openAreas(), areas + 3);
    xb::callFunction("ZvSetRun", xb::Args(off));
    EXPECT_EQ(openAreas(), areas);
}

TEST_F(TransferWindows, WindowsAsPictures)
{
    openAll();
    window("750")->setSize({960, 420});
    window("750DT")->setSize({900, 360});
    window("750DTD")->setSize({700, 300});
    settle();
    for (const auto& [mask, file] : {std::pair{"750", "transfers_sets.png"}, std::pair{"750DT", "transfers_orders.png"},
                                     std::pair{"750DTD", "transfers_details.png"},
                                     std::pair{"750DTDM", "transfers_detailmask.png"}}) {
        auto w = window(mask);
        ASSERT_TRUE(w && w->widget()) << mask;
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + file;
        ASSERT_TRUE(w->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000) << mask;
    }
}

}  // namespace
