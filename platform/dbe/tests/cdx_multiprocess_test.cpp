// Two processes grow one shared index and free pages of it at the same time: each page of the file is
// still a header, a node of the tag, or on the free list, and neither writer saw a damaged free list.
// Two processes that change the index in turn (each lock finds the other's change) see each other's
// latest key, also once they have kept pages for long and after one goes on alone.
#include "platform/dbe/cdx_file.h"
#include "platform/dbe/tests/dbftestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace xb;
using namespace xb::dbe;

namespace {

constexpr uint32_t kRounds = 150, kBatch = 400, kKept = 5;

// One writer: each round appends a run of keys in a range of its own (new leaves, split off at the
// end of the file once the free list is used up) and removes all but the first few of them again, so
// that the pages it just added go to the free list while the other writer may still know the file as
// shorter.
int writer(const std::string& path, uint32_t who)
{
    std::string err;
    auto f = CdxFile::open(path, false, false, CodePage::CP850, err);
    if (!f)
        return 10;
    CdxTag* t = f->tag("NUM");
    if (!t)
        return 11;
    t->setKeyType(KeyType::Numeric);
    std::mt19937 rng(who);
    for (uint32_t round = 0; round < kRounds; ++round) {
        if (!f->lock(true))
            return 12;
        const uint32_t base = who * 10000000 + round * 1000;
        for (uint32_t i = 0; i < kBatch; ++i)
            if (!t->insert(test::numKey(base + i), base + i))
                return 13;
        for (uint32_t i = kKept; i < kBatch; ++i)
            if (!t->remove(test::numKey(base + i), base + i))
                return 14;
        if (!f->unlock() || !f->error().empty())
            return 15;
        if (rng() % 4 == 0)
            usleep(100);
    }
    return f->error().empty() ? 0 : 16;
}

// A new shared index with the numeric tag NUM.
void createNumIndex(const std::string& path)
{
    std::string err;
    auto f = CdxFile::create(path, false, CodePage::CP850, err);
    ASSERT_TRUE(f) << err;
    ASSERT_TRUE(f->lock(true));
    ASSERT_TRUE(f->addTag({"NUM", "NUM", "", KeyType::Numeric, 8, false, false}));
    ASSERT_TRUE(f->unlock());
}

// The tag NUM is sound, every page of the file is accounted for, and it holds keys entries.
void expectSoundWithKeys(const std::string& path, uint32_t keys)
{
    std::string err;
    auto f = CdxFile::open(path, true, true, CodePage::CP850, err);
    ASSERT_TRUE(f) << err;
    CdxTag* t = f->tag("NUM");
    t->setKeyType(KeyType::Numeric);
    ASSERT_TRUE(f->lock(false));
    std::vector<std::string> faults;
    t->verify(faults);
    f->verifyPages(faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(t->keyCount(), keys);
    f->unlock();
}

// Scattered keys in a range of the writer's own.
uint32_t turnKey(uint32_t who, uint32_t i) { return who * 10000000 + (i * 7919u) % 1000000; }

constexpr uint32_t kTurns = 1500, kAlone = 2500;

// One of two writers taking turns through the pipes: each turn inserts a key and finds the key the
// other inserted in its last turn. Writer 1 then goes on alone.
int turnTaker(const std::string& path, uint32_t who, int myTurn, int theirTurn)
{
    std::string err;
    auto f = CdxFile::open(path, false, false, CodePage::CP850, err);
    CdxTag* t = f ? f->tag("NUM") : nullptr;
    if (!t)
        return 10;
    t->setKeyType(KeyType::Numeric);
    const uint32_t other = 3 - who;
    char token = 't';
    auto turn = [&](uint32_t i, bool checkOther) {
        if (!f->lock(true) || !t->insert(test::numKey(turnKey(who, i)), turnKey(who, i)))
            return false;
        CdxCursor c;
        const uint32_t want = checkOther ? turnKey(other, who == 1 ? i - 1 : i) : turnKey(who, i);
        const bool found = t->seekEntry(test::numKey(want), want, c) && c.recno == want;
        return f->unlock() && found;
    };
    for (uint32_t i = 0; i < kTurns; ++i) {
        if ((who == 2 || i > 0) && read(theirTurn, &token, 1) != 1)
            return 11;
        if (!turn(i, who == 2 || i > 0))
            return 12;
        if (write(myTurn, &token, 1) != 1)
            return 13;
    }
    for (uint32_t i = kTurns; who == 1 && i < kTurns + kAlone; ++i)
        if (!turn(i, false))
            return 14;
    return f->error().empty() ? 0 : 15;
}

}  // namespace

TEST(CdxMultiProcess, WritersTakingTurnsSeeEachOthersLatestKey)
{
    test::ScratchDir dir;
    const std::string path = dir.file("turns.cdx");
    createNumIndex(path);
    int oneDone[2], twoDone[2];
    ASSERT_EQ(pipe(oneDone), 0);
    ASSERT_EQ(pipe(twoDone), 0);
    test::runInProcesses(2, [&](int who) {
        return who == 1 ? turnTaker(path, 1, oneDone[1], twoDone[0]) : turnTaker(path, 2, twoDone[1], oneDone[0]);
    });
    for (int fd : {oneDone[0], oneDone[1], twoDone[0], twoDone[1]})
        close(fd);
    expectSoundWithKeys(path, 2 * kTurns + kAlone);
}

TEST(CdxMultiProcess, FreedPagesStayOnTheListWhileAnotherWriterGrowsTheFile)
{
    test::ScratchDir dir;
    const std::string path = dir.file("t.cdx");
    createNumIndex(path);
    test::runInProcesses(2, [&](int who) { return writer(path, uint32_t(who)); });
    // An exclusive open takes its new pages from the list too, and leaves every page accounted for.
    const auto size = fs::file_size(path);
    std::string err;
    {
        auto f = CdxFile::open(path, true, false, CodePage::CP850, err);
        ASSERT_TRUE(f) << err;
        CdxTag* t = f->tag("NUM");
        t->setKeyType(KeyType::Numeric);
        ASSERT_TRUE(f->lock(true));
        for (uint32_t i = 0; i < 60; ++i)
            ASSERT_TRUE(t->insert(test::numKey(90000000 + i), 90000000 + i));
        ASSERT_TRUE(f->unlock());
    }
    EXPECT_EQ(fs::file_size(path), size);
    expectSoundWithKeys(path, 2 * kRounds * kKept + 60);
}
