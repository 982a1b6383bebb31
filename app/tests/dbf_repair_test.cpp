// oxatool dbf over damaged tables: every command ends (no hang, no crash) with a clear error, and a
// damaged index can always be repaired: from its own tag directory, or from the data dictionary.
#include "app/tests/childrun.h"

#include "platform/dbe/cdx_node.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>

namespace fs = std::filesystem;
using namespace xb;
using namespace xb::dbe;
using oxatest::ChildRun;
using oxatest::runChild;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class DbfRepair : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = tmp_.path().string();
        dbeSys();
    }
    void TearDown() override
    {
        DbCloseAll();
    }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    // A table of n records (name, number, memo) with the tags NAME and NUM in its structural index.
    void makeTable(const std::string& path, uint32_t n, bool memo)
    {
        Structure fields = {{"NAME", 'C', 12, 0, 0}, {"NUM", 'N', 6, 0, 0}};
        if (memo)
            fields.push_back({"NOTE", 'M', 10, 0, 0});
        ASSERT_TRUE(DbCreate(path, fields));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "", false));
        WorkArea* wa = current();
        for (uint32_t i = 1; i <= n; ++i) {
            ASSERT_TRUE(wa->append());
            char name[16];
            std::snprintf(name, sizeof name, "N%05u", (i * 7919u) % 100000u);
            EXPECT_TRUE(wa->fieldPut(1, Value(std::string(name))));
            EXPECT_TRUE(wa->fieldPut(2, Value(double(i))));
            if (memo && i % 3 == 0) {
                EXPECT_TRUE(wa->fieldPut(3, Value("memo text of record " + std::to_string(i))));
            }
            if (i % 10 == 0) {
                EXPECT_TRUE(wa->deleteRecord());
            }
        }
        for (auto [tag, key] : {std::pair{"NAME", "NAME"}, std::pair{"NUM", "NUM"}}) {
            OrderCreateSpec order;
            order.tag = tag;
            order.keyText = key;
            ASSERT_TRUE(OrderLayer::ensure(*wa).create(*wa, order));
        }
        DbCloseAll();
    }

    static ChildRun tool(std::vector<std::string> args, oxatest::Limits limits = {})
    {
        args.insert(args.begin(), "dbf");
        return runChild(OXATOOL, args, limits);
    }
    // The test build of oxatool, which stops at the step OXA_CRASH_AT names.
    static ChildRun crashing(std::vector<std::string> args, oxatest::Limits limits)
    {
        args.insert(args.begin(), "dbf");
        return runChild(OXATOOL_CRASHING, args, limits);
    }

    // The command ended by itself, with a status oxatool gives, and a failure says why in one line.
    static void expectClean(const ChildRun& r, const std::string& what)
    {
        EXPECT_FALSE(r.timedOut) << what << " did not end";
        EXPECT_EQ(r.signal, 0) << what << " was killed by signal " << r.signal << "\n" << r.err;
        EXPECT_TRUE(r.status >= 0 && r.status <= 2) << what << " exit " << r.status;
        if (r.status == 1) {
            EXPECT_FALSE(r.err.empty() && r.out.empty()) << what << " failed without a message";
        }
    }

    std::string tableWithLink(uint32_t at, size_t from, size_t to);

    oxa::test::TempDir tmp_{"oxa-repair"};
    std::string dir_;
};

// The offsets of the NAME tag's leaves, in order.
std::vector<uint32_t> leavesOf(const std::string& cdx)
{
    std::string err;
    auto f = CdxFile::open(cdx, true, true, CodePage::CP850, err);
    EXPECT_TRUE(f) << err;
    std::vector<uint32_t> leaves;
    if (!f)
        return leaves;
    f->lock(false);
    CdxTag* t = f->tag("NAME");
    CdxCursor c;
    for (bool ok = t->first(c); ok; ok = t->next(c))
        if (leaves.empty() || leaves.back() != c.leaf)
            leaves.push_back(c.leaf);
    f->unlock();
    return leaves;
}

void patchLE32(const std::string& path, uint32_t at, uint32_t value)
{
    std::string bytes = readAll(path);
    putLE32(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
    writeAll(path, bytes);
}

// Leftover work files beside the table (none may stay after a failed pack or reindex).
std::vector<std::string> workFiles(const std::string& dir)
{
    std::vector<std::string> found;
    for (auto& e : fs::directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        if (ext == ".pack" || ext == ".new" || ext == ".swap")
            found.push_back(e.path().filename().string());
    }
    return found;
}

// A file system of a few MB of its own (a tmpfs with a size limit), to run writers out of space. Mounting
// needs root (CI runs as root); where it cannot be made, the full-disk cases are skipped with a line
// that says so.
class SmallDisk {
public:
    SmallDisk(const std::string& dir, size_t kb) : dir_(dir)
    {
        fs::create_directories(dir);
        const std::string opts = "size=" + std::to_string(kb) + "k,mode=0777";
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) == 0;
        if (!mounted_)
            why_ = std::string("cannot mount a size-limited tmpfs (") + std::strerror(errno) +
                   "): the full-disk cases need root";
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Everything on it removed.
    void clear()
    {
        for (auto& e : fs::directory_iterator(dir_))
            fs::remove_all(e.path());
    }
    // A filler file takes the space until only `leave` bytes are free.
    void fill(uint64_t leave)
    {
        struct statvfs v {};
        ::statvfs(dir_.c_str(), &v);
        const uint64_t avail = uint64_t(v.f_bavail) * v.f_frsize;
        std::ofstream out(dir_ + "/filler", std::ios::binary);
        const std::string block(4096, '\0');
        for (uint64_t left = avail > leave ? avail - leave : 0; left >= block.size(); left -= block.size())
            out.write(block.data(), std::streamsize(block.size()));
    }
    void unfill() { fs::remove(dir_ + "/filler"); }

private:
    std::string dir_, why_;
    bool mounted_ = false;
};

}  // namespace

// t.dbf, 3000 records, whose NAME tag's leaf number `from` has its link at `at` (4: left, 8: right)
// pointing at leaf number `to`.
std::string DbfRepair::tableWithLink(uint32_t at, size_t from, size_t to)
{
    const std::string t = file("t.dbf");
    makeTable(t, 3000, false);
    std::vector<uint32_t> leaves = leavesOf(file("t.cdx"));
    EXPECT_GT(leaves.size(), 8u);
    if (leaves.size() > std::max(from, to))
        patchLE32(file("t.cdx"), leaves[from] + at, leaves[to]);
    return t;
}

// A right link back to an earlier leaf: walking, seeking and checking end with "index damaged";
// reading and packing go on in record order; reindex repairs the index from its tag directory.
TEST_F(DbfRepair, SiblingLoopIsReportedAndRepaired)
{
    const std::string t = tableWithLink(8, 4, 1);

    ChildRun walk = tool({"walk", t, "NAME"});
    expectClean(walk, "walk");
    EXPECT_EQ(walk.status, 1);
    EXPECT_NE(walk.err.find("index damaged"), std::string::npos) << walk.err;
    ChildRun check = tool({"check", t});
    expectClean(check, "check");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("sibling links broken"), std::string::npos) << check.out;
    ChildRun dump = tool({"dump", t});
    expectClean(dump, "dump");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 3000);

    ChildRun re = tool({"reindex", t});
    expectClean(re, "reindex");
    ASSERT_EQ(re.status, 0) << re.err;
    EXPECT_EQ(tool({"check", t}).status, 0);
    walk = tool({"walk", t, "NAME"});
    EXPECT_EQ(walk.status, 0) << walk.err;
    EXPECT_EQ(std::count(walk.out.begin(), walk.out.end(), '\n'), 3000);
}

// A left link that loops: a seek that counts its key's place meets it and says so (status 1).
TEST_F(DbfRepair, SeekReportsALoopItMeets)
{
    const std::string t = tableWithLink(4, 1, 4);
    ChildRun seek = tool({"seek", t, "NAME", "N5", "--soft"});
    expectClean(seek, "seek");
    EXPECT_EQ(seek.status, 1) << seek.out;
    EXPECT_NE(seek.err.find("index damaged"), std::string::npos) << seek.err;
}

// reindex --from-dictionary given a folder without a dictionary (the installation's instead of its
// SYSTEM folder) says so, and where the dictionary is.
TEST_F(DbfRepair, ReindexFromAFolderWithoutDictionarySaysWhereItIs)
{
    const std::string t = file("kunden.dbf");
    makeTable(t, 20, false);
    fs::create_directories(file("inst/SYSTEM"));
    ASSERT_TRUE(DbCreate(file("inst/SYSTEM/Dstrucd.dbf"), {{"DBNAME", 'C', 8, 0, 0}, {"GEN", 'C', 1, 0, 0},
                                                         {"INDNAME", 'C', 10, 0, 0}, {"INDEXKEY", 'C', 60, 0, 0},
                                                         {"BEZEICH", 'C', 30, 0, 0}}));
    ChildRun re = tool({"reindex", t, "--from-dictionary", file("inst")});
    expectClean(re, "reindex --from-dictionary");
    EXPECT_EQ(re.status, 1);
    EXPECT_NE(re.err.find("holds no data dictionary"), std::string::npos) << re.err;
    EXPECT_NE(re.err.find(file("inst") + "/SYSTEM"), std::string::npos) << re.err;
    EXPECT_EQ(tool({"check", t}).status, 0);
}

// An import refuses each line with a value its field cannot hold as given (a number too wide, a text
// too long, no number at all) with a protocol line naming line and field, appends the others, and ends
// with status 1.
TEST_F(DbfRepair, AppendRefusesValuesTheFieldCannotHold)
{
    const std::string t = file("t.dbf");
    ASSERT_TRUE(DbCreate(t, {{"NAME", 'C', 5, 0, 0}, {"BETRAG", 'N', 6, 2, 0}}));
    ChildRun r = tool({"append", t}, {60, 0, {}, "Adler\t12.5\nMeier\t12345678\nSchmidtke\t1\nÄrger\t999.99\nx\tabc\n"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2 records appended\n");
    for (const char* line : {"line 2 refused: field BETRAG: number 12345678 is too wide for the field (N 6,2)",
                             "line 3 refused: field NAME: text of 9 characters is longer than the field (5)",
                             "line 5 refused: field BETRAG: not a number", "3 lines refused"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    ChildRun dump = tool({"dump", t});
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 2) << dump.out;
    EXPECT_NE(dump.out.find("Adler"), std::string::npos);
    EXPECT_NE(dump.out.find("Ärger\t999.99"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("*"), std::string::npos) << dump.out;
}

// An index whose tag directory cannot be read: the table is still read, packing waits for the index,
// and reindex rebuilds the tags the data dictionary gives the table.
TEST_F(DbfRepair, UnreadableDirectoryIsRebuiltFromTheDictionary)
{
    const std::string t = file("kunden.dbf");
    makeTable(t, 200, true);
    std::string cdx = readAll(file("kunden.cdx"));
    writeAll(file("kunden.cdx"), cdx.substr(0, 1000));

    ChildRun dump = tool({"dump", t});
    expectClean(dump, "dump");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.err.find("without its index"), std::string::npos) << dump.err;
    ChildRun pack = tool({"pack", t});
    expectClean(pack, "pack");
    EXPECT_EQ(pack.status, 1);
    EXPECT_NE(pack.err.find("--from-dictionary"), std::string::npos) << pack.err;
    ChildRun re = tool({"reindex", t});
    expectClean(re, "reindex");
    EXPECT_EQ(re.status, 1);
    EXPECT_NE(re.err.find("--from-dictionary"), std::string::npos) << re.err;

    // A dictionary describing KUNDEN with its two tags (and another table's tag that must not count).
    const std::string dict = file("dict/Dstrucd.dbf");
    fs::create_directories(file("dict"));
    ASSERT_TRUE(DbCreate(dict, {{"DBNAME", 'C', 8, 0, 0}, {"GEN", 'C', 1, 0, 0}, {"INDNAME", 'C', 10, 0, 0},
                                {"INDEXKEY", 'C', 60, 0, 0}, {"BEZEICH", 'C', 30, 0, 0}}));
    {
        ErrorRef err;
        auto wa = WorkArea::open({dict, "", false, false}, err);
        ASSERT_TRUE(wa);
        for (auto row : std::vector<std::vector<std::string>>{{"KUNDEN", "@", "", "", "Kunden"},
                                                              {"ARTIKEL", "I", "ARTNR", "NUM", ""},
                                                              {"KUNDEN", "I", "BYNAME", "UPPER(NAME)", "Name"},
                                                              {"KUNDEN", "I", "BYNUM", "STR(NUM,6)", "Nummer"}}) {
            ASSERT_TRUE(wa->append());
            for (int i = 0; i < 5; ++i) {
                EXPECT_TRUE(wa->fieldPut(i + 1, Value(row[size_t(i)])));
            }
        }
    }
    re = tool({"reindex", t, "--from-dictionary", file("dict")});
    expectClean(re, "reindex --from-dictionary");
    ASSERT_EQ(re.status, 0) << re.err;
    EXPECT_EQ(re.out, "2 tags rebuilt\n");
    ChildRun tags = tool({"tags", t});
    EXPECT_EQ(tags.status, 0) << tags.err;
    EXPECT_NE(tags.out.find("BYNAME\tUPPER(NAME)"), std::string::npos) << tags.out;
    EXPECT_NE(tags.out.find("BYNUM\tSTR(NUM,6)"), std::string::npos) << tags.out;
    EXPECT_EQ(tool({"check", t}).status, 0);
    ChildRun packed = tool({"pack", t});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(tool({"check", t}).status, 0);
}

// Pack and reindex killed at every step, or failing for want of disk space (a file-size limit): the
// table is afterwards either as before or as after, sound, and every record is found through the tags.
TEST_F(DbfRepair, PackAndReindexAreAllOrNothing)
{
    const std::string base = file("base.dbf");
    makeTable(base, 2000, true);
    const std::string orig[] = {readAll(file("base.dbf")), readAll(file("base.fpt")), readAll(file("base.cdx"))};
    const char* ext[] = {"dbf", "fpt", "cdx"};
    const std::string t = file("t.dbf");
    // A killed run leaves its work files; the next run (or this) removes them.
    auto restore = [&] {
        for (const std::string& f : workFiles(dir_))
            fs::remove(file(f));
        for (int i = 0; i < 3; ++i)
            writeAll(file(std::string("t.") + ext[i]), orig[i]);
    };
    restore();
    const std::string before = tool({"dump", t}).out;
    ASSERT_TRUE(tool({"pack", t}).status == 0);
    const std::string after = tool({"dump", t}).out;
    ASSERT_NE(before, after);
    auto expectSound = [&](const std::string& what) {
        SCOPED_TRACE(what);
        ChildRun check = tool({"check", t});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        std::string now = tool({"dump", t}).out;
        EXPECT_TRUE(now == before || now == after);
        size_t records = size_t(std::count(now.begin(), now.end(), '\n'));
        for (const char* tag : {"NAME", "NUM"}) {
            ChildRun walk = tool({"walk", t, tag});
            EXPECT_EQ(size_t(std::count(walk.out.begin(), walk.out.end(), '\n')), records) << tag;
        }
    };
    for (const char* step : {"pack-data", "pack-built", "journal", "moved-1", "moved-2", "moved-3"}) {
        restore();
        ChildRun r = crashing({"pack", t}, {60, 0, {{"OXA_CRASH_AT", step}}, {}});
        EXPECT_EQ(r.signal, SIGKILL) << step << ": " << r.out << r.err;
        expectSound(std::string("pack killed at ") + step);
    }
    for (const char* step : {"reindex-built", "move"}) {
        restore();
        ChildRun r = crashing({"reindex", t}, {60, 0, {{"OXA_CRASH_AT", step}}, {}});
        EXPECT_EQ(r.signal, SIGKILL) << step << ": " << r.out << r.err;
        expectSound(std::string("reindex killed at ") + step);
    }
    // Too little space for the packed table, or for its index: nothing changes, nothing is left over.
    const long long dbfSize = (long long)orig[0].size(), cdxSize = (long long)orig[2].size();
    struct Starved {
        const char* command;
        long long limit;
    };
    for (Starved s : {Starved{"pack", dbfSize / 2}, Starved{"pack", std::min(dbfSize, cdxSize) - 512},
                      Starved{"reindex", cdxSize / 2}}) {
        SCOPED_TRACE(std::string(s.command) + " limited to " + std::to_string(s.limit) + " bytes");
        restore();
        ChildRun r = tool({s.command, t}, {60, s.limit, {}, {}});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(readAll(file(std::string("t.") + ext[i])) == orig[i]) << ext[i] << " changed";
        EXPECT_EQ(workFiles(dir_), std::vector<std::string>{});
    }
}

// A shared append killed after the blank record is written: the index holds the record already, so the
// table checks sound and an ordered walk finds every record.
TEST_F(DbfRepair, AppendedRecordsHaveTheirKeysAtOnce)
{
    const std::string t = file("t.dbf");
    makeTable(t, 30, false);
    ChildRun r = crashing({"append", t}, {60, 0, {{"OXA_CRASH_AT", "append-keys"}}, "Zimmermann\t7\nAdler\t8\n"});
    EXPECT_EQ(r.signal, SIGKILL) << r.out << r.err;
    ChildRun check = tool({"check", t});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    for (const char* tag : {"NAME", "NUM"}) {
        ChildRun walk = tool({"walk", t, tag});
        EXPECT_EQ(std::count(walk.out.begin(), walk.out.end(), '\n'), 31) << tag;
    }
    // A complete append moves the keys from the blank values to the written ones.
    r = tool({"append", t}, {60, 0, {}, "Zimmermann\t7\nAdler\t8\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tool({"check", t}).status, 0);
    ChildRun seek = tool({"seek", t, "NAME", "Adler"});
    EXPECT_NE(seek.out.find("found T\neof F\nrecno 33\n"), std::string::npos) << seek.out;
}

// A check meeting an index that a writer killed inside its change left marked rebuilds it at the open and says
// so; the tags agree then (status 0), and the next check has nothing to rebuild.
TEST_F(DbfRepair, ACheckSaysThatItRebuiltAnIndexAKillLeftMarked)
{
    const std::string t = file("t.dbf");
    makeTable(t, 30, false);
    ChildRun r = crashing({"append", t}, {60, 0, {{"OXA_CRASH_AT", "record-written"}}, "Zimmermann\t7\n"});
    ASSERT_EQ(r.signal, SIGKILL) << r.out << r.err;
    ASSERT_EQ(readAll(file("t.cdx")).substr(16, 4), "OXRW");
    ChildRun check = tool({"check", t});
    expectClean(check, "check");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("t.cdx: the index was left inside a change"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("it was rebuilt"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("2 tags: no fault"), std::string::npos) << check.out;
    check = tool({"check", t});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("rebuilt"), std::string::npos) << check.out;
}

// oxatool init killed part way leaves no half installation; the next run builds it completely.
TEST_F(DbfRepair, KilledInitCanBeRunAgain)
{
    const std::string base = file("base");
    ChildRun killed = runChild(OXATOOL_CRASHING, {"init", base}, {60, 0, {{"OXA_CRASH_AT", "init-built"}}, {}});
    EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    EXPECT_FALSE(fs::exists(base) && !fs::is_empty(base));
    ChildRun again = runChild(OXATOOL, {"init", base}, {});
    ASSERT_EQ(again.status, 0) << again.err;
    ChildRun eval = runChild(OXATOOL, {"eval", "--base", base, "ZemDefClass():MAndNr"}, {});
    EXPECT_EQ(eval.out, "M0001\n") << eval.err;
    for (auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".init"), std::string::npos) << "work folder left";
    EXPECT_EQ(runChild(OXATOOL, {"init", base}, {}).status, 1);
}

// The bank-code table of a new installation is a Windows table: header mark 0x03, names stored in
// Windows-1252 and read back with their umlauts.
TEST_F(DbfRepair, TheBankCodesAreAWindowsTable)
{
    const std::string base = file("base");
    ASSERT_EQ(runChild(OXATOOL, {"init", base}, {}).status, 0);
    std::string banks;
    // The bank table itself, not its empty copy in the deletion history (DELETED/), whatever order the
    // folder lists them in.
    for (auto& e : fs::recursive_directory_iterator(base))
        if (xb::upperAscii(e.path().filename().string()) == "BANKEN.DBF" &&
            xb::upperAscii(e.path().parent_path().filename().string()) != "DELETED")
            banks = e.path().string();
    ASSERT_FALSE(banks.empty());
    ChildRun info = tool({"info", banks});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("code page\t1252\n"), std::string::npos) << info.out;
    ChildRun dump = tool({"dump", banks});
    EXPECT_NE(dump.out.find("Sparkasse KölnBonn"), std::string::npos) << dump.out;
    std::ifstream in(banks, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(raw.size(), 32u);
    EXPECT_EQ(static_cast<unsigned char>(raw[29]), 0x03) << "the header's code-page mark";
    EXPECT_NE(raw.find("K\xF6lnBonn"), std::string::npos) << "ö as Windows-1252 stores it";
}

// A move journal left beside a table names only files beside it: a name that climbs out, an absolute one
// or a link is refused, reported and kept, and nothing moves; a sound journal is still completed.
TEST_F(DbfRepair, MoveJournalStaysInItsFolder)
{
    fs::create_directories(file("data"));
    fs::create_directories(file("home"));
    const std::string t = file("data/t.dbf");
    makeTable(t, 20, false);
    struct Case {
        const char* journal;
        bool link;  // "lnk" in the data folder points at the victim
    };
    for (Case c : {Case{"evil\t../home/profile\n", false}, Case{"evil\t/PROFILE_ABS\n", false},
                   Case{"evil\tlnk\n", true}, Case{"../home/profile\tt.cdx\n", false}, Case{"evil\t..\n", false}}) {
        std::string text = c.journal;
        const std::string absVictim = file("home/abs");
        for (size_t at; (at = text.find("/PROFILE_ABS")) != std::string::npos;)
            text.replace(at, 12, absVictim);
        SCOPED_TRACE(text);
        writeAll(file("home/profile"), "precious");
        writeAll(absVictim, "precious");
        writeAll(file("data/evil"), "evil");
        fs::remove(file("data/lnk"));
        if (c.link)
            fs::create_symlink(file("home/profile"), file("data/lnk"));
        writeAll(t + ".swap", text);
        ChildRun r = tool({"info", t});
        expectClean(r, "info");
        EXPECT_EQ(r.status, 1);
        // The message names the journal and says the table stays shut until it is removed.
        EXPECT_NE(r.err.find("left for the administrator"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(t + ".swap"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cannot be opened until the administrator has checked and removed it"), std::string::npos)
            << r.err;
        EXPECT_EQ(readAll(file("home/profile")), "precious");
        EXPECT_EQ(readAll(absVictim), "precious");
        EXPECT_EQ(readAll(file("data/evil")), "evil");
        EXPECT_TRUE(fs::exists(t + ".swap"));
    }
    fs::remove(file("data/lnk"));
    // A sound journal: the work file takes the place of the index.
    fs::copy_file(file("data/t.cdx"), file("data/t.cdx.new"));
    writeAll(t + ".swap", "t.cdx.new\tt.cdx\n");
    ChildRun r = tool({"check", t});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(t + ".swap"));
    EXPECT_FALSE(fs::exists(file("data/t.cdx.new")));
}

// The oxatool users run has no crash points: OXA_CRASH_AT changes nothing.
TEST_F(DbfRepair, UsersToolHasNoCrashPoints)
{
    const std::string t = file("t.dbf");
    makeTable(t, 30, false);
    ChildRun r = tool({"pack", t}, {60, 0, {{"OXA_CRASH_AT", "pack-data"}}, {}});
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tool({"check", t}).status, 0);
}

// Pack and reindex on a disk that fills up at every point of their work: they end by themselves (no
// signal), and either succeed or leave the table exactly as it was, with no work file behind.
TEST_F(DbfRepair, PackAndReindexOnAFullDisk)
{
    SmallDisk disk(file("disk"), 2048);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string base = file("base.dbf");
    makeTable(base, 3000, true);
    const char* ext[] = {"dbf", "fpt", "cdx"};
    std::string orig[3];
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        orig[i] = readAll(file(std::string("base.") + ext[i]));
        total += orig[i].size();
    }
    const std::string t = file("disk/t.dbf");
    int failed = 0, done = 0;
    for (const char* command : {"pack", "reindex"})
        for (uint64_t leave = 0; leave <= total + 64 * 1024; leave += (total + 64 * 1024) / 30) {
            SCOPED_TRACE(std::string(command) + " with " + std::to_string(leave) + " bytes free");
            disk.clear();
            for (int i = 0; i < 3; ++i)
                writeAll(file(std::string("disk/t.") + ext[i]), orig[i]);
            disk.fill(leave);
            ChildRun r = tool({command, t});
            expectClean(r, command);
            disk.unfill();
            if (r.status == 0) {
                ++done;
                EXPECT_EQ(tool({"check", t}).status, 0);
                continue;
            }
            ++failed;
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(readAll(file(std::string("disk/t.") + ext[i])) == orig[i]) << ext[i] << " changed";
            EXPECT_EQ(workFiles(file("disk")), std::vector<std::string>{});
        }
    EXPECT_GT(failed, 0) << "the disk never filled up";
    EXPECT_GT(done, 0) << "the disk never had room enough";
}

// Shared appends on a disk that fills up part way: each record is either not appended or appended with
// its keys; the index stays sound and every record is found through every tag.
TEST_F(DbfRepair, AppendsOnAFullDisk)
{
    SmallDisk disk(file("disk"), 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string base = file("base.dbf");
    makeTable(base, 500, false);
    const std::string dbf = readAll(file("base.dbf")), cdx = readAll(file("base.cdx"));
    std::string lines;
    for (int i = 0; i < 1500; ++i)
        lines += "A" + std::to_string((i * 7919) % 100000) + "\t" + std::to_string(i) + "\n";
    const std::string t = file("disk/t.dbf");
    int short_ = 0;
    for (uint64_t leave = 0; leave <= 96 * 1024; leave += 4096) {
        SCOPED_TRACE(std::to_string(leave) + " bytes free");
        disk.clear();
        writeAll(file("disk/t.dbf"), dbf);
        writeAll(file("disk/t.cdx"), cdx);
        disk.fill(leave);
        ChildRun r = tool({"append", t}, {60, 0, {}, lines});
        expectClean(r, "append");
        short_ += r.status != 0;
        if (r.status != 0) {
            EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        }
        disk.unfill();
        ChildRun check = tool({"check", t});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        const std::string records = tool({"info", t}).out;
        for (const char* tag : {"NAME", "NUM"}) {
            ChildRun walk = tool({"walk", t, tag});
            EXPECT_EQ(walk.status, 0) << walk.err;
            EXPECT_NE(records.find("records\t" + std::to_string(std::count(walk.out.begin(), walk.out.end(), '\n')) + "\n"),
                      std::string::npos)
                << tag << ": " << records;
        }
    }
    EXPECT_GT(short_, 0) << "the disk never filled up";
}

// Several shared writers killed at random, round after round: after every round the table checks
// sound (every record in every tag with its current key). OXA_KILL_ROUNDS sets the number of rounds
// (a long run: several hundred).
TEST_F(DbfRepair, WritersKilledAtRandomLeaveASoundTable)
{
    const std::string t = file("t.dbf");
    makeTable(t, 200, false);
    const char* env = std::getenv("OXA_KILL_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 12;
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += "K" + std::to_string((i * 104729) % 100000) + "\t" + std::to_string(i) + "\n";
    const std::string input = file("input.txt");
    writeAll(input, lines);
    std::mt19937 rng(79);
    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<pid_t> writers;
        for (int w = 0; w < 5; ++w) {
            pid_t pid = fork();
            if (pid == 0) {
                int in = ::open(input.c_str(), O_RDONLY), out = ::open("/dev/null", O_WRONLY);
                dup2(in, 0), dup2(out, 1), dup2(out, 2);
                oxatest::execWith(OXATOOL, {"dbf", "append", t}, {});
            }
            writers.push_back(pid);
        }
        for (pid_t pid : writers) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
            if (rng() % 3 != 0) {
                ::kill(pid, SIGKILL);
                ++killed;
            }
        }
        for (pid_t pid : writers)
            waitpid(pid, nullptr, 0);
        ChildRun check = tool({"check", t});
        ASSERT_EQ(check.status, 0) << "round " << round << ":\n" << check.out << check.err;
    }
    EXPECT_GT(killed, 0);
}

// Pack and reindex (from its tags or from the dictionary) re-create the table's files with the mode and
// group the old ones had.
TEST_F(DbfRepair, RecreatedFilesKeepTheirModeAndGroup)
{
    const std::string t = file("t.dbf");
    makeTable(t, 40, true);
    const gid_t group = ::geteuid() == 0 ? gid_t(4321) : ::getegid();
    for (const char* ext : {"dbf", "fpt", "cdx"}) {
        ASSERT_EQ(::chown(file(std::string("t.") + ext).c_str(), uid_t(-1), group), 0);
        ASSERT_EQ(::chmod(file(std::string("t.") + ext).c_str(), 0660), 0);
    }
    for (const char* command : {"pack", "reindex"}) {
        ChildRun r = tool({command, t});
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        for (const char* ext : {"dbf", "fpt", "cdx"}) {
            struct stat st {};
            ASSERT_EQ(::stat(file(std::string("t.") + ext).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0660u) << command << " ." << ext;
            EXPECT_EQ(st.st_gid, group) << command << " ." << ext;
        }
    }
}

// A planted link under the work file's name is replaced, not followed.
TEST_F(DbfRepair, PackFollowsNoPlantedLink)
{
    const std::string t = file("t.dbf");
    makeTable(t, 50, true);
    writeAll(file("victim"), "precious");
    fs::create_symlink(file("victim"), file("t.dbf.pack"));
    fs::create_symlink(file("victim"), file("t.cdx.new"));
    ChildRun r = tool({"pack", t});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(file("victim")), "precious");
    EXPECT_EQ(tool({"check", t}).status, 0);
}

// Fifty mutants of a small table (fixed seed): every command ends by itself, without a crash,
// within bounded memory, and a failure is reported.
TEST_F(DbfRepair, MutantsNeverHangOrCrash)
{
    const std::string base = file("base.dbf");
    makeTable(base, 60, true);
    DbCloseAll();
    const std::string files[] = {readAll(file("base.dbf")), readAll(file("base.fpt")), readAll(file("base.cdx"))};
    const char* ext[] = {"dbf", "fpt", "cdx"};
    // The mutants are made up front from one seed, then run on a few threads.
    struct Mutant {
        std::string bytes[3];
        std::string what;
    };
    std::vector<Mutant> mutants;
    std::mt19937 rng(64);
    for (int m = 0; m < 50; ++m) {
        Mutant mu{{files[0], files[1], files[2]}, {}};
        int which = int(rng() % 3);
        std::string& b = mu.bytes[which];
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            size_t at = rng() % b.size();
            switch (rng() % 5) {
            case 0: b[at] = char(rng()); break;                       // a random byte
            case 1: b[at] = char(b[at] ^ (1 << (rng() % 8))); break;  // one bit
            case 2: b[at] = char(0xFF); break;
            case 3:  // a page pointer somewhere in the file
                if (at + 4 <= b.size())
                    putLE32(reinterpret_cast<unsigned char*>(b.data() + at), uint32_t(rng() % (b.size() + 2048)) & ~511u);
                break;
            case 4: b.resize(at); break;  // cut short
            }
        }
        mu.what = "mutant " + std::to_string(m) + " of ." + ext[which];
        mutants.push_back(std::move(mu));
    }
    std::mutex mutex;
    std::vector<std::string> problems;
    std::atomic<size_t> nextMutant{0};
    auto worker = [&](int id) {
        const std::string sub = file("w" + std::to_string(id));
        fs::create_directories(sub);
        const std::string t = sub + "/m.dbf";
        for (size_t m; (m = nextMutant++) < mutants.size();) {
            for (int i = 0; i < 3; ++i)
                writeAll(sub + "/m." + ext[i], mutants[m].bytes[i]);
            const std::vector<std::vector<std::string>> commands = {
                {"info", t},  {"dump", t},   {"tags", t},    {"walk", t, "NAME"}, {"seek", t, "NUM", "30"},
                {"check", t}, {"append", t}, {"index", t, "UP", "UPPER(NAME)"}, {"reindex", t}, {"pack", t},
            };
            for (const auto& args : commands) {
                ChildRun r = tool(args);
                std::string fault = r.timedOut                        ? "did not end"
                                    : r.signal                        ? "killed by signal " + std::to_string(r.signal)
                                    : r.status < 0 || r.status > 2    ? "exit " + std::to_string(r.status)
                                    : r.status == 1 && r.err.empty() && r.out.empty() ? "failed without a message"
                                                                                      : "";
                if (!fault.empty()) {
                    std::lock_guard lock(mutex);
                    problems.push_back(mutants[m].what + ": " + args[0] + " " + fault + "\n" + r.err);
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(worker, i);
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front();
}

// walk --filter shows the records the filter passes and tells how many it read to decide.
TEST_F(DbfRepair, WalkWithAFilterTellsTheRecordsRead)
{
    const std::string t = file("t.dbf");
    makeTable(t, 3000, false);
    struct Case {
        const char* filter;
        size_t shown;
        const char* summary;
    };
    const Case cases[] = {
        {"NUM >= 100 .AND. NUM < 200", 100, "100 records shown, 0 read; the filter is answered from the tags"},
        {"NUM < 51 .AND. NUM % 2 = 0", 25, "25 records shown, 50 read; the filter is answered partly from the tags"},
        {"NUM * 1 <= 10", 10, "10 records shown, 3000 read; the filter is answered record by record"},
    };
    for (const Case& c : cases) {
        ChildRun walk = tool({"walk", t, "NAME", "--filter", c.filter});
        expectClean(walk, c.filter);
        EXPECT_EQ(walk.status, 0) << walk.err;
        EXPECT_EQ(size_t(std::count(walk.out.begin(), walk.out.end(), '\n')), c.shown) << c.filter;
        EXPECT_EQ(walk.err, std::string(c.summary) + "\n") << c.filter;
    }
    ChildRun bad = tool({"walk", t, "NAME", "--filter", "NUM >"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("the filter does not compile"), std::string::npos) << bad.err;
}
