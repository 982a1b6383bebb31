// Index files we write: random inserts and deletes keep a valid tree that reads back after reopening,
// bulk builds give the same order, unique tags keep the first entry, wide record numbers, damaged files.
#include "platform/dbe/cdx_node.h"
#include "platform/dbe/cdx_seek.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace xb;
using namespace xb::dbe;

namespace {

using Entry = std::pair<std::string, uint32_t>;

class CdxWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = (dir_ / "t.cdx").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<CdxFile> create(bool exclusive = true)
    {
        std::string err;
        auto f = CdxFile::create(path_, exclusive, CodePage::CP850, err);
        EXPECT_TRUE(f) << err;
        return f;
    }
    std::unique_ptr<CdxFile> reopen(bool exclusive = true)
    {
        std::string err;
        auto f = CdxFile::open(path_, exclusive, false, CodePage::CP850, err);
        EXPECT_TRUE(f) << err;
        return f;
    }
    static std::vector<Entry> walk(CdxTag& t)
    {
        std::vector<Entry> out;
        CdxCursor c;
        for (bool ok = viewFirst(t, c, t.descending()); ok; ok = viewNext(t, c, t.descending()))
            out.emplace_back(t.keyOf(c), c.recno);
        return out;
    }
    static void expectSound(CdxFile& f)
    {
        std::vector<std::string> faults;
        for (auto& t : f.tags())
            t->verify(faults);
        f.verifyPages(faults);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
    // The expected order, from the collation of the value layer (not the engine's sort form).
    static void sortExpected(std::vector<Entry>& v, KeyType type, bool descending = false)
    {
        std::sort(v.begin(), v.end(), [&](const Entry& a, const Entry& b) {
            int c = type == KeyType::Character ? collateBytes(a.first, b.first) : a.first.compare(b.first);
            return c < 0 || (c == 0 && a.second < b.second);
        });
        if (descending)
            std::reverse(v.begin(), v.end());
    }

    oxa::test::TempDir tmp_{"oxa-cdx-write"};
    fs::path dir_ = tmp_.path();
    std::string path_;
};

// Surnames with umlauts and shared prefixes, so that leaves compress unevenly.
std::string randomName(std::mt19937& rng, size_t len)
{
    static const char* stems[] = {"M\x81ller", "Mueller", "Maier", "M\x9aLLER", "Schr\x94" "der", "Stra\xe1" "e",
                                  "\x8e" "rmel", "abel", "Zimmermann", "", " Leer"};
    std::string s = stems[rng() % (sizeof stems / sizeof *stems)];
    for (size_t n = rng() % 6; n; --n)
        s += char('a' + rng() % 26);
    s.resize(len, ' ');
    return s;
}

}  // namespace

TEST_F(CdxWrite, RandomInsertsAndDeletesKeepTheOrderAcrossReopen)
{
    struct Case {
        const char* name;
        KeyType type;
        size_t keyLen;
        bool descending;
        uint32_t count;
        uint32_t recBase;  // wide record numbers widen the leaf entries
    };
    const Case cases[] = {
        {"CHARS", KeyType::Character, 20, false, 12000, 0},
        {"CHARSD", KeyType::Character, 20, true, 5000, 0},
        {"LONGKEY", KeyType::Character, 120, false, 3000, 0},
        {"NUMS", KeyType::Numeric, 8, false, 12000, 0},
        {"WIDEREC", KeyType::Numeric, 8, false, 4000, 70000000},
        {"FLAGS", KeyType::Logical, 1, false, 3000, 300},
    };
    std::mt19937 rng(7);
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    std::map<std::string, std::vector<Entry>> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdxTag* t = f->addTag({c.name, "X", "", c.type, c.keyLen, false, c.descending});
        ASSERT_TRUE(t) << f->error();
        auto& exp = expected[c.name];
        std::vector<uint32_t> recs(c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            recs[i] = c.recBase + i + 1;
        std::shuffle(recs.begin(), recs.end(), rng);
        for (uint32_t r : recs) {
            std::string key = c.type == KeyType::Character ? randomName(rng, c.keyLen)
                              : c.type == KeyType::Logical ? std::string(1, rng() % 2 ? 'T' : 'F')
                                                           : encodeNumKey(double(int(rng() % 2001) - 1000) / 4);
            ASSERT_TRUE(t->insert(key, r));
            exp.emplace_back(key, r);
        }
        // Every third entry goes again, in random order.
        std::shuffle(exp.begin(), exp.end(), rng);
        std::vector<Entry> kept;
        for (size_t i = 0; i < exp.size(); ++i) {
            if (i % 3 == 0)
                ASSERT_TRUE(t->remove(exp[i].first, exp[i].second));
            else
                kept.push_back(exp[i]);
        }
        EXPECT_FALSE(t->remove(exp[0].first, exp[0].second)) << "removed twice";
        exp = kept;
        sortExpected(exp, c.type, c.descending);
        EXPECT_EQ(walk(*t), exp);
    }
    ASSERT_TRUE(f->unlock()) << f->error();
    expectSound(*f);
    f.reset();

    f = reopen();
    ASSERT_EQ(f->tags().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdxTag* t = f->tag(c.name);
        ASSERT_TRUE(t);
        t->setKeyType(c.type);
        EXPECT_EQ(t->descending(), c.descending);
        EXPECT_EQ(walk(*t), expected[c.name]);
        EXPECT_EQ(t->keyCount(), expected[c.name].size());
    }
    expectSound(*f);
}

// A shared open writes a changed page from the first entry that changed on (the entries before it are
// kept from the page as last written); an exclusive open encodes every page whole. Both must leave the
// same bytes after every unlock: random and ascending inserts, removals, splits, page merges, and record
// numbers that widen the leaf entries halfway. Many changes per lock, and one or two (each page written
// again after a single change, as a shared program's appends do).
TEST_F(CdxWrite, PagesWrittenInPiecesEqualWholeEncodings)
{
    for (int perLock : {150, 2}) {
        SCOPED_TRACE(std::to_string(perLock) + " changes per lock");
        struct Side {
            std::string path;
            std::unique_ptr<CdxFile> file;
            CdxTag* names = nullptr;
            CdxTag* nums = nullptr;
        };
        Side sides[2];
        for (int s = 0; s < 2; ++s) {
            const bool exclusive = s == 0;
            path_ = sides[s].path =
                (dir_ / ((exclusive ? "whole" : "pieces") + std::to_string(perLock) + ".cdx")).string();
            sides[s].file = create(exclusive);
            CdxFile& f = *sides[s].file;
            ASSERT_TRUE(f.lock(true));
            sides[s].names = f.addTag({"NAME", "NAME", "", KeyType::Character, 30, false, false});
            sides[s].nums = f.addTag({"ID", "ID", "", KeyType::Numeric, 8, false, false});
            ASSERT_TRUE(sides[s].names && sides[s].nums && f.unlock());
        }
        auto both = [&](auto change) {
            for (Side& side : sides)
                ASSERT_TRUE(change(side));
        };
        std::mt19937 rng(23);
        std::vector<Entry> live;
        std::vector<std::pair<uint32_t, uint32_t>> ids;
        uint32_t rec = 12000, id = 60000;
        for (int batch = 0; batch < 80 * 150 / perLock; ++batch) {
            both([](Side& s) { return s.file->lock(true); });
            for (int i = 0; i < perLock; ++i) {
                const uint32_t op = rng() % 10;
                if (op < 4 || live.empty() || ids.empty()) {
                    live.emplace_back(randomName(rng, 30), ++rec);
                    ids.emplace_back(++id, rec);
                    both([&](Side& s) {
                        return s.names->insert(live.back().first, live.back().second) &&
                               s.nums->insert(test::numKey(id), rec);
                    });
                } else if (op < 7) {
                    const size_t at = rng() % live.size();
                    both([&](Side& s) { return s.names->remove(live[at].first, live[at].second); });
                    live.erase(live.begin() + long(at));
                } else {
                    // Near the end of the ID tag: an entry goes, another comes in between.
                    const size_t at = ids.size() - 1 - rng() % std::min<size_t>(ids.size(), 300);
                    both([&](Side& s) { return s.nums->remove(test::numKey(ids[at].first), ids[at].second); });
                    ids.erase(ids.begin() + long(at));
                    ids.emplace_back(id - rng() % 300, ++rec);
                    both([&](Side& s) { return s.nums->insert(test::numKey(ids.back().first), rec); });
                }
            }
            both([](Side& s) { return s.file->unlock(); });
            std::string whole = test::readAll(sides[0].path);
            const std::string pieces = test::readAll(sides[1].path);
            ASSERT_EQ(whole.size(), pieces.size()) << "after batch " << batch;
            // The exclusive open keeps its write mark (header bytes 16..19) until it closes.
            ASSERT_EQ(whole.substr(16, 4), "OXRW");
            whole.replace(16, 4, pieces.substr(16, 4));
            for (size_t off = 0; off < whole.size(); off += kCdxPageSize)
                ASSERT_EQ(whole.compare(off, kCdxPageSize, pieces, off, kCdxPageSize), 0)
                    << "page at " << off << " after batch " << batch;
        }
        for (Side& side : sides) {
            ASSERT_TRUE(side.file->lock(false));
            expectSound(*side.file);
            side.file->unlock();
        }
    }
}

TEST_F(CdxWrite, EmptyingATagAndRefillingReusesFreedPages)
{
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    CdxTag* t = f->addTag({"N", "N", "", KeyType::Numeric, 8, false, false});
    for (uint32_t r = 1; r <= 5000; ++r)
        ASSERT_TRUE(t->insert(encodeNumKey(r), r));
    ASSERT_TRUE(f->unlock());
    const auto full = fs::file_size(path_);
    ASSERT_TRUE(f->lock(true));
    for (uint32_t r = 1; r <= 5000; ++r)
        ASSERT_TRUE(t->remove(encodeNumKey(r), r));
    CdxCursor c;
    EXPECT_FALSE(t->first(c));
    EXPECT_EQ(t->keyCount(), 0u);
    for (uint32_t r = 1; r <= 5000; ++r)
        ASSERT_TRUE(t->insert(encodeNumKey(r), r));
    ASSERT_TRUE(f->unlock());
    EXPECT_LE(fs::file_size(path_), full + 2 * 512) << "freed pages were not reused";
    expectSound(*f);
}

TEST_F(CdxWrite, BulkBuildGivesTheIncrementalOrderWithFullPages)
{
    std::mt19937 rng(11);
    std::vector<Entry> entries;
    for (uint32_t r = 1; r <= 20000; ++r)
        entries.emplace_back(randomName(rng, 25), r);
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    CdxTag* inc = f->addTag({"INC", "K", "", KeyType::Character, 25, false, false});
    CdxTag* bulk = f->addTag({"BULK", "K", "", KeyType::Character, 25, false, false});
    for (auto& [k, r] : entries)
        inc->insert(k, r);
    ASSERT_TRUE(bulk->bulkLoad(entries));
    ASSERT_TRUE(f->unlock());
    auto a = walk(*inc), b = walk(*bulk);
    EXPECT_EQ(a, b);
    sortExpected(entries, KeyType::Character);
    EXPECT_EQ(b, entries);
    expectSound(*f);
    // Seeks agree between the two, for present and absent prefixes.
    for (const char* v : {"M\x81", "Mueller", "Zz", "", "abel", "\x8e"})
        for (bool last : {false, true}) {
            auto x = cdxSeek(*inc, v, true, last, {}, false), y = cdxSeek(*bulk, v, true, last, {}, false);
            EXPECT_EQ(x.found, y.found) << v;
            EXPECT_EQ(x.pos.recno, y.pos.recno) << v;
        }
}

// The bulk build's sort settles most entries on their first bytes and the rest on the whole entry: keys
// equal in their first twelve bytes and apart later, keys equal throughout (record order), keys shorter
// than twelve bytes, bytes above 0x7f, and a byte the same in every key. Each set in memory and in runs.
TEST_F(CdxWrite, BulkBuildSortsEntriesThatDifferLateOrNotAtAll)
{
    struct Case {
        const char* what;
        size_t keyLen;
        std::function<std::string(uint32_t)> key;
    };
    const Case cases[] = {
        {"late difference", 25, [](uint32_t r) { return "Zimmermann-Gesellschaft" + std::to_string(r * 37 % 100); }},
        {"equal keys", 25, [](uint32_t) { return std::string("Bauer"); }},
        {"short keys", 4, [](uint32_t r) { return std::string(1, char('a' + r % 26)) + char('A' + r * 7 % 26); }},
        {"high bytes", 12,
         [](uint32_t r) { return std::string(1, char(0x80 + r % 100)) + "\x81" + std::string(1, char(0xf0 + r % 7)); }},
    };
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t count : {3000u, 200000u}) {
            std::vector<Entry> entries;
            CdxTag* t = f->addTag({"T" + std::to_string(++n), "K", "", KeyType::Character, c.keyLen, false, false});
            ASSERT_TRUE(t);
            CdxKeyBlock block;
            t->prepareBlock(block);
            for (uint32_t i = 1; i <= count; ++i) {
                const uint32_t recno = 1 + (i * 7919u) % count;  // scattered: equal keys meet out of order
                std::string k = c.key(recno);
                k.resize(c.keyLen, ' ');
                entries.emplace_back(k, recno);
                block.add(k, recno, c.keyLen, ' ');
            }
            EXPECT_EQ(bool(block.runs), count > 100000u);
            ASSERT_TRUE(t->bulkLoad(std::move(block)));
            sortExpected(entries, KeyType::Character);
            EXPECT_TRUE(walk(*t) == entries) << count;
        }
    }
    ASSERT_TRUE(f->unlock());
    expectSound(*f);
}

// A build too large for one block sorts runs in a temporary file and merges them: the same entries,
// pages and unique choices as a build in memory.
TEST_F(CdxWrite, BulkBuildFromSortedRunsEqualsTheBuildInMemory)
{
    std::mt19937 rng(13);
    constexpr uint32_t kCount = 300000;
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    for (bool unique : {false, true}) {
        CdxTag* mem = f->addTag({unique ? "UMEM" : "MEM", "K", "", KeyType::Character, 25, unique, false});
        CdxTag* runs = f->addTag({unique ? "URUNS" : "RUNS", "K", "", KeyType::Character, 25, unique, false});
        ASSERT_TRUE(mem && runs);
        CdxKeyBlock plain, prepared;
        runs->prepareBlock(prepared);
        ASSERT_LT(prepared.runEntries, size_t(kCount) / 2) << "the build must need several runs";
        for (uint32_t r = 1; r <= kCount; ++r) {
            // Records in a scattered order, so that equal keys meet in different runs.
            const uint32_t recno = 1 + (r * 7919u) % kCount;
            std::string k = randomName(rng, 25);
            plain.add(k, recno, 25, ' ');
            prepared.add(k, recno, 25, ' ');
        }
        EXPECT_TRUE(prepared.runs) << "runs were written";
        EXPECT_LT(prepared.recs.size(), prepared.runEntries) << "the block holds no more than a run";
        ASSERT_TRUE(mem->bulkLoad(std::move(plain)));
        ASSERT_TRUE(runs->bulkLoad(std::move(prepared)));
        auto a = walk(*mem), b = walk(*runs);
        EXPECT_TRUE(unique || a.size() == size_t(kCount));
        EXPECT_TRUE(a == b) << (unique ? "unique" : "plain");
        EXPECT_EQ(mem->pageCount(), runs->pageCount());
    }
    ASSERT_TRUE(f->unlock());
    expectSound(*f);
}

// On a busy machine the sort worker may not have finished a run when the next block is full: the
// filling does not wait for it (a waiting thread gives up its share of the cores) but sorts that block
// itself. Here the worker is held on its first run until every key has been added; the build must
// equal the build in memory all the same.
TEST_F(CdxWrite, BulkBuildGoesOnWhileTheSortWorkerIsHeld)
{
    static std::atomic<bool> released{false}, timedOut{false};
    static std::atomic<int> held{0};
    released = false;
    timedOut = false;
    held = 0;
    setCrashHook([](const char* step) {
        if (std::strcmp(step, "sort-run") != 0)
            return;
        ++held;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timedOut = timedOut || !released;
    });
    struct Unhook {
        ~Unhook()
        {
            released = true;
            setCrashHook(nullptr);
        }
    } unhook;
    std::mt19937 rng(17);
    constexpr uint32_t kCount = 400000;
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    CdxTag* mem = f->addTag({"MEM", "K", "", KeyType::Character, 25, false, false});
    CdxTag* runs = f->addTag({"RUNS", "K", "", KeyType::Character, 25, false, false});
    ASSERT_TRUE(mem && runs);
    CdxKeyBlock plain, prepared;
    runs->prepareBlock(prepared);
    ASSERT_LT(prepared.runEntries, size_t(kCount) / 4) << "the build must need a run beside the held one";
    for (uint32_t r = 1; r <= kCount; ++r) {
        const uint32_t recno = 1 + (r * 7919u) % kCount;
        std::string k = randomName(rng, 25);
        plain.add(k, recno, 25, ' ');
        prepared.add(k, recno, 25, ' ');
    }
    EXPECT_EQ(held.load(), 1) << "the worker holds the one run handed to it";
    EXPECT_FALSE(timedOut.load()) << "the filling waited for the worker";
    released = true;
    ASSERT_TRUE(mem->bulkLoad(std::move(plain)));
    ASSERT_TRUE(runs->bulkLoad(std::move(prepared)));
    EXPECT_TRUE(walk(*mem) == walk(*runs));
    EXPECT_EQ(mem->pageCount(), runs->pageCount());
    ASSERT_TRUE(f->unlock());
    expectSound(*f);
}

TEST_F(CdxWrite, UniqueTagsKeepTheFirstEntryOfAKey)
{
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    CdxTag* inc = f->addTag({"U", "CITY", "", KeyType::Character, 6, true, false});
    CdxTag* bulk = f->addTag({"UB", "CITY", "", KeyType::Character, 6, true, false});
    const std::vector<Entry> rows = {{"Bonn  ", 5}, {"Aachen", 3}, {"Bonn  ", 2}, {"Aachen", 9}, {"K\x94ln  ", 4}};
    std::vector<bool> want = {true, true, true, false, true};  // Bonn 2 after Bonn 5: a second key, refused
    want[2] = false;
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(inc->insert(rows[i].first, rows[i].second), want[i]) << i;
    ASSERT_TRUE(bulk->bulkLoad(rows));
    ASSERT_TRUE(f->unlock());
    EXPECT_EQ(walk(*inc), (std::vector<Entry>{{"Aachen", 3}, {"Bonn  ", 5}, {"K\x94ln  ", 4}}));
    // The bulk build keeps the lowest record number of each key.
    EXPECT_EQ(walk(*bulk), (std::vector<Entry>{{"Aachen", 3}, {"Bonn  ", 2}, {"K\x94ln  ", 4}}));
}

TEST_F(CdxWrite, TagsAreAddedReplacedAndRemoved)
{
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    ASSERT_TRUE(f->addTag({"first", "A", "", KeyType::Character, 4, false, false}));
    ASSERT_TRUE(f->addTag({"SECOND", "B", "B > 1", KeyType::Character, 4, false, true}));
    CdxTag* t = f->addTag({"FIRST", "UPPER(A)", "", KeyType::Character, 4, false, false});
    ASSERT_TRUE(t);
    for (uint32_t r = 1; r <= 3000; ++r)
        t->insert("abcd", r);
    EXPECT_FALSE(f->addTag({"TOOLONGNAME1", "A", "", KeyType::Character, 4, false, false}));
    EXPECT_FALSE(f->addTag({"K", "A", "", KeyType::Character, 241, false, false}));
    ASSERT_TRUE(f->unlock());
    f.reset();
    f = reopen();
    ASSERT_EQ(f->tags().size(), 2u);
    EXPECT_EQ(f->tags()[0]->name(), "SECOND");
    EXPECT_EQ(f->tags()[0]->forExpr(), "B > 1");
    EXPECT_TRUE(f->tags()[0]->descending());
    EXPECT_EQ(f->tags()[1]->keyExpr(), "UPPER(A)");
    EXPECT_EQ(f->tags()[1]->keyCount(), 3000u);
    ASSERT_TRUE(f->lock(true));
    EXPECT_TRUE(f->removeTag("first"));
    EXPECT_FALSE(f->removeTag("first"));
    ASSERT_TRUE(f->unlock());
    expectSound(*f);
    f.reset();
    f = reopen();
    ASSERT_EQ(f->tags().size(), 1u);
    EXPECT_EQ(f->tags()[0]->name(), "SECOND");
}

TEST_F(CdxWrite, ASecondOpenSeesTheChangesOfTheFirst)
{
    auto a = create(false);
    ASSERT_TRUE(a->lock(true));
    CdxTag* ta = a->addTag({"N", "N", "", KeyType::Numeric, 8, false, false});
    ASSERT_TRUE(ta->insert(encodeNumKey(1), 1));
    ASSERT_TRUE(a->unlock());
    auto b = reopen(false);
    CdxTag* tb = b->tag("N");
    tb->setKeyType(KeyType::Numeric);
    ASSERT_TRUE(b->lock(false));
    EXPECT_EQ(tb->keyCount(), 1u);  // now cached in b
    ASSERT_TRUE(b->unlock());
    ASSERT_TRUE(a->lock(true));
    for (uint32_t r = 2; r <= 2000; ++r)
        ASSERT_TRUE(ta->insert(encodeNumKey(r), r));
    ASSERT_TRUE(a->unlock());
    ASSERT_TRUE(b->lock(false));
    EXPECT_EQ(tb->keyCount(), 2000u);
    CdxCursor c;
    EXPECT_TRUE(tb->last(c));
    EXPECT_EQ(c.recno, 2000u);
    ASSERT_TRUE(b->unlock());
    // An exclusive open meets the shared ones.
    std::string err;
    EXPECT_FALSE(CdxFile::open(path_, true, false, CodePage::CP850, err));
    EXPECT_NE(err.find("in use"), std::string::npos) << err;
}

// Another open's change costs only the pages it changed: the cache keeps the rest, and the pages that
// changed (split, emptied, freed and used again, a new root) are read anew.
TEST_F(CdxWrite, AnotherOpensChangeKeepsTheCachedPagesItLeftAlone)
{
    std::mt19937 rng(9);
    std::vector<Entry> expected;
    auto a = create(false);
    ASSERT_TRUE(a->lock(true));
    CdxTag* ta = a->addTag({"NAME", "NAME", "", KeyType::Character, 20, false, false});
    ASSERT_TRUE(ta);
    for (uint32_t r = 1; r <= 6000; ++r) {
        expected.emplace_back(randomName(rng, 20), r);
        ASSERT_TRUE(ta->insert(expected.back().first, r));
    }
    ASSERT_TRUE(a->unlock());
    auto b = reopen(false);
    CdxTag* tb = b->tag("NAME");
    ASSERT_TRUE(tb);
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(b->lock(false));
        EXPECT_GT(tb->cacheBytes(), 0u) << "the cache was emptied";
        sortExpected(expected, KeyType::Character);
        EXPECT_EQ(walk(*tb), expected);
        expectSound(*b);
        ASSERT_TRUE(b->unlock());
    };
    ASSERT_TRUE(b->lock(false));
    EXPECT_EQ(walk(*tb).size(), expected.size());
    ASSERT_TRUE(b->unlock());
    // A few scattered inserts, some of them splitting their leaves.
    ASSERT_TRUE(a->lock(true));
    for (uint32_t r = 6001; r <= 6040; ++r) {
        expected.emplace_back(randomName(rng, 20), r);
        ASSERT_TRUE(ta->insert(expected.back().first, r));
    }
    ASSERT_TRUE(a->unlock());
    check("scattered inserts");
    // The first third removed (its pages go to the free list), then new entries take the pages again.
    ASSERT_TRUE(a->lock(true));
    sortExpected(expected, KeyType::Character);
    for (size_t i = 0; i < expected.size() / 3; ++i)
        ASSERT_TRUE(ta->remove(expected[i].first, expected[i].second));
    expected.erase(expected.begin(), expected.begin() + long(expected.size() / 3));
    ASSERT_TRUE(a->unlock());
    check("a third removed");
    ASSERT_TRUE(a->lock(true));
    for (uint32_t r = 7001; r <= 9000; ++r) {
        expected.emplace_back(randomName(rng, 20), r);
        ASSERT_TRUE(ta->insert(expected.back().first, r));
    }
    ASSERT_TRUE(a->unlock());
    check("freed pages used again");
}

TEST_F(CdxWrite, DamagedFilesGiveAnErrorNotACrash)
{
    {
        auto f = create();
        ASSERT_TRUE(f->lock(true));
        CdxTag* t = f->addTag({"N", "N", "", KeyType::Numeric, 8, false, false});
        for (uint32_t r = 1; r <= 3000; ++r)
            t->insert(encodeNumKey(r), r);
        ASSERT_TRUE(f->unlock());
    }
    const auto size = fs::file_size(path_);
    std::string pristine;
    {
        std::ifstream in(path_, std::ios::binary);
        pristine.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Damage {
        const char* what;
        size_t offset;
        std::string bytes;
        size_t truncateTo;  // 0: keep the size
    };
    const Damage damages[] = {
        {"truncated to one page", 0, "", 512},
        {"odd size", 0, "", size - 100},
        {"directory root beyond the end", 0, std::string("\x00\x00\x00\x7f", 4), 0},
        {"garbage in the directory page", 1024, std::string(512, '\xff'), 0},
        {"garbage in every tree page", 2560, std::string(size - 2560, '\x5a'), 0},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bytes = pristine;
        bytes.replace(d.offset, d.bytes.size(), d.bytes);
        if (d.truncateTo)
            bytes.resize(d.truncateTo);
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        std::string err;
        auto f = CdxFile::open(path_, true, false, CodePage::CP850, err);
        if (!f) {
            EXPECT_FALSE(err.empty());
            continue;
        }
        for (auto& t : f->tags()) {
            t->setKeyType(KeyType::Numeric);
            CdxCursor c;
            size_t n = 0;
            for (bool ok = t->first(c); ok && n < 100000; ok = t->next(c))
                ++n;
            std::vector<std::string> faults;
            EXPECT_FALSE(t->verify(faults) && f->verifyPages(faults) && n == 3000) << "damage went unnoticed";
        }
    }
}

// The compressed size of a leaf key (shared prefix with the previous key, trailing pad bytes) for keys
// of every length around the word size, against a byte-by-byte count.
TEST(CdxLeafKeys, StoredBytesCountsPrefixAndPadExactly)
{
    std::mt19937 rng(11);
    for (size_t keyLen : {1, 2, 7, 8, 9, 15, 16, 17, 20, 25, 240}) {
        for (char pad : {' ', '\0'}) {
            for (int round = 0; round < 400; ++round) {
                // Few distinct bytes, so that long shared prefixes and long pad runs are common.
                auto byte = [&] { return std::array<char, 3>{pad, 'a', char(0x81)}[rng() % 3]; };
                std::string prev(keyLen, pad), key(keyLen, pad);
                size_t shared = rng() % (keyLen + 1), padded = rng() % (keyLen + 1);
                for (size_t i = 0; i < keyLen; ++i)
                    prev[i] = byte();
                for (size_t i = 0; i < keyLen; ++i)
                    key[i] = i < shared ? prev[i] : byte();
                for (size_t i = keyLen - padded; i < keyLen; ++i)
                    key[i] = pad;
                size_t d = 0, t = 0;
                while (d < keyLen && key[d] == prev[d])
                    ++d;
                while (t < keyLen - d && key[keyLen - 1 - t] == pad)
                    ++t;
                int dup = -1, trail = -1;
                SCOPED_TRACE(testing::Message() << "keyLen " << keyLen << " round " << round);
                EXPECT_EQ(storedBytes(key.data(), prev.data(), keyLen, pad, dup, trail), keyLen - d - t);
                EXPECT_EQ(size_t(dup), d);
                EXPECT_EQ(size_t(trail), t);
                size_t t0 = 0;
                while (t0 < keyLen && key[keyLen - 1 - t0] == pad)
                    ++t0;
                EXPECT_EQ(storedBytes(key.data(), nullptr, keyLen, pad, dup, trail), keyLen - t0);
                EXPECT_EQ(dup, 0);
            }
        }
    }
}

// A tag several times larger than the page cache: a walk, random seeks and changes keep the cache
// within its bound, and every entry is still found in order.
TEST_F(CdxWrite, PageCacheStaysWithinItsBoundOnALargeTag)
{
    constexpr uint32_t kCount = 300000;
    std::mt19937 rng(5);
    CdxKeyBlock block;
    std::vector<std::string> names(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        names[i] = "Name " + std::to_string(rng() % 1000000000u) + "-" + std::to_string(i);
        block.add(names[i], i + 1, 30, ' ');
    }
    {
        auto f = create();
        ASSERT_TRUE(f->lock(true));
        CdxTag* t = f->addTag({"NAME", "NAME", "", KeyType::Character, 30, false, false});
        ASSERT_TRUE(t && t->bulkLoad(std::move(block)));
        ASSERT_TRUE(f->unlock());
    }
    auto f = reopen();
    CdxTag* t = f->tag("NAME");
    ASSERT_TRUE(f->lock(false));
    size_t most = 0;
    uint32_t seen = 0;
    std::string prev;
    CdxCursor c;
    for (bool ok = t->first(c); ok; ok = t->next(c), ++seen) {
        EXPECT_LT(prev, c.key);
        prev = c.key;
        if (seen % 500 == 0)
            most = std::max(most, t->cacheBytes());
    }
    EXPECT_EQ(seen, kCount);
    // The tag decodes to several times the bound, so the walk had to let pages go.
    EXPECT_GT(size_t(t->pageCount()) * 1024, 2 * CdxTag::kCacheBudget);
    EXPECT_LE(most, CdxTag::kCacheBudget);
    for (int i = 0; i < 20000; ++i) {
        uint32_t n = rng() % kCount;
        ASSERT_TRUE(t->seekFirst(names[n], c));
        EXPECT_EQ(c.recno, n + 1);
        if (i % 500 == 0)
            most = std::max(most, t->cacheBytes());
    }
    EXPECT_LE(most, CdxTag::kCacheBudget);
    f->unlock();
    // Changes spread over the tag, written out in batches so that the changed pages can go again.
    for (int batch = 0; batch < 20; ++batch) {
        ASSERT_TRUE(f->lock(true));
        for (int i = 0; i < 500; ++i) {
            uint32_t n = rng() % kCount;
            ASSERT_TRUE(t->remove(std::string(names[n]).append(30 - names[n].size(), ' '), n + 1));
            names[n] = "Moved " + std::to_string(rng());
            ASSERT_TRUE(t->insert(names[n], n + 1));
        }
        ASSERT_TRUE(f->unlock());
        most = std::max(most, t->cacheBytes());
    }
    EXPECT_LE(most, CdxTag::kCacheBudget * 5 / 4);
    ASSERT_TRUE(f->lock(false));
    expectSound(*f);
    EXPECT_EQ(t->keyCount(), kCount);
    f->unlock();
}

// Four writers append ascending numbers each in a range of its own, their inserts interleaved: pages
// fill as they do under a single ascending writer, not half empty behind every split.
TEST_F(CdxWrite, AscendingInsertsInTheMiddleOfATagFillPages)
{
    auto f = create();
    ASSERT_TRUE(f->lock(true));
    CdxTag* mixed = f->addTag({"MIXED", "ID", "", KeyType::Numeric, 8, false, false});
    CdxTag* single = f->addTag({"SINGLE", "ID", "", KeyType::Numeric, 8, false, false});
    ASSERT_TRUE(mixed && single);
    constexpr uint32_t kEach = 10000;
    for (uint32_t i = 0; i < kEach; ++i)
        for (uint32_t w = 0; w < 4; ++w) {
            const uint32_t id = w * kEach + i + 1;
            ASSERT_TRUE(mixed->insert(test::numKey(id), id));
        }
    for (uint32_t id = 1; id <= 4 * kEach; ++id)
        ASSERT_TRUE(single->insert(test::numKey(id), id));
    ASSERT_TRUE(f->unlock());
    ASSERT_TRUE(f->lock(false));
    expectSound(*f);
    EXPECT_EQ(mixed->keyCount(), 4 * kEach);
    EXPECT_LE(mixed->pageCount(), single->pageCount() * 11 / 10) << "single " << single->pageCount();
    f->unlock();
}

// A decoded leaf of our own encoding knows its size count at once: the count taken entry by entry.
TEST(CdxLeafKeys, ADecodedLeafCountsItsSizeAsARecountDoes)
{
    std::mt19937 rng(5);
    const KeyOrder order(KeyType::Character, CodePage::CP850, false);
    const char padSort = order.toSort(std::string(1, ' '))[0];
    for (size_t keyLen : {4, 10, 30}) {
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(testing::Message() << "keyLen " << keyLen << " round " << round);
            std::vector<std::string> keys;
            for (int i = 0, n = 1 + int(rng() % 30); i < n; ++i) {
                std::string k(keyLen, ' ');
                for (size_t j = 0, used = rng() % (keyLen + 1); j < used; ++j)
                    k[j] = "abz "[rng() % 4];
                keys.push_back(order.toSort(k));
            }
            std::sort(keys.begin(), keys.end());
            CdxNode n;
            n.attr = kAttrLeaf;
            for (const std::string& k : keys) {
                n.keys += k;
                n.recs.push_back(1 + uint32_t(rng() % 70000));
            }
            unsigned char page[kCdxPageSize];
            if (leafBytes(n, keyLen, padSort) > kLeafSpace)
                continue;
            encodeNode(n, keyLen, padSort, order, page);
            CdxNode d;
            std::string err;
            ASSERT_TRUE(decodeNode(page, 1024, keyLen, padSort, order, d, err)) << err;
            const size_t atOnce = leafBytes(d, keyLen, padSort);
            d.recount();
            EXPECT_EQ(atOnce, leafBytes(d, keyLen, padSort));
        }
    }
}
