// The reference index t10k.cdx (written by other DBF software): every tag walks in the recorded
// order and every recorded seek gives the recorded found/eof/record/key number.
#include "platform/dbe/cdx_seek.h"
#include "platform/value/value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace xb;
using namespace xb::dbe;

namespace {

const std::string kRef = std::string(OXA_FIXTURES) + "/dbf-reference/de850/";

// Key type of each reference tag (the file does not store it; the key expression's value tells).
const std::map<std::string, KeyType> kTagTypes = {
    {"NAME", KeyType::Character},   {"NAMENUM", KeyType::Character}, {"DATUM", KeyType::Character},
    {"NUMMER", KeyType::Numeric},   {"BETRAG", KeyType::Numeric},    {"BETRAGD", KeyType::Numeric},
    {"AKTIVORT", KeyType::Character}, {"ORTU", KeyType::Character},  {"DATUMD", KeyType::Date},
    {"AKTIV", KeyType::Logical},
};

struct TagWalk {
    std::string key, forExpr;
    bool unique = false, descending = false;
    uint32_t keyCount = 0;
    std::vector<uint32_t> recnos;
};

std::map<std::string, TagWalk> readWalks()
{
    std::map<std::string, TagWalk> walks;
    std::ifstream in(kRef + "walks.txt");
    std::string line;
    TagWalk* cur = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto rest = [&](size_t n) { return line.size() > n ? line.substr(n) : std::string(); };
        if (line.rfind("TAG ", 0) == 0)
            cur = &walks[rest(4)];
        else if (!cur || line == "END")
            cur = nullptr;
        else if (line.rfind("KEY ", 0) == 0)
            cur->key = rest(4);
        else if (line.rfind("FOR ", 0) == 0)
            cur->forExpr = rest(4);
        else if (line.rfind("UNIQUE ", 0) == 0)
            cur->unique = rest(7) == "T";
        else if (line.rfind("DESCEND ", 0) == 0)
            cur->descending = rest(8) == "T";
        else if (line.rfind("KEYCOUNT ", 0) == 0)
            cur->keyCount = uint32_t(std::stoul(rest(9)));
        else if (std::isdigit(uint8_t(line[0])))
            cur->recnos.push_back(uint32_t(std::stoul(line)));
    }
    return walks;
}

// Deleted flags straight from the table's bytes.
std::vector<bool> readDeleted(const std::string& dbf)
{
    std::ifstream in(dbf, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t o) { return uint8_t(bytes[o]) | uint8_t(bytes[o + 1]) << 8; };
    uint32_t count = uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 | uint8_t(bytes[7]) << 24;
    size_t header = u16(8), reclen = u16(10);
    std::vector<bool> del(count + 2, false);
    for (uint32_t r = 1; r <= count; ++r)
        del[r] = bytes[header + (r - 1) * reclen] == '*';
    return del;
}

Value seekValue(const std::string& typed)
{
    std::string v = typed.substr(2);
    switch (typed[0]) {
    case 'N': return Value(std::stod(v));
    case 'D': return Value(Date::fromDtos(v));
    case 'L': return Value(v == "T");
    default: return Value(v);
    }
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream ss(s);
    std::string p;
    while (std::getline(ss, p, sep))
        parts.push_back(p);
    return parts;
}

class CdxReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("cdx_ref_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        fs::copy_file(kRef + "t10k.cdx", dir_ / "t10k.cdx", fs::copy_options::overwrite_existing);
        fs::permissions(dir_ / "t10k.cdx", fs::perms::owner_read | fs::perms::owner_write);
        std::string err;
        cdx_ = CdxFile::open((dir_ / "t10k.cdx").string(), true, false, CodePage::CP850, err);
        ASSERT_TRUE(cdx_) << err;
        for (auto& t : cdx_->tags())
            t->setKeyType(kTagTypes.at(t->name()));
        deleted_ = readDeleted(kRef + "t10k.dbf");
    }
    void TearDown() override
    {
        cdx_.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::unique_ptr<CdxFile> cdx_;
    std::vector<bool> deleted_;
};

}  // namespace

TEST_F(CdxReference, TagsInCreationOrderWithTheirDefinitions)
{
    auto walks = readWalks();
    const std::vector<std::string> order = {"NAME",     "NAMENUM", "DATUM",  "NUMMER", "BETRAG",
                                            "BETRAGD",  "AKTIVORT", "ORTU", "DATUMD", "AKTIV"};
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
    auto walks = readWalks();
    for (auto& t : cdx_->tags()) {
        SCOPED_TRACE(t->name());
        const TagWalk& w = walks.at(t->name());
        std::vector<uint32_t> got;
        CdxCursor c;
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
    std::ifstream in(kRef + "seeks.txt");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto f = split(line, '|');
        ASSERT_EQ(f.size(), 9u) << line;
        SCOPED_TRACE(line);
        CdxTag* tag = cdx_->tag(f[0]);
        ASSERT_TRUE(tag);
        std::string value;
        ASSERT_TRUE(encodeSeekKey(seekValue(f[1]), tag->keyType(), tag->keyLen(), CodePage::CP850, value));
        HiddenFn hidden;
        if (f[4] == "ON")
            hidden = [&](uint32_t r) { return r < deleted_.size() && deleted_[r]; };
        SeekOutcome s = cdxSeek(*tag, value, f[2] == "T", f[3] == "T", hidden, tag->descending());
        EXPECT_EQ(s.found, f[5] == "T");
        EXPECT_EQ(!s.pos.valid(), f[6] == "T");
        EXPECT_EQ(s.pos.valid() ? s.pos.recno : 10001u, std::stoul(f[7]));
        EXPECT_EQ(viewKeyNo(*tag, s.pos, tag->descending()), std::stoul(f[8]));
        ++checked;
    }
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
            if (n % 997 == 1 || n == t.keyCount()) {
                EXPECT_EQ(viewKeyNo(t, c, t.descending()), n);
                CdxCursor g;
                ASSERT_TRUE(viewGotoKeyNo(t, n, g, t.descending()));
                EXPECT_EQ(g.recno, c.recno);
            }
        }
        CdxCursor g;
        EXPECT_FALSE(viewGotoKeyNo(t, n + 1, g, t.descending()));
    }
}
