// A record filter answered from the index tags. The filter text is split into terms joined by
// .AND., .OR. and .NOT.; a term "key op value" whose key expression a tag has (or whose UPPER() a tag
// has) takes its record numbers from that tag's entries, one bit per record. The bitmaps combine by
// the logic into two sets: records that surely pass (only the deleted flag is left to check) and
// records that may pass (the filter block decides); no other record is read. Terms no tag covers
// leave every record a candidate.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xb::dbe {

class WorkArea;
class OrderLayer;

// One bit per record number 1..size().
class RecordSet {
public:
    RecordSet() = default;
    explicit RecordSet(uint32_t size, bool all = false);
    uint32_t size() const { return size_; }
    bool has(uint32_t r) const { return r >= 1 && r <= size_ && (bits_[(r - 1) >> 6] >> ((r - 1) & 63) & 1); }
    void set(uint32_t r)
    {
        if (r >= 1 && r <= size_)
            bits_[(r - 1) >> 6] |= uint64_t(1) << ((r - 1) & 63);
    }
    void andWith(const RecordSet& o);
    void orWith(const RecordSet& o);
    void andNot(const RecordSet& o);
    void invert();
    uint32_t count() const;
    // The first record >= from (<= from) in the set, 0 when none.
    uint32_t nextFrom(uint32_t from) const;
    uint32_t prevFrom(uint32_t from) const;
    bool operator==(const RecordSet& o) const { return size_ == o.size_ && bits_ == o.bits_; }

private:
    void clearTail();
    std::vector<uint64_t> bits_;
    uint32_t size_ = 0;
};

class FilterPlan {
public:
    // A plan for the filter text over the area's orders; nullptr when no term of it is covered by a
    // tag (the record-by-record filter is as good then). The text may be a block "{|| …}".
    static std::unique_ptr<FilterPlan> make(WorkArea& wa, std::string_view text);
    ~FilterPlan();

    // Builds the sets, or builds them again when a writer (this area or another process) changed
    // one of the index files since they were built. False when a tag could not be read: the plan
    // then passes every record to the filter block.
    bool refresh(WorkArea& wa);
    // What the sets say of a record: it fails, it passes (but for the deleted flag), or the filter
    // block must decide. Records appended after the sets were built are decided by the block.
    enum Verdict { Fails, Passes, Ask };
    Verdict verdict(uint32_t recno) const
    {
        if (!built_ || recno > sure_.size())
            return Ask;
        if (sure_.has(recno))
            return Passes;
        return (covered_ ? false : maybe_.has(recno)) ? Ask : Fails;
    }
    // The next (previous) record from `from` that is not Fails; records past the sets count, 0 when
    // there is none before the end (start).
    uint32_t nextCandidate(uint32_t from, uint32_t last) const;
    uint32_t prevCandidate(uint32_t from) const;
    // No record needs the filter block: every term is covered.
    bool covered() const { return covered_; }
    bool built() const { return built_; }
    // The sets as last built (records that pass surely / that may pass).
    const RecordSet& sure() const { return sure_; }
    const RecordSet& candidates() const { return covered_ ? sure_ : maybe_; }
    // How many times the sets were built (a test sees a rebuild after another process's change).
    uint32_t builds() const { return builds_; }

    struct Node;

private:
    FilterPlan() = default;
    std::unique_ptr<Node> root_;
    RecordSet sure_, maybe_;
    bool covered_ = false;
    bool built_ = false;
    uint64_t stamp_ = 0;
    uint64_t layout_ = 0;
    uint32_t builds_ = 0;
};

// The FOR condition of a walk over an area (DbEval, COPY TO, APPEND FROM) answered from the tags as far
// as its terms allow, when the block carries its own text: a record the tags exclude is passed over
// without the block being asked, and in natural order without being visited. The sets are built
// again when an index file changed; after a few such changes in one walk (a block that changes keys
// would have them built at each record) the block is asked of every record from there on.
class ForCondition {
public:
    // jump: the walk may pass over records the condition excludes (no WHILE, no NEXT count).
    ForCondition(WorkArea& wa, Value block, bool jump);
    ~ForCondition();
    // The condition holds for the area's current record (always without a block). Asked right after a
    // move (the record as the file holds it).
    bool holds();
    // To the next record of the walk the area shows; in natural order, with jump, straight to the next
    // one the tags leave open.
    bool next();
    static constexpr uint32_t kMaxBuilds = 4;

private:
    FilterPlan* plan();
    WorkArea& wa_;
    Value block_;
    std::unique_ptr<FilterPlan> plan_;
    bool jump_;
};

}  // namespace xb::dbe
