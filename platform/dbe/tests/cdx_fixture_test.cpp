// The reference index t10k.cdx (written by other DBF software): every tag walks in the recorded
// order and every recorded seek gives the recorded found/eof/record/key number.
#include "platform/dbe/cdx_seek.h"
#include "platform/dbe/tests/cdx_reference.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace xb;
using namespace xb::dbe;

namespace {

const std::string& kRef = test::kReferenceDir;
using test::TagWalk;

// Key type of each reference tag (the file does not store it; the key expression's value tells).
const std::map<std::string, KeyType> kTagTypes = {
    {"NAME", KeyType::Character},   {"NAMENUM", KeyType::Character}, {"DATUM", KeyType::Character},
    {"NUMMER", KeyType::Numeric},   {"BETRAG", KeyType::Numeric},    {"BETRAGD", KeyType::Numeric},
    {"AKTIVORT", KeyType::Character}, {"ORTU", KeyType::Character},  {"DATUMD", KeyType::Date},
    {"AKTIV", KeyType::Logical},
};

// Deleted flags straight from the table's bytes.
std::vector<bool> readDeleted(const std::string& dbf)
{
    std::ifstream in(dbf, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t o) { return uint8_t(bytes[o]) | uint8_t(bytes[o + 1]) << 8; };
    // The casts to uint8_t keep bytes above 127 from being sign-extended before the shifts join
    // them; the count is stored low byte first.
    uint32_t count = uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 | uint8_t(bytes[7]) << 24;
    size_t header = u16(8), reclen = u16(10);
    // Indexed by record number, so slot 0 is unused and one slot follows the last record: a count
    // of 3 gives slots 0 to 4.
    std::vector<bool> del(count + 2, false);
    for (uint32_t r = 1; r <= count; ++r)
        del[r] = bytes[header + (r - 1) * reclen] == '*';
    return del;
}

// Gives each test its own copy of the reference index in a temporary directory, opened and with
// the key types set, plus the deleted flags of the table that belongs to it.
class CdxReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(kRef + "t10k.cdx", dir_ / "t10k.cdx", fs::copy_options::overwrite_existing);
        // copy_file carries the permissions over, so a write-protected reference would otherwise
        // give a write-protected copy.
        fs::permissions(dir_ / "t10k.cdx", fs::perms::owner_read | fs::perms::owner_write);
        std::string err;
        cdx_ = CdxFile::open((dir_ / "t10k.cdx").string(), true, false, CodePage::CP850, err);
        ASSERT_TRUE(cdx_) << err;
        // This has to happen before a test encodes a seek key, which depends on the type. A tag
        // missing from kTagTypes makes at() throw and fails the setup.
        for (auto& t : cdx_->tags())
            t->setKeyType(kTagTypes.at(t->name()));
        deleted_ = readDeleted(kRef + "t10k.dbf");
    }
    void TearDown() override
    {
        cdx_.reset();
    }

    // Declared first because dir_ is initialized from it; members are destroyed in reverse order,
    // so it also outlives the index opened inside it.
    oxa::test::TempDir tmp_{"oxa-cdx-ref"};
    fs::path dir_ = tmp_.path();
    std::unique_ptr<CdxFile> cdx_;
    std::vector<bool> deleted_;
};

}  // namespace

TEST_F(CdxReference, TagsInCreationOrderWithTheirDefinitions)
{
    auto walks = test::readWalks();
    const std::vector<std::string> order = {"NAME",     "NAMENUM", "DATUM",  "NUMMER", "BETRAG",
                                            "BETRAGD",  "AKTIVORT", "ORTU", "DATUMD", "AKTIV"};
    // Equal sizes are required first, as the loop uses one index for both lists.
    ASSERT_EQ(cdx_->tags().size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        CdxTag& t = *cdx_->tags()[i];
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(t.name(), order[i]);
        const TagWalk& w = walks.at(t.name());
        EXPECT_EQ(t.keyExpr(), w.key);
        EXPECT_EQ(t.forExpr(), w.forExpr);
        EXPECT_EQ(t.unique(), w.unique);
        EXPECT_EQ(t.descending(), w.descending);
    }
}

TEST_F(CdxReference, EveryTagWalksInTheRecordedOrder)
{
    auto walks = test::readWalks();
    for (auto& t : cdx_->tags()) {
        SCOPED_TRACE(t->name());
        const TagWalk& w = walks.at(t->name());
        std::vector<uint32_t> got;
        CdxCursor c;
        // The view functions are given the tag's direction, so a descending tag is walked in the
        // presentation order that walks.txt records.
        for (bool ok = viewFirst(*t, c, t->descending()); ok; ok = viewNext(*t, c, t->descending()))
            got.push_back(c.recno);
        EXPECT_EQ(got, w.recnos);
        EXPECT_EQ(t->keyCount(), w.keyCount);
        // Backwards gives the same order reversed.
        std::vector<uint32_t> back;
        for (bool ok = viewLast(*t, c, t->descending()); ok; ok = viewPrev(*t, c, t->descending()))
            back.push_back(c.recno);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, w.recnos);
        std::vector<std::string> faults;
        EXPECT_TRUE(t->verify(faults)) << faults.front();
    }
    std::vector<std::string> faults;
    EXPECT_TRUE(cdx_->verifyPages(faults)) << (faults.empty() ? "" : faults.front());
}

TEST_F(CdxReference, EveryRecordedSeekGivesTheRecordedResult)
{
    int checked = 0;
    for (const test::SeekCase& sc : test::readSeeks()) {
        SCOPED_TRACE(sc.line);
        CdxTag* tag = cdx_->tag(sc.tag);
        ASSERT_TRUE(tag);
        std::string value;
        ASSERT_TRUE(encodeSeekKey(sc.value, tag->keyType(), tag->keyLen(), CodePage::CP850, value));
        // Left empty when the case hides nothing; otherwise it looks up the flag by record number,
        // and a number outside the table counts as not hidden.
        HiddenFn hidden;
        if (sc.deletedHidden)
            hidden = [&](uint32_t r) { return r < deleted_.size() && deleted_[r]; };
        SeekOutcome s = cdxSeek(*tag, value, sc.soft, sc.last, hidden, tag->descending());
        EXPECT_EQ(s.found, sc.found);
        EXPECT_EQ(!s.pos.valid(), sc.eof);
        // An invalid position has no record number of its own; 10001 is what seeks.txt must hold
        // for it.
        EXPECT_EQ(s.pos.valid() ? s.pos.recno : 10001u, sc.recno);
        EXPECT_EQ(viewKeyNo(*tag, s.pos, tag->descending()), sc.keyNo);
        ++checked;
    }
    // readSeeks skips malformed lines and returns nothing for a missing file, so without this
    // floor the test could pass with no seek checked.
    EXPECT_GT(checked, 150);
}

TEST_F(CdxReference, KeyNumbersGoBothWays)
{
    for (const char* name : {"NAME", "BETRAGD", "AKTIVORT"}) {
        SCOPED_TRACE(name);
        CdxTag& t = *cdx_->tag(name);
        CdxCursor c;
        uint32_t n = 0;
        for (bool ok = viewFirst(t, c, t.descending()); ok; ok = viewNext(t, c, t.descending())) {
            ++n;
            // Checks keys 1, 998, 1995 and so on, plus the last one: the number found for the
            // cursor must lead back to the same record.
            if (n % 997 == 1 || n == t.keyCount()) {
                EXPECT_EQ(viewKeyNo(t, c, t.descending()), n);
                CdxCursor g;
                ASSERT_TRUE(viewGotoKeyNo(t, n, g, t.descending()));
                EXPECT_EQ(g.recno, c.recno);
            }
        }
        CdxCursor g;
        // By now n is the number of keys walked, so n + 1 is the first number past the end.
        EXPECT_FALSE(viewGotoKeyNo(t, n + 1, g, t.descending()));
    }
}
