// An in-memory data source for browse tests and benchmarks: record ids in order and a cursor, reached
// through the blocks a browse calls. Rows may be added and removed underneath the browse.
#pragma once

#include "platform/value/block.h"
#include "platform/xbp/browse.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace xb::xbp::test {

struct MemorySource {
    std::vector<int> ids;
    long cur = 0;  // index of the current record; meaningless while ids is empty
    long skips = 0;
    // Called after each skip with the rows asked for (another station's change while a page is read).
    std::function<void(long n)> afterSkip;

    explicit MemorySource(int n)
    {
        ids.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            ids[size_t(i)] = i + 1;
    }
    long size() const { return long(ids.size()); }
    int current() const { return ids.empty() ? 0 : ids[size_t(cur)]; }
    long skip(long n)
    {
        ++skips;
        if (ids.empty())
            return 0;
        long to = std::clamp(cur + n, 0L, size() - 1);
        long moved = to - cur;
        cur = to;
        if (afterSkip)
            afterSkip(n);
        return moved;
    }
    // The cursor on the record with this id; false (staying) when there is none.
    bool goToId(int id)
    {
        const auto it = std::find(ids.begin(), ids.end(), id);
        if (it == ids.end())
            return false;
        cur = long(it - ids.begin());
        return true;
    }
    void insertAt(long i, int id)
    {
        ids.insert(ids.begin() + i, id);
        if (ids.size() > 1 && i <= cur)
            ++cur;
    }
    // Another station deletes a record: the cursor keeps its record, or moves to the next one.
    void eraseAt(long i)
    {
        ids.erase(ids.begin() + i);
        if (i < cur)
            --cur;
        cur = std::clamp(cur, 0L, std::max(0L, size() - 1));
    }
    int pos() const { return size() <= 1 ? 0 : int(std::lround(double(cur) * 100.0 / double(size() - 1))); }

    // Installs the blocks on a browse; the source must outlive it.
    void attach(XbpBrowse& b)
    {
        b.skipBlock = Value(makeBlock([this](Args a) { return Value(double(skip(long(a[0].toNum())))); }));
        b.goTopBlock = Value(makeBlock([this](Args) { cur = 0; return Value(); }));
        b.goBottomBlock = Value(makeBlock([this](Args) { cur = std::max(0L, size() - 1); return Value(); }));
        b.posBlock = Value(makeBlock([this](Args) { return Value(pos()); }));
        b.goPosBlock = Value(makeBlock([this](Args a) {
            cur = size() <= 1 ? 0 : std::lround(a[0].toNum() * double(size() - 1) / 100.0);
            return Value();
        }));
        b.phyPosBlock = Value(makeBlock([this](Args) { return Value(current()); }));
        b.goPhyPosBlock = Value(makeBlock([this](Args a) { return Value(goToId(int(a[0].toNum()))); }));
    }
    // A column showing a number derived from the current record.
    std::shared_ptr<XbpColumn> column(const std::string& heading, int factor)
    {
        auto c = std::make_shared<XbpColumn>();
        c->dataLink = Value(makeBlock([this, factor](Args) {
            return ids.empty() ? Value() : Value(current() * factor);
        }));
        c->setPresParam(colpp::HA_CAPTION, Value(heading));
        return c;
    }
};

}  // namespace xb::xbp::test
