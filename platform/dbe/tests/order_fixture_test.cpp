// Orders through the work area on a copy of the reference table: the structural index opens with the
// table, walks and seeks match the reference, and stay so after reindex and after our own changes.
#include "platform/dbe/order.h"
#include "platform/dbe/tests/cdx_reference.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/macro/registry.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace xb;
using namespace xb::dbe;

namespace {

Value call(std::string_view fn, std::vector<Value> args = {})
{
    return callFunction(fn, Args(args.data(), args.size()));
}

class OrderFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dbeSys();
        registerToolsFunctions();
    }
    void SetUp() override
    {
        for (const char* f : {"t10k.dbf", "t10k.cdx", "t10k.fpt"}) {
            fs::copy_file(test::kReferenceDir + f, dir_.file(f));
            fs::permissions(dir_.file(f), fs::perms::owner_read | fs::perms::owner_write);
        }
        setDeletedHidden(false);
    }
    void TearDown() override { setDeletedHidden(false); }

    bool use(bool shared = false)
    {
        return DbUseArea(true, "FOXCDX", dir_.file("t10k.dbf"), "T10K", shared, false);
    }
    std::vector<uint32_t> walkCurrent()
    {
        std::vector<uint32_t> got;
        for (DbGoTop(); !Eof(); DbSkip(1))
            got.push_back(RecNo());
        return got;
    }
    void expectReferenceWalksAndSeeks()
    {
        auto walks = test::readWalks();
        for (auto& [tag, w] : walks) {
            SCOPED_TRACE(tag);
            call("ORDSETFOCUS", {tag});
            EXPECT_EQ(walkCurrent(), w.recnos);
            // The same from a record the order may not hold (a unique tag keeps one record per key).
            DbGoto(100);
            EXPECT_EQ(walkCurrent(), w.recnos) << "from record 100";
            EXPECT_EQ(call("ORDKEYCOUNT").asNum(), double(w.keyCount));
        }
        for (const test::SeekCase& sc : test::readSeeks()) {
            SCOPED_TRACE(sc.line);
            call("ORDSETFOCUS", {sc.tag});
            setDeletedHidden(sc.deletedHidden);
            // DbSeek and the registered DBSEEK answer Found(), also for a soft seek that moved.
            EXPECT_EQ(call("DBSEEK", {sc.value, sc.soft, sc.last}).asBool(), sc.found);
            EXPECT_EQ(DbSeek(sc.value, sc.soft, sc.last), sc.found);
            EXPECT_EQ(Found(), sc.found);
            EXPECT_EQ(Eof(), sc.eof);
            EXPECT_EQ(RecNo(), sc.recno);
            EXPECT_EQ(call("ORDKEYNO").asNum(), double(sc.keyNo));
        }
        setDeletedHidden(false);
    }
    std::vector<std::string> faults()
    {
        std::vector<std::string> out;
        OrderLayer::of(*current())->verify(*current(), out);
        return out;
    }

    test::ScratchDir dir_;
};

}  // namespace

TEST_F(OrderFixture, StructuralIndexOpensWithTheTableAndMatchesTheReference)
{
    ASSERT_TRUE(use());
    EXPECT_EQ(call("INDEXORD").asNum(), 1);
    EXPECT_EQ(call("ORDNAME").asStr(), "NAME");
    EXPECT_EQ(call("INDEXKEY", {2}).asStr(), "UPPER(NAME)+STR(NUMBER,5)");
    EXPECT_EQ(call("ORDFOR", {"AKTIVORT"}).asStr(), "ACTIVE .AND. AMOUNT > 0");
    EXPECT_TRUE(call("ORDDESCEND", {"BETRAGD"}).asBool());
    EXPECT_TRUE(call("ORDISUNIQUE", {"ORTU"}).asBool());
    EXPECT_EQ(call("ORDSETFOCUS", {4}).asStr(), "NAME");
    EXPECT_EQ(call("ORDSETFOCUS", {0}).asStr(), "NUMMER");
    EXPECT_EQ(call("INDEXORD").asNum(), 0);
    expectReferenceWalksAndSeeks();
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(OrderFixture, ReindexGivesTheSameWalksAndSeeks)
{
    ASSERT_TRUE(use());
    call("ORDLISTREBUILD");
    expectReferenceWalksAndSeeks();
    EXPECT_EQ(faults(), std::vector<std::string>{});
    DbCloseAll();
    ASSERT_TRUE(use());
    expectReferenceWalksAndSeeks();
}

TEST_F(OrderFixture, ReindexNeedsAnExclusiveOpen)
{
    ASSERT_TRUE(use(true));
    ErrorRef e = test::raisedBy([] { call("ORDLISTREBUILD"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genCode, eg::SHARED);
}

TEST_F(OrderFixture, AppendsChangesAndDeletesKeepEveryTagConsistent)
{
    ASSERT_TRUE(use(true));
    // Keys move across the whole range, FOR conditions flip, unique keys appear and vanish.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(i % 3 ? "Müller" : "Öztürk"));
        FieldPut("CITY", Value(i % 7 ? "Hamburg" : "Neustadt"));
        FieldPut("NUMBER", Value(double(i * 37 % 100000)));
        FieldPut("AMOUNT", Value(i % 2 ? 12.5 : -3.25));
        FieldPut("DATE", Value(Date::fromYmd(2020, 1 + i % 12, 1 + i % 28)));
        FieldPut("ACTIVE", Value(i % 4 != 0));
        DbUnlock();
    }
    for (uint32_t r = 1; r <= 10000; r += 97) {
        DbGoto(r);
        ASSERT_TRUE(RLock());
        FieldPut("NAME", Value("Zander"));
        FieldPut("AMOUNT", Value(-FieldGet("AMOUNT").toNum()));
        FieldPut("ACTIVE", Value(!FieldGet("ACTIVE").toBool()));
        if (r % 2)
            DbDelete();
        DbUnlock();
    }
    EXPECT_EQ(faults(), std::vector<std::string>{});
    call("ORDSETFOCUS", {"NAME"});
    DbSeek(Value("Zander"));
    EXPECT_TRUE(Found());
    EXPECT_EQ(call("ORDKEYCOUNT").asNum(), 10300);
    call("ORDSETFOCUS", {"ORTU"});
    DbSeek(Value("Neustadt"));
    EXPECT_TRUE(Found());
    EXPECT_EQ(RecNo(), 10001u);
    DbCloseAll();
    ASSERT_TRUE(use(true));
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(OrderFixture, ScopesBoundNavigationCountsAndSeeks)
{
    ASSERT_TRUE(use());
    call("ORDSETFOCUS", {"NAMENUM"});
    call("ORDSCOPE", {0, "M"});
    call("ORDSCOPE", {1, "MÜLLER"});
    DbGoTop();
    const uint32_t first = RecNo();
    EXPECT_EQ(call("ORDKEYNO").asNum(), 1);
    std::vector<std::string> keys;
    uint32_t n = 0;
    for (; !Eof(); DbSkip(1)) {
        ++n;
        std::string k = call("ORDKEYVAL").asStr();
        EXPECT_TRUE(k >= "M" && k.compare(0, 7, "MÜLLER") <= 0) << k;
        EXPECT_EQ(call("ORDKEYNO").asNum(), n);
    }
    EXPECT_GT(n, 100u);
    EXPECT_EQ(call("ORDKEYCOUNT").asNum(), n);
    DbGoBottom();
    EXPECT_EQ(call("ORDKEYNO").asNum(), n);
    EXPECT_EQ(call("DBPOSITION").asNum(), 100);
    DbSkip(1);
    EXPECT_TRUE(Eof());
    DbGoTop();
    DbSkip(-1);
    EXPECT_TRUE(Bof());
    EXPECT_EQ(RecNo(), first);
    // A seek outside the scope finds nothing; inside it finds as usual.
    DbSeek(Value("ZIMMERMANN"));
    EXPECT_FALSE(Found());
    EXPECT_TRUE(Eof());
    DbSeek(Value("MAIER"));
    EXPECT_TRUE(Found());
    call("DBGOPOSITION", {50});
    EXPECT_NEAR(call("ORDKEYNO").asNum(), 1 + (n - 1) / 2.0, 1.0);
    EXPECT_EQ(call("ORDSCOPE", {0}).asStr(), "M");
    call("ORDSCOPE", {255, Value()});
    EXPECT_EQ(call("ORDKEYCOUNT").asNum(), 10000);
}

// The scroll bar's position read off the pages: exact at the ends, never going back while walking, close
// to the counted position, and going to a position lands where the position is read back.
TEST_F(OrderFixture, RoughPositionFollowsTheCountedOne)
{
    ASSERT_TRUE(use());
    call("ORDSETFOCUS", {"NAMENUM"});
    struct Case {
        const char* scopeLo;
        const char* scopeHi;
        bool descend;
    };
    for (const Case& k : {Case{nullptr, nullptr, false}, Case{nullptr, nullptr, true}, Case{"M", "MÜLLER", false},
                          Case{"M", "MÜLLER", true}, Case{"ZZZ", "ZZZ", false}}) {
        SCOPED_TRACE(std::string(k.scopeLo ? k.scopeLo : "-") + (k.descend ? " descending" : ""));
        call("ORDSCOPE", {0, k.scopeLo ? Value(k.scopeLo) : Value()});
        call("ORDSCOPE", {1, k.scopeHi ? Value(k.scopeHi) : Value()});
        call("ORDDESCEND", {Value(), Value(), k.descend});
        WorkArea& wa = *current();
        OrderLayer& l = *OrderLayer::of(wa);
        DbGoTop();
        if (Eof()) {
            EXPECT_EQ(l.roughPosition(wa), 0.0);
            EXPECT_TRUE(l.roughGotoPosition(wa, 50) || Eof());
            EXPECT_TRUE(Eof());
            continue;
        }
        EXPECT_EQ(l.roughPosition(wa), 0.0);
        double last = 0, worst = 0;
        for (; !Eof(); DbSkip(1)) {
            double p = l.roughPosition(wa);
            EXPECT_GE(p, last) << RecNo();
            last = p;
            worst = std::max(worst, std::abs(p - call("DBPOSITION").asNum()));
        }
        EXPECT_EQ(l.roughPosition(wa), 100.0);  // at the end of file
        DbGoBottom();
        EXPECT_EQ(l.roughPosition(wa), 100.0);
        EXPECT_LT(worst, 10.0);
        for (double p : {0.0, 12.5, 50.0, 87.5, 100.0}) {
            ASSERT_TRUE(l.roughGotoPosition(wa, p));
            EXPECT_FALSE(Eof());
            EXPECT_NEAR(l.roughPosition(wa), p, 1.0) << p;
        }
        l.roughGotoPosition(wa, 0);
        const uint32_t top = RecNo();
        DbGoTop();
        EXPECT_EQ(RecNo(), top);
        l.roughGotoPosition(wa, 100);
        const uint32_t bottom = RecNo();
        DbGoBottom();
        EXPECT_EQ(RecNo(), bottom);
    }
}

// Among the keys of one page the position is the counted one.
TEST(OrderRoughPosition, IsExactWithinOnePage)
{
    dbeSys();
    test::ScratchDir dir;
    std::string path = dir.file("small.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"NUM", 'N', 5, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "SMALL", false, false));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(current()->append());
        EXPECT_TRUE(current()->fieldPut(1, Value((i * 7) % 20)));
    }
    OrderCreateSpec request;
    request.tag = "NUM";
    request.keyText = "NUM";
    ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    WorkArea& wa = *current();
    for (DbGoTop(); !Eof(); DbSkip(1))
        EXPECT_NEAR(OrderLayer::of(wa)->roughPosition(wa), call("DBPOSITION").asNum(), 1e-9) << RecNo();
    DbCloseAll();
}

TEST_F(OrderFixture, DescendingSwitchesTheReadDirection)
{
    ASSERT_TRUE(use());
    auto walks = test::readWalks();
    call("ORDSETFOCUS", {"BETRAG"});
    EXPECT_FALSE(call("ORDDESCEND", {Value(), Value(), true}).asBool());
    EXPECT_EQ(walkCurrent(), walks["BETRAGD"].recnos);
    DbSeek(Value(0.0), true);
    EXPECT_EQ(RecNo(), 3909u);  // the next smaller amount, as in a descending tag
    call("ORDDESCEND", {Value(), Value(), false});
    EXPECT_EQ(walkCurrent(), walks["BETRAG"].recnos);
}

TEST_F(OrderFixture, WildcardSearchAndItsContinuation)
{
    ASSERT_TRUE(use());
    call("ORDSETFOCUS", {"NAMENUM"});
    ASSERT_TRUE(call("ORDWILDSEEK", {"*ÜLL?R*"}).asBool());
    std::string first = call("ORDKEYVAL").asStr();
    EXPECT_EQ(first.substr(0, 8), "MÜLLER ");
    uint32_t hits = 1;
    while (call("ORDWILDSEEK", {"", true}).asBool()) {
        EXPECT_NE(call("ORDKEYVAL").asStr().find("LL"), std::string::npos);
        ++hits;
    }
    EXPECT_GT(hits, 100u);
    DbGoto(5);
    EXPECT_FALSE(call("ORDWILDSEEK", {"NOBODY*"}).asBool());
    EXPECT_EQ(RecNo(), 5u);
}

TEST_F(OrderFixture, NewOrdersInNamedAndTemporaryBags)
{
    ASSERT_TRUE(use());
    // A named bag with FOR, UNIQUE and DESCENDING; progress every 1000 keys.
    auto calls = std::make_shared<int>(0);
    Value progress = Value(makeBlock([calls](Args) { ++*calls; return Value(true); }));
    call("ORDCONDSET", {"ACTIVE", Value(), Value(), Value(), progress, 1000, Value(), Value(), Value(), Value(), true});
    call("ORDCREATE", {dir_.file("extra"), "CITYD", "CITY", Value(), true});
    EXPECT_EQ(call("ORDNAME").asStr(), "CITYD");
    EXPECT_EQ(call("ORDFOR").asStr(), "ACTIVE");
    EXPECT_TRUE(call("ORDDESCEND").asBool());
    EXPECT_GE(*calls, 0);
    std::vector<uint32_t> once = walkCurrent();
    EXPECT_LE(once.size(), 21u);
    EXPECT_EQ(faults(), std::vector<std::string>{});
    DbCloseAll();
    ASSERT_TRUE(use());
    call("ORDLISTADD", {dir_.file("extra.cdx")});
    call("ORDSETFOCUS", {"CITYD"});
    EXPECT_EQ(walkCurrent(), once);

    // A temporary order over the records of the current scope only, deleted with the area.
    call("ORDSETFOCUS", {"NAME"});
    call("ORDSCOPE", {255, "Müller"});
    const double inScope = call("ORDKEYCOUNT").asNum();
    call("ORDCONDSET", {Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
                        Value(), Value(), true, true});
    std::string temp = dir_.file("1230007.cdx");
    call("ORDCREATE", {temp, "temp", "STR(NUMBER,5)"});
    EXPECT_EQ(call("ORDKEYCOUNT").asNum(), inScope);
    EXPECT_TRUE(fs::exists(temp));
    double prev = -1;
    for (DbGoTop(); !Eof(); DbSkip(1)) {
        EXPECT_EQ(FieldGet("NAME").asStr().substr(0, 8), "Müller ");
        EXPECT_GE(FieldGet("NUMBER").asNum(), prev);
        prev = FieldGet("NUMBER").asNum();
    }
    DbCloseAll();
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(OrderFixture, BadKeysAndMissingOrdersGiveErrors)
{
    ASSERT_TRUE(use());
    struct Case {
        const char* what;
        std::vector<Value> args;
        int genCode;
    };
    const Case cases[] = {
        {"key does not compile", {dir_.file("x"), "X", "UPPER(NAME"}, eg::SYNTAX},
        {"key of no indexable type", {dir_.file("x"), "X", "{1,2}"}, eg::DATATYPE},
        {"no key", {dir_.file("x"), "X", ""}, eg::ARG},
        {"key too long", {dir_.file("x"), "X", "REPLICATE(NAME, 20)"}, eg::LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRef e = test::raisedBy([&] { call("ORDCREATE", c.args); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->genCode, c.genCode);
        EXPECT_EQ(call("ORDNAME").asStr(), "NAME") << "the controlling order must stay";
    }
    ErrorRef e = test::raisedBy([] { call("ORDLISTADD", {"/nonexistent/none.cdx"}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genCode, eg::OPEN);
    EXPECT_EQ(call("ORDSETFOCUS", {"NOSUCH"}).asStr(), "NAME");
    EXPECT_EQ(call("INDEXORD").asNum(), 0);
    call("ORDLISTCLEAR");
    EXPECT_EQ(call("ORDNAME", {1}).asStr(), "");
    call("ORDLISTADD", {dir_.file("t10k")});
    EXPECT_EQ(call("ORDNAME").asStr(), "NAME");
    call("ORDDESTROY", {"AKTIV"});
    EXPECT_EQ(call("ORDNUMBER", {"AKTIV"}).asNum(), 0);
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

// dbeSys() alone (without registerOrderFunctions) must open the structural index with its table and
// register the order functions. The check runs in a fresh process, where nothing else registered them.
TEST(OrderEngineSetUp, DbeSysOpensStructuralIndexes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScratchDir dir;
    for (const char* f : {"t10k.dbf", "t10k.cdx", "t10k.fpt"}) {
        fs::copy_file(test::kReferenceDir + f, dir.file(f));
        fs::permissions(dir.file(f), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EXIT(
        {
            dbeSys();
            registerToolsFunctions();
            bool ok = DbUseArea(true, "FOXCDX", dir.file("t10k.dbf"), "T10K", true, false) &&
                      call("INDEXORD").asNum() == 1 && call("ORDNAME", {1}).asStr() == "NAME" &&
                      call("DBSEEK", {"Zzz", true}).asBool() == false;
            DbCloseAll();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A record whose change takes it out of a FOR order keeps the place its key would have: the next skip
// goes to the entry after that place, also when the place lies pages before the entry it left.
TEST_F(OrderFixture, ARecordLeavingAForOrderSkipsFromWhereItsKeyWouldBe)
{
    const std::string path = dir_.file("leave.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"NAME", 'C', 20, 0}, {"NUM", 'N', 5, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", path, "LEAVE", true, false));
    OrderCreateSpec request;
    request.tag = "POS";
    request.keyText = "NAME";
    request.forText = "NUM > 0";
    OrderLayer& l = OrderLayer::ensure(*current());
    ASSERT_TRUE(l.create(*current(), request)) << l.error()->description;
    char name[16];
    for (int i = 1; i <= 3000; ++i) {
        std::snprintf(name, sizeof name, "N%05d", i);
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(std::string(name)));
        FieldPut("NUM", Value(1.0));
        DbUnlock();
    }
    struct Case {
        uint32_t recno;
        const char* name;
        uint32_t next;  // 0: the end of the order
    };
    // Far before every entry, next to the entry of the same key, behind every entry.
    for (const Case& c : {Case{3000, "A", 1}, Case{1500, "N01499", 1501}, Case{10, "Z", 0}}) {
        SCOPED_TRACE(c.name);
        DbGoto(c.recno);
        ASSERT_TRUE(RLock());
        FieldPut("NAME", Value(std::string(c.name)));
        FieldPut("NUM", Value(0.0));
        DbUnlock();
        DbSkip(1);
        EXPECT_EQ(Eof() ? 0u : RecNo(), c.next);
    }
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

// A change of focus reads no record (a run that switches orders only to seek reads none for it); the
// first move, step or key number after it starts from where the record stands in the new order.
TEST_F(OrderFixture, AChangeOfFocusReadsNoRecordAndTheFirstMoveStartsFromTheRecord)
{
    ASSERT_TRUE(use(true));
    WorkArea& wa = *current();
    const auto walks = test::readWalks();
    for (const auto& [tag, w] : walks) {
        SCOPED_TRACE(tag);
        const auto at = std::find(w.recnos.begin(), w.recnos.end(), 100u);
        if (at == w.recnos.end() || at == w.recnos.begin() || at + 1 == w.recnos.end())
            continue;  // the order does not hold record 100 between two others
        for (int move : {+1, -1, 0}) {
            call("ORDSETFOCUS", {0});
            DbGoto(100);
            const uint64_t reads = wa.recordsRead();
            call("ORDSETFOCUS", {tag});
            call("ORDSETFOCUS", {0});
            call("ORDSETFOCUS", {tag});
            EXPECT_EQ(wa.recordsRead(), reads);
            if (move == 0) {
                EXPECT_EQ(call("ORDKEYNO").asNum(), double(at - w.recnos.begin() + 1));
                continue;
            }
            DbSkip(move);
            EXPECT_EQ(RecNo(), move > 0 ? *(at + 1) : *(at - 1)) << move;
        }
    }
}

// Key and FOR texts read from index files are compiled once per thread and shared by every table whose
// index holds the same texts: each table keys its records by its own fields, wherever they lie.
TEST(OrderTextsShared, TablesWithTheSameTextsKeyByTheirOwnFields)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const Structure layouts[] = {
        {{"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}},
        {{"CITY", 'C', 10, 0}, {"NO", 'N', 5, 0}, {"NAME", 'C', 12, 0}},
    };
    const char* tables[] = {"a.dbf", "b.dbf"};
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(DbCreate(dir.file(tables[t]), layouts[t]));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file(tables[t]), "", false, false));
        for (const auto& [tag, key, cond] : {std::tuple{"NAME", "UPPER(NAME)", "!EMPTY(CITY)"},
                                             std::tuple{"CITYNAME", "CITY+NAME", ""}}) {
            OrderCreateSpec order;
            order.tag = tag;
            order.keyText = key;
            order.forText = cond;
            ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), order)) << tables[t] << " " << tag;
        }
        DbCloseAll();
    }
    // Both open at once (the second open takes the compiled texts of the first), written in turns.
    const char* aliases[] = {"A", "B"};
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file(tables[t]), aliases[t], true, false));
    for (int i = 0; i < 40; ++i)
        for (int t = 0; t < 2; ++t) {
            ASSERT_TRUE(DbSelectArea(aliases[t]));
            ASSERT_TRUE(DbAppend());
            FieldPut(FieldPos("NAME"), Value(std::string(t ? "b" : "a") + std::to_string(100 + i)));
            FieldPut(FieldPos("CITY"), Value(i % 4 ? std::string(t ? "Bonn" : "Aue") : std::string()));
            DbUnlock();
        }
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(tables[t]);
        ASSERT_TRUE(DbSelectArea(aliases[t]));
        std::vector<std::string> faults;
        EXPECT_TRUE(OrderLayer::ensure(*current()).verify(*current(), faults)) << (faults.empty() ? "" : faults[0]);
        OrdSetFocus(Value("NAME"));
        EXPECT_TRUE(DbSeek(Value(std::string(t ? "B" : "A") + "101")));
        EXPECT_FALSE(DbSeek(Value(std::string(t ? "B" : "A") + "104"))) << "left out by the FOR condition";
        OrdSetFocus(Value("CITYNAME"));
        EXPECT_TRUE(DbSeek(Value(std::string(t ? "Bonn      b105" : "Aue       a105"))));
    }
}
