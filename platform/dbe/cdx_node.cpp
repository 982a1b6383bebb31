#include "platform/dbe/cdx_node.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xb::dbe {

namespace {

// A leaf layout as a page states it, and count entries of it, fit the page.
bool layoutFits(const LeafLayout& l, size_t count)
{
    return l.bytes >= 1 && l.bytes <= 8 && l.recBits + l.dupBits + l.trailBits <= l.bytes * 8 && l.recBits <= 32 &&
           l.dupBits <= 16 && l.trailBits <= 16 && 24 + count * size_t(l.bytes) <= kCdxPageSize;
}

}  // namespace

LeafLayout leafLayout(size_t keyLen, uint32_t maxRec)
{
    int b = std::bit_width(keyLen);
    LeafLayout l{24 - 2 * b, b, b, 3};
    while (l.recBits < 32 && maxRec > (uint64_t(1) << l.recBits) - 1)
        l.recBits += 8, l.bytes += 1;
    return l;
}

size_t storedBytes(const char* key, const char* prev, size_t keyLen, char pad, int& dup, int& trail)
{
    // Eight bytes at a time: the first differing byte is the lowest one set in the difference (the
    // words are little-endian), the last non-pad byte the highest one.
    size_t d = 0;
    if (prev) {
        for (;; d += 8) {
            if (d + 8 > keyLen) {
                while (d < keyLen && key[d] == prev[d])
                    ++d;
                break;
            }
            uint64_t a, b;
            std::memcpy(&a, key + d, 8);
            std::memcpy(&b, prev + d, 8);
            if (a != b) {
                d += size_t(std::countr_zero(a ^ b) / 8);
                break;
            }
        }
    }
    const size_t room = keyLen - d;
    const uint64_t pads = 0x0101010101010101ull * uint8_t(pad);
    size_t t = 0;
    for (;; t += 8) {
        if (t + 8 > room) {
            while (t < room && key[keyLen - 1 - t] == pad)
                ++t;
            break;
        }
        uint64_t a;
        std::memcpy(&a, key + keyLen - t - 8, 8);
        if (a != pads) {
            t += size_t(std::countl_zero(a ^ pads) / 8);
            break;
        }
    }
    dup = int(d), trail = int(t);
    return keyLen - d - t;
}

size_t leafBytes(const CdxNode& n, size_t keyLen, char padSort)
{
    if (n.counted != n.size()) {
        uint32_t maxRec = 0;
        size_t sum = 0;
        int dup, trail;
        for (size_t i = 0; i < n.size(); ++i) {
            maxRec = std::max(maxRec, n.recs[i]);
            sum += storedBytes(n.key(i, keyLen), i ? n.key(i - 1, keyLen) : nullptr, keyLen, padSort, dup, trail);
        }
        n.storedSum = sum;
        n.maxRec = maxRec;
        n.counted = n.size();
    }
    return n.storedSum + size_t(leafLayout(keyLen, n.maxRec).bytes) * n.size();
}

size_t interiorCapacity(size_t keyLen) { return (kCdxPageSize - 12) / (keyLen + 8); }

bool decodeNode(const unsigned char* page, uint32_t off, size_t keyLen, char padSort, const KeyOrder& order,
                CdxNode& n, std::string& error)
{
    auto bad = [&](const char* what) {
        error = "damaged index page at offset " + std::to_string(off) + ": " + what;
        return false;
    };
    n.off = off;
    n.attr = getLE16(page);
    size_t count = getLE16(page + 2);
    n.left = getLE32(page + 4);
    n.right = getLE32(page + 8);
    n.keys.clear(), n.recs.clear(), n.childs.clear();
    n.dirty = false;
    n.recount();
    if (n.attr > 3)
        return bad("unknown node attribute");
    if (!n.leaf()) {
        if (count > interiorCapacity(keyLen))
            return bad("too many keys in an interior node");
        n.keys.resize(count * keyLen);
        n.recs.resize(count);
        n.childs.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* e = page + 12 + i * (keyLen + 8);
            std::memcpy(n.keys.data() + i * keyLen, e, keyLen);
            n.recs[i] = getBE32(e + keyLen);
            n.childs[i] = getBE32(e + keyLen + 4);
            if (n.childs[i] % kCdxPageSize || n.childs[i] == 0)
                return bad("child pointer off a page boundary");
        }
        order.toSort(n.keys.data(), n.keys.size());
        return true;
    }
    // Keys are built in sort form: the shared prefix comes from the key before (sort form already),
    // only the stored bytes are converted, and trailing counts stand for the pad.
    LeafReader r;
    if (!r.start(page, keyLen, padSort, order))
        return bad("inconsistent leaf layout");
    n.keys.resize(count * keyLen);
    n.recs.resize(count);
    uint32_t maxRec = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!r.next())
            return bad(r.fault());
        std::memcpy(n.keys.data() + i * keyLen, r.key(), keyLen);
        n.recs[i] = r.rec();
        maxRec = std::max(maxRec, r.rec());
    }
    n.rawKeys = kCdxPageSize - r.keysFrom();
    // The size count comes with the page: our encoding stores each key as short as it can be, so the
    // page's key bytes are the count exactly for our pages and never less for another program's.
    n.storedSum = n.rawKeys;
    n.maxRec = maxRec;
    n.counted = count;
    return true;
}

bool LeafReader::start(const unsigned char* page, size_t keyLen, char padSort, const KeyOrder& order)
{
    const int bytes = page[23], recBits = page[20], dupBits = page[21], trailBits = page[22];
    count_ = getLE16(page + 2);
    if (!(getLE16(page) & kAttrLeaf) || getLE16(page) > 3 || keyLen > sizeof key_ ||
        !layoutFits({recBits, dupBits, trailBits, bytes}, count_))
        return false;
    page_ = page;
    order_ = &order;
    keyLen_ = keyLen;
    pad_ = padSort;
    bytes_ = size_t(bytes);
    recBits_ = recBits;
    dupBits_ = dupBits;
    recMask_ = (uint64_t(1) << recBits) - 1;
    dupMask_ = (uint64_t(1) << dupBits) - 1;
    trailMask_ = (uint64_t(1) << trailBits) - 1;
    i_ = 0;
    pos_ = kCdxPageSize;
    return true;
}

bool leafRecords(const unsigned char* page, std::vector<uint32_t>& out)
{
    const int bytes = page[23], recBits = page[20], dupBits = page[21], trailBits = page[22];
    const size_t count = getLE16(page + 2);
    if (!(getLE16(page) & kAttrLeaf) || getLE16(page) > 3 || !layoutFits({recBits, dupBits, trailBits, bytes}, count))
        return false;
    out.resize(count);
    const uint64_t mask = (uint64_t(1) << recBits) - 1;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* e = page + 24 + i * size_t(bytes);
        uint64_t v = 0;
        if (e + 8 <= page + kCdxPageSize)
            std::memcpy(&v, e, 8);
        else
            for (int b = bytes; b-- > 0;)
                v = (v << 8) | e[b];
        out[i] = uint32_t(v & mask);
    }
    return true;
}

bool LeafReader::next()
{
    if (i_ >= count_) {
        fault_ = "no more entries";
        return false;
    }
    uint64_t v = 0;
    const unsigned char* e = page_ + 24 + i_ * bytes_;
    if (e + 8 <= page_ + kCdxPageSize) {
        // One load of the little-endian entry (and the bytes after it, masked off).
        std::memcpy(&v, e, 8);
        if (bytes_ < 8)
            v &= (uint64_t(1) << (8 * bytes_)) - 1;
    } else {
        for (size_t b = bytes_; b-- > 0;)
            v = (v << 8) | e[b];
    }
    const size_t dup = i_ ? size_t((v >> recBits_) & dupMask_) : 0;
    const size_t trail = size_t((v >> (recBits_ + dupBits_)) & trailMask_);
    if (dup + trail > keyLen_) {
        fault_ = "key counts exceed the key length";
        return false;
    }
    const size_t stored = keyLen_ - dup - trail;
    if (pos_ < 24 + count_ * bytes_ + stored) {
        fault_ = "keys overlap the entries";
        return false;
    }
    pos_ -= stored;
    std::memcpy(key_ + dup, page_ + pos_, stored);
    order_->toSort(key_ + dup, stored);
    std::memset(key_ + dup + stored, pad_, trail);
    rec_ = uint32_t(v & recMask_);
    ++i_;
    return true;
}

size_t encodeNode(const CdxNode& n, size_t keyLen, char padSort, const KeyOrder& order, unsigned char* page,
                  size_t from, size_t tail, size_t rawKeys)
{
    if ((from || tail) && (from > n.size() || from > getLE16(page + 2) || (getLE16(page) & kAttrLeaf) != (n.attr & kAttrLeaf)))
        from = tail = 0;
    const size_t oldCount = from || tail ? getLE16(page + 2) : 0;
    putLE16(page, n.attr);
    putLE16(page + 2, uint16_t(n.size()));
    putLE32(page + 4, n.left);
    putLE32(page + 8, n.right);
    // Keys go to the page in sort form and are turned back into raw bytes there, only the bytes stored.
    auto raw = [&](unsigned char* p, size_t len) { order.fromSort(reinterpret_cast<char*>(p), len); };
    if (!n.leaf()) {
        const size_t start = 12 + from * (keyLen + 8);
        std::memset(page + start, 0, kCdxPageSize - start);
        for (size_t i = from; i < n.size(); ++i) {
            unsigned char* e = page + 12 + i * (keyLen + 8);
            std::memcpy(e, n.key(i, keyLen), keyLen);
            raw(e, keyLen);
            putBE32(e + keyLen, n.recs[i]);
            putBE32(e + keyLen + 4, n.childs[i]);
        }
        return SIZE_MAX;
    }
    uint32_t maxRec = n.counted == n.size() ? n.maxRec : 0;
    if (n.counted != n.size())
        for (uint32_t r : n.recs)
            maxRec = std::max(maxRec, r);
    LeafLayout l = leafLayout(keyLen, maxRec);
    const size_t bytes = size_t(l.bytes), count = n.size();
    // The earlier encoding's layout. Its kept entries are moved over as they are, or re-packed when the
    // record numbers now take another width (their keys stay where they are).
    const LeafLayout o = from || tail ? LeafLayout{page[20], page[21], page[22], page[23]} : l;
    if (from || tail) {
        if (!layoutFits(o, oldCount) || from > oldCount)
            from = tail = 0;
        tail = std::min({tail, oldCount - from, count - from});
    }
    const bool sameLayout =
        o.recBits == l.recBits && o.dupBits == l.dupBits && o.trailBits == l.trailBits && o.bytes == l.bytes;
    const size_t oldBytes = size_t(o.bytes);
    const uint64_t oldRecMask = (uint64_t(1) << o.recBits) - 1, oldDupMask = (uint64_t(1) << o.dupBits) - 1,
                   oldTrailMask = (uint64_t(1) << o.trailBits) - 1;
    // The earlier entries with room behind them, so that each reads as one little-endian word.
    unsigned char oldEntries[kCdxPageSize + 8];
    if (from || tail) {
        const size_t have = std::min(oldCount * oldBytes, kCdxPageSize - 24);
        std::memcpy(oldEntries, page + 24, have);
        std::memset(oldEntries + have, 0, 8);
    }
    const uint64_t oldEntryMask = oldBytes < 8 ? (uint64_t(1) << (8 * oldBytes)) - 1 : ~uint64_t(0);
    auto oldEntry = [&](size_t i) {
        uint64_t v;
        std::memcpy(&v, oldEntries + i * oldBytes, 8);
        return v & oldEntryMask;
    };
    // Where the keys of the entries kept lie in the earlier encoding (counted as the decoder does): the
    // first `from` entries' keys in [prefixPos, 512), the last `tail` entries' keys in [tailLow, tailTop).
    size_t prefixPos = kCdxPageSize, tailTop = 0, tailLow = 0;
    if (from || tail) {
        const size_t entriesEnd = 24 + oldCount * oldBytes;
        // Key bytes of the old entries [i0, i1).
        auto keyBytes = [&](size_t i0, size_t i1) {
            size_t sum = 0;
            for (size_t i = i0; i < i1; ++i) {
                const uint64_t v = oldEntry(i);
                const size_t dup = i ? size_t((v >> o.recBits) & oldDupMask) : 0;
                const size_t trail = size_t((v >> (o.recBits + o.dupBits)) & oldTrailMask);
                sum += keyLen - std::min(keyLen, dup + trail);
            }
            return sum;
        };
        const size_t mid = keyBytes(from, oldCount - tail);
        size_t pre, post;
        if (rawKeys <= kCdxPageSize - entriesEnd) {
            // The earlier encoding's key bytes are known: only the shorter of the two kept runs is counted.
            if (from <= tail) {
                pre = keyBytes(0, from);
                post = rawKeys - std::min(rawKeys, pre + mid);
            } else {
                post = keyBytes(oldCount - tail, oldCount);
                pre = rawKeys - std::min(rawKeys, post + mid);
            }
            if (pre + mid + post != rawKeys)
                pre = post = SIZE_MAX;
        } else {
            pre = keyBytes(0, from);
            post = keyBytes(oldCount - tail, oldCount);
        }
        if (pre == SIZE_MAX || pre + mid + post > kCdxPageSize - entriesEnd) {
            from = tail = 0;
        } else {
            prefixPos = kCdxPageSize - pre;
            tailTop = prefixPos - mid;
            tailLow = tailTop - post;
        }
    }
    // The new page is put together apart: kept pieces of the earlier encoding may overlap their new places.
    unsigned char out[kCdxPageSize] = {};
    // Entries are put together apart, each as one word (the bytes above it are written over by the next).
    unsigned char entries[kCdxPageSize + 8];
    auto putEntry = [&](size_t i, uint64_t v) { std::memcpy(entries + i * bytes, &v, 8); };
    // Kept entries [first, first + k) of the earlier encoding become entries from `to` on. False when an
    // entry does not fit the new layout.
    auto keepEntries = [&](size_t to, size_t first, size_t k) {
        if (sameLayout) {
            std::memcpy(entries + to * bytes, page + 24 + first * oldBytes, k * bytes);
            return true;
        }
        for (size_t j = 0; j < k; ++j) {
            const uint64_t v = oldEntry(first + j);
            const uint64_t rec = v & oldRecMask, trail = (v >> (o.recBits + o.dupBits)) & oldTrailMask;
            const uint64_t dup = to + j ? (v >> o.recBits) & oldDupMask : 0;
            if (rec >> l.recBits || dup >> l.dupBits || trail >> l.trailBits)
                return false;
            putEntry(to + j, rec | dup << l.recBits | trail << (l.recBits + l.dupBits));
        }
        return true;
    };
    std::memcpy(out, page, 12);
    if (!keepEntries(0, 0, from))
        return encodeNode(n, keyLen, padSort, order, page);
    std::memcpy(out + prefixPos, page + prefixPos, kCdxPageSize - prefixPos);
    size_t pos = prefixPos, used = kCdxPageSize - prefixPos + from * bytes;
    for (size_t i = from; i < count - tail; ++i) {
        int dup, trail;
        size_t stored = storedBytes(n.key(i, keyLen), i ? n.key(i - 1, keyLen) : nullptr, keyLen, padSort, dup, trail);
        // Entries kept from another program's encoding may take more room than ours: then it all anew.
        if ((from || tail) && pos < 24 + (i + 1) * bytes + stored)
            return encodeNode(n, keyLen, padSort, order, page);
        putEntry(i, n.recs[i] | uint64_t(dup) << l.recBits | uint64_t(trail) << (l.recBits + l.dupBits));
        pos -= stored;
        std::memcpy(out + pos, n.key(i, keyLen) + dup, stored);
        raw(out + pos, stored);
        used += stored + bytes;
    }
    if (tail) {
        const size_t keys = tailTop - tailLow;
        if (pos < 24 + count * bytes + keys || !keepEntries(count - tail, oldCount - tail, tail))
            return encodeNode(n, keyLen, padSort, order, page);
        pos -= keys;
        std::memcpy(out + pos, page + tailLow, keys);
        used += keys + tail * bytes;
    }
    // Wider entries beside kept keys may no longer fit: then it all anew.
    if ((from || tail) && used > kLeafSpace)
        return encodeNode(n, keyLen, padSort, order, page);
    std::memcpy(out + 24, entries, count * bytes);
    const size_t keyBytesNow = used - count * bytes;
    putLE16(out + 12, uint16_t(kLeafSpace - used));
    putLE32(out + 14, uint32_t((uint64_t(1) << l.recBits) - 1));
    out[18] = uint8_t((1 << l.dupBits) - 1);
    out[19] = uint8_t((1 << l.trailBits) - 1);
    out[20] = uint8_t(l.recBits);
    out[21] = uint8_t(l.dupBits);
    out[22] = uint8_t(l.trailBits);
    out[23] = uint8_t(l.bytes);
    std::memcpy(page, out, kCdxPageSize);
    return keyBytesNow;
}

}  // namespace xb::dbe
