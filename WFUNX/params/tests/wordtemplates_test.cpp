// Word templates and salutation templates on a new installation: the two salutation lines over address
// tables with and without their optional fields, the windows "904" with its record mask and file lookup
// and "905" with its cells, and both from the menu.
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "WFUNX/params/wordtemplates.h"
#include "WFUNX/shell/records.h"
#include "platform/dbe/order.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/stddialogs.h"

#include <QFileDialog>

namespace paramtest {
namespace {

using zem::MK;

// Fixture for both windows and the salutation lines. It fills the salutation table, creates
// address tables in the test's temporary directory and answers file dialogs in place of a user.
class WordTemplates : public ParamTest {
protected:
    void TearDown() override
    {
        // The hook holds a pointer to this fixture. It is taken out before the base class tears
        // down, as a dialog opened later would otherwise run it on a destroyed object.
        xb::xbp::setStandardDialogHook({});
        ParamTest::TearDown();
    }

    // Salutation rows in AnrCfg (the installation brings HERR and FRAU).
    void addSalutations(const std::vector<std::array<const char*, 3>>& rows)
    {
        // Opening the table changes the selected area, so the caller's area is remembered here and
        // selected again at the end.
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("AnrCfg"), Value("ANRFILL"), Value("D")));
        for (const auto& [key, first, second] : rows) {
            ASSERT_TRUE(zem::NeAppend(Value("ANRFILL")));
            // FieldPut writes to the current record of the selected area, here the row just
            // appended to ANRFILL. Each row is committed before its lock is given up.
            dbe::FieldPut("KUERZEL", Value(key));
            dbe::FieldPut("ANREDE1", Value(first));
            dbe::FieldPut("ANREDE2", Value(second));
            EXPECT_TRUE(zem::NeCommit(Value("ANRFILL")));
            zem::NeUnlock(Value("ANRFILL"));
        }
        zem::NeUse(Value(), Value("ANRFILL"));
        dbe::DbSelectArea(keep);
    }

    // An address table of our own, with or without ANREDE2, TITEL and AGRAD, open under the alias.
    void addressTable(const std::string& alias, bool optional)
    {
        dbe::Structure s = {{"ANREDE", 'C', 30}, {"NAME", 'C', 30}, {"VORNAME", 'C', 20}, {"GESCHLECHT", 'C', 10}};
        if (optional)
            s.insert(s.end(), {{"ANREDE2", 'C', 60}, {"TITEL", 'C', 15}, {"AGRAD", 'C', 15}});
        // The file is named after the alias, so the two tables of one test do not collide.
        const std::string file = (temp.path() / (alias + ".dbf")).string();
        ASSERT_TRUE(dbe::DbCreate(file, s));
        ASSERT_TRUE(dbe::DbUseArea(true, "", file, alias));
    }
    // Writes one field of the current address record. A field the table lacks has position 0 and
    // the value is dropped without an error, which lets one list of cases serve both tables: "Dr."
    // for TITEL is stored in ADRFULL and ignored in ADRPLAIN.
    static void put(const std::string& alias, const char* field, const std::string& v)
    {
        auto* wa = dbe::areaByAlias(alias);
        if (const int pos = wa->fieldPos(field)) {
            EXPECT_TRUE(wa->fieldPut(pos, Value(v)));
        }
    }

    // The next file dialog picks the file or, with "", is cancelled.
    void answerFileDialog(const std::string& file)
    {
        // The file name is captured by value because the hook runs later, when a dialog appears.
        // The hook stays in place until the next call replaces it or TearDown clears it.
        xb::xbp::setStandardDialogHook([this, file](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            // Any other standard dialog is closed and not counted, so it cannot block the test.
            if (!dlg) {
                w->close();
                return;
            }
            // Counted before the answer is chosen, so a cancelled dialog counts too.
            ++fileDialogs;
            if (file.empty()) {
                dlg->reject();
                return;
            }
            dlg->setDirectory(QString::fromStdString(fs::path(file).parent_path().string()));
            dlg->selectFile(QString::fromStdString(file));
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; the
            // virtual call still ends in the file dialog's own version.
            static_cast<QDialog*>(dlg)->accept();
        });
    }

    int fileDialogs = 0;
};

TEST_F(WordTemplates, SalutationLinesFromTheAddressAndItsTemplate)
{
    // Each row tests one kind of placeholder. T_OTHER holds one that matches no known field, and
    // the row with the empty key is the one a NIL or blank key must find.
    addSalutations({{"T_TITEL", "Frau", "Sehr geehrte Frau <TITEL> <NAME>,"},
                    {"T_VOR", "", "Liebe <VORNAME> <NAME>"},
                    {"T_TWICE", "", "Hallo <NAME>, <NAME>!"},
                    {"T_AGRAD", "Herrn", "Sehr geehrter Herr <AGRAD> <NAME>,"},
                    {"T_OTHER", "", "An <FIRMA> <NAME>"},
                    {"", "", "Sehr geehrte Damen und Herren,"}});
    // The salutation table stays open as ANR for all cases, with its order ANRCFG active.
    ASSERT_TRUE(zem::NeUse(Value("AnrCfg"), Value("ANR"), Value("D")));
    dbe::DbSelectArea("ANR");
    dbe::OrdSetFocus(Value("ANRCFG"));

    struct Case {
        const char* what;
        bool optional;  // the address table has ANREDE2, TITEL and AGRAD
        // The key is a Value and not text, so that a case can pass NIL.
        Value key;
        const char *anrede, *anrede2, *titel, *agrad;
        const char *line1, *line2;
    };
    // For T_TITEL with "Dr." the pattern "Frau <TITEL> <NAME>," becomes "Frau Dr. Beispiel,". With
    // an empty title the blanks on both sides remain, giving "Frau  Beispiel,". An empty degree
    // takes one blank with it, giving "Herr Beispiel,". A table without these fields must give the
    // same results as one with empty fields.
    const Case cases[] = {
        {"own first line wins over the row", true, Value("FRAU"), "Frau Prof.", "", "", "", "Frau Prof.",
         "Sehr geehrte Frau Beispiel,"},
        {"empty first line, key in lower case", true, Value("frau"), "", "", "", "", "Frau",
         "Sehr geehrte Frau Beispiel,"},
        {"title", true, Value("T_TITEL"), "", "", "Dr.", "", "Frau", "Sehr geehrte Frau Dr. Beispiel,"},
        {"empty title leaves two blanks", true, Value("t_titel"), "", "", "", "", "Frau",
         "Sehr geehrte Frau  Beispiel,"},
        {"first name and surname", true, Value("T_VOR"), "", "", "", "", "", "Liebe Anna Beispiel"},
        {"a placeholder twice: the first only", true, Value("T_TWICE"), "", "", "", "", "", "Hallo Beispiel, <NAME>!"},
        {"degree", true, Value("T_AGRAD"), "", "", "", "Dipl.-Ing.", "Herrn",
         "Sehr geehrter Herr Dipl.-Ing. Beispiel,"},
        {"empty degree leaves one blank", true, Value("T_AGRAD"), "", "", "", "", "Herrn",
         "Sehr geehrter Herr Beispiel,"},
        {"unknown bracketed text stays", true, Value("T_OTHER"), "", "", "", "", "", "An <FIRMA> Beispiel"},
        {"own second line wins", true, Value("FRAU"), "", "Moin <NAME>", "", "", "Frau", "Moin Beispiel"},
        {"no row for the key", true, Value("NIEMAND"), "", "", "", "", "", ""},
        {"no row, own lines kept", true, Value("NIEMAND"), "Firma", "Hallo", "", "", "Firma", "Hallo"},
        {"NIL key counts as a blank", true, Value(), "", "", "", "", "", "Sehr geehrte Damen und Herren,"},
        {"without the fields: title a blank pair", false, Value("T_TITEL"), "", "ignored", "Dr.", "", "Frau",
         "Sehr geehrte Frau  Beispiel,"},
        {"without the fields: degree a single blank", false, Value("T_AGRAD"), "", "", "", "Dr.", "Herrn",
         "Sehr geehrter Herr Beispiel,"},
    };
    addressTable("ADRFULL", true);
    addressTable("ADRPLAIN", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string adr = c.optional ? "ADRFULL" : "ADRPLAIN";
        auto* wa = dbe::areaByAlias(adr);
        // Every case gets a new address record, so no value of an earlier case is left in its
        // fields.
        ASSERT_TRUE(wa->append());
        put(adr, "ANREDE", c.anrede);
        put(adr, "NAME", "Beispiel");
        put(adr, "VORNAME", "Anna");
        put(adr, "ANREDE2", c.anrede2);
        put(adr, "TITEL", c.titel);
        put(adr, "AGRAD", c.agrad);
        const uint32_t rec = wa->recNo();
        dbe::DbSelectArea("ANR");
        // Each case starts from the first salutation row, wherever the last one left the pointer.
        dbe::DbGoTop();
        // The first line is asked for with a blank in place of NIL, while the second gets NIL
        // itself. The NIL case therefore checks the replacement in AdrConfigAnr2 alone.
        EXPECT_EQ(zem::AdrConfigAnr1(c.key.isNil() ? Value(" ") : c.key, Value("ANR"), Value(adr)).toStr(), c.line1);
        EXPECT_EQ(zem::AdrConfigAnr2(c.key, Value("ANR"), Value(adr)).toStr(), c.line2);
        EXPECT_EQ(wa->recNo(), rec) << "the address's record pointer stays";
        EXPECT_EQ(dbe::Alias(), "ANR") << "the selected area stays";
    }
    // Either alias NIL, or an area not open: empty lines.
    for (const auto& [s, a] : std::vector<std::pair<Value, Value>>{
             {Value(), Value("ADRFULL")}, {Value("ANR"), Value()}, {Value("ANR"), Value("NICHTOFFEN")}}) {
        // An unusable alias must give empty text and not NIL or an error, even though the key FRAU
        // has a row.
        EXPECT_EQ(zem::AdrConfigAnr1(Value("FRAU"), s, a).toStr(), "");
        EXPECT_EQ(zem::AdrConfigAnr2(Value("FRAU"), s, a).toStr(), "");
    }
    // By name, as the mail merge calls them.
    Value byName[] = {Value("HERR"), Value("ANR"), Value("ADRPLAIN")};
    // HERR comes with the installation, and ADRPLAIN still stands on the record of its last case,
    // whose NAME is "Beispiel".
    EXPECT_EQ(xb::callIfRegistered("AdrConfigAnr2", xb::Args(byName)).toStr(), "Sehr geehrter Herr Beispiel,");
}

TEST_F(WordTemplates, TemplateWindowWithItsMaskLookupAndNewRows)
{
    zem::Wordconfig();
    drain();
    auto list = window(zem::wordcfg::kListMask);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getTitle(), "Word Vorlagen");
    auto mask = window(zem::wordcfg::kRecordMask);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->getTitle(), "Maske Word Vorlagen");
    zem::Wordconfig();
    drain();
    EXPECT_EQ(window(zem::wordcfg::kListMask), list) << "a second call fronts the open window";
    // The pointer comparison alone would not show a second window registered under the same name,
    // so the entries are counted too.
    int lists = 0;
    for (const auto& rec : zem::ZemMasken::GetMAskArr())
        lists += rec->name() == zem::wordcfg::kListMask;
    EXPECT_EQ(lists, 1);

    // A new row belongs to the user who makes it.
    const std::string alias = list->cargo[2].toStr();
    ASSERT_TRUE(zem::NeAppend(Value(alias)));
    // The row was appended directly and not through the window, so the mask's block for new rows
    // is run by hand. It has to enter the user number before the commit.
    xb::evalBlock(zem::ZemMasken::find(Value(zem::wordcfg::kRecordMask))->get(MK::ZemNewFunc));
    EXPECT_TRUE(zem::NeCommit(Value(alias)));
    zem::NeUnlock(Value(alias));
    EXPECT_EQ(xb::trimBlanks(dbe::areaByAlias(alias)->fieldGet(dbe::areaByAlias(alias)->fieldPos("USER")).toStr()),
              xb::trimBlanks(ZemDef().getStr(ZD::UserNr)));
    // Brings the new record into the mask's fields before the test types into them.
    zem::ZemReadData(*mask);
    drain();

    auto f = fields(*mask);
    ASSERT_TRUE(f.count("VORGABE") && f.count("BEMERKUNG"));
    auto vorgabe = f["VORGABE"];
    // Xbase++ coordinates start at the bottom left, so the larger y is the higher position.
    EXPECT_GT(f["BEMERKUNG"]->currentPos().y, vorgabe->currentPos().y) << "description above the template";
    // The button is read as a member by its name. A missing one or an object of another class
    // gives null and fails the next check.
    auto button = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(xb::readMember(Value(vorgabe), "HelpButton").asObject());
    ASSERT_TRUE(button) << "a lookup button beside the template field";
    EXPECT_EQ(button->toolTipText(), "Suchen  ALT+S");
    savePicture(list, "wordcfg_904");
    savePicture(mask, "wordcfg_904M");

    // Cancelled: nothing changes; chosen: the path is in the field, which counts as changed.
    type(vorgabe, Value("C:\\alt.dot"));
    // Typing may have set the changed mark. It is cleared so that the checks below show only what
    // the file dialog does.
    vorgabe->m(GM::changed) = Value(false);
    answerFileDialog("");
    vorgabe->keyboard(xb::xbe::K_F1);
    drain();
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_EQ(xb::trimBlanks(vorgabe->m(GM::value).toStr()), "C:\\alt.dot");
    EXPECT_FALSE(vorgabe->m(GM::changed).toBool());

    const fs::path doc = temp.path() / "Serienbrief.dotx";
    // The stream is a temporary and closes at the end of the statement, so the file is on disk
    // before the dialog is asked to select it.
    std::ofstream(doc) << "x";
    answerFileDialog(doc.string());
    vorgabe->keyboard(xb::xbe::K_F1);
    drain();
    EXPECT_EQ(fileDialogs, 2);
    EXPECT_EQ(xb::trimBlanks(vorgabe->m(GM::value).toStr()), doc.string());
    // The mark was cleared before the cancelled dialog, so it can only come from the file chosen
    // here.
    EXPECT_TRUE(vorgabe->m(GM::changed).toBool());
}

// The installation's demo templates taken out: the test fills WordCfg itself.
void withoutDemoTemplates()
{
    ASSERT_TRUE(zem::NeUse(Value("WordCfg"), Value("WCZAP"), Value("S"), Value("R")));
    xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("WCZAP");
    // Goes by record number from 1 to the last, independent of any order. In a DBF table a deleted
    // record is only marked and keeps its number, so the bound stays right during the loop.
    // Records that cannot be reached or locked are left as they are.
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r) && wa->lockRecord(r)) {
            EXPECT_TRUE(wa->deleteRecord());
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
    zem::NeUse(Value(), Value("WCZAP"));
}

TEST_F(WordTemplates, EveryUsersRowsAreOfferedToAll)
{
    withoutDemoTemplates();
    ASSERT_TRUE(zem::NeUse(Value("WordCfg"), Value("WCFILL"), Value("S"), Value("R")));
    // The rows belong to two different users and go in against the alphabet, "Rundschreiben"
    // before "Mahnung". The order checked below can therefore not come from the order of entry.
    for (const auto& [user, text, file] : std::vector<std::array<const char*, 3>>{
             {"7", "Rundschreiben", "S:\\vorlagen\\rund.dotx"}, {"1", "Mahnung", "S:\\vorlagen\\mahn.dotx"}}) {
        ASSERT_TRUE(zem::NeAppend(Value("WCFILL")));
        dbe::FieldPut("USER", Value(user));
        dbe::FieldPut("BEMERKUNG", Value(text));
        dbe::FieldPut("VORGABE", Value(file));
        EXPECT_TRUE(zem::NeCommit(Value("WCFILL")));
        zem::NeUnlock(Value("WCFILL"));
    }
    zem::NeUse(Value(), Value("WCFILL"));
    const auto rows = zem::wordTemplates();
    // The exact count relies on the demo templates having been removed at the start.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].description, "Mahnung") << "in the order of the descriptions";
    EXPECT_EQ(rows[0].file, "S:\\vorlagen\\mahn.dotx");
    EXPECT_EQ(rows[1].description, "Rundschreiben");
    EXPECT_FALSE(dbe::areaByAlias("WORDCFG")) << "the table is closed again";
}

TEST_F(WordTemplates, SalutationWindowEditsItsCells)
{
    zem::Anrconfig();
    drain();
    auto w = window(zem::wordcfg::kSalutationMask);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getTitle(), "Anrede Vorgaben");
    zem::Anrconfig();
    drain();
    EXPECT_EQ(window(zem::wordcfg::kSalutationMask), w);
    auto b = zem::XbpZemBrowse::of(zem::XbpZemBrowse::find(Value(zem::wordcfg::kSalutationBrowse)));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->cursorMode, xb::xbe::BRW_CURSOR_CELL);
    EXPECT_TRUE(zem::ZemMasken::find(Value(zem::wordcfg::kSalutationMask)));
    // Rows are edited in the cells of the browse itself, so unlike the Word templates this window
    // must not register a second mask.
    EXPECT_FALSE(zem::ZemMasken::find(Value("905M"))) << "no record mask";
    savePicture(w, "anrcfg_905");

    // The three columns are cells; a value written in ANREDE2 is stored and read again.
    std::map<std::string, std::shared_ptr<zem::XbpGetColumn>> cells;
    // Collects the editable columns by their trimmed field code. Columns of another class are left
    // out and two with the same code would fall together, so the size of 3 checks both class and
    // distinctness.
    for (int i = 1; i <= b->colCount(); ++i)
        if (auto c = std::dynamic_pointer_cast<zem::XbpGetColumn>(b->getColumn(i)))
            cells[xb::trimBlanks(c->OrgCode.toStr())] = c;
    ASSERT_EQ(cells.size(), 3u);
    // Copied out of the window, because the last check needs the name after the window has closed.
    const std::string alias = w->cargo[2].toStr();
    auto* wa = dbe::areaByAlias(alias);
    wa->goTop();
    // The area was moved directly, so the browse is refreshed to show the same row before the
    // record number is noted.
    b->refreshAll();
    drain();
    const uint32_t rec = wa->recNo();
    EXPECT_TRUE(zem::XbpGetColWriteData(Value(alias + "->ANREDE2"), Value("Grüß Gott <NAME>"), Value(alias), Value(80)));
    // Returns to the noted record, so that the value is read from the row that was written even if
    // the pointer has moved.
    wa->goTo(rec);
    EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("ANREDE2")).toStr()), "Grüß Gott <NAME>");
    close(w);
    EXPECT_FALSE(dbe::areaByAlias(alias)) << "closing the window closes its table";
}

TEST_F(WordTemplates, BothWindowsFromTheMenu)
{
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto admin = subMenu(*extras, "~Verwaltung");
    ASSERT_TRUE(admin);
    auto params = subMenu(*admin, "~Parameter");
    ASSERT_TRUE(params);
    ASSERT_TRUE(runEntry(*params, "~Word Vorlagen"));
    ASSERT_TRUE(window(zem::wordcfg::kListMask));
    // The first window is closed before the second entry runs, so each is opened with the other
    // one gone.
    close(window(zem::wordcfg::kListMask));
    ASSERT_TRUE(runEntry(*params, "~Anrede Vorgaben"));
    ASSERT_TRUE(window(zem::wordcfg::kSalutationMask));
}

}  // namespace
}  // namespace paramtest
