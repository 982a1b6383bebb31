/*
 * Checks the file functions on a small directory tree that is built anew for each test in a
 * temporary directory. The central rule is that names are looked up without regard to case:
 * resolvePath maps an asked path to the entries that exist, and FILE, FILECOPY, DELETEFILE,
 * DIRMAKE and RENAMEFILE are expected to follow the same rule. Failures come back as numbers,
 * while arguments of a wrong type raise an error. The tests look at the tree itself afterwards,
 * with exact names, to see what was really changed.
 */
#include "platform/tools/files.h"
#include "platform/tools/tools.h"
#include "platform/tools/tests/fncall.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace xb;
using xbtest::call;
namespace fs = std::filesystem;

namespace {

// A temporary installation whose names differ in case from the names the program asks for.
class FileFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerToolsFunctions(); }

    void SetUp() override
    {
        fs::create_directories(base + "/DATA/M0001");
        write("DATA/M0001/ADRESSEN.DBF", "abc");
        write("DATA/M0001/Artikel.dbf", "12345");
        // These two names differ in case only, so the tests need a file system that keeps them as
        // two files; on one that ignores case the second write would replace the first, and the
        // cases on exact names would fail.
        write("mix.txt", "lower");
        write("MIX.TXT", "upper");
        write("Übersicht.txt", "ü");
    }

    void write(const std::string& rel, const std::string& content)
    {
        // The stream is a temporary that is closed at the end of the statement, so the content is
        // on file before the next call reads or copies it.
        std::ofstream(base + "/" + rel, std::ios::binary) << content;
    }
    std::string read(const std::string& rel)
    {
        std::ifstream in(base + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Asks for the exact spelling, without resolvePath, which lets the tests see in which case a
    // name was really stored.
    bool present(const std::string& rel) { return fs::exists(base + "/" + rel); }
    std::string p(const std::string& rel) { return base + "/" + rel; }
    size_t entries(const std::string& rel)
    {
        // Counts the direct entries of the directory, files and subdirectories alike, without
        // descending.
        return size_t(std::distance(fs::directory_iterator(base + "/" + rel), fs::directory_iterator()));
    }

    // Must stay declared before base, whose initializer reads the path from it; members are
    // initialized in the order of their declaration.
    oxa::test::TempDir tmp_{"oxa-files"};
    std::string base = tmp_.path().string();
};

TEST_F(FileFunctions, ResolvePathIgnoresCase)
{
    // The flag defaults to true, so only the rows for names that do not exist spell it out.
    // Backslashes count as separators, a trailing slash is dropped, and "." and ".." stay in the
    // path as written.
    struct Case {
        std::string asked;
        std::string found;  // relative to base
        bool exists = true;  // what resolvePath tells of the result
    } cases[] = {
        {"DATA/M0001/ADRESSEN.DBF", "DATA/M0001/ADRESSEN.DBF"},
        {"data/m0001/adressen.dbf", "DATA/M0001/ADRESSEN.DBF"},
        {"Data\\M0001\\Adressen.Dbf", "DATA/M0001/ADRESSEN.DBF"},
        {"data/m0001/ARTIKEL.DBF", "DATA/M0001/Artikel.dbf"},
        {"data/m0001/NEU.DBF", "DATA/M0001/NEU.DBF", false},  // a new file in existing directories
        {"data/m0002/neu.dbf", "DATA/m0002/neu.dbf", false},  // the missing level and below stay as asked
        {"mix.txt", "mix.txt"},                         // the exact name wins
        {"MIX.TXT", "MIX.TXT"},
        {"Mix.Txt", "MIX.TXT"},                         // else the first variant in byte order
        {"übersicht.TXT", "Übersicht.txt"},             // umlauts ignore case too
        {"data/./m0001/../M0001/adressen.dbf", "DATA/./M0001/../M0001/ADRESSEN.DBF"},
        {"data/", "DATA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolvePath(p(c.asked)), p(c.found)) << c.asked;
        // Starts with the opposite of what is expected, so that a call that leaves the flag
        // untouched fails the check.
        bool found = !c.exists;
        EXPECT_EQ(resolvePath(p(c.asked), found), p(c.found)) << c.asked;
        EXPECT_EQ(found, c.exists) << c.asked;
    }
    // An empty path and the root have no name to look up and come back unchanged.
    EXPECT_EQ(resolvePath(""), "");
    EXPECT_EQ(resolvePath("/"), "/");
}

TEST_F(FileFunctions, FileExists)
{
    struct Case {
        std::string name;
        const char* attributes;
        bool exists;
    } cases[] = {
        {"data/m0001/adressen.dbf", nullptr, true},
        {"DATA/M0001/FEHLT.DBF", nullptr, false},
        {"data/m0001/*.dbf", nullptr, true},
        {"data/m0001/*.cdx", nullptr, false},
        {"data/m0001/art*.DBF", nullptr, true},
        {"data/m0001/adressen.db?", nullptr, true},
        {"data/m0001/adressen.d?", nullptr, false},
        {"data/m000?/*", nullptr, false},            // wildcards only in the last level
        {"data", nullptr, false},                    // a directory is no file
        {"data", "D", true},
        {"*", "D", true},
        {"nirgends/*.dbf", nullptr, false},
    };
    for (const auto& c : cases) {
        std::vector<Value> args{p(c.name)};
        // A row without attributes calls FILE with one argument, so the default is tested and not
        // a nil second argument.
        if (c.attributes)
            args.emplace_back(c.attributes);
        EXPECT_EQ(call("FILE", args).asBool(), c.exists) << c.name;
    }
}

TEST_F(FileFunctions, FileCopy)
{
    // The result is the number of bytes copied, here the three of "abc"; 0 stands for a copy that
    // was not made.
    EXPECT_EQ(call("FILECOPY", {p("data/m0001/adressen.dbf"), p("copy.dbf")}).asNum(), 3);
    EXPECT_EQ(read("copy.dbf"), "abc");
    // The copy takes over the time of its source and does not get the time of copying.
    EXPECT_EQ(fs::last_write_time(p("copy.dbf")), fs::last_write_time(p("DATA/M0001/ADRESSEN.DBF")));

    // An existing target is found whatever its case and overwritten, not doubled.
    EXPECT_EQ(call("FILECOPY", {p("DATA/M0001/artikel.dbf"), p("COPY.DBF")}).asNum(), 5);
    EXPECT_EQ(read("copy.dbf"), "12345");
    EXPECT_FALSE(present("COPY.DBF"));

    // With the safety switch on an existing target stays.
    EXPECT_FALSE(call("CSETSAFETY", {true}).asBool());
    EXPECT_EQ(call("FILECOPY", {p("data/m0001/adressen.dbf"), p("copy.dbf")}).asNum(), 0);
    EXPECT_EQ(read("copy.dbf"), "12345");
    // The switch outlives the call that sets it, so it has to be off again before anything else
    // copies onto an existing file.
    EXPECT_TRUE(call("CSETSAFETY", {false}).asBool());

    // Taken before the refused copies, so that the count at the end shows that none of them left a
    // new entry.
    size_t before = entries("");
    EXPECT_EQ(call("FILECOPY", {p("fehlt.dbf"), p("x.dbf")}).asNum(), 0);
    EXPECT_EQ(call("FILECOPY", {p("copy.dbf"), p("COPY.dbf")}).asNum(), 0);  // onto itself
    EXPECT_EQ(read("copy.dbf"), "12345");
    EXPECT_EQ(call("FILECOPY", {p("copy.dbf"), p("fehlt/x.dbf")}).asNum(), 0);
    EXPECT_EQ(call("FILECOPY", {p("copy.dbf"), p("data")}).asNum(), 0);  // a directory is no target
    EXPECT_EQ(call("FILECOPY", {p("data"), p("y.dbf")}).asNum(), 0);
    EXPECT_EQ(entries(""), before);  // no temporary file left behind
}

TEST_F(FileFunctions, DeleteMakeRename)
{
    // The steps run in this order on one tree, and later ones build on earlier ones: the second
    // delete fails because the first succeeded, and "TEMP" is refused because "temp" has just been
    // made.
    struct Case {
        const char* fn;
        std::vector<std::string> names;
        int result;
    } steps[] = {
        {"DELETEFILE", {"data/m0001/artikel.DBF"}, 0},
        {"DELETEFILE", {"data/m0001/artikel.DBF"}, -2},    // file not found
        {"DELETEFILE", {"nirgends/artikel.dbf"}, -3},      // path not found
        {"DELETEFILE", {"data"}, -5},                      // a directory
        {"DIRMAKE", {"temp"}, 0},
        {"DIRMAKE", {"TEMP"}, -5},                         // exists in another case
        {"DIRMAKE", {"temp\\benutzer"}, 0},
        {"DIRMAKE", {"x/y"}, -3},
        {"DIRMAKE", {"mix.txt"}, -5},
        {"RENAMEFILE", {"data/m0001/adressen.dbf", "data/m0001/kunden.dbf"}, 0},
        {"RENAMEFILE", {"data/m0001/adressen.dbf", "data/m0001/x.dbf"}, -2},
        {"RENAMEFILE", {"mix.txt", "übersicht.TXT"}, -5},   // an existing target is never replaced
        {"RENAMEFILE", {"DATA/M0001/KUNDEN.DBF", "DATA/M0001/KUNDEN.DBF"}, 0},  // case change only
        {"RENAMEFILE", {"mix.txt", "nirgends/mix.txt"}, -3},
    };
    for (const auto& s : steps) {
        std::vector<Value> args;
        for (const auto& n : s.names)
            args.emplace_back(p(n));
        EXPECT_EQ(call(s.fn, args).asNum(), s.result) << s.fn << " " << s.names[0];
    }
    EXPECT_FALSE(present("DATA/M0001/Artikel.dbf"));
    EXPECT_TRUE(fs::is_directory(p("temp/benutzer")));
    EXPECT_FALSE(present("DATA/M0001/ADRESSEN.DBF"));
    // The rename from KUNDEN.DBF to KUNDEN.DBF found the file as kunden.dbf and gave it the
    // spelling asked for, so the lower-case name is gone.
    EXPECT_FALSE(present("DATA/M0001/kunden.dbf"));
    EXPECT_EQ(read("DATA/M0001/KUNDEN.DBF"), "abc");
    // Both files of the refused rename still hold their own content.
    EXPECT_EQ(read("mix.txt"), "lower");
    EXPECT_EQ(read("Übersicht.txt"), "ü");
}

TEST_F(FileFunctions, WrongArgumentsRaiseArgumentErrors)
{
    // An empty source name counts as a wrong argument, unlike the name of a missing file, for
    // which FILECOPY just returns 0.
    struct Case {
        const char* fn;
        std::vector<Value> args;
    } cases[] = {
        {"FILE", {}}, {"FILE", {5}}, {"FILECOPY", {"a"}}, {"FILECOPY", {"", "b"}}, {"DELETEFILE", {1}},
        {"DIRMAKE", {Value()}}, {"RENAMEFILE", {"a", 2}}, {"CSETSAFETY", {"ja"}},
    };
    for (auto& c : cases) {
        auto caught = xbtest::callCatching(c.fn, c.args);
        ASSERT_TRUE(caught.error) << c.fn;
        EXPECT_EQ(caught.error->genCode, eg::ARG) << c.fn;
    }
}

}  // namespace
