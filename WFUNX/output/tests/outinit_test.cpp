// Opening the job of a report: the project file's extension by kind, the job's options, the standard
// variables and fields, the record fields by kind, the task result, the settings of the form chosen in the
// open form choice (mask "200") and the variables of the profile's selection criteria.
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/tests/outputfixture.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/tools/dates.h"
#include "platform/xbp/guithread.h"

#include <fstream>
#include <regex>

namespace outputtest {
namespace {

using xb::Value;
using zem::OD;
using zem::ZemOutputDefRef;
namespace dbe = xb::dbe;
namespace rp = xb::report;

Value field(const char* name, const char* type, double len, double dec = 0)
{
    return Value::array({Value(name), Value(type), Value(len), Value(dec)});
}

// Gives each test the table LAENDER, standing on its second record, and helpers that build a
// definition, open a job from it and read back the names the job defined. Jobs opened through
// open() are closed in TearDown, so a test does not close its own.
class OutInitTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        zem::registerMaskRegistryFunctions();
        // LAENDER has fields of the types C, D, N and L but no field ZEIT; PROTOKOL is there
        // because it has one. GRUENDUNG and MENGE are left empty in both records.
        ASSERT_TRUE(dbe::DbCreate(zem::GenFname("LAENDER"),
                                  Value::array({field("KZ", "C", 2), field("NAME", "C", 20), field("GRUENDUNG", "D", 8),
                                                field("MENGE", "N", 8, 2), field("AKTIV", "L", 1)})));
        ASSERT_TRUE(dbe::DbCreate(zem::GenFname("PROTOKOL"), Value::array({field("TEXT", "C", 10), field("ZEIT", "C", 8)})));
        ASSERT_TRUE(zem::NeUse(Value("LAENDER"), Value("LAENDER")));
        for (const char* kz : {"DE", "AT"}) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("KZ", Value(kz));
            dbe::FieldPut("NAME", Value(std::string(kz) == "DE" ? "Deutschland  " : "Österreich"));
            dbe::FieldPut("AKTIV", Value(true));
        }
        dbe::DbCommit();
        dbe::DbUnlock();
        // Record 2, AT, is the current record when a test starts. The expected "Österreich" and
        // the saved record number 2 come from here.
        dbe::DbGoto(2);
        zem::ZemDef().set(zem::ZD::User, Value("MEIER"));
        zem::ZemDef().set(zem::ZD::Iname, Value("Erika Meier"));
        zem::ZemDef().set(zem::ZD::Mandant, Value("Verlag Test"));
    }
    void TearDown() override
    {
        // The registry entry goes before the window it points to, and the jobs are closed before
        // the base fixture is torn down. Tests that do not call formChoice() have neither entry
        // nor window, hence the two conditions.
        if (int i = zem::ZemMasken::GetPointer(Value("200")))
            zem::ZemMasken::DelObj(i);
        if (choice)
            choice->destroy();
        for (const Value& j : jobs)
            rp::jobClose(int(j.toNum()));
        OutputTest::TearDown();
    }

    ZemOutputDefRef definition(const char* file = "00000012")
    {
        // Each job gets a new definition, because opening one writes back into it: the file name
        // gets its extension, and the job number, the kind and the field arrays are filled in.
        auto d = zem::ZemOutputDef::create();
        d->set(OD::JobFile, Value(file));
        d->set(OD::Alias, Value("LAENDER"));
        d->set(OD::text, Value("Länderliste"));
        return d;
    }
    Value open(const ZemOutputDefRef& d, bool read = true, const std::string& kind = "L", const std::string& over = {})
    {
        // When over is not empty, it beats both kind and the kind of the form chosen in mask
        // "200".
        const Value job = zem::PrLLOutinit(d, read, kind, over);
        jobs.push_back(job);
        return job;
    }
    // The names the job defined, as "kind:name=value" for variables (0) and fields (1).
    static std::map<std::string, std::string> names(const Value& job)
    {
        // A name that is defined twice appears once, with the last contents. Blanks are trimmed,
        // so a test that depends on them has to read the job directly.
        std::map<std::string, std::string> out;
        for (const auto& n : rp::definedNames(int(job.toNum())))
            out[std::to_string(n.kind) + ":" + n.name] = xb::trimBlanks(n.contents);
        return out;
    }
    // Mask "200" open on form record recno of a PLFORMAT table with these rows.
    void formChoice(const std::vector<std::map<std::string, Value>>& rows, uint32_t recno)
    {
        // Table and window are made on the first call. Later calls add their rows, which may be
        // none, and move to another record, so formChoice({}, 2) chooses the second form of the
        // first call.
        if (dbe::Select("PLFORMAT") == 0) {
            ASSERT_TRUE(dbe::DbCreate(zem::GenFname("PLFORMAT"),
                                      Value::array({field("PROFIL", "C", 8), field("PRODATEI", "C", 8), field("ART", "C", 1),
                                                    field("KOPIEN", "N", 2), field("SPRACHE", "C", 3), field("EINZEL", "C", 1),
                                                    field("EMAILTXT", "M", 10), field("FAX", "C", 1), field("EMAIL", "C", 1),
                                                    field("LASTINDEX", "C", 20), field("ISDEFINDEX", "C", 1),
                                                    field("DEFINDEX", "C", 20)})));
            const int previous = dbe::Select();
            ASSERT_TRUE(zem::NeUse(Value("PLFORMAT"), Value("PLFORMAT")));
            dbe::DbSelectArea(previous);
        }
        zem::InAlias in("PLFORMAT");
        ASSERT_TRUE(in.area());
        for (const auto& row : rows) {
            ASSERT_TRUE(dbe::DbAppend());
            for (const auto& [name, v] : row)
                dbe::FieldPut(name, v);
        }
        dbe::DbCommit();
        dbe::DbUnlock();
        dbe::DbGoto(recno);
        if (!choice) {
            choice = std::make_shared<zem::XbpZemDialog>();
            choice->configure(xb::xbp::appDesktop(), nullptr, {40, 40}, {400, 300}, {}, false);
            ASSERT_TRUE(choice->create());
            zem::MaskRegistration reg;
            reg.window = Value(xb::ObjectRef(choice));
            zem::MskRegister("200", reg);
        }
        // The entry at index 2 names the alias of the form table and the first two hold the chosen
        // record. They are renewed on each call, so they match the record the table was just moved
        // to.
        choice->cargo = Value::array({Value(double(recno)), Value(double(recno)), Value("PLFORMAT")});
    }

    std::vector<Value> jobs;
    std::shared_ptr<zem::XbpZemDialog> choice;
};

TEST_F(OutInitTest, ProjectFileAndKind)
{
    // L, E and K give lst, lbl and crd. An unknown kind such as X is kept and adds no extension,
    // and an empty or blank kind counts as L. An extension already in the name stays as written:
    // "00000012.LST" is neither put in small letters nor extended again. With kind L and override
    // E the result is lbl and kind E.
    struct Case {
        const char* file;
        const char* kind;
        const char* over;
        const char* expectedFile;
        const char* expectedKind;
    } cases[] = {
        {"00000012", "L", "", "00000012.lst", "L"},   {"00000012.LST", "L", "", "00000012.LST", "L"},
        {"00000012", "E", "", "00000012.lbl", "E"},   {"00000012", "K", "", "00000012.crd", "K"},
        {"00000012", "X", "", "00000012", "X"},       {"00000012", " ", "", "00000012.lst", "L"},
        {"00000012", "", "", "00000012.lst", "L"},    {"00000012", "L", "E", "00000012.lbl", "E"},
        {"00000012.lbl", "E", "", "00000012.lbl", "E"},
    };
    for (const Case& c : cases) {
        auto d = definition(c.file);
        const Value job = open(d, true, c.kind, c.over);
        EXPECT_GT(job.toNum(), 0) << c.file << c.kind;
        EXPECT_TRUE(job.identical(d->get(OD::Job)) || job.toNum() == d->get(OD::Job).toNum());
        EXPECT_EQ(d->get(OD::JobFile).toStr(), c.expectedFile) << c.file << " " << c.kind;
        EXPECT_EQ(d->get(OD::JobArt).toStr(), c.expectedKind) << c.file << " " << c.kind;
        EXPECT_EQ(d->get(OD::Designer).isLogical() && !d->get(OD::Designer).asBool(), true);
    }
}

TEST_F(OutInitTest, JobOptionsAndStandardNames)
{
    auto d = definition();
    const Value job = open(d);
    const int j = int(job.toNum());
    for (const auto& [option, value] : {std::pair{20, 1L}, {51, 0L}, {32, 1L}, {33, 1L}, {50, 0L}, {135, 0L}, {2, 0L}})
        EXPECT_EQ(rp::getOption(j, option), value) << option;
    std::string module;
    ASSERT_EQ(rp::getOptionString(j, 12, module), rp::kOk);
    EXPECT_EQ(module, "cm32l7ex.llx");

    auto n = names(job);
    EXPECT_EQ(n["0:User"], "MEIER");
    EXPECT_EQ(n["0:Username"], "Erika Meier");
    EXPECT_EQ(n["0:Pr_Mandant"], "Verlag Test");
    EXPECT_EQ(n["0:Bezeichnung"], "Länderliste");
    EXPECT_EQ(n["0:Sortierfolge"], "");
    // The time is that of the run, so only its form as hours and minutes is compared.
    EXPECT_TRUE(std::regex_match(n["0:Druckzeit"], std::regex("[0-2][0-9]:[0-5][0-9]"))) << n["0:Druckzeit"];
    EXPECT_EQ(n["0:Zeit"], n["0:Druckzeit"]) << "the table has no field ZEIT";
    EXPECT_EQ(n["0:Druckende"], ".F.");
    EXPECT_EQ(n["0:FaxNr"], "");
    EXPECT_EQ(n["0:EMAIL_TO"], "");
    EXPECT_EQ(n["0:AufgabenDatum"], ".  .");  // an empty date (blank day, month, year), not a made-up day
    EXPECT_EQ(n["0:AufgabenErmittel"], "0");
    for (const char* f : {"UmsatzZeitraum", "UmsatzZeitraumVorjahr", "MengeZeitraum", "MengeZeitraumVorjahr"})
        EXPECT_EQ(n[std::string("1:") + f], "0") << f;
    // Asks for the name itself. Looking up a missing name with [] would give empty text, just like
    // a name defined without contents.
    EXPECT_TRUE(n.count("1:AufgabenEinzelErgebnis") && n.count("1:AufgabenEinzelErgebnisFormatiert"));
    // The order and the record of the table, for the end of the run.
    EXPECT_EQ(d->get(OD::OldRecord).toNum(), 2);
    EXPECT_TRUE(d->get(OD::OrdOldfocus).isString());
    // No starting browse is set in this definition, so the flag is false; the last test sets one
    // and expects true.
    EXPECT_FALSE(d->get(OD::Actsort).toBool());

    // A table with a field ZEIT gets no variable "Zeit"; without a work area neither.
    for (const char* alias : {"PROTOKOL", ""}) {
        if (*alias) {
            ASSERT_TRUE(zem::NeUse(Value(alias), Value(alias)));
        }
        auto p = definition();
        p->set(OD::Alias, Value(alias));
        auto pn = names(open(p));
        EXPECT_EQ(pn.count("0:Zeit"), 0u) << alias;
        EXPECT_EQ(pn.count("0:Druckzeit"), 1u) << alias;
    }
}

TEST_F(OutInitTest, RecordFieldsByKind)
{
    // For kind L, or a blank kind, the columns of the record become fields of the report's table;
    // for E and K they become variables. With read false they are not defined at all.
    struct Case {
        const char* kind;
        bool read;
        const char* expected;  // kind of definition of NAME: "1" field, "0" variable, "-" none
    } cases[] = {{"L", true, "1"}, {"E", true, "0"}, {"K", true, "0"}, {" ", true, "1"}, {"L", false, "-"}};
    for (const Case& c : cases) {
        auto d = definition();
        const Value job = open(d, c.read, c.kind);
        auto n = names(job);
        std::string got = n.count("1:NAME") ? "1" : n.count("0:NAME") ? "0" : "-";
        EXPECT_EQ(got, c.expected) << c.kind << c.read;
        // There is one entry for each field of LAENDER, whether or not the record fields were
        // defined. With read false the entries stay empty.
        ASSERT_EQ(d->get(OD::Fields).arrayLen(), 5u) << "the structure arrays exist";
        if (c.read) {
            EXPECT_EQ(d->get(OD::Fields)[1].toStr(), "NAME");
            EXPECT_EQ(d->get(OD::Type)[2].toStr(), "D");
            EXPECT_EQ(d->get(OD::Len)[3].toNum(), 8);
            EXPECT_EQ(d->get(OD::Dec)[3].toNum(), 2);
            EXPECT_EQ(n[std::string(c.expected) + ":NAME"], "Österreich");
            EXPECT_EQ(n[std::string(c.expected) + ":AKTIV"], ".T.");
        } else {
            EXPECT_TRUE(d->get(OD::Fields)[1].isNil());
        }
    }
    // DEfAutoFields false: no arrays, no record fields.
    auto d = definition();
    d->set(OD::DEfAutoFields, Value(false));
    auto n = names(open(d));
    EXPECT_TRUE(d->get(OD::Fields).isNil());
    EXPECT_EQ(n.count("1:NAME"), 0u);
}

TEST_F(OutInitTest, TaskResult)
{
    ASSERT_TRUE(dbe::DbCreate(zem::GenFname("TASKS"),
                              Value::array({field("BEZEICH", "C", 30), field("DATUM", "D", 8), field("ZEIT", "C", 8),
                                            field("STATION", "C", 10), field("ANZAHL", "N", 6), field("DATUMVON", "D", 8),
                                            field("DATUMBIS", "D", 8), field("DATAREFNR", "C", 10),
                                            field("ERGEBNIS", "M", 10), field("DATA", "M", 10)})));
    // The one result table that is created belongs to reference 0000000007. The tasks with the
    // references ending in 8 and 9 must therefore end with an empty file name.
    ASSERT_TRUE(dbe::DbCreate(zem::GenFname("SEL0000000007"), Value::array({field("DATAREFNR", "C", 10)})));
    ASSERT_TRUE(zem::NeUse(Value("TASKS"), Value("TASKS")));
    struct Row {
        const char* von;
        const char* bis;
        const char* ref;
        const char* period;
    } rows[] = {{"01.02.2026", "28.02.2026", "0000000007", "01.02.2026 bis 28.02.2026"},
                {"01.02.2026", "", "0000000008", "01.02.2026"},
                {"", "28.02.2026", "0000000009", " bis 28.02.2026"}};
    // The rows cover a period with both dates, one with just the start and one with just the end.
    // The last gives " bis 28.02.2026" with the blank in front, because an empty start leaves
    // nothing before it.
    for (const Row& r : rows) {
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("BEZEICH", Value("Kunden mit Umsatz"));
        dbe::FieldPut("DATUM", Value(xb::ctod("12.12.2026")));
        dbe::FieldPut("ZEIT", Value("10:11:12"));
        dbe::FieldPut("STATION", Value("PC7"));
        dbe::FieldPut("ANZAHL", Value(2.0));
        dbe::FieldPut("DATUMVON", Value(xb::ctod(r.von)));
        dbe::FieldPut("DATUMBIS", Value(xb::ctod(r.bis)));
        dbe::FieldPut("DATAREFNR", Value(r.ref));
        // AtoMemo turns the arrays into text that a memo field can hold. ERGEBNIS lists the
        // records of the selection in the order 2, 1, and DATA pairs a key such as R2 with its
        // result.
        dbe::FieldPut("ERGEBNIS", Value(zem::AtoMemo(Value::array({Value(2.0), Value(1.0)}))));
        dbe::FieldPut("DATA", Value(zem::AtoMemo(Value::array({Value::array({Value("R2"), Value(99.5)}),
                                                                Value::array({Value("R1"), Value(5.0)})}))));
    }
    dbe::DbCommit();
    dbe::DbUnlock();

    auto tasks = std::make_shared<zem::XbpZemBrowse>();
    tasks->m(zem::TB::TbAlias) = Value("TASKS");
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        {
            // Moves TASKS to the row of this pass and then goes back to the former work area. The
            // task is taken from the current record of the browse's table, so this has to come
            // before the job is opened.
            zem::InAlias in("TASKS");
            dbe::DbGoto(i + 1);
        }
        auto d = definition();
        d->set(OD::Aufgabe, Value(true));
        d->set(OD::TAskTb, Value(xb::ObjectRef(tasks)));
        d->set(OD::MArkArr, Value::array({Value(9.0)}));
        auto n = names(open(d));
        // Read from the job directly and not through names(), which trims blanks: the expected
        // period of the third task begins with one.
        EXPECT_EQ(rp::variableValue(int(d->get(OD::Job).toNum()), "AufgabenZeitraum").toStr(), rows[i].period) << i;
        EXPECT_EQ(n["0:AufgabenBezeichnung"], "Kunden mit Umsatz");
        EXPECT_EQ(n["0:AufgabenDatum"], "12.12.2026");
        EXPECT_EQ(n["0:AufgabenZeit"], "10:11:12");
        EXPECT_EQ(n["0:AufgabenStation"], "PC7");
        EXPECT_EQ(n["0:AufgabenErmittel"], "2");
        // This is the 99.5 stored with R2, shown with two decimals. LAENDER stands on record 2.
        EXPECT_EQ(n["1:AufgabenEinzelErgebnis"], "99.50");
        EXPECT_EQ(zem::AtoString(d->get(OD::MArkArr)), "2,1") << "the task's records replace the marks";
        EXPECT_EQ(d->get(OD::TAskResultArr).arrayLen(), 2u);
        // Only the first task has its result table.
        EXPECT_EQ(d->get(OD::TAskFile).toStr(), i == 0 ? "SEL0000000007" : "") << i;
    }

    // A task browse without a work area empties the marks.
    tasks->m(zem::TB::TbAlias) = Value("");
    auto d = definition();
    d->set(OD::Aufgabe, Value(true));
    d->set(OD::TAskTb, Value(xb::ObjectRef(tasks)));
    d->set(OD::MArkArr, Value::array({Value(9.0)}));
    auto n = names(open(d));
    EXPECT_EQ(d->get(OD::MArkArr).arrayLen(), 0u);
    EXPECT_EQ(d->get(OD::TAskResultArr).arrayLen(), 0u);
    EXPECT_EQ(n["0:AufgabenZeitraum"], "");
}

TEST_F(OutInitTest, SettingsOfTheChosenForm)
{
    // An empty file is enough, as its existence alone makes Sprache true below.
    std::ofstream(zem::GenFname("Wtxtsp")) << "";
    // The three forms are one with a blank kind and few values, one that sets everything, and one
    // with zero copies and N in its flags. This call chooses record 1, and the later calls move to
    // 2 and 3.
    formChoice({{{"PROFIL", Value("109_PRN")}, {"ART", Value(" ")}, {"KOPIEN", Value(1.0)}},
                {{"PROFIL", Value("109_PRN")}, {"ART", Value("E")}, {"KOPIEN", Value(3.0)}, {"SPRACHE", Value(" en")},
                 {"EINZEL", Value("J")}, {"EMAILTXT", Value("Guten Tag")}, {"FAX", Value("j")}, {"EMAIL", Value("J")},
                 {"LASTINDEX", Value("NAME")}, {"ISDEFINDEX", Value("J")}, {"DEFINDEX", Value("KZ")}},
                {{"PROFIL", Value("109_PRN")}, {"ART", Value("K")}, {"KOPIEN", Value(0.0)}, {"FAX", Value("N")},
                 {"EMAIL", Value("N")}, {"LASTINDEX", Value("NAME")}, {"ISDEFINDEX", Value("N")}, {"DEFINDEX", Value("KZ")}}},
               1);

    // A blank kind is a list: list extension, record fields as table fields.
    auto d = definition();
    d->set(OD::file, Value("LAENDER"));
    // The caller asks for E, but the open form has a blank kind, which counts as L, and the form's
    // kind wins.
    auto n = names(open(d, true, "E"));
    EXPECT_EQ(d->get(OD::JobArt).toStr(), "L");
    EXPECT_EQ(d->get(OD::JobFile).toStr(), "00000012.lst");
    EXPECT_EQ(n.count("1:NAME"), 1u);
    EXPECT_EQ(d->get(OD::ProFileRec).toNum(), 1);
    EXPECT_EQ(d->get(OD::Kopien).toNum(), 1);
    EXPECT_TRUE(d->get(OD::Sprache).toBool()) << "the language table exists";
    EXPECT_FALSE(d->get(OD::Defeinzel).toBool());

    // Everything the form can set.
    formChoice({}, 2);
    d = definition();
    d->set(OD::file, Value("LAENDER"));
    // Fax is set to false beforehand, to show that the form's small "j" turns it on all the same.
    d->set(OD::Fax, Value(false));
    open(d, true, "L");
    EXPECT_EQ(d->get(OD::JobArt).toStr(), "E");
    EXPECT_EQ(d->get(OD::JobFile).toStr(), "00000012.lbl");
    EXPECT_EQ(d->get(OD::ProFileRec).toNum(), 2);
    EXPECT_EQ(d->get(OD::Kopien).toNum(), 3);
    EXPECT_EQ(d->get(OD::SprachCodeLayout).toStr(), "EN");
    EXPECT_EQ(d->get(OD::SprachCode).toStr(), "EN");
    EXPECT_TRUE(d->get(OD::Defeinzel).toBool());
    EXPECT_EQ(d->get(OD::ViaEmailBody).toStr(), "Guten Tag");
    EXPECT_TRUE(d->get(OD::Fax).toBool());
    EXPECT_TRUE(d->get(OD::ViaEmail).toBool());
    // The field is 20 characters wide, so the value may carry blanks at the end and only its
    // beginning is compared.
    EXPECT_EQ(d->get(OD::LAstindex).toStr().substr(0, 4), "NAME");
    EXPECT_EQ(d->get(OD::DefIndex).toStr().substr(0, 2), "KZ");

    // The caller's own values where the form only fills gaps; an override beats the form's kind.
    d = definition();
    // The choice still stands on record 2, with kind E and a text and language of its own. The
    // caller's text and language code are kept, while the code for the layout comes from the form
    // even here.
    d->set(OD::ViaEmailBody, Value("Eigener Text"));
    d->set(OD::SprachCode, Value("FR"));
    open(d, true, "L", "K");
    EXPECT_EQ(d->get(OD::JobArt).toStr(), "K");
    EXPECT_EQ(d->get(OD::ViaEmailBody).toStr(), "Eigener Text");
    EXPECT_EQ(d->get(OD::SprachCode).toStr(), "FR");
    EXPECT_EQ(d->get(OD::SprachCodeLayout).toStr(), "EN");
    EXPECT_EQ(d->get(OD::DefIndex).toStr(), "") << "no file: no sort orders of the form";

    // Copies 0 keep the definition's; a caller's fax flag gives way to the form's; a caller's e-mail stays.
    formChoice({}, 3);
    d = definition();
    d->set(OD::Fax, Value(true));
    d->set(OD::ViaEmail, Value(true));
    d->set(OD::file, Value("LAENDER"));
    open(d);
    EXPECT_EQ(d->get(OD::Kopien).toNum(), 1);
    EXPECT_FALSE(d->get(OD::Fax).toBool());
    EXPECT_TRUE(d->get(OD::ViaEmail).toBool());
    EXPECT_EQ(d->get(OD::DefIndex).toStr(), "") << "the form's sort order is not fixed";
    zem::NeUse(Value(), Value("PLFORMAT"));
}

TEST_F(OutInitTest, CriteriaVariablesAndTheStartingBrowse)
{
    ASSERT_TRUE(dbe::DbCreate(zem::GenFname("SELPROFI", "S", "R"),
                              Value::array({field("PRGRUPPE", "N", 6), field("PROFILE", "M", 10)})));
    ASSERT_TRUE(zem::NeUse(Value("SELPROFI"), Value("SELPROFI"), Value("S"), Value("R")));
    ASSERT_TRUE(dbe::DbAppend());
    // Group 109 is the number at the start of the profile "109_PRN", which links these criteria to
    // the definition below.
    dbe::FieldPut("PRGRUPPE", Value(109.0));
    // A criterion is made of label, type, length and field. The second one has a small "d" and a
    // bare field name, so that the checks below can see both being completed.
    dbe::FieldPut("PROFILE", Value(zem::AtoMemo(Value::array({
                                 Value::array({Value("Kunden-Nr."), Value("C"), Value(10.0), Value("KZ")}),
                                 Value::array({Value("Datum  von:"), Value("d"), Value(10.0), Value("GRUENDUNG")}),
                             }))));
    dbe::DbCommit();
    zem::NeUse(Value(), Value("SELPROFI"));

    auto root = std::make_shared<zem::XbpZemBrowse>();
    root->m(zem::TB::TbAlias) = Value("LAENDER");
    auto d = definition();
    d->set(OD::Profil, Value("109_PRN"));
    d->set(OD::RootTb, Value(xb::ObjectRef(root)));
    // LAENDER stands on record 2 while the caller's value is 1, so the last check can tell a kept
    // value from one newly read.
    d->set(OD::OldRecord, Value(1.0));
    auto n = names(open(d));
    // The names come from the label: a hyphen or blank becomes an underscore, one for each, and
    // the closing dot or colon is dropped. "Kunden-Nr." gives Kunden_Nr, and "Datum  von:" with
    // its two blanks gives Datum__von. The label itself goes unchanged into the S_txt_ variable.
    EXPECT_EQ(n["0:S_txt_Kunden_Nr"], "Kunden-Nr.");
    EXPECT_EQ(n["0:S_var_Kunden_Nr"], "");
    EXPECT_EQ(n["0:S_txt_Datum__von"], "Datum  von:");
    EXPECT_EQ(n.count("0:S_var_Datum__von"), 1u);
    const Value criteria = d->get(OD::selectArrVorgabe);
    ASSERT_EQ(criteria.arrayLen(), 2u);
    // The bare GRUENDUNG gets the alias LAENDER in front, and the type "d" becomes "D".
    EXPECT_EQ(criteria[1][3].toStr(), "LAENDER->GRUENDUNG");
    EXPECT_EQ(criteria[1][1].toStr(), "D");
    EXPECT_TRUE(d->get(OD::Actsort).toBool()) << "the starting browse has a work area";
    EXPECT_EQ(d->get(OD::OldRecord).toNum(), 1) << "a record the caller saved stays";
}

}  // namespace
}  // namespace outputtest
