// What the record layer tells the index layer, and how it navigates through a controlling order.
#include "dbftestutil.h"

#include <algorithm>

namespace xb::dbe {
namespace {

using test::ScratchDir;

// An order over NUM descending, kept in memory; logs every call of the record layer.
class FakeOrder : public IndexLayer {
public:
    // Belongs to the test and must outlive this object, because close() still writes to it when
    // the work area goes away.
    std::vector<std::string>* log;
    std::vector<std::pair<double, uint32_t>> keys;  // sorted by key descending, then record
    // Index into keys of the current entry; keys.size() stands for no position.
    size_t cursor = 0;
    bool controlling = true;

    explicit FakeOrder(std::vector<std::string>* l) : log(l) {}

    // Visits every record with goTo to read its key, which moves the work area, so the record it
    // stood on is kept and gone back to at the end.
    void rebuild(WorkArea& wa)
    {
        keys.clear();
        uint32_t keep = wa.recNo();
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            keys.emplace_back(wa.fieldGet(1).asNum(), r);
        }
        sortKeys();
        wa.goTo(keep);
    }
    void sortKeys()
    {
        // Equal keys fall back to ascending record number, so the order is total: three records
        // with key 30 come out as 2, 4, 5.
        std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
    }
    void beforeChange(WorkArea&, uint32_t recno) override { log->push_back("before " + std::to_string(recno)); }
    bool afterWrite(WorkArea& wa, uint32_t recno, bool appended) override
    {
        log->push_back((appended ? "appended " : "written ") + std::to_string(recno));
        // Dropping the record's old entry first serves both cases: a changed record gets its key
        // replaced, and an appended one has nothing to drop. The new key is read from the work
        // area, which must still stand on recno.
        keys.erase(std::remove_if(keys.begin(), keys.end(), [&](auto& k) { return k.second == recno; }), keys.end());
        keys.emplace_back(wa.fieldGet(1).asNum(), recno);
        sortKeys();
        return true;
    }
    bool rebuildAll(WorkArea& wa) override
    {
        log->push_back("rebuild");
        rebuild(wa);
        return true;
    }
    void close() override { log->push_back("close"); }
    bool hasControllingOrder() const override { return controlling; }
    // Moves the cursor and gives the record there. An index past the end parks the cursor at
    // keys.size() and gives 0, meaning no record; next() relies on this to stay at the end when
    // called again.
    uint32_t at(size_t i) { return i < keys.size() ? (cursor = i, keys[i].second) : (cursor = keys.size(), 0); }
    uint32_t top(WorkArea&) override { return at(0); }
    uint32_t bottom(WorkArea&) override { return keys.empty() ? 0 : at(keys.size() - 1); }
    uint32_t next(WorkArea&) override { return at(cursor + 1); }
    // Stepping back from the first entry gives 0 and parks the cursor at the end, not before the
    // start. From the parked position prev() gives the last entry.
    uint32_t prev(WorkArea&) override { return cursor == 0 || cursor > keys.size() ? (cursor = keys.size(), 0) : at(cursor - 1); }
    void sync(WorkArea&, uint32_t recno) override
    {
        auto it = std::find_if(keys.begin(), keys.end(), [&](auto& k) { return k.second == recno; });
        // A record without an entry leaves the cursor at keys.size(), since find_if then returns
        // end().
        cursor = size_t(it - keys.begin());
    }
    // Tells of an exact hit through found and leaves the cursor on the entry it returns. Deleted
    // records are not looked at here; passing over them is left to the work area.
    uint32_t seek(WorkArea&, const Value& key, bool soft, bool last, bool& found) override
    {
        double k = key.asNum();
        found = false;
        if (last) {
            for (size_t i = keys.size(); i-- > 0;)
                if (keys[i].first == k)
                    return found = true, at(i);
        } else {
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i].first == k)
                    return found = true, at(i);
                // Keys descend, so the first smaller key proves that k is missing and is also
                // where a soft seek lands: 25 passes the 30s and stops at 20.
                if (keys[i].first < k)
                    return soft ? at(i) : at(keys.size());
            }
        }
        return at(keys.size());
    }
};

TEST(DbfIndexSeam, ChangesReachTheIndexLayer)
{
    ScratchDir dir;
    std::string path = dir.file("seam.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"NUM", 'N', 5, 0}}));
    std::vector<std::string> log;
    {
        auto wa = test::openTable(path, false);
        wa->setIndexLayer(std::make_unique<FakeOrder>(&log));
        // A new record is logged only when it is written, and then as "appended", with no "before"
        // ahead of it.
        EXPECT_TRUE(wa->append());
        EXPECT_TRUE(wa->fieldPut(1, Value(5)));
        EXPECT_TRUE(wa->append());  // writes record 1
        EXPECT_TRUE(wa->fieldPut(1, Value(7)));
        wa->goTo(1);   // writes record 2
        EXPECT_TRUE(wa->fieldPut(1, Value(6)));
        EXPECT_TRUE(wa->fieldPut(1, Value(8)));  // one beforeChange per record change
        EXPECT_TRUE(wa->deleteRecord());
        // The two puts and the deletion reach the index as a single "written 1".
        EXPECT_TRUE(wa->commit());
        wa->goTo(2);
        wa->rollback();  // nothing changed, nothing written
        // Logs "before 2", but the rollback drops the change, so no "written 2" follows.
        EXPECT_TRUE(wa->fieldPut(1, Value(1)));
        wa->rollback();
        wa->skip(0);
        EXPECT_TRUE(wa->pack());
        EXPECT_TRUE(wa->zap());
    }
    // The whole log is compared, so an extra call fails the test just as a lacking one does. The
    // last "close" comes from the work area's end with the block above.
    EXPECT_EQ(log, (std::vector<std::string>{"appended 1", "appended 2", "before 1", "written 1", "before 2",
                                             "rebuild", "rebuild", "close"}));
}

TEST(DbfIndexSeam, NavigationAndSeekFollowTheOrder)
{
    ScratchDir dir;
    std::string path = dir.file("order.dbf");
    ASSERT_TRUE(DbCreate(path, Structure{{"NUM", 'N', 5, 0}}));
    std::vector<std::string> log;  // outlives the work area, which logs its close
    auto wa = test::openTable(path, false);
    // NUM by record: 10 30 20 30 30 5; records 2 and 4 deleted.
    const int nums[] = {10, 30, 20, 30, 30, 5};
    for (int n : nums) {
        EXPECT_TRUE(wa->append());
        EXPECT_TRUE(wa->fieldPut(1, Value(n)));
    }
    wa->goTo(2);
    EXPECT_TRUE(wa->deleteRecord());
    wa->goTo(4);
    EXPECT_TRUE(wa->deleteRecord());
    EXPECT_TRUE(wa->commit());
    auto order = std::make_unique<FakeOrder>(&log);
    // The records were written before the order was attached, so no afterWrite told it of them; it
    // must collect their keys itself.
    order->rebuild(*wa);
    wa->setIndexLayer(std::move(order));

    auto walk = [&] {
        std::vector<uint32_t> seen;
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            seen.push_back(wa->recNo());
        return seen;
    };
    // The setting is not tied to the work area, so the former value is kept and put back at the
    // end for later tests.
    bool prev = setDeletedHidden(false);
    // Keys 30 30 30 20 10 5; with deleted records hidden, 2 and 4 drop out of the same sequence.
    EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 4, 5, 3, 1, 6}));
    setDeletedHidden(true);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{5, 3, 1, 6}));
    wa->goBottom();
    EXPECT_EQ(wa->recNo(), 6u);
    // Steps back from record 6 (key 5) over record 1 (key 10) to record 3 (key 20).
    wa->skip(-2);
    EXPECT_EQ(wa->recNo(), 3u);

    struct Seek {
        double key;
        bool soft, last;
        // At Eof the record number is one past the last, so 7 for six records.
        uint32_t recno;
        bool found, eof;
    } seeks[] = {
        {30, false, false, 5, true, false},   // first 30 (record 2) is deleted: the visible 30 is a hit
        {30, false, true, 5, true, false},    // seek last: same record from the other end
        {20, false, false, 3, true, false},
        {25, false, false, 7, false, true},   // missing, not soft: Eof
        {25, true, false, 3, false, false},   // soft: the next key in order
        {99, true, false, 5, false, false},
    };
    for (const Seek& s : seeks) {
        ASSERT_TRUE(wa->seek(Value(s.key), s.soft, s.last));
        EXPECT_EQ(wa->recNo(), s.recno) << s.key;
        EXPECT_EQ(wa->found(), s.found) << s.key;
        EXPECT_EQ(wa->eof(), s.eof) << s.key;
    }
    // All records with the key hidden: not found, and the next visible one is not a hit.
    wa->goTo(5);
    EXPECT_TRUE(wa->deleteRecord());
    ASSERT_TRUE(wa->seek(Value(30), false, false));
    EXPECT_FALSE(wa->found());
    EXPECT_TRUE(wa->eof());
    // A soft seek passes the three hidden 30s and rests on record 3, whose key is 20, so found()
    // must stay false although the order itself reported a hit.
    ASSERT_TRUE(wa->seek(Value(30), true, false));
    EXPECT_FALSE(wa->found());
    EXPECT_EQ(wa->recNo(), 3u);
    setDeletedHidden(prev);
}

}  // namespace
}  // namespace xb::dbe
