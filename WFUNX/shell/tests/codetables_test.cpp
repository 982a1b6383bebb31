// The code-list loaders, the country name and a record's text in a language, on small tables of an
// installation: kinds, field widths, languages, collation, a missing table and one another station holds.
#include "userdata_fixture.h"

#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"

namespace shelltest {
namespace {

// A kind field wider than the codes, so that a longer kind can begin with one.
const char* kKondVor = R"(@ AKONDVOR | Konditionsvorgaben | Dir=D
F KENNUNG    C   3 | Art
F KONDITION  C   5 | Kondition
F BEZEICH    C  20 | Bezeichnung
I KENNUNG | KENNUNG+KONDITION | Art und Kondition
+ KENNUNG=KV  | KONDITION=2 | BEZEICH=Post
+ KENNUNG=KL  | KONDITION=1 | BEZEICH=frei Haus
+ KENNUNG=KVX | KONDITION=1 | BEZEICH=Bahn
+ KENNUNG=kv  | KONDITION=3 | BEZEICH=Bote
+ KENNUNG=KZ  | KONDITION=10 | BEZEICH=30 Tage netto
+ KENNUNG=K   | KONDITION=9 | BEZEICH=nur K
)";

const char* kAlCodes = R"(@ ALCODES | Länder und Sprachen | Dir=D
F LCODE      C   3 | Länderkennzeichen
F LAND       C  20 | Land
F SPRACHE    C   3 | Sprache
I LCODE | UPPER(LCODE) | Länderkennzeichen
+ LCODE=S  | LAND=Schweiz     | SPRACHE=DEU
+ LCODE=D  | LAND=Deutschland | SPRACHE=DEU
+ LCODE=A  | LAND=Österreich  | SPRACHE=DEU
+ LCODE=FL | LAND=Liechtenstein
+ LCODE=GB | LAND=England     | SPRACHE=ENG
)";

class CodeTablesTest : public UserDataTest {
protected:
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"AKONDVOR.txt", kKondVor}, {"ALCODES.txt", kAlCodes}};
    }
};

// One list entry: a code and a text at their field widths.
std::string row(const char* code, size_t codeWidth, const char* text, size_t textWidth)
{
    return xb::padR(code, codeWidth) + " - " + xb::padR(text, textWidth);
}

std::vector<std::string> texts(const Value& list)
{
    std::vector<std::string> out;
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            out.push_back(v.toStr());
    return out;
}

TEST_F(CodeTablesTest, ListsHoldTheStoredFieldsSortedInTheGermanCollation)
{
    struct Case {
        const char* what;
        std::function<Value()> load;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Codes keep their field width; "KVX" begins with "KV", "kv" counts in capitals, "K" does not.
        {"shipping", [] { return zem::GetVerCodes("KV"); },
         {row("1", 5, "Bahn", 20), row("2", 5, "Post", 20), row("3", 5, "Bote", 20)}},
        {"delivery", [] { return zem::GetVerCodes("KL"); }, {row("1", 5, "frei Haus", 20)}},
        {"payment", [] { return zem::GetVerCodes("KZ"); }, {row("10", 5, "30 Tage netto", 20)}},
        {"unknown kind", [] { return zem::GetVerCodes("KX"); }, {}},
        // Ö sorts beside O, before S (byte order would put it last); no entry for a country without one.
        {"languages", [] { return zem::GetLCodes(true); },
         {row("DEU", 3, "Deutschland", 20), row("DEU", 3, "Österreich", 20), row("DEU", 3, "Schweiz", 20),
          row("ENG", 3, "England", 20)}},
        {"countries", [] { return zem::GetLCodes(false); },
         {row("A", 3, "Österreich", 20), row("D", 3, "Deutschland", 20), row("FL", 3, "Liechtenstein", 20),
          row("GB", 3, "England", 20), row("S", 3, "Schweiz", 20)}},
        {"by name", [] { return xb::evalTextSafely("GetVerCodes('KL')").value; }, {row("1", 5, "frei Haus", 20)}},
        {"by name, no flag", [] { return xb::evalTextSafely("GetLCodes()").value; },
         {row("A", 3, "Österreich", 20), row("D", 3, "Deutschland", 20), row("FL", 3, "Liechtenstein", 20),
          row("GB", 3, "England", 20), row("S", 3, "Schweiz", 20)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(c.load()), c.want) << c.what;
        EXPECT_EQ(xb::dbe::Select("A_KONDVOR") + xb::dbe::Select("A_LCODES"), 0) << c.what << ": left open";
    }
}

TEST_F(CodeTablesTest, AMissingOrHeldTableGivesEmptyListsAndLeavesTheSelectedArea)
{
    // The caller works in a table of its own; nothing may be read from it.
    ASSERT_TRUE(zem::NeUse(Value(dicttest::path("AKONDVOR", "D")), Value("MINE")));
    const int mine = xb::dbe::Select();
    {
        OtherStation other(dicttest::path("ALCODES", "D"), true);
        ASSERT_TRUE(other.ready());
        EXPECT_TRUE(texts(zem::GetLCodes(true)).empty());
        EXPECT_TRUE(texts(zem::GetLCodes(false)).empty());
        EXPECT_EQ(zem::LandSearch("D"), "");
        EXPECT_EQ(xb::dbe::Select(), mine);
    }
    EXPECT_EQ(zem::LandSearch("D"), xb::padR("Deutschland", 20));
    fsys::remove(dicttest::path("AKONDVOR", "D"));
    EXPECT_TRUE(texts(zem::GetVerCodes("KV")).empty());
    EXPECT_EQ(xb::dbe::Select(), mine);
    EXPECT_TRUE(shown.empty()) << "no message for a missing or held table";
}

TEST_F(CodeTablesTest, LandSearchGivesTheStoredNameOfAnExactCode)
{
    const std::pair<const char*, std::string> cases[] = {
        {"D", xb::padR("Deutschland", 20)},
        {"FL", xb::padR("Liechtenstein", 20)},
        {"", ""},
        {"   ", ""},
        {"X", ""},
        {"d", ""},  // sought unchanged: the index holds capitals
    };
    for (const auto& [code, want] : cases)
        EXPECT_EQ(zem::LandSearch(code), want) << "'" << code << "'";
    EXPECT_EQ(xb::evalTextSafely("LandSearch('A')").value.toStr(), xb::padR("Österreich", 20));
}

// Two parameter records: the client's (the context's ValAlias) and another one a task thread passes.
const char* kParams = R"(@ MVALUES | Parameter
F STDLCODE   C   3 | Länderkennzeichen Inland
+ STDLCODE=D
+ STDLCODE=A
)";

class HomeCountryTest : public CodeTablesTest {
protected:
    std::map<std::string, std::string> ownFiles() const override
    {
        auto files = CodeTablesTest::ownFiles();
        files["MVALUES.txt"] = kParams;
        return files;
    }
};

// The address block's country line: none at home (the client's country, or no code at all), the exact
// code's name abroad; the home country as the parameter record sets it (none set: only no code is at home).
TEST_F(HomeCountryTest, OnlyAForeignAddressGetsACountryLine)
{
    ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("HOME")));
    ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("THREAD")));
    xb::dbe::WorkArea* client = xb::dbe::areaByAlias("HOME");
    xb::dbe::WorkArea* thread = xb::dbe::areaByAlias("THREAD");
    thread->goTo(2);  // the home country "A"
    zem::ZemDef().set(zem::ZD::ValAlias, Value("HOME"));
    const auto home = [&](const char* code) {
        ASSERT_TRUE(client->goTo(1) && client->rlock());
        EXPECT_TRUE(client->fieldPut(client->fieldPos("STDLCODE"), Value(code)));
        EXPECT_TRUE(client->commit());
        client->unlock();
    };
    const struct {
        const char* what;
        const char* home;     // the client's StdLCode
        bool threadParams;    // the thread's own parameter record (home "A") passed
        const char* code;     // the address's Lcode
        bool domestic;
        std::string line;
    } cases[] = {
        {"German address at home", "D", false, "D", true, ""},
        {"no country code", "D", false, "", true, ""},
        {"code in lower case with blanks", "D", false, " d ", true, ""},
        {"Austrian address", "D", false, "A", false, xb::padR("Österreich", 20)},
        {"code in lower case abroad", "D", false, "gb", false, xb::padR("England", 20)},
        {"code the table does not know", "D", false, "X", false, ""},
        {"code only the start of another", "D", false, "F", false, ""},
        {"home country not set: only no code is domestic", "", false, "D", false, xb::padR("Deutschland", 20)},
        {"home country not set, no code", "", false, "", true, ""},
        {"client in Austria: a German address", "A", false, "D", false, xb::padR("Deutschland", 20)},
        {"client in Austria: an Austrian address", "a", false, "A", true, ""},
        {"client in Austria: no code", "A", false, "", true, ""},
        {"thread's record in Austria", "D", true, "D", false, xb::padR("Deutschland", 20)},
        {"thread's record in Austria, Austrian address", "D", true, "A", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        home(c.home);
        xb::dbe::WorkArea* params = c.threadParams ? thread : nullptr;
        EXPECT_EQ(zem::isDomestic(c.code, params), c.domestic);
        EXPECT_EQ(zem::addressCountryLine(c.code, params), c.line);
        if (!c.threadParams) {
            EXPECT_EQ(xb::evalTextSafely(std::string("LandZeile('") + c.code + "')").value.toStr(), c.line);
        }
    }
    // Without the context's record the client's table is read; without that table no home country is known.
    zem::ZemDef().set(zem::ZD::ValAlias, Value(""));
    EXPECT_EQ(zem::homeCountryCode(), "D");
    EXPECT_EQ(zem::addressCountryLine("D"), "");
    const std::string table = dicttest::path("MVALUES");
    fsys::rename(table, table + ".weg");
    EXPECT_EQ(zem::homeCountryCode(), "");
    EXPECT_EQ(zem::addressCountryLine("D"), xb::padR("Deutschland", 20));
    EXPECT_EQ(zem::addressCountryLine(""), "");
    fsys::rename(table + ".weg", table);
    EXPECT_TRUE(shown.empty());
}

class LanguageTextTest : public UserDataTest {
protected:
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"WTXTSP.txt", R"(@ WTXTSP | Artikeltexte
F REFNR      C  10 | Referenz
F SPRACHE    C   3 | Sprache
F TEXT       C  30 | Text
I REFNR | REFNR+SPRACHE | Referenz und Sprache
+ REFNR=0000000001 | SPRACHE=EN  | TEXT="  The book"
+ REFNR=0000000001 | SPRACHE=DEU | TEXT=Das Buch
)"}};
    }
};

TEST_F(LanguageTextTest, GetSpracheSeeksReferenceAndThreeCharacterCodeInTheCallersArea)
{
    ASSERT_TRUE(zem::NeUse(Value("WTXTSP"), Value("TEXTE")));
    ASSERT_TRUE(zem::NeUse(Value("WTXTSP"), Value("OTHER")));
    const int selected = xb::dbe::Select();
    struct Case {
        const char* ref;
        const char* kind;
        Value alias;
        const char* language;
        const char* want;
    };
    const Case cases[] = {
        {"0000000001", "T", Value("TEXTE"), "en", "The book"},  // "EN " with its blank
        {"0000000001", "Text", Value("TEXTE"), " deutsch", ""},  // " DE" is no code
        {"0000000001", "T", Value("TEXTE"), "deutsch", "Das Buch"},
        {"0000000001", "B", Value("TEXTE"), "en", ""},
        {"0000000001", "", Value("TEXTE"), "en", ""},
        {"0000000002", "T", Value("TEXTE"), "en", ""},
        {"0000000001", "T", Value(), "en", ""},
        {"0000000001", "T", Value("TEXTE"), "", ""},
        {"0000000001", "T", Value("NONE"), "en", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zem::GetSprache(c.ref, c.kind, c.alias, c.language), c.want) << c.ref << " " << c.kind << " "
                                                                               << c.language;
        EXPECT_EQ(xb::dbe::Select(), selected);
    }
    EXPECT_EQ(xb::evalTextSafely("GetSprache('0000000001', 'T', 'TEXTE', 'EN')").value.toStr(), "The book");
}

}  // namespace
}  // namespace shelltest
