// The shipped install files: each loads, every key expression and stored text in them compiles, and a
// new installation built from them holds every described table with its structure and tags.
#include "dictfixture.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/dictionary/installfile.h"
#include "WFUNX/dictionary/password.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/macro.h"
#include "platform/report/project.h"
#include "platform/tools/format.h"

#include <algorithm>
#include <set>

namespace dicttest {
namespace {

std::vector<zem::InstallTable> shippedTables()
{
    std::vector<zem::InstallTable> tables;
    std::string error;
    EXPECT_TRUE(zem::loadInstallTables((repoInstall() / "dictionary").string(), tables, &error)) << error;
    return tables;
}

std::string get(const zem::DictRecord& r, const char* k)
{
    auto it = r.find(k);
    return it == r.end() ? std::string() : it->second;
}

std::vector<std::string> describe(const xb::dbe::Structure& s)
{
    std::vector<std::string> out;
    for (const auto& f : s)
        out.push_back(f.name + " " + f.type + " " + std::to_string(f.len) + " " + std::to_string(f.dec));
    return out;
}

TEST(InstallFiles, EveryFileLoadsAndEveryTextCompiles)
{
    std::vector<zem::InstallTable> tables = shippedTables();
    ASSERT_FALSE(tables.empty());
    for (const char* wanted : {"DSTRUCD", "DSTRUCS", "DATAREF", "RUNERROR", "MESSAGE", "ERROR", "USER", "PARAM",
                               "MANDANT", "PARAMUSR", "USERDEF", "USERGRPS", "TASKS"})
        EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [&](auto& t) { return t.name == wanted; })) << wanted;
    for (const zem::InstallTable& t : tables) {
        xb::dbe::Structure s = zem::tableStructure(zem::dictTableOf(t));
        std::string why;
        EXPECT_TRUE(xb::dbe::validateStructure(s, &why)) << t.file << ": " << why;
        for (const zem::DictRecord& r : t.records) {
            // Texts compiled as the readers compile them.
            std::vector<std::string> texts = {get(r, "INDEXKEY"), get(r, "SEKUNDAER")};
            if (!get(r, "BACKLOGIC").empty())
                texts.push_back("{|L_field, L_FieldAlias| " + get(r, "BACKLOGIC") + "}");
            if (!get(r, "ADVICE").empty())
                texts.push_back("{|L_FieldAlias| " + get(r, "ADVICE") + "}");
            for (const std::string& text : texts)
                if (!text.empty()) {
                    xb::CompileResult c = xb::compileText(text);
                    EXPECT_TRUE(c.ok()) << t.file << ": " << text << ": " << (c.error ? c.error->message() : "");
                }
        }
    }
}

TEST(InstallFiles, EventLogAndMessageTablesMatchTheirWriters)
{
    std::vector<zem::InstallTable> tables = shippedTables();
    auto fieldsOf = [&](const char* name) {
        for (const auto& t : tables)
            if (t.name == name)
                return describe(zem::dictTableOf(t).fields);
        return std::vector<std::string>{};
    };
    EXPECT_EQ(fieldsOf("RUNERROR"), describe(zem::runErrorStructure()));
    EXPECT_EQ(fieldsOf("MESSAGE"), describe(zem::messageTableStructure()));
    EXPECT_EQ(fieldsOf("ERROR"), describe(zem::messageTableStructure()));
}

TEST(InstallFiles, MalformedLinesAreRejectedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* error;  // expected start of the message after "T.txt "
    } cases[] = {
        {"F A C 1\n", "line 1: the \"@\" record must come first"},
        {"@ T\n@ U\n", "line 2: a second \"@\" record"},
        {"@ TOOLONGNAME\n", "line 1: table name longer than 8 characters"},
        {"@ T\nF A C\n", "line 2: expected \"F NAME TYPE WIDTH [DECIMALS] | description\""},
        {"@ T\nF A C x\n", "line 2: expected \"F NAME TYPE WIDTH"},
        {"@ T\nI TAG\n", "line 2: expected \"I TAG | key expression | description\""},
        {"@ T\nF A C 1 | x | Pickname\n", "line 2: expected NAME=value"},
        {"@ T\nQ what\n", "line 2: unknown record kind Q"},
        {"@T\n", "line 1: a record line starts with its kind letter and a blank"},
        {"# only a comment\n", "line 0: no \"@\" record"},
    };
    for (const Case& c : cases) {
        zem::InstallTable t;
        std::string error;
        EXPECT_FALSE(zem::parseInstallTable(c.text, "T.txt", t, &error)) << c.text;
        EXPECT_EQ(error.rfind(std::string("T.txt ") + c.error, 0), 0u) << c.text << " gave: " << error;
    }
    zem::InstallTable t;
    std::string error;
    ASSERT_TRUE(zem::parseInstallTable("@ t | Titel | Dir=c\nF a n 5 2 | Betrag | Pickname=Summe\n"
                                       "+ A=1.5 | B=\"  x \"\n",
                                       "T.txt", t, &error))
        << error;
    EXPECT_EQ(t.name, "T");
    EXPECT_EQ(get(t.records[0], "DIR"), "c");
    EXPECT_EQ(get(t.records[1], "FELDNAME"), "A");
    EXPECT_EQ(get(t.records[1], "FELDDEZ"), "2");
    EXPECT_EQ(get(t.records[1], "PICKNAME"), "Summe");
    EXPECT_EQ(get(t.rows[0], "B"), "  x ");
}

using NewInstallation = DictRuntimeTest;

// A table of the new installation with the tags it must have, in build order.
struct TaggedTable {
    const char* table;
    const char* dir;
    std::vector<std::string> tags;
};

// Each table has its tags, and table and index are clean.
void expectTags(const std::vector<TaggedTable>& tables)
{
    for (const auto& t : tables) {
        const std::string file = path(t.table, t.dir);
        EXPECT_EQ(tags(file), t.tags) << t.table;
        EXPECT_EQ(xb::dbe::checkTable(file), std::vector<std::string>{}) << t.table;
    }
}

TEST_F(NewInstallation, EveryTableIsCreatedWithItsStructureAndTags)
{
    std::string error;
    std::vector<std::string> built;
    ASSERT_TRUE(zem::createInstallation((root / "base").string(), repoInstall().string(), &error, &built)) << error;
    EXPECT_TRUE(zem::installationExists((root / "base").string()));
    std::vector<zem::InstallTable> tables = shippedTables();
    EXPECT_EQ(built.size(), tables.size());
    for (const zem::InstallTable& it : tables) {
        zem::DictTable t = zem::dictTableOf(it);
        zem::TableFiles files = zem::tableFiles(t);
        bool loaded = t.dbname == "MESSAGE" || t.dbname == "ERROR";  // rebuilt by the message loader
        EXPECT_EQ(fields(files.table),
                  describe(loaded ? zem::messageTableStructure() : zem::tableStructure(t)))
            << t.dbname;
        EXPECT_EQ(fields(files.archive), describe(zem::archiveStructure(t))) << t.dbname;
        EXPECT_EQ(xb::dbe::checkTable(files.table), std::vector<std::string>{}) << t.dbname;
        std::vector<std::string> tagNames;
        for (const auto& tag : t.tags)
            tagNames.push_back(tag.name);
        EXPECT_EQ(tags(files.table), tagNames) << t.dbname;

        // The dictionary gives back what the install file said.
        std::string dict = zem::dictionaryFor(t.dir);
        ASSERT_TRUE(zem::NeUse(Value(dict), Value("DICT"), Value("S")));
        zem::DictTable read;
        EXPECT_TRUE(zem::readDictTable("DICT", it.name, read)) << t.dbname;
        zem::NeUse(Value(), Value("DICT"));
        EXPECT_EQ(read.description, t.description) << t.dbname;
        EXPECT_EQ(read.dir + read.typ, t.dir + t.typ) << t.dbname;
        EXPECT_EQ(describe(read.fields), describe(t.fields)) << t.dbname;
        EXPECT_EQ(read.tags.size(), t.tags.size()) << t.dbname;
    }

    // Owner and group only: nothing of the installation is open to others, and folders pass their group on.
    size_t checked = 0;
    for (const auto& entry : fsys::recursive_directory_iterator(root / "base")) {
        auto perms = entry.status().permissions();
        EXPECT_EQ(perms & fsys::perms::others_all, fsys::perms::none) << entry.path();
        if (entry.is_directory()) {
            EXPECT_NE(perms & fsys::perms::set_gid, fsys::perms::none) << entry.path();
        }
        ++checked;
    }
    EXPECT_GT(checked, 10u);

    // A second build into the same folder is refused and changes nothing.
    auto before = snapshot(root / "base");
    EXPECT_FALSE(zem::createInstallation((root / "base").string(), repoInstall().string(), &error));
    EXPECT_NE(error.find("holds an installation already"), std::string::npos) << error;
    EXPECT_TRUE(snapshot(root / "base") == before);
}

TEST_F(NewInstallation, DemoClientAndLogin)
{
    std::string error;
    ASSERT_TRUE(zem::createInstallation((root / "base").string(), repoInstall().string(), &error)) << error;
    auto first = [&](const std::string& path, const std::vector<std::string>& names) {
        auto rows = records(path, names);
        return rows.empty() ? std::string() : rows[0];
    };
    EXPECT_EQ(first(zem::GenFname("Mandant", Value("C"), Value("C")), {"MANDNR", "GROUPNR"}), "M0001|M0001");
    EXPECT_EQ(first(zem::GenFname("Param", Value("C"), Value("P")), {"_ISPASS"}), std::string(20, ' ') + "J");
    // The identity counter starts above the identities delivered with Tasks (1 to 4), the demo addresses
    // (101 to 113), the demo articles (201 to 208), the demo open items (501 to 505) and the demo posted
    // documents, receipts, customer price and article-group discount (801 to 831) and the demo production
    // costs (841 to 844), the demo purchase side (receipts, orders and a purchase order with their lines,
    // supplier invoices, payables and payments: 848 to 865), the demo task over the open items (866, 867)
    // the demo sales selections (871 to 874) and the bank accounts of the direct-debit customers (881, 882).
    EXPECT_EQ(records(zem::GenFname("DataRef", Value("D")), {"DATAREFNR"}),
              std::vector<std::string>{"882.00"});
    EXPECT_TRUE(fsys::exists(zem::GenFname("MValues", Value("M"))));
    EXPECT_EQ(records(zem::GenFname("ParamUsr", Value("C"), Value("P")), {"INAME"}).size(), 2u);
    // Every form of the form table finds its report project in the templates directory, and it reads.
    const auto forms = records(zem::GenFname("Plformat", Value("S")), {"PROFIL", "ART", "PRODATEI"});
    EXPECT_NE(std::find(forms.begin(), forms.end(), "109_PRN|L|LAENDER"), forms.end());
    for (const std::string& form : forms) {
        // The extension by the form's kind: labels ".lbl", cards ".crd", lists ".lst".
        const char kind = form[form.find('|') + 1];
        std::string file = form.substr(form.rfind('|') + 1);
        file += kind == 'E' ? ".lbl" : kind == 'K' ? ".crd" : ".lst";
        xb::report::Project project;
        std::string why;
        EXPECT_TRUE(xb::report::loadProject(zem::GenFname(file, Value("V"), Value(" ")), project, why))
            << form << ": " << why;
        if (kind == 'E') {
            EXPECT_EQ(project.kind, xb::report::ProjectKind::Label) << form;
        } else if (kind == 'K') {
            EXPECT_EQ(project.kind, xb::report::ProjectKind::Card) << form;
            EXPECT_FALSE(project.objects.empty()) << form;
        } else {
            EXPECT_FALSE(project.table.columns.empty()) << form;
        }
    }

    std::string stored = first(zem::GenFname("User", Value("C"), Value("C")), {"PASSWORT"});
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_TRUE(zem::verifyPassword(stored, zem::kDemoPassword));
    EXPECT_FALSE(zem::verifyPassword(stored, "Demo"));
    EXPECT_FALSE(zem::verifyPassword("", zem::kDemoPassword));
    EXPECT_NE(zem::hashPassword("demo"), zem::hashPassword("demo"));  // salted
}

// The task tables: the lists are scopes of MASKE's 30 characters, a task is found by TASKD, its
// conditions by REFERENZ; the result template is in the client's directory; the system tasks carry the
// system list's key.
TEST_F(NewInstallation, TaskTablesWithTheirTagsAndTheSystemListKey)
{
    std::string error;
    ASSERT_TRUE(zem::createInstallation((root / "base").string(), repoInstall().string(), &error)) << error;
    expectTags({{"Tasks", "D", {"MASKE", "TASKD"}}, {"TasksE", "D", {"REFERENZ"}}, {"TAsksR", "M", {"REFERENZ"}}});
    const std::vector<std::string> taskFields = fields(path("Tasks", "D"));
    for (const char* f : {"MASKE C 30 0", "NACHRICHT C 1 0", "VORGABE M 10 0", "ERGEBNIS M 10 0", "DATA M 10 0",
                          "PARENTMASK C 30 0", "BESTEN N 8 0", "DATUMVON D 8 0", "DATUMBIS D 8 0", "UHRZEIT C 5 0",
                          "NICHTVOR C 5 0", "BIS C 5 0", "TAG C 10 0", "IMMERMIN N 5 0", "IMMER C 1 0", "STOP C 1 0"})
        EXPECT_NE(std::find(taskFields.begin(), taskFields.end(), f), taskFields.end()) << f;
    const std::vector<std::string> conditionFields = fields(path("TasksE", "D"));
    EXPECT_NE(std::find(conditionFields.begin(), conditionFields.end(), "FELD C 150 0"), conditionFields.end());
    const std::vector<std::string> resultFields = fields(path("TAsksR", "M"));
    for (const char* f : {"REFERENZ C 10 0", "UMSATZ N 14 2", "MENGE N 12 2", "UMSATZV N 14 2", "MENGEV N 12 2"})
        EXPECT_NE(std::find(resultFields.begin(), resultFields.end(), f), resultFields.end()) << f;

    // Each system task is listed under the system list's key, blank-padded to the tag's 30 characters.
    ASSERT_TRUE(zem::NeUse(Value("Tasks"), Value("TASKS"), Value("D")));
    xb::dbe::DbSeek(Value(xb::padR("000MTASK", 30)));
    std::vector<std::string> listed;
    for (; !xb::dbe::Eof() && xb::dbe::FieldGet("MASKE").toStr() == xb::padR("000MTASK", 30); xb::dbe::DbSkip())
        listed.push_back(xb::trimBlanks(xb::dbe::FieldGet("FUNKTION").toStr()));
    zem::NeUse(Value(), Value("TASKS"));
    EXPECT_EQ(listed, (std::vector<std::string>{"Test", "Daten Dateien Reorganisiern", "Daten Dateien Schnellreorg",
                                                "Fragmente löschen"}));
}

// The address table and the tables its list opens: each with its tags in build order, clean; the town
// table holds the postcode and town of every demo address under its first tag.
TEST_F(NewInstallation, AddressTablesWithTheirTags)
{
    std::string error;
    ASSERT_TRUE(zem::createInstallation((root / "base").string(), repoInstall().string(), &error)) << error;
    expectTags({
        {"Adressen", "M",
         {"ADRDREF", "ADRKUNR", "AKUNR", "ADRDEBKT", "ADRFLAGL", "ADRFLAGA", "ADRFLAGV", "AKNAME", "ADRPLZ", "ADRORT",
          "ADRLNR", "ADRFKUND", "ADRFLIEF", "ADRFAUT"}},
        {"Abo", "G", {"ABO", "ABOL"}},
        {"WkUmsatz", "M", {"WKUKMOJA"}},
        {"Wopdeb", "M", {"WOPDEBDK", "WODRE", "WOPDEBRR"}},
        {"Orte", "C", {"ORTEPLZ", "ORTEORT"}},
        {"Abanken", "M", {"ABANKREF"}},
        {"AzAdr", "M", {"AZREF", "AZADRREF"}},
        {"Banken", "C", {"BANKBLZ"}},
    });

    // The bank codes are a Windows table: their names read back with umlauts, from bytes in Windows-1252.
    ASSERT_TRUE(zem::NeUse(Value("Banken"), Value("BANKEN"), Value("C")));
    EXPECT_EQ(xb::dbe::current()->codePage(), xb::CodePage::CP1252);
    EXPECT_TRUE(xb::dbe::DbSeek(Value("37050198")));
    EXPECT_EQ(xb::trimBlanks(xb::dbe::FieldGet("NAME").toStr()), "Sparkasse KölnBonn");
    zem::NeUse(Value(), Value("BANKEN"));

    // Every role is among the demo addresses, and every demo town is in the town table.
    const std::string adressen = path("Adressen");
    const auto roleRows = records(adressen, {"FLAGKUNDE", "FLAGLIEFER", "FLAGAUTOR", "FLAGSONST"});
    const std::set<std::string> roles(roleRows.begin(), roleRows.end());
    const auto postcodes = records(adressen, {"PLZ"}), towns = records(adressen, {"ORT"});
    ASSERT_EQ(postcodes.size(), towns.size());
    ASSERT_TRUE(zem::NeUse(Value("Orte"), Value("ORTE"), Value("C")));
    for (size_t i = 0; i < postcodes.size(); ++i) {
        std::string key = postcodes[i];
        key.resize(8, ' ');
        EXPECT_TRUE(xb::dbe::DbSeek(Value(key))) << postcodes[i];
        EXPECT_EQ(xb::trimBlanks(xb::dbe::FieldGet("ORT").toStr()), towns[i]) << postcodes[i];
    }
    zem::NeUse(Value(), Value("ORTE"));
    for (const char* role : {"J|N|N|N", "N|J|N|N", "N|N|J|N", "N|N|N|J", "J|J|N|N", "J|N|J|N"})
        EXPECT_TRUE(roles.count(role)) << role;

    // The list's search entries as a browse reads them: in their order, each on its tag, the name with
    // its advice, which gives the name of the record it stands on.
    auto browse = std::make_shared<zem::XbpZemBrowse>();
    browse->TBGetSearch(Value("Adressen"), Value("M"));
    const Value defs = browse->m(zem::TB::SearchArr);
    const struct {
        const char* bezeichnung;
        const char* index;
        bool advice;
    } search[] = {{"Name", "AKNAME", true},
                  {"Kundennummer", "AKUNR", false},
                  {"Lieferantennummer", "ADRLNR", false},
                  {"Postleitzahl", "ADRPLZ", false},
                  {"Ort", "ADRORT", false}};
    ASSERT_EQ(defs.arrayLen(), std::size(search));
    for (size_t i = 0; i < std::size(search); ++i) {
        EXPECT_EQ(xb::readMember(defs[i], "Bezeichnung").toStr(), search[i].bezeichnung);
        EXPECT_EQ(xb::readMember(defs[i], "Index").toStr(), search[i].index) << search[i].bezeichnung;
        EXPECT_EQ(xb::readMember(defs[i], "SearchAdvice").isBlock(), search[i].advice) << search[i].bezeichnung;
    }
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", adressen, "ADR", true, true));
    xb::dbe::DbGoto(3);
    EXPECT_EQ(xb::trimBlanks(xb::evalBlockWith(xb::readMember(defs[0], "SearchAdvice"), Value("ADR")).toStr()), "Weiß");
    xb::dbe::DbCloseArea();
}

// What each order of the address table finds: keys as the uniqueness checks and number lookups build
// them, over the demo addresses and a few of the test's own.
TEST_F(NewInstallation, AddressOrdersFindWhatTheirKeysSay)
{
    std::string error;
    ASSERT_TRUE(zem::createInstallation((root / "base").string(), repoInstall().string(), &error)) << error;
    const std::string adressen = path("Adressen");
    fill(adressen, {
                       // A former supplier keeps his number, then a supplier gets the same one.
                       {{"NAME", Value("Alte Druckerei")}, {"LNR", Value("80001")}, {"FLAGLIEFER", Value("N")},
                        {"DATAREFNR", Value("0000000901")}},
                       {{"NAME", Value("Neue Druckerei")}, {"LNR", Value("80001")}, {"FLAGLIEFER", Value("J")},
                        {"DATAREFNR", Value("0000000902")}},
                       // A supplier number without any flag, one with a flag of another letter.
                       {{"NAME", Value("Ohne Rolle")}, {"LNR", Value("80009")}, {"DATAREFNR", Value("0000000903")}},
                       {{"NAME", Value("Angekreuzt")}, {"LNR", Value("80008")}, {"FLAGLIEFER", Value("X")},
                        {"DATAREFNR", Value("0000000904")}},
                       // Numbers typed in lower case, a short debtor account, a lower-case name.
                       {{"NAME", Value("müller-lüdenscheidt")}, {"VORNAME", Value("ötzi")}, {"KUNR", Value("k1003")},
                        {"DEBKONTO", Value("4711")}, {"DATAREFNR", Value("0000000905")}},
                       {{"NAME", Value("Zöllner")}, {"KUNR", Value("A2004")}, {"ANR", Value("60001")},
                        {"FLAGAUTOR", Value("J")}, {"DATAREFNR", Value("0000000906")}},
                   });
    EXPECT_EQ(tags(adressen).size(), 14u) << "every tag holds the new records";

    struct Case {
        const char* what;
        const char* tag;
        std::string key;
        const char* identity;  // nullptr: not found
    } cases[] = {
        {"identity", "AdrDref", "0000000105", "0000000105"},
        {"customer number", "AdrKunr", "10001", "0000000102"},
        {"customer number typed in lower case, stored in lower case", "Akunr", "K1003  ", "0000000905"},
        {"customer number typed in lower case, stored in upper case", "Akunr", "A2004  ", "0000000906"},
        {"customer number of the demo", "Akunr", "20003  ", "0000000109"},
        {"debtor account padded to seven", "AdrDebKt", "4711   ", "0000000905"},
        {"supplier, not the former supplier of the same number", "AdrFlagL", "J80001", "0000000902"},
        {"the former supplier under N", "AdrFlagL", "N80001", "0000000901"},
        {"a number without flag is no supplier", "AdrFlagL", "J80009", nullptr},
        {"a flag other than J is no supplier", "AdrFlagL", "J80008", nullptr},
        {"demo supplier who is a customer too", "AdrFlagL", "J70003", "0000000110"},
        {"author", "AdrFlagA", "J60001", "0000000906"},
        {"demo author", "AdrFlagA", "J50002", "0000000108"},
        {"an author number of a non-author", "AdrFlagA", "J50009", nullptr},
        {"representative", "AdrFlagV", "J1", "0000000112"},
        {"empty representative number", "AdrFlagV", "N    ", "0000000101"},
        {"name upper-cased with its umlauts", "AKNAME", "MÜLLER-LÜDENSCHEIDT", "0000000905"},
        {"name and first name", "AKNAME", "BÖHM" + std::string(36, ' ') + "JÜRGEN", "0000000109"},
        {"postcode", "AdrPlz", "04109", "0000000103"},
        {"town", "AdrOrt", "WÜRZBURG", "0000000104"},
        {"supplier number for the search", "AdrLnr", "70002", "0000000106"},
        {"role filter: the first customer", "AdrFKund", "J", "0000000101"},
        {"role filter: the first supplier", "AdrFLief", "J", "0000000105"},
        {"role filter: the first author", "AdrFAut", "J", "0000000107"},
        {"role filter: the flag as stored", "AdrFLief", "X", "0000000904"},
    };
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", adressen, "ADR", true, true));
    xb::dbe::WorkArea* wa = xb::dbe::current();
    xb::dbe::OrderLayer* orders = xb::dbe::OrderLayer::of(*wa);
    ASSERT_NE(orders, nullptr);
    for (const Case& c : cases) {
        const int n = orders->orderByName(c.tag);
        ASSERT_GT(n, 0) << c.tag;
        orders->setFocus(*wa, n);
        const bool found = xb::dbe::DbSeek(Value(c.key));
        EXPECT_EQ(found, c.identity != nullptr) << c.what;
        if (found && c.identity) {
            EXPECT_EQ(xb::dbe::FieldGet("DATAREFNR").toStr(), c.identity) << c.what;
        }
    }
    // A number that begins with a letter sorts after the digits: the last key of AdrKunr is not the
    // highest numeric one.
    orders->setFocus(*wa, orders->orderByName("AdrKunr"));
    wa->goBottom();
    EXPECT_EQ(xb::trimBlanks(xb::dbe::FieldGet("KUNR").toStr()), "k1003");
    xb::dbe::DbCloseArea();
}

}  // namespace
}  // namespace dicttest
