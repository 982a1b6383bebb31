// The parameter editor by group on a new installation with its demo client: what each group opens, the
// one window for every group, the user's record of ParamUsr, the pages' rows, the mail page's test mail
// and password, and the menu entries.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/params/paramgroups.h"
#include "WFUNX/params/upcalls.h"
#include "WFUNX/params/tests/pagerows.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/userparams.h"
#include "platform/macro/registry.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/value/text.h"
#include "platform/xbp/column.h"
#include "platform/xbp/controls.h"

#include <QLineEdit>

namespace paramtest {
namespace {

// Opens the parameter editor by group number, entry function and menu entry, and checks the list
// window "006", the masks beside it and what is written. The editor works in areas of its own,
// MVAL006 for the parameter record and PUSR006 for the user's record, which go away with the list
// while the context's area stays open. A call that finds the list open merely fronts it, so tests
// that go through several groups close the editor after each one. The conditions mask is replaced
// by a recorder whose arguments the tests read back.
std::shared_ptr<xb::xbp::XbpPushButton> buttonOf(xb::xbp::XbpPart& part, const std::string& caption)
{
    for (const auto& c : part.childList()) {
        // Depth first: a child that is a button with this caption is returned, otherwise its own
        // children are searched before the next sibling. Captions are compared exactly.
        if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(c); b && b->caption.toStr() == caption)
            return b;
        if (auto b = buttonOf(*c, caption))
            return b;
    }
    return nullptr;
}

// Adds to ParamTest the recorder for the conditions mask and helpers that look at open masks and
// work areas as a whole, so that a window or area left behind shows up.
class ParamGroupTest : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        // The conditions mask of the addresses stands in: its arguments are noted.
        conditionsArgs().clear();
        // set() hands back the function installed before, which is kept for TearDown.
        conditions = zem::upcalls::conditionsMask.set([](const Value& parentMask, const Value& values,
                                                         const Value& onlyPayment, const Value& menu,
                                                         const Value& rightsKey) {
            // The order here is the one the tests index by: 0 parent mask, 1 values flag, 2
            // payment only, 3 menu, 4 rights key.
            conditionsArgs() = {parentMask, values, onlyPayment, menu, rightsKey};
        });
        // What the login and the main menu left for the event loop.
        drain();
    }
    void TearDown() override
    {
        // The upcall outlives the test object, so the earlier function is put back before the base
        // class ends the session.
        zem::upcalls::conditionsMask.set(conditions);
        ParamTest::TearDown();
    }

    // The masks open beside the list, by name.
    static std::vector<std::string> openMasks()
    {
        // The names are sorted, so expected lists are written in ascending order whatever order
        // the masks were opened in: "006", "006_TEXTE", "006_TEXTK". The root window is left out,
        // which makes an empty list mean that nothing of the editor is open.
        std::vector<std::string> out;
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (rec->name() != zem::kRootMaskName)
                out.push_back(rec->name());
        std::sort(out.begin(), out.end());
        return out;
    }
    static bool areaOpen(const char* alias) { return dbe::areaByAlias(alias) != nullptr; }
    void closeEditor()
    {
        // Does nothing when the list is not open. Closing the list is enough, as the masks beside
        // it close with it.
        if (auto w = window("006"))
            close(w);
    }

    // What the fake conditions mask was called with.
    static std::vector<Value>& conditionsArgs()
    {
        // Static, because the recording lambda captures nothing and cannot reach the test object.
        // It therefore outlives each test and has to be cleared before a call whose arguments
        // matter.
        static std::vector<Value> args;
        return args;
    }
    // The function the recorder replaced.
    decltype(zem::upcalls::conditionsMask)::Fn conditions = nullptr;
};

// masks is sorted as openMasks returns it, with the list first, so masks[1] is the first window
// beside it. titles may name fewer windows than masks does.
struct GroupCase {
    Value group;
    const char* title;
    std::vector<std::string> masks;  // what is open then, the list "006" included
    std::vector<std::pair<std::string, std::string>> titles;  // mask → window title
    std::vector<std::string> headings;  // the list's columns: the group's own values
};

// Runs through the groups one after another: list title, masks beside it, work area and column
// headings, then the close and what must be gone after it. A nil group opens the mail parameters,
// the same as group 1.
TEST_F(ParamGroupTest, EachGroupOpensItsListWithWhatBelongsBeside)
{
    const GroupCase cases[] = {
        {Value(), "Mailparameter", {"006", "006M"}, {{"006M", "Maske Mailparameter"}},
         {"SMTP Host", "E-Mail Admin", "E-Mail Support"}},
        {Value(100), "Benutzerparameter", {"006", "006M"}, {{"006M", "Maske Benutzerparameter"}},
         {"Ihr Name", "Ihr Zeichen", "E-Mail-Adresse"}},
        {Value(101), "Importparameter", {"006", "006M"}, {{"006M", "Maske Importparameter"}},
         {"Importverzeichnis Rohdaten", "Dateiname Rohdaten"}},
        {Value(102), "Konditionen", {"006"}, {}, {"Versand", "Lieferung", "Zahlung", "Rabatt %"}},
        {Value(103), "Rechnungstexte", {"006", "006_TEXTE", "006_TEXTK"},
         {{"006_TEXTK", "Texteingabe Rechnungskopf Rechnungstexte"},
          {"006_TEXTE", "Texteingabe Rechnungsfuss Rechnungstexte"}},
         {"Rechnungskopf", "Rechnungsfuss"}},
        {Value(104), "MwSt.", {"006", "006M"}, {{"006M", "Maske MwSt."}}, {"MwSt 1", "MwSt 2", "Primär"}},
        {Value(106), "Datevübergabe", {"006", "006M"}, {{"006M", "Maske Datevübergabe"}},
         {"Mandant", "Berater", "Start Geschäftsjahr"}},
        {Value(107), "Bestelltext", {"006", "006_TEXTE"}, {{"006_TEXTE", "Texteingabe Bestellfuss Bestelltext"}},
         {"Bestellfuss"}},
        {Value(108), "Auftragstexte", {"006", "006_TEXTE", "006_TEXTK"},
         {{"006_TEXTK", "Texteingabe Auftragskopf Auftragstexte"}}, {"Auftragskopf", "Auftragsfuss"}},
        {Value(109), "Angebotstexte", {"006", "006_TEXTE", "006_TEXTK"},
         {{"006_TEXTE", "Texteingabe Angebotsfuss Angebotstexte"}}, {"Angebotskopf", "Angebotsfuss"}},
        {Value(1500), "Trommelerinnerung", {"006", "006_TEXTE"}, {{"006_TEXTE", "Texteingabe Trommel Trommelerinnerung"}},
         {"Trommel"}},
    };
    for (const GroupCase& c : cases) {
        // Cleared for each group, so that the arguments checked under "Konditionen" come from this
        // round's call.
        conditionsArgs().clear();
        call("ZemEditValues", {c.group});
        drain();
        auto list = window("006");
        ASSERT_TRUE(list) << c.title;
        EXPECT_EQ(list->getTitle(), c.title);
        EXPECT_EQ(openMasks(), c.masks) << c.title;
        for (const auto& [mask, title] : c.titles) {
            ASSERT_TRUE(window(mask)) << mask;
            EXPECT_EQ(window(mask)->getTitle(), title);
            EXPECT_TRUE(window(mask)->isVisible()) << mask;
        }
        const Value cargo = list->cargo;
        ASSERT_TRUE(cargo.isArray());
        EXPECT_EQ(cargo[2].toStr(), "MVAL006") << "the editor's own work area";
        // The browse is registered under the mask name of its window, so it is fetched through
        // "006" as well.
        auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("006")));
        ASSERT_TRUE(browse) << c.title;
        EXPECT_EQ(browse->m(zem::TB::TBProNr).toNum(), 6);
        std::vector<std::string> headings;
        // Columns are counted from 1. One without a heading is passed over and would show as a
        // shorter list.
        for (int i = 1; i <= browse->colCount(); ++i)
            if (auto col = browse->getColumn(i); col && col->heading())
                headings.push_back(col->heading()->caption());
        EXPECT_EQ(headings, c.headings) << c.title;
        // The nil group is filed under 1, the group it stands for.
        savePicture(list, std::string("ZemEditValues_list_") + std::to_string(int(c.group.isNil() ? 1 : c.group.asNum())));
        if (c.group.isNil()) {
            // Called without arguments, the editor takes its rights from key "0000601"; the browse
            // holds the letters found under it, not the key itself.
            EXPECT_EQ(browse->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("0000601"));
            savePicture(list, "ZemEditValues_list");
        }
        // The conditions open no registered mask of their own here, as the recorder stands in for
        // it, so there is no second picture for them.
        if (c.masks.size() > 1)
            savePicture(window(c.masks[1]), "ZemEditValues_" + std::to_string(int(c.group.isNil() ? 1 : c.group.asNum())));
        // title is a plain character pointer; the std::string makes this a comparison of the text
        // and not of addresses.
        if (c.title == std::string("Konditionen")) {
            // Has to hold before the elements are read: the vector is empty if the mask was never
            // asked for.
            ASSERT_EQ(conditionsArgs().size(), 5u);
            EXPECT_EQ(conditionsArgs()[0].toStr(), "006");
            EXPECT_TRUE(conditionsArgs()[1].toBool()) << "the values flag leaves out the credit limit";
            EXPECT_TRUE(conditionsArgs()[2].isNil() && conditionsArgs()[3].isNil());
            EXPECT_EQ(conditionsArgs()[4].toStr(), "0000601") << "the key, not its rights letters";
        }
        closeEditor();
        EXPECT_EQ(openMasks(), std::vector<std::string>{}) << c.title << ": everything closes with the list";
        EXPECT_FALSE(areaOpen("MVAL006")) << c.title;
        EXPECT_TRUE(areaOpen(alias.c_str())) << c.title << ": the context's parameter record stays open";
    }
    // A group that does not exist opens nothing.
    call("ZemEditValues", {Value(5)});
    // Neither the list nor its work area may be left behind by the unknown number.
    EXPECT_TRUE(openMasks().empty());
    EXPECT_FALSE(areaOpen("MVAL006"));
}

// Compares three sources for each entry: the Menu table's function under the key, the title the
// function opens with, and the user's rights under the key.
TEST_F(ParamGroupTest, EntryFunctionsNameTheirGroupAndAMenuEntryAsKey)
{
    // key is the entry's number in the Menu table, the value of its NUMMER field.
    struct Entry {
        const char* function;
        const char* title;
        const char* key;
    };
    const Entry entries[] = {
        {"UtParaUser", "Benutzerparameter", "0000607"},   {"AparaKondVor", "Konditionen", "000060303"},
        {"WParaReTxStd", "Rechnungstexte", "000060204"},  {"WparaMwSt", "MwSt.", "000060101"},
        {"WparaDatev", "Datevübergabe", "000060105"},     {"WParaBeTxStd", "Bestelltext", "000060203"},
        {"WParaAuTxStd", "Auftragstexte", "000060202"},   {"WParaANTxStd", "Angebotstexte", "000060201"},
        {"WParaTrTe", "Trommelerinnerung", "000060221"},
    };
    // The menu entry of each key calls its function.
    std::map<std::string, std::string> menu;
    // Opened under an alias of its own, so that the area the program may hold on the same table is
    // not moved.
    ASSERT_TRUE(zem::NeUse(Value("Menu"), Value("MENUREAD"), Value("C"), Value("C")));
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
        menu[xb::trimBlanks(dbe::FieldGet("NUMMER").toStr())] = xb::trimBlanks(dbe::FieldGet("FUNKTION").toStr());
    // NeUse without a table name closes the area.
    zem::NeUse(Value(), Value("MENUREAD"));
    for (const Entry& e : entries) {
        // A key the table does not hold yields an empty string here and so fails as a mismatch.
        EXPECT_EQ(menu[e.key], e.function) << e.key;
        EXPECT_FALSE(zem::GetKeyRights(e.key).empty()) << e.key;
        call(e.function);
        drain();
        auto list = window("006");
        ASSERT_TRUE(list) << e.function;
        EXPECT_EQ(list->getTitle(), e.title) << e.function;
        closeEditor();
    }
    // The conditions take a key of their own; without one the menu's.
    call("AparaKondVor");
    ASSERT_EQ(conditionsArgs().size(), 5u);
    EXPECT_EQ(conditionsArgs()[4].toStr(), "000060303");
    // Closed before the next call, which would otherwise front this editor instead of opening one
    // with the other key.
    closeEditor();
    call("AparaKondVor", {Value("702010806")});
    EXPECT_EQ(conditionsArgs()[4].toStr(), "702010806");
    closeEditor();
}

// The first call decides what the window shows. Two calls for other groups must change neither
// title nor masks, and the one for the user parameters must not open their table either.
TEST_F(ParamGroupTest, ASecondCallFrontsTheOpenWindowUnchanged)
{
    call("ZemEditValues");
    auto list = window("006");
    ASSERT_TRUE(list);
    const auto masks = openMasks();
    call("WparaMwSt");
    call("UtParaUser");
    EXPECT_EQ(window("006"), list);
    EXPECT_EQ(list->getTitle(), "Mailparameter");
    EXPECT_EQ(openMasks(), masks);
    EXPECT_FALSE(areaOpen("PUSR006"));
}

// A user's parameters lie in the ParamUsr record with the user's number. For user 7 the table is
// too short, so the page has to append records until 7 exists, and closing the list has to bring
// the saved values into the running context.
TEST_F(ParamGroupTest, TheUserBeyondTheTableGetsARecordAndClosingReloadsTheContext)
{
    const std::string table = zem::GenFname(zem::kParamUsrTable, Value("C"), Value("P"));
    ZemDef().set(ZD::UserNr, Value("7"));
    call("UtParaUser");
    drain();
    auto page = window("006M");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cargo[2].toStr(), "PUSR006");
    EXPECT_EQ(page->cargo[0].toNum(), 7) << "the user's record, appended up to it";
    // focusedField gives the field name for an edit field and the class name for other controls,
    // hence the class of the check box here.
    EXPECT_EQ(focusedField(), "XbpchkBox") << "the first row, Zebra Muster";
    // Its close only hides it; the list's row shows the user's page again, not one over MValues.
    close(page);
    EXPECT_FALSE(page->isVisible());
    auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("006")));
    ASSERT_TRUE(browse);
    // Stands for choosing the row in the list, which is the way back to a hidden page.
    browse->callSlot("itemSelected", Value(), Value());
    drain();
    EXPECT_TRUE(page->isVisible());
    // The same object as before, so the page was shown again and not built anew.
    EXPECT_EQ(window("006M"), page);
    EXPECT_EQ(page->cargo[2].toStr(), "PUSR006");
    auto f = fields(*page->drawingArea());
    type(f["INAME"], Value("Neue Kollegin"));
    type(f["EMAIL"], Value("kollegin@verlag.example"));
    // Saves the page into its own work area before the list closes; the context is compared after
    // that close.
    ASSERT_TRUE(zem::ZemMasken::SaveMAsk(Value("006M"), Value("PUSR006")));
    close(window("006"));
    // Trimmed, so that blanks filling up the stored field do not matter.
    EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::Iname)), "Neue Kollegin") << "without a new login";
    EXPECT_EQ(ZemDef().getStr(ZD::Email), "kollegin@verlag.example");
    EXPECT_FALSE(areaOpen("PUSR006"));
    EXPECT_FALSE(areaOpen("MVAL006"));
    EXPECT_TRUE(shown.empty());
}

// The user's table is needed before anything is shown: if opening it fails, there is a message,
// but no list, no page and no MVAL006 area.
TEST_F(ParamGroupTest, AParamUsrTableThatCannotBeOpenedOpensNothing)
{
    const std::string table = zem::GenFname(zem::kParamUsrTable, Value("C"), Value("P"));
    // Moved out of the way, so that the name the program builds leads to no file.
    fs::rename(table, table + ".weg");
    call("UtParaUser");
    EXPECT_TRUE(openMasks().empty());
    EXPECT_FALSE(shown.empty()) << "the open's message shows";
    EXPECT_FALSE(areaOpen("MVAL006"));
    // The checks above do not end the test when they fail, so the table gets its name back in
    // either case.
    fs::rename(table + ".weg", table);
}

// focus is what focusedField returns, so pages that start on a check box have its class name here.
struct RowsCase {
    const char* what;
    Value group;
    double bottom;
    const char* focus;
    RowList rows;
};

// The expected rows of the user page; the row for reducing windows is there when the table has its
// field. It comes third, so the rows are put together in three steps to keep the order.
RowList userRows(bool withSwitch)
{
    RowList r = {"Zebra Muster :|[x] Zebra", "Meldungen zentral :|[x] Zentral"};
    if (withSwitch)
        r.push_back("Fenster reduzieren :|[x] FensterR");
    for (const char* row : {"Negaitv Farbkennung :|[x] Negativ", "Direkt Druck :|[x] Direktprn",
                            "Umsatz Vorschau :|[x] UmsatzPre", "-", "Artikel synchronisieren :|[x] WaSynch",
                            "Lieferaten synchronisieren :|[x] AlSynch", "Kunden synchronisieren :|[x] AkSynch",
                            "Ihr Name :|Iname 40", "Ihr Zeichen :|Izeichen 5", "Ihre E-MAil-Adresse :|Email 60",
                            "Ihre Vertreter-Nr :|VerNr 5", "-", "Telefon Anwahl :|Telewahl 10",
                            "Telefon Speed :|Speed 5 99999", "Telefon Port :|TelePort 2 99",
                            "Telefon Delay :|TeleDelay 6 999999"})
        r.push_back(row);
    return r;
}

TEST_F(ParamGroupTest, ThePagesShowTheirRowsFromTheTop)
{
    // A field's row gives its name, its edit length and, if it has one, its picture: "Speed 5
    // 99999" is 5 characters long with the picture 99999. Several fields on one row follow one
    // another by x, as with Red, green and blue.
    const RowsCase cases[] = {
        {"mail", Value(1), 10, "EmailZem",
         {"E-Mail Support :|EmailZem 50", "Fehlerkopie an Support:|[x] FehlerP", "E-Mail Programm Admin :|fromAdr 50",
          "Fehlerkopie an Admin:|[x] FehlerA", "SMTP Host :|MailServer 50", "SMTP User :|MailUser 50",
          "SMTP Pass :|MailPass 50", "POP3 Host :|Pop3Host 50", "-", "Temp-Verzeichnis :|TempDir 50", "-",
          "User Aufgaben via Datenserver :|[x] PdataServU", "Port :|SocketPort 6", "IP Adresse Server :|SocketIPS 15",
          "Server hört auf IP :|SocketBind 39", "-", "Hintergrund :|Red 6 99999|green 6 99999|blue 6 99999", "Formulare :|Formulare 10",
          "Fax-Drucker :|FaxDrucker 50", "Protokoll Meldungen :|[x] MPMessage", "Table Refresh (sec) :|TRefresh 10",
          "DB Historie :|[x] Dbhistorie"}},
        {"user", Value(100), 10, "XbpchkBox", userRows(true)},
        {"import", Value(101), 10, "ImportV",
         {"Importverzeichnis Rohdaten :|ImportV 50", "Dateiname Rohdaten :|ImportF 50",
          "Importverzeichnis Stationen :|ImportSTv 50", "Dateiname Stationen :|ImportStF 50",
          "Abo-Artikel Importe :|AutoAstip 15", "Gruppe Importe :|AutoGII 10", "Gruppe 2 Importe :|AutoGIII 10"}},
        {"VAT", Value(104), 10, "MwSt_2",
         {"Mehrwertsteuer-Satz 2 :|MwSt_2 8 @Z 9,999.99%", "Mehrwertsteuer-Satz 1 :|MwSt_1 8 @Z 9,999.99%",
          "Primärer MwSt-Satz [1/2] :|PrimMwSt 3"}},
        {"DATEV", Value(106), 10, "XbpchkBox",
         {"Start Geschäftsjahr :|StartGjMon 3", "RG Warenausgang :|[x] DatevAn", "RG Wareneingang :|[x] OPKDatev",
          "Zahlungseingang :|[x] ZEDatev", "Zahlungsausgang :|[x] ZADatev", "Gutschriften in OP :|[x] GutInOp",
          "Mandant :|Mandant 8", "Berater :|Berater 8"}},
    };
    for (const RowsCase& c : cases) {
        call("ZemEditValues", {c.group});
        drain();
        auto page = window("006M");
        ASSERT_TRUE(page) << c.what;
        double bottom = -1;
        EXPECT_EQ(rowsOf(*page, &bottom), c.rows) << c.what;
        EXPECT_EQ(bottom, c.bottom) << c.what;
        EXPECT_EQ(focusedField(), c.focus) << c.what;
        // The next group would be met by the open window if this one stayed.
        closeEditor();
    }
    // The DATEV page's focus is the box of "RG Warenausgang :", the row below the top.
    call("WparaDatev");
    drain();
    // For a check box focusedField tells no more than the class, so the control itself is fetched
    // to see which box it is.
    auto focus = std::dynamic_pointer_cast<zem::XbpchkBox>(xb::xbp::appFocus());
    ASSERT_TRUE(focus);
    // OrgField holds alias and field name; the alias shows that the box is bound to the editor's
    // area and not to the context's.
    EXPECT_EQ(xb::upperAscii(focus->OrgField.toStr()), "MVAL006->DATEVAN");
    closeEditor();
    // A VAT rate of 0 shows empty.
    store("MWST_2", Value(0));
    call("WparaMwSt");
    auto f = fields(*window("006M")->drawingArea());
    // The picture's @Z blanks a zero, so nothing is left after trimming.
    EXPECT_EQ(xb::trimBlanks(f["MWST_2"]->editBuffer()), "");
    // The picture is written with a decimal point, but the buffer shows the decimal comma.
    EXPECT_EQ(xb::trimBlanks(f["MWST_1"]->editBuffer()), "19,00%");
    closeEditor();
}

// Rebuilds ParamUsr from its own structure less one field, so the rest of the table stays as the
// installation defines it. The page then has to leave out the row instead of reaching for a field
// that is not there.
TEST_F(ParamGroupTest, TheUserPageWithoutTheWindowSwitchField)
{
    // A ParamUsr of an older installation, without FENSTERR.
    const std::string table = zem::GenFname(zem::kParamUsrTable, Value("C"), Value("P"));
    ASSERT_TRUE(zem::NeUse(Value(zem::kParamUsrTable), Value("OLDUSR"), Value("C"), Value("P")));
    Value structure = dbe::DbStruct();
    // The area is closed before the file is removed and created again under the same name.
    zem::NeUse(Value(), Value("OLDUSR"));
    std::vector<Value> kept;
    // Element 0 of a field's description is its name.
    for (const Value& f : structure.asArray().items)
        if (xb::trimBlanks(f[0].toStr()) != "FENSTERR")
            kept.push_back(f);
    fs::remove(table);
    // The new table has the reduced structure and starts without records.
    ASSERT_TRUE(dbe::DbCreate(table, Value::array(std::move(kept))));
    call("UtParaUser");
    auto page = window("006M");
    ASSERT_TRUE(page);
    double bottom = -1;
    EXPECT_EQ(rowsOf(*page, &bottom), userRows(false));
    EXPECT_EQ(bottom, 10) << "the rows above move down by one";
    savePicture(page, "ZemEdit100Values_without_FENSTERR");
    closeEditor();
}

// The page and the list react differently to closing: the page stays registered and is hidden,
// while the list takes the page and the work area with it.
TEST_F(ParamGroupTest, TheMailPageClosesWithTheList)
{
    call("ZemEditValues");
    auto page = window("006M");
    ASSERT_TRUE(page);
    // Closing the page only hides it; the list shows it again for its row.
    close(page);
    EXPECT_TRUE(window("006M"));
    close(window("006"));
    EXPECT_FALSE(window("006M"));
    // The local pointer keeps the page object alive after the registry has let go of it, so its
    // state can still be asked.
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(areaOpen("MVAL006"));
}

// Follows a password from the page to the mail server: typed, sealed in the record, absent from
// the change history, opened again for the login. The same mail shows that the test button works
// from the stored record and not from the fields on the page.
TEST_F(ParamGroupTest, TestMailGoesToTheStoredAddressAndTheSealedPasswordLogsIn)
{
    mailtest::SmtpServer server;
    server.user = "verlag";
    server.password = "geh eim";
    // The port is chosen at run time and stored after the host. The record is filled before the
    // editor opens, so that the page loads these values.
    store("MAILSERVER", Value("127.0.0.1:" + std::to_string(server.port())));
    store("MAILSEC", Value("unverschlüsselt"));
    store("FROMADR", Value("admin@verlag.example"));
    store("MAILUSER", Value("verlag"));
    call("ZemEditValues");
    auto page = window("006M");
    ASSERT_TRUE(page);
    auto f = fields(*page->drawingArea());
    ASSERT_TRUE(f["MAILPASS"]);
    EXPECT_TRUE(f["MAILPASS"]->unReadable) << "no echo";
    auto* echo = qobject_cast<QLineEdit*>(f["MAILPASS"]->widget());
    ASSERT_TRUE(echo);
    // A stored text padded with blanks would show one dot for each blank and give the impression
    // that a password is set.
    EXPECT_EQ(echo->displayText().size(), 0) << "an empty password shows no dots";
    type(f["MAILPASS"], Value("geh eim"));
    // Saving is the step that seals: the next line reads the record through another area and so
    // sees what was really stored.
    ASSERT_TRUE(zem::ZemMasken::SaveMAsk(Value("006M"), Value("MVAL006")));
    const std::string sealed = xb::trimBlanks(stored("MAILPASS").toStr());
    EXPECT_TRUE(zem::isSealedMailPassword(sealed));
    EXPECT_EQ(sealed.find("geh eim"), std::string::npos);
    // Nor does the change history hold it in clear.
    ASSERT_TRUE(ZemDef().getBool(ZD::DoDbhistorie));
    ASSERT_TRUE(zem::NeUse(Value("DbChange"), Value("HISTREAD")));
    // Counted, so that an empty history cannot pass as one without the password.
    int rows = 0;
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(), ++rows)
        for (const char* field : {"CHANGES", "ORIGINAL"})
            EXPECT_EQ(dbe::FieldGet(field).toStr().find("geh eim"), std::string::npos) << field;
    zem::NeUse(Value(), Value("HISTREAD"));
    EXPECT_GT(rows, 0) << "the save was logged";
    // Typed but not saved: the test goes to the address stored before.
    type(f["FROMADR"], Value("neu@verlag.example"));
    // The changed address is still just in the field at this point; pressing the button must not
    // save it.
    auto button = buttonOf(*page, "Test-Mail");
    ASSERT_TRUE(button);
    button->callSlot("activate");
    drain();
    auto sessions = server.sessions();
    // One press, one session; this has to hold before the first one is read.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].rcpts, std::vector<std::string>{"admin@verlag.example"});
    EXPECT_EQ(sessions[0].mailFrom, "admin@verlag.example");
    // The server receives the text as typed, so the sealed form is not what is sent as the
    // password.
    EXPECT_EQ(sessions[0].authPassword, "geh eim") << "the login opens the sealed password";
    EXPECT_NE(sessions[0].data.find("Testnachricht an den Administrator"), std::string::npos);
    EXPECT_NE(sessions[0].data.find("Subject: test"), std::string::npos);
    EXPECT_TRUE(shown.empty());
    savePicture(page, "ZemEdit99Values");

    // No server listening: message 2027, the page stays.
    store("MAILSERVER", Value("127.0.0.1:" + std::to_string(mailtest::unusedPort())));
    button->callSlot("activate");
    drain();
    // Exactly one message, from the second attempt, as the check before it found the list empty.
    EXPECT_EQ(shown, std::vector<int>{zem::mailmsg::Connect});
    EXPECT_TRUE(window("006M"));
}

// Called directly, the order page takes mask "150", the one the application parameters use too.
// The menu entry gives it "156", so that both pages can be open at once.
TEST_F(ParamGroupTest, TheOrderPageHasItsOwnMaskNameInTheMenuAndWritesOnClose)
{
    call("WparaAuftrag");
    drain();
    auto w = window("150");
    ASSERT_TRUE(w);
    EXPECT_EQ(focusedField(), "RGEMAILP");
    call("WparaAuftrag");
    // The page is already open under its name, so the repeated call gets the same window.
    EXPECT_EQ(window("150"), w) << "one window";
    EXPECT_EQ(w->getTitle(), "Anwendungsparameter Auftragswesen");
    double bottom = -1;
    EXPECT_EQ(rowsOf(*w, &bottom), (RowList{"Profil E-Mail RG :|RGEMAILP 50"}));
    type(fields(*w->drawingArea())["RGEMAILP"], Value("RECHNUNG"));
    savePicture(w, "WparaAuftrag");
    // No explicit save comes before this: the close itself has to write the changed field.
    close(w);
    EXPECT_EQ(xb::trimBlanks(stored("RGEMAILP").toStr()), "RECHNUNG");
    // From the menu it opens beside the application parameters.
    call("Progpara1");
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto params = subMenu(*subMenu(*extras, "~Verwaltung"), "~Mandantenparameter");
    ASSERT_TRUE(params);
    // If the entry used "150" as well, it would front the application parameters opened above and
    // no "156" would appear.
    ASSERT_TRUE(runEntry(*params, "Auftrags~wesen"));
    EXPECT_TRUE(window("150"));
    EXPECT_TRUE(window("156"));
}

// Starts the groups from where they stand in the menus, which are spread over three submenus and
// the administration menu itself. The title of the list tells which group came up.
TEST_F(ParamGroupTest, TheParameterPullDownOpensEveryGroup)
{
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto admin = subMenu(*extras, "~Verwaltung");
    ASSERT_TRUE(admin);
    auto params = subMenu(*admin, "~Mandantenparameter");
    auto texts = subMenu(*admin, "Bele~gtexte");
    auto other = subMenu(*admin, "~Parameter");
    ASSERT_TRUE(params && texts && other);
    struct Entry {
        // The submenu the entry belongs to, since runEntry searches one menu and does not descend.
        std::shared_ptr<xb::xbp::XbpMenuBase> menu;
        const char* caption;
        const char* title;
    };
    const Entry entries[] = {
        {params, "Mw~St.", "MwSt."},
        {params, "~Datevübergabe", "Datevübergabe"},
        {params, "Mai~lparameter", "Mailparameter"},
        {params, "~Importparameter", "Importparameter"},
        {texts, "~Angebotstexte", "Angebotstexte"},
        {texts, "A~uftragstexte", "Auftragstexte"},
        {texts, "~Bestelltext", "Bestelltext"},
        {texts, "~Rechnungstexte", "Rechnungstexte"},
        {texts, "~Trommelerinnerung", "Trommelerinnerung"},
        {other, "K~onditionen", "Konditionen"},
        {admin, "Ben~utzerparameter", "Benutzerparameter"},
    };
    for (const Entry& e : entries) {
        // runEntry also handles the pending events, so the list can be looked up straight
        // afterwards.
        ASSERT_TRUE(runEntry(*e.menu, e.caption)) << e.caption;
        auto list = window("006");
        ASSERT_TRUE(list) << e.caption;
        EXPECT_EQ(list->getTitle(), e.title);
        // Without this the next entry would front the open list and its title would still be the
        // previous one.
        closeEditor();
    }
}

}  // namespace
}  // namespace paramtest
