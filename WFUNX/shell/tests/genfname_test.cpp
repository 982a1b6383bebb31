/*
 * Checks how GenFname() turns a file name, a directory kind and an extension kind into a path
 * below the installation's base directory. The fixture makes a temporary directory the base
 * through ZemDef, which GenFname() reads at each call along with group, client number and file
 * list. Tables of cases compare the results as text, and files are created only for the client and
 * language search. Error block, language code and working directory outlive a call, so the tests
 * that change them put them back.
 */
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/error.h"
#include "platform/value/block.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zem;
using xb::Value;
namespace fsys = std::filesystem;

namespace {

class GenFnameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::registerToolsFunctions();
        // Initclass() comes first, so that it cannot undo the two settings below. No client number
        // is set here; the M0001 in the expected paths is what ZemDef holds afterwards.
        ZemDef().Initclass();
        ZemDef().set(ZD::PAth, base.string());
        ZemDef().set(ZD::Gruppe, "G01");
    }
    void TearDown() override { fsys::remove_all(base); }

    // Creates a small file below the base together with its missing directories, keeping the
    // spelling given, since the search test depends on mixed case.
    void touch(const std::string& rel)
    {
        fsys::path p = base / rel;
        fsys::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }

    std::string b() const { return base.string(); }
    // Must stay declared before base: members are initialised in this order, and base takes its
    // path from here.
    oxa::test::TempDir tmp_{"oxa-genfname"};
    fsys::path base = tmp_.path();
};

}  // namespace

TEST_F(GenFnameTest, DirectoryAndExtensionKinds)
{
    // Nil and empty text are different inputs. A nil or blank dir means the client's directory,
    // but "" or the unknown "Q" the base itself. A nil ext gives .DBF, while "", " " or the
    // unknown "Z" add none.
    struct Case {
        const char* name;
        Value dir;
        Value ext;
        bool deleted;
        std::string expected;  // below the base path
    } cases[] = {
        {"Adressen", Value(), Value(), false, "/DATA/M0001/ADRESSEN.DBF"},
        {"Wk Umsatz", Value(), Value(), false, "/DATA/M0001/WKUMSATZ.DBF"},
        {"Adressen", Value(), "I", false, "/DATA/M0001/ADRESSEN.CDX"},
        {"Adressen", Value(), "i", false, "/DATA/M0001/ADRESSEN.CDX"},
        {"Adressen", Value(), "idx", false, "/DATA/M0001/ADRESSEN.CDX"},
        {"Adressen", Value(), Value(), true, "/DATA/M0001/DELETED/ADRESSEN.DBF"},
        {"User", "C", "C", false, "/CONFIG/USER.CTL"},
        {"Dstrucd", "S", Value(), false, "/SYSTEM/DSTRUCD.DBF"},
        {"Rech.lst", "V", Value(), false, "/SYSTEM/VORLAGEN/RECH.LST"},
        {"Mandant", "D", Value(), false, "/DATA/MANDANT.DBF"},
        {"Logo", "K", "", false, "/DATA/GRAPHIK/LOGO"},
        {"Agrp", "G", Value(), false, "/DATA/G01/AGRP.DBF"},
        {"Agrp", "X", Value(), false, "/DATA/G01//AGRP.DBF"},
        {"Land", "A", Value(), false, "/DATA/GLOBAL/LAND.DBF"},
        {"Sel", "T", Value(), false, "/DATA/TMP/SEL.DBF"},
        {"Adressen", " ", Value(), false, "/DATA/M0001/ADRESSEN.DBF"},
        {"Adressen", "", Value(), false, "/ADRESSEN.DBF"},
        {"Adressen", "Q", Value(), false, "/ADRESSEN.DBF"},
        {"Adressen.dbf", Value(), "I", false, "/DATA/M0001/ADRESSEN.DBF"},  // the name's extension wins
        {"Adressen", Value(), " ", false, "/DATA/M0001/ADRESSEN"},
        {"Adressen", Value(), "Z", false, "/DATA/M0001/ADRESSEN"},
        {"Adressen.", Value(), Value(), false, "/DATA/M0001/ADRESSEN..DBF"},
        {"report.list", "V", Value(), false, "/SYSTEM/VORLAGEN/REPORT.LIS"},
        {"Hilfe", "S", "H", false, "/SYSTEM/HILFE.HLP"},
        {"Memo", Value(), "B", false, "/DATA/M0001/MEMO.FPT"},
        {"Vars", Value(), "M", false, "/DATA/M0001/VARS.MEM"},
        {"Werte", Value(), "P", false, "/DATA/M0001/WERTE.PAR"},
        {"Profil", Value(), "R", false, "/DATA/M0001/PROFIL.PRO"},
        {"Liste", Value(), "T", false, "/DATA/M0001/LISTE.TXT"},
        {"0000012345_1.pdf", "M\\pdf", "", false, "/DATA/M0001/PDF/0000012345_1.PDF"},
        {"pdf\\0000012345_1.PDF", "D", Value(), false, "/DATA/PDF/0000012345_1.PDF"},
    };
    // "Wk Umsatz" with nothing else given loses its blank, goes to capitals and gets the client's
    // directory and .DBF: /DATA/M0001/WKUMSATZ.DBF. An extension in the name is cut to three
    // letters, so "report.list" ends in .LIS.
    for (const auto& c : cases)
        EXPECT_EQ(GenFname(c.name, c.dir, c.ext, c.deleted), b() + c.expected)
            << c.name << " dir=" << c.dir.toStr() << " ext=" << c.ext.toStr();
}

TEST_F(GenFnameTest, NamesWithAPath)
{
    // A relative path with a lower-case PDF extension is returned as it is, in capitals.
    EXPECT_EQ(GenFname("pdf\\0000012345_1.pdf", "D"), "PDF/0000012345_1.PDF");
    // Directory kind, extension kind and the deleted flag all have no effect here; the result
    // stays relative, without the base in front.
    EXPECT_EQ(GenFname("Export\\Liste.txt", "S", "I", true), "EXPORT/LISTE.TXT");
    // An absolute path inside the installation keeps its directories; only the file name is in capitals.
    EXPECT_EQ(GenFname(b() + "/Export/Liste.txt"), b() + "/Export/LISTE.TXT");
    // No .DBF is added, unlike for a bare name.
    EXPECT_EQ(GenFname(b() + "/Export/Liste"), b() + "/Export/LISTE");
}

TEST_F(GenFnameTest, NamesThatClimbOutAreRefused)
{
    // The error block answers with a default: the refused name comes back empty, nothing else happens.
    std::vector<std::string> refused;
    // The block writes into the local list above, so the previous block must be back in place
    // before this test ends.
    Value previous = xb::setErrorBlock(Value(xb::makeBlock([&](xb::Args a) -> Value {
        auto e = std::static_pointer_cast<xb::ErrorObject>(a[0].asObject());
        refused.push_back(e->fileName);
        return Value();
    })));
    // Only a path step that is exactly ".." climbs. "a..b" and "..x" merely contain dots and pass,
    // whereas ". . \x" turns into "..\x" once its blanks are gone. The directory argument is
    // checked as well as the name.
    struct Case {
        const char* name;
        Value dir;
        std::string expected;  // "" = refused
    } cases[] = {
        {"..\\..\\..\\etc\\passwd", Value(), ""},
        {"../../etc/passwd", "S", ""},
        {"/tmp/../etc/passwd", Value(), ""},
        {"Adressen", "M\\..\\..\\etc", ""},
        {"Adressen", "D/..", ""},
        {"x.pdf", "M\\..\\..", ""},
        {". . \\x", Value(), ""},  // blanks are dropped from names before the check
        {"Adressen", "M\\pdf", b() + "/DATA/M0001/PDF/ADRESSEN.DBF"},
        {"a..b", Value(), b() + "/DATA/M0001/A..B"},
        {"..x\\y", Value(), "..X/Y"},
        {"/etc/passwd", Value(), ""},  // absolute, outside the installation
        {"\\etc\\passwd", "S", ""},
        {"/tmp/Export/Liste.txt", Value(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenFname(c.name, c.dir), c.expected) << c.name << " dir=" << c.dir.toStr();
    // A base path that is a prefix of another folder's name does not let that folder in.
    EXPECT_EQ(GenFname(b() + "X/Liste.txt"), "");
    xb::setErrorBlock(previous);
    // Ten refused rows in the table plus the folder beside the base: each refusal raises exactly
    // one error.
    EXPECT_EQ(refused.size(), 11u);
    // A user name is a folder level only when it is a plain name.
    for (const char* ok : {"VERKAUF", " Kasse 2 "})
        EXPECT_TRUE(isPlainFolderName(ok)) << ok;
    // Blanks around or inside a name are accepted, but not blanks alone; separators, a drive colon
    // and the dot names are refused.
    for (const char* bad : {"", "  ", ".", "..", "../x", "a\\b", "c:x"})
        EXPECT_FALSE(isPlainFolderName(bad)) << bad;
}

TEST_F(GenFnameTest, EmptyGroupUsesClientNumber)
{
    // Without a group both kinds fall back to the client's directory, and "X" keeps its doubled
    // separator.
    ZemDef().set(ZD::Gruppe, "");
    EXPECT_EQ(GenFname("Agrp", "G"), b() + "/DATA/M0001/AGRP.DBF");
    EXPECT_EQ(GenFname("Agrp", "X"), b() + "/DATA/M0001//AGRP.DBF");
}

TEST_F(GenFnameTest, ParentOfTheBase)
{
    // Kind "B" leads one level above the base, so the expected path is built from the parent and
    // not from b().
    EXPECT_EQ(GenFname("Tool", "B", "T"), base.parent_path().string() + "/TOOL.TXT");
}

TEST_F(GenFnameTest, FileDirOverridesTheKind)
{
    // Each entry pairs a file name with a directory kind. "land" finds LAND whatever its case and
    // goes where kind "A" points; "Leute" is not listed and stays in the client's directory.
    ZemDef().set(ZD::FileDir, Value::array({Value::array({Value("LAND"), Value("A")})}));
    EXPECT_EQ(GenFname("land"), b() + "/DATA/GLOBAL/LAND.DBF");
    EXPECT_EQ(GenFname("Leute"), b() + "/DATA/M0001/LEUTE.DBF");
}

TEST_F(GenFnameTest, ClientAndLanguageSearch)
{
    // Files on disk in mixed case: the search finds them whatever their spelling.
    touch("System/m0001/Formular.lst");
    touch("System/en/Brief.lst");
    touch("System/m0001/En/Karte.lst");
    touch("System/Vorlagen/M0001/Rech.lst");
    touch("System/Vorlagen/fr/Mahn.lst");

    struct Case {
        const char* name;
        const char* kind;
        Value language;
        std::string expected;
    } cases[] = {
        {"Formular.lst", "S", "", "/SYSTEM/M0001/FORMULAR.LST"},   // the client's own file first
        {"Formular.lst", "S", "en", "/SYSTEM/FORMULAR.LST"},       // with a language, not without it
        {"Brief.lst", "S", "en ", "/SYSTEM/EN/BRIEF.LST"},
        {"Brief.lst", "S", "", "/SYSTEM/BRIEF.LST"},
        {"Karte.lst", "S", "EN", "/SYSTEM/M0001/EN/KARTE.LST"},
        {"Rech.lst", "V", "", "/SYSTEM/VORLAGEN/M0001/RECH.LST"},
        {"Mahn.lst", "V", "FR", "/SYSTEM/VORLAGEN//FR/MAHN.LST"},  // doubled separator, as stored
        {"Fehlt.lst", "V", "FR", "/SYSTEM/VORLAGEN/FEHLT.LST"},
    };
    // The files decide only which directory is chosen; the path returned is in capitals, not as
    // spelled on disk. "Brief.lst" with "en " is found under System/en and gives
    // /SYSTEM/EN/BRIEF.LST. A file found nowhere, like "Fehlt.lst", gets the plain directory of
    // its kind and no error.
    for (const auto& c : cases)
        EXPECT_EQ(GenFname(c.name, c.kind, Value(), false, c.language), b() + c.expected) << c.name;

    // Without a language argument the current language code counts.
    GenFSprache(" en ");
    // Called without an argument it returns the current code, here trimmed and in capitals.
    EXPECT_EQ(GenFSprache(), "EN");
    EXPECT_EQ(GenFname("Brief.lst", "S"), b() + "/SYSTEM/EN/BRIEF.LST");
    // The code is kept between calls; left at EN it would steer later searches in this process.
    GenFSprache("");
    EXPECT_EQ(GenFname("Brief.lst", "S"), b() + "/SYSTEM/BRIEF.LST");
}

TEST_F(GenFnameTest, WorkingDirectoryIsTakenOnce)
{
    // With no base path set, GenFname() falls back to the working directory.
    ZemDef().set(ZD::PAth, "");
    fsys::path old = fsys::current_path();
    fsys::current_path(base);
    std::string first = GenFname("A");
    // Changed back before the checks, so that the second call runs from another directory than the
    // first.
    fsys::current_path(old);
    // The working directory is reported with symbolic links resolved, and the temporary directory
    // may lie behind one; hence canonical().
    EXPECT_EQ(first, fsys::canonical(base).string() + "/DATA/M0001/A.DBF");
    EXPECT_EQ(GenFname("A"), first);  // a later change of directory does not move the tree
}
