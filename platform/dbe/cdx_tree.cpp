// The B-tree of one tag: descent by (key, record), leaf insert and delete with splits, removal of empty
// nodes, bulk build with full pages, cursor movement along the leaf chain.
#include "platform/dbe/cdx_file.h"
#include "platform/dbe/cdx_node.h"
#include "platform/dbe/fileio.h"
#include "platform/dbe/fileswap.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace xb::dbe {

namespace {

// Keys of one length compared eight bytes at a time (as big-endian words): cheaper than a call of
// memcmp for the short keys of an index.
int compareKeys(const char* a, const char* b, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return uint8_t(a[i]) < uint8_t(b[i]) ? -1 : 1;
    return 0;
}

// (key, rec) ordering of entries; keys in sort form.
int compareEntry(const char* ka, uint32_t ra, const char* kb, uint32_t rb, size_t keyLen)
{
    int c = compareKeys(ka, kb, keyLen);
    if (c)
        return c;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

void moveTail(CdxNode& from, CdxNode& to, size_t k, size_t keyLen)
{
    to.keys.assign(from.keys, k * keyLen);
    to.recs.assign(from.recs.begin() + long(k), from.recs.end());
    from.keys.resize(k * keyLen);
    from.recs.resize(k);
    from.recount();
    to.recount();
    if (!from.leaf()) {
        to.childs.assign(from.childs.begin() + long(k), from.childs.end());
        from.childs.resize(k);
    }
}

}  // namespace

CdxTag::CdxTag(CdxFile& file, uint32_t header, KeyType type)
    : file_(file), header_(header), type_(type), order_(type, file.codePage(), header == 0)
{
    padSort_ = order_.toSort(std::string(1, keyPad(type)))[0];
}

CdxTag::~CdxTag() = default;

void CdxTag::setKeyType(KeyType t)
{
    if (t == type_)
        return;
    type_ = t;
    order_ = KeyOrder(t, file_.codePage(), header_ == 0);
    padSort_ = order_.toSort(std::string(1, keyPad(t)))[0];
    dropCache();
}

void CdxTag::dropCache()
{
    firstLeaf_ = lastLeaf_ = 0;
    cache_.clear();
    spare_.clear();
    dirty_.clear();
    trimAt_ = 256;
    ++stamp_;
}

size_t CdxTag::cacheBytes() const
{
    size_t bytes = 0;
    for (auto& [off, n] : cache_)
        bytes += n->memoryBytes();
    return bytes;
}

void CdxTag::trimCache()
{
    // The last pages handed out may still be held by the caller (a descent keeps its path), and
    // changed pages wait for the flush: neither goes.
    constexpr uint64_t kRecent = 160;
    // Interior pages go only after every leaf that may go: they are few, and every descent passes
    // through them (a random seek then reads its leaf alone).
    constexpr uint64_t kInterior = uint64_t(1) << 48;
    constexpr size_t kSpareNodes = 256;
    // One pass measures the cache and lists the pages that may go.
    size_t bytes = 0;
    std::vector<std::pair<uint64_t, uint32_t>> old;
    old.reserve(cache_.size());
    for (auto& [off, n] : cache_) {
        bytes += n->memoryBytes();
        if (!n->dirty && n->used + kRecent < useClock_)
            old.emplace_back(n->used + (n->leaf() ? 0 : kInterior), off);
    }
    if (bytes > kCacheBudget * 7 / 8) {
        // The oldest go first; only as many are put in order as may go (by the average size).
        const size_t avg = std::max<size_t>(1, bytes / std::max<size_t>(1, cache_.size()));
        const size_t go = std::min(old.size(), (bytes - kCacheBudget * 5 / 8) / avg + 16);
        std::nth_element(old.begin(), old.begin() + long(go), old.end());
        std::sort(old.begin(), old.begin() + long(go));
        for (size_t i = 0; i < go && bytes > kCacheBudget * 5 / 8; ++i) {
            std::unique_ptr<CdxNode> gone = cache_.take(old[i].second);
            bytes -= gone->memoryBytes();
            // The page as the file holds it stays at hand in the file's page store.
            if (gone->raw.size() == kCdxPageSize)
                file_.keepPage(old[i].second, header_, reinterpret_cast<const unsigned char*>(gone->raw.data()),
                               gone->checked);
            // Evicted nodes are kept for the next pages read (as many as one trim lets go, within the
            // room it made): their buffers are reused instead of freed and allocated again.
            if (spare_.size() < kSpareNodes)
                spare_.push_back(std::move(gone));
        }
    }
    // Measured again once half the room left is filled with pages of the average size (a page can
    // take more than the average).
    const size_t avg = std::max<size_t>(1, bytes / std::max<size_t>(1, cache_.size()));
    const size_t room = bytes < kCacheBudget ? (kCacheBudget - bytes) / (2 * avg) : cache_.size() / 4;
    trimAt_ = cache_.size() + std::max<size_t>(16, room);
}

// The first entry of a node for which notBefore holds; the entries are in order, so that notBefore
// is false for a prefix of them and true for the rest.
template <class Pred>
size_t CdxTag::firstNotBefore(const CdxNode& n, Pred notBefore) const
{
    size_t lo = 0, hi = n.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (notBefore(n.key(mid, keyLen_), n.recs[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

bool CdxTag::readHeader()
{
    unsigned char h[1024];
    if (!file_.readPage(header_, h, sizeof h))
        return false;
    root_ = getLE32(h);
    keyLen_ = getLE16(h + 12);
    options_ = h[14];
    descending_ = getLE16(h + 502) == 1;
    if (keyLen_ < 1 || keyLen_ > 240 || root_ % kCdxPageSize || root_ == 0)
        return file_.damage("tag header at offset " + std::to_string(header_));
    const char* pool = reinterpret_cast<const char*>(h + 512);
    keyExpr_.assign(pool, strnlen(pool, 512));
    forExpr_.clear();
    size_t forAt = keyExpr_.size() + 1;
    if ((options_ & 0x08) && forAt < 512)
        forExpr_.assign(pool + forAt, strnlen(pool + forAt, 512 - forAt));
    return true;
}

void CdxTag::writeHeader(unsigned char* h) const
{
    std::memset(h, 0, 1024);
    putLE32(h, root_);
    putLE16(h + 12, uint16_t(keyLen_));
    h[14] = options_;
    h[15] = 1;
    // The directory's header carries the file's write mark while a change is under way.
    if (header_ == 0 && file_.markSet_)
        putLE32(h + CdxFile::kWriteMarkAt, CdxFile::kWriteMark);
    // It keeps the mark of changes in place that any open set.
    if (header_ == 0 && file_.inPlaceWord() == CdxFile::kInPlaceMark)
        putLE32(h + CdxFile::kInPlaceAt, CdxFile::kInPlaceMark);
    putLE16(h + 502, descending_ ? 1 : 0);
    putLE16(h + 504, uint16_t(keyExpr_.size() + 1));
    putLE16(h + 506, uint16_t(forExpr_.size() + 1));
    putLE16(h + 510, uint16_t(keyExpr_.size() + 1));
    std::memcpy(h + 512, keyExpr_.data(), keyExpr_.size());
    std::memcpy(h + 512 + keyExpr_.size() + 1, forExpr_.data(), forExpr_.size());
}

void CdxTag::foreignChange()
{
    ++stamp_;
    // Changes left from a flush that failed are not written over another process's pages.
    if (!dirty_.empty() || headerDirty_) {
        dropCache();
        headerDirty_ = false;
        readHeader();
        return;
    }
    unsigned char h[16];
    if (!file_.readPage(header_, h, sizeof h))
        return;
    // Key length and options change only when the tag is made anew: then nothing cached holds.
    if (getLE16(h + 12) != keyLen_ || h[14] != options_) {
        dropCache();
        readHeader();
        return;
    }
    root_ = getLE32(h);
}

void CdxTag::keepRaw(CdxNode& n, const unsigned char* page) const
{
    n.checked = file_.generation_;
    if (n.raw.size() != kCdxPageSize)
        n.raw.assign(reinterpret_cast<const char*>(page), kCdxPageSize);
    else if (page != reinterpret_cast<const unsigned char*>(n.raw.data()))
        std::memcpy(n.raw.data(), page, kCdxPageSize);
    n.cleanFrom = n.cleanTail = n.size();
}

bool CdxTag::recheck(CdxNode& n)
{
    unsigned char buf[kCdxPageSize];
    const unsigned char* page = file_.pageNow(n.off, buf);
    if (page && n.raw.size() == kCdxPageSize && std::memcmp(page, n.raw.data(), kCdxPageSize) == 0) {
        n.checked = file_.generation_;
        return true;
    }
    std::string err;
    if (!page || !decodeNode(page, n.off, keyLen_, padSort_, order_, n, err)) {
        if (page)
            file_.damage(err);
        cache_.erase(n.off);
        return false;
    }
    keepRaw(n, page);
    return true;
}

CdxNode* CdxTag::node(uint32_t off)
{
    if (CdxNode* n = cache_.find(off)) {
        n->used = ++useClock_;
        if (n->checked == file_.generation_ || n->dirty)
            return n;
        if (file_.unlockedRead_) {
            file_.missed_ = true;
            return nullptr;
        }
        return recheck(*n) ? n : nullptr;
    }
    std::unique_ptr<CdxNode> n;
    if (!spare_.empty()) {
        n = std::move(spare_.back());
        spare_.pop_back();
    } else {
        n = std::make_unique<CdxNode>();
    }
    // The page store may hold the page; one kept before another process's change is compared with
    // the file first.
    unsigned char buf[kCdxPageSize];
    const unsigned char* page = nullptr;
    uint64_t checked = 0;
    if (file_.takePage(off, header_, n->raw, checked)) {
        page = reinterpret_cast<const unsigned char*>(n->raw.data());
        if (checked != file_.generation_) {
            if (file_.unlockedRead_) {
                file_.keepPage(off, header_, page, checked);
                page = nullptr;
            } else {
                // Changed since: the page as the file holds it now is decoded (it is read once).
                const unsigned char* now = file_.pageNow(off, buf);
                if (!now || std::memcmp(now, page, kCdxPageSize) != 0)
                    page = now;
            }
        }
    }
    if (!page && file_.unlockedRead_) {
        spare_.push_back(std::move(n));
        file_.missed_ = true;
        return nullptr;
    }
    if (!page) {
        if (off % kCdxPageSize || off < 1024 || !file_.readPage(off, buf)) {
            file_.damage("page pointer out of range: " + std::to_string(off));
            return nullptr;
        }
        page = buf;
    }
    std::string err;
    if (!decodeNode(page, off, keyLen_, padSort_, order_, *n, err)) {
        file_.damage(err);
        return nullptr;
    }
    keepRaw(*n, page);
    CdxNode* p = cache_.put(off, std::move(n));
    p->used = ++useClock_;
    if (cache_.size() > trimAt_)
        trimCache();
    return p;
}

void CdxTag::touch(CdxNode* n, size_t from, size_t tail)
{
    n->cleanFrom = std::min(n->cleanFrom, from);
    n->cleanTail = std::min(n->cleanTail, tail);
    if (!n->dirty) {
        n->dirty = true;
        dirty_.push_back(n->off);
    }
    ++stamp_;
}

CdxNode* CdxTag::newNode(uint16_t attr)
{
    uint32_t off = file_.allocPage();
    if (!off)
        return nullptr;
    auto n = std::make_unique<CdxNode>();
    n->off = off;
    n->attr = attr;
    n->used = ++useClock_;
    n->checked = file_.generation_;
    CdxNode* p = cache_.put(off, std::move(n));
    touch(p);
    // A tag that only grows at one end never misses a page; the pages it left behind go here.
    if (cache_.size() > trimAt_)
        trimCache();
    return p;
}

void CdxTag::freeNode(CdxNode* n)
{
    uint32_t off = n->off;
    cache_.erase(off);
    file_.freePage(off);
    ++stamp_;
}

bool CdxTag::descend(const std::string& key, uint32_t recno, std::vector<PathStep>& path)
{
    path.clear();
    CdxNode* n = node(root_);
    for (int depth = 0; n; ++depth) {
        if (depth > 64)
            return file_.damage("tree too deep (a page loop)");
        size_t i = firstNotBefore(*n, [&](const char* k, uint32_t r) {
            return compareEntry(k, r, key.data(), recno, keyLen_) >= 0;
        });
        if (n->leaf()) {
            path.push_back({n, i});
            return true;
        }
        if (n->size() == 0)
            return file_.damage("empty interior page at offset " + std::to_string(n->off));
        if (i == n->size())
            i = n->size() - 1;
        path.push_back({n, i});
        n = node(n->childs[i]);
    }
    return false;
}

void CdxTag::fixUpward(std::vector<PathStep>& path, size_t level)
{
    for (size_t l = level; l > 0; --l) {
        CdxNode* child = path[l].node;
        CdxNode* parent = path[l - 1].node;
        size_t pi = path[l - 1].idx;
        size_t last = child->size() - 1;
        std::memcpy(parent->keys.data() + pi * keyLen_, child->key(last, keyLen_), keyLen_);
        parent->recs[pi] = child->recs[last];
        touch(parent, pi);
        if (pi != parent->size() - 1)
            break;
    }
}

bool CdxTag::splitUpward(std::vector<PathStep>& path)
{
    for (size_t level = path.size(); level-- > 0;) {
        CdxNode* n = path[level].node;
        const bool leaf = n->leaf();
        if (leaf ? leafBytes(*n, keyLen_, padSort_) <= kLeafSpace : n->size() <= interiorCapacity(keyLen_))
            return true;
        // An entry that lands behind every other entry of its page starts the new page alone and
        // leaves the old one full: ascending inserts (at the right edge, or in the middle of a tag
        // where several writers each append in a range of their own) then fill their pages.
        size_t k = n->size() / 2;
        if (path[level].idx == n->size() - 1)
            k = n->size() - 1;
        else if (leaf && runEnd_ && path[level].idx + 1 < n->size())
            k = path[level].idx + 1;  // the run goes on behind the new entry: the page ends there
        CdxNode* r = newNode(leaf ? kAttrLeaf : 0);
        if (!r)
            return false;
        moveTail(*n, *r, k, keyLen_);
        size_t kept = k;
        // Unequal compression can leave one half too full: shift entries until both fit.
        while (leaf && n->size() > 1 && leafBytes(*n, keyLen_, padSort_) > kLeafSpace) {
            r->keys.insert(0, n->keys, (n->size() - 1) * keyLen_, keyLen_);
            r->recs.insert(r->recs.begin(), n->recs.back());
            n->keys.resize((n->size() - 1) * keyLen_);
            n->recs.pop_back();
            n->recount();
            r->recount();
            kept = std::min(kept, n->size());
        }
        while (leaf && r->size() > 1 && leafBytes(*r, keyLen_, padSort_) > kLeafSpace) {
            n->keys.append(r->keys, 0, keyLen_);
            n->recs.push_back(r->recs.front());
            r->keys.erase(0, keyLen_);
            r->recs.erase(r->recs.begin());
            n->recount();
            r->recount();
        }
        r->left = n->off;
        r->right = n->right;
        if (n->right != kCdxNone) {
            CdxNode* rr = node(n->right);
            if (!rr)
                return false;
            rr->left = r->off;
            touch(rr, rr->size(), rr->size());
        }
        n->right = r->off;
        touch(n, kept);
        auto lastOf = [&](CdxNode* x) { return std::string(x->key(x->size() - 1, keyLen_), keyLen_); };
        if (level == 0) {
            CdxNode* root = newNode(kAttrRoot);
            if (!root)
                return false;
            n->attr &= uint16_t(~kAttrRoot);
            root->keys = lastOf(n) + lastOf(r);
            root->recs = {n->recs.back(), r->recs.back()};
            root->childs = {n->off, r->off};
            root_ = root->off;
            headerDirty_ = true;
            return true;
        }
        CdxNode* p = path[level - 1].node;
        size_t pi = path[level - 1].idx;
        std::memcpy(p->keys.data() + pi * keyLen_, n->key(n->size() - 1, keyLen_), keyLen_);
        p->recs[pi] = n->recs.back();
        p->keys.insert((pi + 1) * keyLen_, lastOf(r));
        p->recs.insert(p->recs.begin() + long(pi + 1), r->recs.back());
        p->childs.insert(p->childs.begin() + long(pi + 1), r->off);
        touch(p, pi);
        path[level - 1].idx = pi + 1;
    }
    return true;
}

CdxNode* CdxTag::hintedLeaf(const std::string& k, uint32_t recno, size_t& idx)
{
    if (file_.unlockedRead_)
        return nullptr;
    CdxNode* first = firstLeaf_ ? cache_.find(firstLeaf_) : nullptr;
    if (!first || !first->leaf() || first->left != kCdxNone) {
        // The leftmost leaf keeps its page when it splits (the new page goes right of it): looked up
        // again only when it went (emptied, or out of the cache).
        first = cache_.find(root_);
        for (int depth = 0; first && !first->leaf() && first->size() && depth < 64; ++depth)
            first = cache_.find(first->childs[0]);
        firstLeaf_ = first && first->leaf() && first->left == kCdxNone ? first->off : 0;
    }
    for (uint32_t off : {lastLeaf_, firstLeaf_}) {
        CdxNode* n = off ? cache_.find(off) : nullptr;
        if (!n || !n->leaf() || !n->size() || !(n->dirty || n->checked == file_.generation_))
            continue;
        // Outside the leaf's range (behind its last entry, or before its first with a leaf before it):
        // not told here.
        const size_t last = n->size() - 1;
        if (compareEntry(n->key(last, keyLen_), n->recs[last], k.data(), recno, keyLen_) < 0 ||
            (n->left != kCdxNone && compareEntry(n->key(0, keyLen_), n->recs[0], k.data(), recno, keyLen_) > 0))
            continue;
        const size_t i = firstNotBefore(*n, [&](const char* e, uint32_t r) {
            return compareEntry(e, r, k.data(), recno, keyLen_) >= 0;
        });
        // The place holds when something before it is known smaller: an entry of the same leaf, or no
        // leaf before it; or when the entry there is the one sought (entries are unique).
        if (i < n->size() && (i > 0 || n->left == kCdxNone ||
                              (n->recs[0] == recno && std::memcmp(n->key(0, keyLen_), k.data(), keyLen_) == 0))) {
            n->used = ++useClock_;
            idx = i;
            return n;
        }
    }
    return nullptr;
}

bool CdxTag::descendTo(const std::string& k, uint32_t recno, CdxNode*& leaf, size_t& idx)
{
    if (!descend(k, recno, path_))
        return false;
    leaf = path_.back().node;
    idx = path_.back().idx;
    return true;
}

bool CdxTag::insert(std::string_view key, uint32_t recno)
{
    std::string& k = sortKey_;
    k.assign(key.substr(0, keyLen_));
    order_.toSort(k.data(), k.size());
    k.resize(keyLen_, padSort_);
    if (unique()) {
        CdxCursor c;
        if (seekFirst(key.substr(0, keyLen_), c) && std::memcmp(c.key.data(), k.data(), keyLen_) == 0)
            return false;
    }
    std::vector<PathStep>& path = path_;
    path.clear();
    size_t idx = 0;
    CdxNode* leaf = hintedLeaf(k, recno, idx);
    if (leaf) {
        // Without the path the entry may go in only where the leaf neither splits nor changes its last
        // entry (which its parent repeats).
        int dup, trail;
        leafBytes(*leaf, keyLen_, padSort_);  // storedSum and maxRec current
        const char* prev = idx ? leaf->key(idx - 1, keyLen_) : nullptr;
        const char* after = leaf->key(idx, keyLen_);
        const size_t sum = leaf->storedSum + storedBytes(k.data(), prev, keyLen_, padSort_, dup, trail) +
                           storedBytes(after, k.data(), keyLen_, padSort_, dup, trail) -
                           storedBytes(after, prev, keyLen_, padSort_, dup, trail);
        const uint32_t maxRec = std::max(leaf->maxRec, recno);
        if (sum + size_t(leafLayout(keyLen_, maxRec).bytes) * (leaf->size() + 1) > kLeafSpace)
            leaf = nullptr;
    }
    if (!leaf && !descendTo(k, recno, leaf, idx))
        return false;
    if (idx < leaf->size() && compareEntry(leaf->key(idx, keyLen_), leaf->recs[idx], k.data(), recno, keyLen_) == 0)
        return false;
    // An entry that would open a leaf goes behind the last entry of the leaf before it instead (both
    // places keep the order): a run of ascending inserts in the middle of a tag then fills one page
    // after the other instead of pushing into the front of the next.
    if (idx == 0 && leaf->size() && leaf->left != kCdxNone) {
        CdxNode* before = node(leaf->left);
        if (!before)
            return false;
        if (before->size()) {
            const std::string lastKey(before->key(before->size() - 1, keyLen_), keyLen_);
            const uint32_t lastRec = before->recs.back();
            if (!descend(lastKey, lastRec, path))
                return false;
            if (path.back().node == before && path.back().idx + 1 == before->size()) {
                leaf = before;
                idx = path.back().idx = before->size();
            } else if (!descend(k, recno, path)) {
                return false;
            } else {
                leaf = path.back().node;
                idx = path.back().idx;
            }
        }
    }
    // The entry continues a run when the one before it was inserted lately (by this open).
    runEnd_ = false;
    if (idx > 0)
        for (auto& [rk, rr] : recent_)
            if (rr == leaf->recs[idx - 1] && std::memcmp(rk.data(), leaf->key(idx - 1, keyLen_), keyLen_) == 0)
                runEnd_ = true;
    auto& latest = recent_[recentNext_++ % recent_.size()];
    latest.first.assign(k);
    latest.second = recno;
    leafBytes(*leaf, keyLen_, padSort_);  // the count is current before the entry goes in
    leaf->keys.insert(idx * keyLen_, k);
    leaf->recs.insert(leaf->recs.begin() + long(idx), recno);
    // Only the new entry and the one after it compress differently from before.
    int dup, trail;
    const char* prev = idx ? leaf->key(idx - 1, keyLen_) : nullptr;
    const char* added = leaf->key(idx, keyLen_);
    size_t sum = leaf->storedSum + storedBytes(added, prev, keyLen_, padSort_, dup, trail);
    if (idx + 1 < leaf->size()) {
        const char* after = leaf->key(idx + 1, keyLen_);
        sum += storedBytes(after, added, keyLen_, padSort_, dup, trail);
        sum -= storedBytes(after, prev, keyLen_, padSort_, dup, trail);
    }
    leaf->storedSum = sum;
    leaf->maxRec = std::max(leaf->maxRec, recno);
    leaf->counted = leaf->size();
    // The entry after the new one compresses against it; those behind stay as they were.
    touch(leaf, idx, leaf->size() - std::min(leaf->size(), idx + 2));
    lastLeaf_ = leaf->off;
    if (path.empty())
        return true;  // placed by the hint: neither the last entry nor a split
    if (idx == leaf->size() - 1)
        fixUpward(path, path.size() - 1);
    return splitUpward(path);
}

void CdxTag::removeFromParent(std::vector<PathStep>& path, size_t level)
{
    CdxNode* n = path[level].node;
    if (n->left != kCdxNone)
        if (CdxNode* l = node(n->left)) {
            l->right = n->right;
            touch(l, l->size(), l->size());
        }
    if (n->right != kCdxNone)
        if (CdxNode* r = node(n->right)) {
            r->left = n->left;
            touch(r, r->size(), r->size());
        }
    freeNode(n);
    CdxNode* p = path[level - 1].node;
    size_t pi = path[level - 1].idx;
    p->keys.erase(pi * keyLen_, keyLen_);
    p->recs.erase(p->recs.begin() + long(pi));
    p->childs.erase(p->childs.begin() + long(pi));
    touch(p, pi);
    if (p->size() == 0) {
        if (level - 1 > 0)
            removeFromParent(path, level - 1);
        else
            p->attr = kAttrRoot | kAttrLeaf;  // the tree is empty again
        return;
    }
    if (pi == p->size())
        fixUpward(path, level - 1);
}

bool CdxTag::remove(std::string_view key, uint32_t recno)
{
    std::string& k = sortKey_;
    k.assign(key.substr(0, keyLen_));
    order_.toSort(k.data(), k.size());
    k.resize(keyLen_, padSort_);
    std::vector<PathStep>& path = path_;
    path.clear();
    size_t idx = 0;
    CdxNode* leaf = hintedLeaf(k, recno, idx);
    // Without the path only an entry that is not its leaf's last may go (the leaf stays, and its
    // parent's copy of the last entry holds).
    if (leaf && idx + 1 >= leaf->size())
        leaf = nullptr;
    if (!leaf && !descendTo(k, recno, leaf, idx))
        return false;
    if (idx >= leaf->size() || compareEntry(leaf->key(idx, keyLen_), leaf->recs[idx], k.data(), recno, keyLen_))
        return false;
    // The leaf's size count follows the change: only the entry after the removed one compresses
    // differently (against the entry before instead).
    leafBytes(*leaf, keyLen_, padSort_);
    int dup, trail;
    const char* prev = idx ? leaf->key(idx - 1, keyLen_) : nullptr;
    const char* gone = leaf->key(idx, keyLen_);
    size_t sum = leaf->storedSum - storedBytes(gone, prev, keyLen_, padSort_, dup, trail);
    if (idx + 1 < leaf->size()) {
        const char* after = leaf->key(idx + 1, keyLen_);
        sum -= storedBytes(after, gone, keyLen_, padSort_, dup, trail);
        sum += storedBytes(after, prev, keyLen_, padSort_, dup, trail);
    }
    const uint32_t goneRec = leaf->recs[idx];
    leaf->keys.erase(idx * keyLen_, keyLen_);
    leaf->recs.erase(leaf->recs.begin() + long(idx));
    leaf->storedSum = sum;
    leaf->counted = leaf->size();
    if (goneRec == leaf->maxRec)
        leaf->maxRec = leaf->recs.empty() ? 0 : *std::max_element(leaf->recs.begin(), leaf->recs.end());
    touch(leaf, idx, leaf->size() - std::min(leaf->size(), idx + 1));
    lastLeaf_ = leaf->off;
    if (path.empty())
        return true;  // found by the hint: the leaf keeps entries and its last one
    if (leaf->size() == 0 && path.size() > 1)
        removeFromParent(path, path.size() - 1);
    else if (leaf->size() && idx == leaf->size())
        fixUpward(path, path.size() - 1);
    // A root with a single child hands the root over to it.
    for (CdxNode* r = node(root_); r && !r->leaf() && r->size() == 1;) {
        CdxNode* child = node(r->childs[0]);
        if (!child)
            return false;
        child->attr |= kAttrRoot;
        touch(child, child->size(), child->size());
        root_ = child->off;
        headerDirty_ = true;
        freeNode(r);
        r = child;
    }
    return true;
}

bool CdxTag::collectPages(uint32_t root, std::vector<uint32_t>& pages)
{
    // A page reached twice would make the walk grow without end over a page loop.
    std::unordered_set<uint32_t> seen;
    std::vector<std::pair<uint32_t, int>> todo = {{root, 0}};
    while (!todo.empty()) {
        auto [off, depth] = todo.back();
        todo.pop_back();
        if (depth > 64)
            return file_.damage("tree too deep (a page loop)");
        if (!seen.insert(off).second)
            return file_.damage("page " + std::to_string(off) + " is reached twice");
        CdxNode* n = node(off);
        if (!n)
            return false;
        pages.push_back(off);
        if (!n->leaf())
            for (uint32_t c : n->childs)
                todo.emplace_back(c, depth + 1);
    }
    return true;
}

bool CdxTag::bulkLoad(std::vector<std::pair<std::string, uint32_t>> entries)
{
    CdxKeyBlock block;
    block.keys.reserve(entries.size() * keyLen_);
    for (auto& [key, recno] : entries)
        block.add(key, recno, keyLen_, keyPad(type_));
    entries.clear();
    entries.shrink_to_fit();
    return bulkLoad(std::move(block));
}

// One entry in sort order: the first twelve key bytes as integers settle most comparisons without
// touching the keys themselves; equal prefixes fall back to the whole entry. Sixteen bytes an item keep
// the array small (fresh memory is costly to touch).
struct CdxTag::BulkItem {
    uint64_t hi;
    uint32_t lo;
    uint32_t idx;
};

// The last entry of each node of one tree level, bottom-up.
struct CdxTag::BulkLevel {
    std::vector<uint32_t> offs;
    std::string lastKeys;
    std::vector<uint32_t> lastRecs;

    void add(const CdxNode& n, size_t keyLen)
    {
        offs.push_back(n.off);
        lastKeys.append(n.key(n.size() - 1, keyLen), keyLen);
        lastRecs.push_back(n.recs.back());
    }
};

namespace {

// Full leaves go out in runs of consecutive pages, without entering the page cache; write(offset, bytes,
// length) writes one run.
template <class Write>
class LeafRun {
public:
    LeafRun(Write write, size_t keyLen, char padSort, const KeyOrder& order)
        : write_(write), keyLen_(keyLen), padSort_(padSort), order_(order)
    {
    }

    bool add(const CdxNode& leaf)
    {
        if (!run_.empty() && (leaf.off != start_ + run_.size() || run_.size() >= 65536) && !flush())
            return false;
        if (run_.empty())
            start_ = leaf.off;
        run_.resize(run_.size() + kCdxPageSize);
        encodeNode(leaf, keyLen_, padSort_, order_, run_.data() + run_.size() - kCdxPageSize);
        return true;
    }

    bool flush()
    {
        bool ok = run_.empty() || write_(start_, run_.data(), run_.size());
        run_.clear();
        return ok;
    }

private:
    Write write_;
    size_t keyLen_;
    char padSort_;
    const KeyOrder& order_;
    std::vector<unsigned char> run_;
    uint32_t start_ = 0;
};

}  // namespace

namespace {

constexpr size_t kPrefix = 12;

// Byte b (0..11) of an item's twelve-byte prefix.
template <class Item>
unsigned prefixByte(const Item& it, size_t b)
{
    return b < 8 ? unsigned(it.hi >> (56 - 8 * b)) & 0xff : unsigned(it.lo >> (24 - 8 * (b - 8))) & 0xff;
}

// An item's prefix: the key's twelve bytes from `from` on (zero past the key's end).
template <class Item>
[[gnu::always_inline]] inline void setPrefix(Item& it, const char* key, size_t keyLen, size_t from)
{
    if (from + kPrefix <= keyLen) {
        std::memcpy(&it.hi, key + from, 8);
        std::memcpy(&it.lo, key + from + 8, 4);
        it.hi = __builtin_bswap64(it.hi);
        it.lo = __builtin_bswap32(it.lo);
        return;
    }
    it.hi = 0;
    it.lo = 0;
    for (size_t b = from; b < from + 8; ++b)
        it.hi = (it.hi << 8) | (b < keyLen ? uint8_t(key[b]) : 0);
    for (size_t b = from + 8; b < from + kPrefix; ++b)
        it.lo = (it.lo << 8) | (b < keyLen ? uint8_t(key[b]) : 0);
}

// Groups this small are put in order by comparing whole entries.
constexpr size_t kCompareBelow = 32;

}  // namespace

void CdxTag::sortEntries(const std::string& keys, const std::vector<uint32_t>& recs, std::vector<BulkItem>& items,
                         std::vector<BulkItem>& scratch) const
{
    const size_t n = recs.size();
    if (items.capacity() < n) {
        items = std::vector<BulkItem>();
        items.reserve(n);
        adviseHugePages(items.data(), n * sizeof(BulkItem));
    }
    items.resize(n);
    auto whole = [&](const BulkItem& a, const BulkItem& b) {
        return compareEntry(keys.data() + size_t(a.idx) * keyLen_, recs[a.idx], keys.data() + size_t(b.idx) * keyLen_,
                            recs[b.idx], keyLen_) < 0;
    };
    bool inOrder = true;
    for (size_t i = 0; i < n; ++i) {
        items[i].idx = uint32_t(i);
        setPrefix(items[i], keys.data() + i * keyLen_, keyLen_, 0);
        if (inOrder && i > 0) {
            const BulkItem& p = items[i - 1];
            inOrder = p.hi != items[i].hi ? p.hi < items[i].hi : p.lo != items[i].lo ? p.lo < items[i].lo
                                                                                     : whole(p, items[i]);
        }
    }
    // Keys that come in order (a number the table counts up, records appended in key order) need no sort.
    if (inOrder)
        return;
    scratch.resize(n);
    // The entries of [first, first + count), equal before byte `from`, their prefixes from there set: the
    // prefix bytes are sorted by counting, least significant first (each pass keeps the order of the ones
    // before; a byte the same in every entry needs no pass). Entries with equal prefixes are sorted on by
    // the next twelve bytes, small groups by comparing whole entries, equal keys by record number.
    auto sortFrom = [&](auto& self, size_t first, size_t count, size_t from) -> void {
        BulkItem* a = items.data() + first;
        BulkItem* b = scratch.data() + first;
        std::array<std::array<uint32_t, 256>, kPrefix> counts{};
        for (size_t i = 0; i < count; ++i)
            for (size_t d = 0; d < kPrefix; ++d)
                ++counts[d][prefixByte(a[i], d)];
        bool inScratch = false;
        for (size_t d = kPrefix; d-- > 0;) {
            auto& c = counts[d];
            if (std::any_of(c.begin(), c.end(), [count](uint32_t v) { return v == count; }))
                continue;
            uint32_t at = 0;
            for (auto& v : c)
                at += std::exchange(v, at);
            for (size_t i = 0; i < count; ++i)
                b[c[prefixByte(a[i], d)]++] = a[i];
            std::swap(a, b);
            inScratch = !inScratch;
        }
        if (inScratch)
            std::copy(a, a + count, b);
        a = items.data() + first;
        for (size_t i = 0; i < count;) {
            size_t j = i + 1;
            while (j < count && a[j].hi == a[i].hi && a[j].lo == a[i].lo)
                ++j;
            if (j - i <= 1) {
            } else if (from + kPrefix >= keyLen_) {
                std::sort(a + i, a + j, [&](const BulkItem& x, const BulkItem& y) { return recs[x.idx] < recs[y.idx]; });
            } else if (j - i < kCompareBelow) {
                std::sort(a + i, a + j, whole);
            } else {
                for (size_t k = i; k < j; ++k)
                    setPrefix(a[k], keys.data() + size_t(a[k].idx) * keyLen_, keyLen_, from + kPrefix);
                self(self, first + i, j - i, from + kPrefix);
            }
            i = j;
        }
    };
    sortFrom(sortFrom, 0, n, 0);
}

struct CdxSortScratch {
    std::vector<CdxTag::BulkItem> items, spare;
    std::vector<char> out;
};

// The runs of a prepared block: one temporary file (gone when closed), each run a stretch of sorted
// entries of key length + 4 bytes. While the next block fills, a worker thread sorts and writes the one
// before. When the next block is full before the worker is done, the filling thread sorts it itself
// instead of waiting: on a busy machine a waiting thread gives up its share of the cores, and its
// wake-up comes late.
struct CdxSortRuns {
    std::FILE* file = nullptr;
    // The sort's buffers, kept from run to run: fresh memory for each run costs its page faults again.
    // `scratch` is the worker's, and the filling thread's while the worker is idle; `own` is made only
    // when the filling thread sorts beside the worker.
    CdxSortScratch scratch, own;
    uint64_t end = 0;
    std::vector<std::pair<uint64_t, size_t>> runs;  // offset, entries
    bool failed = false;  // a run could not be written: the build fails rather than lose its entries

    // The worker's job: the buffers of a full block (swapped with the filling block's) and its offset.
    std::mutex m;
    std::condition_variable cv;
    std::thread worker;
    bool busy = false, stop = false, jobFailed = false;
    std::string jobKeys;
    std::vector<uint32_t> jobRecs;
    uint64_t jobAt = 0;

    bool idle()
    {
        std::lock_guard lk(m);
        return !busy;
    }
    // Hands the block's entries to the worker, which sorts them with sort(keys, recs, at, scratch); the
    // block gets the emptied buffers of the job before. False while the worker is busy.
    template <class Sort>
    bool handOff(CdxKeyBlock& block, uint64_t at, Sort sort)
    {
        {
            std::lock_guard lk(m);
            if (busy)
                return false;
            if (!worker.joinable())
                worker = std::thread([this, sort] { serve(sort); });
            std::swap(block.keys, jobKeys);
            std::swap(block.recs, jobRecs);
            jobAt = at;
            busy = true;
        }
        cv.notify_all();
        return true;
    }
    template <class Sort>
    void serve(Sort sort)
    {
        std::unique_lock lk(m);
        for (;;) {
            cv.wait(lk, [this] { return busy || stop; });
            if (!busy)
                return;
            lk.unlock();
            crashPoint("sort-run");
            bool ok = false;
            try {
                ok = sort(jobKeys, jobRecs, jobAt, scratch);
            } catch (...) {
            }
            jobKeys.clear();
            jobRecs.clear();
            lk.lock();
            jobFailed |= !ok;
            busy = false;
            cv.notify_all();
        }
    }
    // Waits for the worker's job: every run handed over is written then.
    void wait()
    {
        std::unique_lock lk(m);
        cv.wait(lk, [this] { return !busy; });
        failed |= jobFailed;
    }
    // The worker ends once idle (joined when the runs go).
    void release()
    {
        {
            std::lock_guard lk(m);
            stop = true;
        }
        cv.notify_all();
    }
    ~CdxSortRuns()
    {
        release();
        if (worker.joinable())
            worker.join();
        if (file)
            std::fclose(file);
    }
};

void CdxKeyBlock::spill()
{
    if (!sorter || recs.empty())
        return;
    if (sorter->writeRun(*this, true))
        return;
    if (runs && !runs->runs.empty())
        runs->failed = true;
    // Nothing is written yet: the entries stay in memory, and so do the next ones.
    runEntries = SIZE_MAX;
}

void CdxTag::prepareBlock(CdxKeyBlock& block) const
{
    block.sorter = this;
    // A key, its record number and its sort item.
    block.runEntries = std::max<size_t>(4096, kSortRunBytes / (keyLen_ + 4 + sizeof(BulkItem)));
    block.keys.reserve(block.runEntries * keyLen_);
    block.recs.reserve(block.runEntries);
}

bool CdxTag::sortRun(std::string& keys, const std::vector<uint32_t>& recs, int fd, uint64_t at,
                     CdxSortScratch& scratch, std::vector<char>* inMemory) const
{
    keys.resize(recs.size() * keyLen_, keyPad(type_));
    order_.toSort(keys.data(), keys.size());
    std::vector<BulkItem>& items = scratch.items;
    sortEntries(keys, recs, items, scratch.spare);
    const size_t entry = keyLen_ + 4;
    std::vector<char>& out = scratch.out;
    out.resize(std::max<size_t>(1, 65536 / entry) * entry);
    size_t used = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < items.size(); ++i) {
        std::memcpy(out.data() + used, keys.data() + size_t(items[i].idx) * keyLen_, keyLen_);
        putLE32(reinterpret_cast<unsigned char*>(out.data() + used + keyLen_), recs[items[i].idx]);
        used += entry;
        if (used + entry > out.size() || i + 1 == items.size()) {
            if (inMemory)
                inMemory->insert(inMemory->end(), out.data(), out.data() + used);
            else
                ok = writeAt(fd, out.data(), used, at);
            at += used;
            used = 0;
        }
    }
    return ok;
}

bool CdxTag::writeRun(CdxKeyBlock& block, bool background) const
{
    if (block.recs.empty())
        return true;
    if (!block.runs) {
        block.runs = std::make_shared<CdxSortRuns>();
        block.runs->file = std::tmpfile();
    }
    CdxSortRuns& runs = *block.runs;
    if (!runs.file)
        return false;
    const int fd = fileno(runs.file);
    const uint64_t at = runs.end;
    const size_t n = block.recs.size();
    // The first run is written here: when it cannot be, the entries stay in memory.
    const bool handed = background && !runs.runs.empty() &&
                        runs.handOff(block, at, [this, fd](std::string& keys, const std::vector<uint32_t>& recs,
                                                           uint64_t to, CdxSortScratch& scratch) {
                            return sortRun(keys, recs, fd, to, scratch);
                        });
    if (handed) {
        block.keys.reserve(block.runEntries * keyLen_);
        block.recs.reserve(block.runEntries);
    } else if (!sortRun(block.keys, block.recs, fd, at, runs.idle() ? runs.scratch : runs.own)) {
        order_.fromSort(block.keys.data(), block.keys.size());
        return false;
    }
    block.keys.clear();
    block.recs.clear();
    runs.runs.emplace_back(at, n);
    runs.end = at + n * (keyLen_ + 4);
    return true;
}

bool CdxTag::mergeRuns(CdxSortRuns& runs, BulkLevel& level, std::vector<char> tail)
{
    const size_t entry = keyLen_ + 4;
    const int fd = fileno(runs.file);
    struct Reader {
        uint64_t pos, end;
        std::vector<char> buf;
        size_t at = 0, have = 0;
        // The current entry's first sixteen key bytes as two numbers: most comparisons end there (keys
        // that share a word at their start, a name's first letters, are told apart by the second).
        uint64_t head = 0, head2 = 0;
    };
    const size_t headLen = std::min<size_t>(8, keyLen_);
    const size_t head2Len = keyLen_ > 8 ? std::min<size_t>(8, keyLen_ - 8) : 0;
    std::vector<Reader> readers;
    for (auto [off, n] : runs.runs)
        readers.push_back({off, off + n * entry, std::vector<char>(std::max<size_t>(1, 65536 / entry) * entry)});
    if (!tail.empty()) {
        const size_t have = tail.size();
        readers.push_back({0, 0, std::move(tail)});
        readers.back().have = have;
    }
    bool readFailed = false;
    // True while the reader has an entry at hand.
    auto setHead = [&](Reader& rd) {
        uint64_t h = 0;
        std::memcpy(&h, rd.buf.data() + rd.at, headLen);
        rd.head = __builtin_bswap64(h);
        h = 0;
        if (head2Len == 8)
            std::memcpy(&h, rd.buf.data() + rd.at + 8, 8);
        else
            std::memcpy(&h, rd.buf.data() + rd.at + headLen, head2Len);
        rd.head2 = __builtin_bswap64(h);
    };
    auto fill = [&](Reader& rd) {
        if (rd.at < rd.have) {
            setHead(rd);
            return true;
        }
        if (rd.pos >= rd.end)
            return false;
        const size_t n = size_t(std::min<uint64_t>(rd.buf.size(), rd.end - rd.pos));
        if (readAt(fd, rd.buf.data(), n, rd.pos) != (long long)n) {
            readFailed = true;
            return false;
        }
        rd.pos += n;
        rd.at = 0;
        rd.have = n;
        setHead(rd);
        return true;
    };
    auto entryAt = [&](size_t i) { return readers[i].buf.data() + readers[i].at; };
    auto recAt = [&](const char* e) { return getLE32(reinterpret_cast<const unsigned char*>(e) + keyLen_); };
    // A heap of the readers with the least entry on top.
    auto later = [&](size_t a, size_t b) {
        if (readers[a].head != readers[b].head)
            return readers[a].head > readers[b].head;
        if (readers[a].head2 != readers[b].head2)
            return readers[a].head2 > readers[b].head2;
        const char* ea = entryAt(a);
        const char* eb = entryAt(b);
        return compareEntry(ea, recAt(ea), eb, recAt(eb), keyLen_) > 0;
    };
    std::vector<size_t> heap;
    for (size_t i = 0; i < readers.size(); ++i)
        if (fill(readers[i]))
            heap.push_back(i);
    std::make_heap(heap.begin(), heap.end(), later);
    // The top's new head goes down to its place: one pass instead of a pop and a push, and none at all
    // while the same run stays the least (runs of keys that follow each other, as a counted number's).
    auto siftDown = [&] {
        const size_t n = heap.size();
        for (size_t i = 0;;) {
            size_t m = 2 * i + 1;
            if (m >= n)
                return;
            if (m + 1 < n && later(heap[m], heap[m + 1]))
                ++m;
            if (!later(heap[i], heap[m]))
                return;
            std::swap(heap[i], heap[m]);
            i = m;
        }
    };
    std::string key(keyLen_, '\0');
    auto next = [&](const char*& k, uint32_t& r) {
        if (heap.empty() || readFailed)
            return false;
        Reader& rd = readers[heap.front()];
        const char* e = rd.buf.data() + rd.at;
        r = recAt(e);
        rd.at += entry;
        // The entry stays where it is until its reader reads again: at the end of its buffer it is copied.
        if (rd.at < rd.have) {
            k = e;
        } else {
            key.assign(e, keyLen_);
            k = key.data();
        }
        if (!fill(rd)) {
            heap.front() = heap.back();
            heap.pop_back();
        }
        siftDown();
        return true;
    };
    if (!writeLeaves(next, level))
        return false;
    return !readFailed || file_.fail("cannot read the temporary sort file of tag " + name_);
}

void CdxTag::releaseTree()
{
    std::vector<uint32_t> old;
    if (root_ != 0 && collectPages(root_, old))
        for (uint32_t off : old) {
            cache_.erase(off);
            file_.freePage(off);
        }
    dirty_.clear();
    ++stamp_;
}

template <class Next>
bool CdxTag::writeLeaves(Next next, BulkLevel& level)
{
    // A leaf goes out once the next one has its page (its right link).
    LeafRun run([this](uint32_t off, const unsigned char* bytes, size_t len) { return file_.writePage(off, bytes, len); },
                keyLen_, padSort_, order_);
    CdxNode cur, done;
    bool haveCur = false, haveDone = false;
    auto startLeaf = [&] {
        uint32_t off = file_.allocPage();
        if (!off)
            return false;
        if (haveCur) {
            cur.right = off;
            level.add(cur, keyLen_);
            if (haveDone && !run.add(done))
                return false;
            std::swap(done, cur);
            haveDone = true;
        }
        cur.off = off;
        cur.attr = kAttrLeaf;
        cur.left = haveDone ? done.off : kCdxNone;
        cur.right = kCdxNone;
        cur.keys.clear();
        cur.recs.clear();
        cur.recount();
        haveCur = true;
        return true;
    };
    size_t stored = 0;
    uint32_t maxRec = 0;
    std::string prevKey;  // a unique tag keeps the first entry of a key
    const char* k = nullptr;
    uint32_t r = 0;
    while (next(k, r)) {
        if (unique() && !prevKey.empty() && std::memcmp(prevKey.data(), k, keyLen_) == 0)
            continue;
        int dup, trail;
        bool full = !haveCur;
        if (haveCur) {
            size_t s = storedBytes(k, cur.key(cur.size() - 1, keyLen_), keyLen_, padSort_, dup, trail);
            LeafLayout l = leafLayout(keyLen_, std::max(maxRec, r));
            full = size_t(l.bytes) * (cur.size() + 1) + stored + s > kLeafSpace;
            if (!full)
                stored += s;
        }
        if (full) {
            if (!startLeaf())
                return false;
            stored = storedBytes(k, nullptr, keyLen_, padSort_, dup, trail);
            maxRec = 0;
        }
        maxRec = std::max(maxRec, r);
        cur.keys.append(k, keyLen_);
        cur.recs.push_back(r);
        if (unique())
            prevKey.assign(k, keyLen_);
    }
    if (haveCur) {
        level.add(cur, keyLen_);
        if (level.offs.size() == 1)
            cur.attr |= kAttrRoot;
        if ((haveDone && !run.add(done)) || !run.add(cur))
            return false;
    }
    return run.flush();
}

bool CdxTag::buildInterior(BulkLevel level)
{
    const size_t cap = interiorCapacity(keyLen_);
    while (level.offs.size() > 1) {
        BulkLevel up;
        CdxNode* prev = nullptr;
        for (size_t i = 0; i < level.offs.size(); i += cap) {
            size_t end = std::min(level.offs.size(), i + cap);
            CdxNode* in = newNode(0);
            if (!in)
                return false;
            in->keys.assign(level.lastKeys, i * keyLen_, (end - i) * keyLen_);
            in->recs.assign(level.lastRecs.begin() + long(i), level.lastRecs.begin() + long(end));
            in->childs.assign(level.offs.begin() + long(i), level.offs.begin() + long(end));
            if (prev) {
                prev->right = in->off;
                in->left = prev->off;
            }
            prev = in;
            up.add(*in, keyLen_);
        }
        level = std::move(up);
    }
    root_ = level.offs[0];
    // A single leaf was written as the root already; an interior root is still in the cache.
    if (CdxNode* root = cache_.find(root_))
        root->attr |= kAttrRoot;
    return true;
}

bool CdxTag::bulkLoad(CdxKeyBlock block)
{
    BulkLevel leaves;
    if (block.runs && (block.runs->failed || !block.runs->runs.empty())) {
        CdxSortRuns& runs = *block.runs;
        // The runs were sorted by the preparing tag's order: it must be this tag's.
        if (block.sorter->keyLen_ != keyLen_ || block.sorter->type_ != type_ ||
            block.sorter->file_.codePage() != file_.codePage())
            return file_.fail("internal: sort runs of another key for tag " + name_);
        // The last block is merged from memory: sorted here (while the worker may still write the run
        // before it) and never written.
        std::vector<char> tail;
        if (!runs.failed && !block.recs.empty()) {
            tail.reserve(block.recs.size() * (keyLen_ + 4));
            sortRun(block.keys, block.recs, -1, 0, runs.idle() ? runs.scratch : runs.own, &tail);
        }
        runs.wait();
        runs.release();
        if (runs.failed)
            return file_.fail("cannot write the temporary sort file of tag " + name_);
        block.keys = std::string();
        block.recs = std::vector<uint32_t>();
        runs.scratch = CdxSortScratch();
        runs.own = CdxSortScratch();
        runs.jobKeys = std::string();
        runs.jobRecs = std::vector<uint32_t>();
        releaseTree();
        if (!mergeRuns(runs, leaves, std::move(tail)))
            return false;
    } else {
        std::string keys = std::move(block.keys);
        std::vector<uint32_t> recs = std::move(block.recs);
        keys.resize(recs.size() * keyLen_, keyPad(type_));
        order_.toSort(keys.data(), keys.size());
        std::vector<BulkItem> items, spare;
        sortEntries(keys, recs, items, spare);
        spare = std::vector<BulkItem>();
        releaseTree();
        size_t at = 0;
        auto next = [&](const char*& k, uint32_t& r) {
            if (at == items.size())
                return false;
            k = keys.data() + size_t(items[at].idx) * keyLen_;
            r = recs[items[at].idx];
            ++at;
            return true;
        };
        if (!writeLeaves(next, leaves))
            return false;
    }
    if (leaves.offs.empty()) {
        CdxNode* root = newNode(kAttrRoot | kAttrLeaf);
        if (!root)
            return false;
        root_ = root->off;
    } else if (!buildInterior(std::move(leaves))) {
        return false;
    }
    headerDirty_ = true;
    return true;
}

bool CdxTag::settle(CdxNode* leaf, size_t idx, CdxCursor& c)
{
    for (uint32_t hops = 0; leaf && idx >= leaf->size(); ++hops) {
        if (leaf->right == kCdxNone || hops > file_.pageLimit()) {
            if (leaf->right != kCdxNone)
                file_.damage("sibling links of tag " + name_ + " loop");
            c.recno = 0;
            return false;
        }
        leaf = node(leaf->right);
        idx = 0;
    }
    if (!leaf) {
        c.recno = 0;
        return false;
    }
    c.key.assign(leaf->key(idx, keyLen_), keyLen_);
    c.recno = leaf->recs[idx];
    c.leaf = leaf->off;
    c.idx = uint32_t(idx);
    c.stamp = stamp_;
    return true;
}

template <class Pred>
bool CdxTag::searchStored(Pred notBefore, CdxCursor& c, bool& answered)
{
    // Pages without a decoded node are searched where the page store keeps them: interior pages by
    // halving (each key looked at put in sort form), the leaf entry by entry. A page that does not
    // read as expected is left to the decoded path, which reports the damage.
    answered = false;
    uint32_t off = root_;
    char key[kMaxKeyLen];
    for (int depth = 0; depth <= 64; ++depth) {
        // A page is either stored or decoded, never both: a stored page needs no look into the cache.
        const CdxFile::StoredPage* kept = file_.stored(off);
        const bool stored = kept && kept->owner == header_ && kept->checked == file_.generation_;
        if (CdxNode* n = stored ? nullptr : cache_.find(off)) {
            // A decoded page on the way (the root, pages in use) serves as such when it is current.
            if (n->leaf() || (n->checked != file_.generation_ && !n->dirty) || n->size() == 0)
                return false;
            n->used = ++useClock_;
            const size_t i = firstNotBefore(*n, notBefore);
            if (i == n->size()) {
                c.recno = 0;
                answered = true;
                return false;
            }
            off = n->childs[i];
            continue;
        }
        const unsigned char* page = file_.peekPage(off, header_);
        if (!page)
            return false;
        const uint16_t attr = getLE16(page);
        const size_t count = getLE16(page + 2);
        if (attr & kAttrLeaf) {
            LeafReader r;
            if (!r.start(page, keyLen_, padSort_, order_))
                return false;
            while (r.next())
                if (notBefore(r.key(), r.rec())) {
                    c.key.assign(r.key(), keyLen_);
                    c.recno = r.rec();
                    c.leaf = off;
                    c.idx = uint32_t(r.index());
                    c.stamp = stamp_;
                    answered = true;
                    return true;
                }
            return false;
        }
        if (attr > 3 || count == 0 || count > interiorCapacity(keyLen_))
            return false;
        const size_t entry = keyLen_ + 8;
        auto at = [&](size_t i) {
            const unsigned char* e = page + 12 + i * entry;
            std::memcpy(key, e, keyLen_);
            order_.toSort(key, keyLen_);
            return notBefore(static_cast<const char*>(key), getBE32(e + keyLen_));
        };
        size_t lo = 0, hi = count;
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (at(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo == count) {
            c.recno = 0;
            answered = true;
            return false;
        }
        off = getBE32(page + 12 + lo * entry + keyLen_ + 4);
        if (off % kCdxPageSize || off == 0)
            return false;
    }
    return false;
}

template <class Pred>
bool CdxTag::lowerBound(Pred notBefore, CdxCursor& c)
{
    bool answered = false;
    const bool found = searchStored(notBefore, c, answered);
    if (answered)
        return found;
    CdxNode* n = node(root_);
    for (int depth = 0; n && !n->leaf(); ++depth) {
        size_t i = firstNotBefore(*n, notBefore);
        if (i == n->size() || depth > 64) {
            c.recno = 0;
            return false;
        }
        n = node(n->childs[i]);
    }
    if (!n) {
        c.recno = 0;
        return false;
    }
    return settle(n, firstNotBefore(*n, notBefore), c);
}

bool CdxTag::first(CdxCursor& c)
{
    return lowerBound([](const char*, uint32_t) { return true; }, c);
}

bool CdxTag::last(CdxCursor& c)
{
    CdxNode* n = node(root_);
    for (int depth = 0; n && !n->leaf() && n->size() && depth < 64; ++depth)
        n = node(n->childs.back());
    for (uint32_t hops = 0; n && n->leaf() && n->size() == 0 && n->left != kCdxNone; ++hops) {
        if (hops > file_.pageLimit()) {
            file_.damage("sibling links of tag " + name_ + " loop");
            c.recno = 0;
            return false;
        }
        n = node(n->left);
    }
    if (!n || !n->leaf() || n->size() == 0) {
        c.recno = 0;
        return false;
    }
    return settle(n, n->size() - 1, c);
}

bool CdxTag::rootNamesBeyond(uint32_t last)
{
    const CdxNode* n = node(root_);
    return n && std::any_of(n->recs.begin(), n->recs.end(), [last](uint32_t r) { return r > last; });
}

bool CdxTag::refind(CdxCursor& c, bool& exact)
{
    std::string key = c.key;
    uint32_t rec = c.recno;
    bool ok = lowerBound(
        [&](const char* k, uint32_t r) { return compareEntry(k, r, key.data(), rec, keyLen_) >= 0; }, c);
    exact = ok && c.recno == rec && c.key == key;
    return ok;
}

bool CdxTag::checkStep(const std::string& fromKey, uint32_t fromRec, CdxCursor& c, bool forward)
{
    int cmp = compareEntry(c.key.data(), c.recno, fromKey.data(), fromRec, keyLen_);
    if (forward ? cmp > 0 : cmp < 0)
        return true;
    file_.damage("tag " + name_ + ": the leaf chain runs out of order (a sibling loop)");
    c.recno = 0;
    return false;
}

bool CdxTag::next(CdxCursor& c)
{
    if (!c.valid())
        return false;
    // Within the leaf no link is followed: only hops need the order check (and its copy of the key).
    if (c.stamp == stamp_)
        if (CdxNode* leaf = node(c.leaf); leaf && c.idx + 1 < leaf->size())
            return settle(leaf, c.idx + 1, c);
    const std::string fromKey = c.key;
    const uint32_t fromRec = c.recno;
    if (c.stamp == stamp_)
        return settle(node(c.leaf), c.idx + 1, c) && checkStep(fromKey, fromRec, c, true);
    bool exact;
    if (!refind(c, exact))
        return false;
    return exact ? settle(node(c.leaf), c.idx + 1, c) && checkStep(fromKey, fromRec, c, true) : true;
}

bool CdxTag::stepInLeaf(CdxCursor& c, bool forward)
{
    if (!c.valid() || c.stamp != stamp_)
        return false;
    CdxNode* leaf = cache_.find(c.leaf);
    if (!leaf)
        return false;
    if (forward ? c.idx + 1 >= leaf->size() : c.idx == 0 || c.idx > leaf->size())
        return false;
    leaf->used = ++useClock_;
    return settle(leaf, forward ? c.idx + 1 : c.idx - 1, c);
}

bool CdxTag::prev(CdxCursor& c)
{
    if (!c.valid())
        return false;
    if (c.stamp != stamp_) {
        bool exact;
        if (!refind(c, exact))
            return last(c);
    }
    CdxNode* leaf = node(c.leaf);
    size_t idx = c.idx;
    if (leaf && idx > 0 && idx <= leaf->size())
        return settle(leaf, idx - 1, c);
    for (uint32_t hops = 0; leaf && idx == 0; ++hops) {
        if (leaf->left == kCdxNone || hops > file_.pageLimit()) {
            if (leaf->left != kCdxNone)
                file_.damage("sibling links of tag " + name_ + " loop");
            c.recno = 0;
            return false;
        }
        leaf = node(leaf->left);
        idx = leaf ? leaf->size() : 0;
    }
    if (!leaf) {
        c.recno = 0;
        return false;
    }
    const std::string fromKey = c.key;
    const uint32_t fromRec = c.recno;
    return settle(leaf, idx - 1, c) && checkStep(fromKey, fromRec, c, false);
}

bool CdxTag::collectRecords(const CdxCursor& from, const CdxCursor& end,
                            const std::function<void(const uint32_t* recs, size_t n)>& sink)
{
    if (!from.valid() || (end.valid() && compareEntry(from.key.data(), from.recno, end.key.data(), end.recno, keyLen_) >= 0))
        return true;
    std::vector<uint32_t> recs;
    unsigned char buf[kCdxPageSize];
    uint32_t off = from.leaf;
    size_t idx = from.idx;
    for (uint32_t hops = 0;; ++hops) {
        if (hops > file_.pageLimit())
            return file_.damage("sibling links of tag " + name_ + " loop");
        // A decoded leaf as the file holds it (or as this open changed it) answers; any other is read
        // from the file.
        const uint32_t* at = nullptr;
        size_t n = 0;
        uint32_t right = kCdxNone;
        CdxNode* leaf = cache_.find(off);
        if (leaf && (leaf->checked == file_.generation_ || leaf->dirty)) {
            if (!leaf->leaf())
                return file_.damage("tag " + name_ + ": the leaf chain leads to an interior page");
            at = leaf->recs.data();
            n = leaf->size();
            right = leaf->right;
        } else {
            const unsigned char* page = off % kCdxPageSize || off < 1024 ? nullptr : file_.pageNow(off, buf);
            if (!page || !leafRecords(page, recs))
                return file_.damage("tag " + name_ + ": leaf page " + std::to_string(off) + " cannot be read");
            at = recs.data();
            n = recs.size();
            right = getLE32(page + 8);
        }
        const bool last = end.valid() && off == end.leaf;
        const size_t stop = last ? std::min<size_t>(end.idx, n) : n;
        if (idx < stop)
            sink(at + idx, stop - idx);
        if (last)
            return true;
        if (right == kCdxNone)
            return !end.valid() || file_.damage("tag " + name_ + ": the leaf chain ends before the range does");
        off = right;
        idx = 0;
    }
}

bool CdxTag::seekFirst(std::string_view value, CdxCursor& c, bool after)
{
    char v[kMaxKeyLen];
    const size_t m = std::min(value.size(), keyLen_);
    std::memcpy(v, value.data(), m);
    order_.toSort(v, m);
    return lowerBound(
        [&](const char* k, uint32_t) {
            int cmp = compareKeys(k, v, m);
            return after ? cmp > 0 : cmp >= 0;
        },
        c);
}

bool CdxTag::keyBegins(const CdxCursor& c, std::string_view value) const
{
    char v[kMaxKeyLen];
    const size_t m = std::min(value.size(), keyLen_);
    std::memcpy(v, value.data(), m);
    order_.toSort(v, m);
    return c.key.size() >= m && std::memcmp(c.key.data(), v, m) == 0;
}

bool CdxTag::seekEntry(std::string_view key, uint32_t recno, CdxCursor& c)
{
    std::string& k = seekKey_;
    k.assign(key.substr(0, keyLen_));
    order_.toSort(k.data(), k.size());
    k.resize(keyLen_, padSort_);
    // The entry just written (a record's new key) lies mostly in the leaf that changed last.
    size_t idx = 0;
    if (CdxNode* n = hintedLeaf(k, recno, idx))
        return settle(n, idx, c);
    return lowerBound([&](const char* e, uint32_t r) { return compareEntry(e, r, k.data(), recno, keyLen_) >= 0; },
                      c);
}

std::string CdxTag::keyOf(const CdxCursor& c) const { return order_.fromSort(c.key); }

int CdxTag::comparePrefix(std::string_view key, std::string_view value) const
{
    std::string k = order_.toSort(key), v = order_.toSort(value);
    size_t m = std::min(k.size(), v.size());
    int cmp = std::memcmp(k.data(), v.data(), m);
    if (cmp || v.size() <= k.size())
        return cmp;
    return -1;
}

uint32_t CdxTag::keyNo(CdxCursor& c)
{
    if (!c.valid())
        return 0;
    if (c.stamp != stamp_) {
        bool exact;
        if (!refind(c, exact) || !exact)
            return 0;
    }
    CdxNode* n = node(c.leaf);
    if (!n)
        return 0;
    uint32_t sum = c.idx + 1;
    for (uint32_t l = n->left, hops = 0; l != kCdxNone; ++hops) {
        CdxNode* x = hops <= file_.pageLimit() ? node(l) : nullptr;
        if (!x)
            return hops > file_.pageLimit() ? file_.damage("sibling links of tag " + name_ + " loop") : 0;
        sum += uint32_t(x->size());
        l = x->left;
    }
    return sum;
}

uint32_t CdxTag::keyCount()
{
    CdxCursor c;
    if (!first(c))
        return 0;
    uint32_t sum = 0;
    for (uint32_t l = c.leaf, hops = 0; l != kCdxNone; ++hops) {
        CdxNode* x = hops <= file_.pageLimit() ? node(l) : nullptr;
        if (!x)
            return hops > file_.pageLimit() ? file_.damage("sibling links of tag " + name_ + " loop") : 0;
        sum += uint32_t(x->size());
        l = x->right;
    }
    return sum;
}

uint32_t CdxTag::pageCount()
{
    std::vector<uint32_t> pages;
    return collectPages(root_, pages) ? uint32_t(pages.size()) : 0;
}

bool CdxTag::gotoKeyNo(uint32_t n, CdxCursor& c)
{
    if (n == 0 || !first(c))
        return c.recno = 0, false;
    uint32_t left = n - 1;
    for (uint32_t l = c.leaf, hops = 0; l != kCdxNone; ++hops) {
        CdxNode* x = hops <= file_.pageLimit() ? node(l) : nullptr;
        if (!x) {
            if (hops > file_.pageLimit())
                file_.damage("sibling links of tag " + name_ + " loop");
            break;
        }
        if (left < x->size())
            return settle(x, left, c);
        left -= uint32_t(x->size());
        l = x->right;
    }
    c.recno = 0;
    return false;
}

double CdxTag::relativePosition(const CdxCursor& c)
{
    std::vector<PathStep> path;
    if (!c.valid() || !descend(c.key, c.recno, path))
        return 0.0;
    // What the steps hold is copied first: reading the siblings below may push the path's pages out.
    struct Step {
        size_t size, idx;
        std::vector<uint32_t> childs;
    };
    std::vector<Step> steps;
    for (const PathStep& s : path)
        steps.push_back({s.node->size(), s.idx, s.node->leaf() ? std::vector<uint32_t>{} : s.node->childs});
    double lo = 0.0, width = 1.0;
    for (const Step& s : steps) {
        if (s.size == 0)
            break;
        const size_t idx = std::min(s.idx, s.size - 1);
        if (s.childs.empty()) {
            width /= double(s.size);
            lo += double(idx) * width;
            continue;
        }
        // Children weigh as many entries as they hold, as gotoRelative counts them.
        double before = 0, total = 0, own = 1;
        for (size_t k = 0; k < s.childs.size(); ++k) {
            const CdxNode* child = node(s.childs[k]);
            const double w = child && child->size() > 0 ? double(child->size()) : 1.0;
            total += w;
            if (k < idx)
                before += w;
            else if (k == idx)
                own = w;
        }
        lo += width * before / total;
        width *= own / total;
    }
    return lo;
}

bool CdxTag::gotoRelative(double f, CdxCursor& c)
{
    f = std::clamp(f, 0.0, 1.0);
    CdxNode* n = node(root_);
    std::vector<uint32_t> childs;
    std::vector<double> weight;
    for (int depth = 0; n && n->size() > 0; ++depth) {
        if (depth > 64)
            break;
        const size_t sz = n->size();
        if (n->leaf()) {
            // The small allowance keeps a fraction read off an entry from landing on its left neighbour.
            return settle(n, std::min(sz - 1, size_t(f * double(sz) + 1e-9)), c);
        }
        // Each child weighs as many entries as it holds: pages are not equally full (keys appended in
        // order leave the right edge thin), and a goto must land near its share of the keys.
        childs = n->childs;
        weight.assign(childs.size(), 1.0);
        double total = 0;
        for (size_t k = 0; k < childs.size(); ++k) {
            if (const CdxNode* child = node(childs[k]); child && child->size() > 0)
                weight[k] = double(child->size());
            total += weight[k];
        }
        double target = f * total + 1e-9, before = 0;
        size_t i = 0;
        while (i + 1 < childs.size() && before + weight[i] <= target)
            before += weight[i++];
        f = std::clamp((target - before) / weight[i], 0.0, 1.0);
        n = node(childs[i]);
    }
    // An empty page on the way (a tree under repair or emptied): the plain search decides.
    return f < 0.5 ? first(c) : last(c);
}

bool CdxTag::flush(std::string& error)
{
    // Pages at consecutive offsets (a bulk build writes thousands of them) go out in one write.
    std::sort(dirty_.begin(), dirty_.end());
    constexpr size_t kRun = 128;
    std::vector<unsigned char>& run = run_;
    std::vector<CdxNode*>& inRun = inRun_;
    uint32_t runStart = 0;
    auto writeRun = [&] {
        if (!run.empty() && !file_.writePage(runStart, run.data(), run.size()))
            return false;
        for (CdxNode* w : inRun)
            w->dirty = false;
        run.clear();
        inRun.clear();
        return true;
    };
    for (uint32_t off : dirty_) {
        CdxNode* found = cache_.find(off);
        if (!found || !found->dirty)
            continue;
        CdxNode& n = *found;
        if (n.leaf() && leafBytes(n, keyLen_, padSort_) > kLeafSpace) {
            error = "internal: overfull leaf at " + std::to_string(off);
            return false;
        }
        if (!run.empty() && (off != runStart + run.size() || run.size() == kRun * kCdxPageSize) && !writeRun())
            return false;
        if (run.empty())
            runStart = off;
        run.resize(run.size() + kCdxPageSize);
        unsigned char* page = run.data() + run.size() - kCdxPageSize;
        // The page as last written or read keeps the entries before the first one changed.
        const bool kept = n.raw.size() == kCdxPageSize && !file_.exclusive_;
        const size_t from = kept ? n.cleanFrom : 0, tail = kept ? n.cleanTail : 0;
        if (from || tail)
            std::memcpy(page, n.raw.data(), kCdxPageSize);
        n.rawKeys = encodeNode(n, keyLen_, padSort_, order_, page, from, tail, n.rawKeys);
        keepRaw(n, page);
        inRun.push_back(&n);
    }
    if (!writeRun())
        return false;
    dirty_.clear();
    if (run.capacity() > 8 * kCdxPageSize)
        run = {};  // a bulk build's buffer is not kept
    if (headerDirty_) {
        unsigned char r[4];
        putLE32(r, root_);
        if (!file_.writePage(header_, r, 4))
            return false;
        headerDirty_ = false;
    }
    return true;
}

bool CdxTag::verifyNode(uint32_t off, int depth, std::string* maxKey, uint32_t* maxRec,
                        std::vector<std::string>& faults, std::vector<uint32_t>& leaves,
                        std::unordered_set<uint32_t>& seen)
{
    auto fault = [&](const std::string& s) {
        faults.push_back("tag " + name_ + ", page " + std::to_string(off) + ": " + s);
        return false;
    };
    if (depth > 64)
        return fault("tree too deep");
    if (!seen.insert(off).second)
        return fault("page reached twice (a page loop)");
    CdxNode* n = node(off);
    if (!n)
        return fault(file_.error());
    if (bool(n->attr & kAttrRoot) != (depth == 0))
        return fault("root attribute wrong");
    for (size_t i = 1; i < n->size(); ++i)
        if (compareEntry(n->key(i - 1, keyLen_), n->recs[i - 1], n->key(i, keyLen_), n->recs[i], keyLen_) >= 0)
            return fault("entries out of order at " + std::to_string(i));
    if (n->size() == 0) {
        if (depth != 0)
            return fault("empty page");
        if (!n->leaf())
            return fault("empty interior root");
    }
    if (n->leaf()) {
        leaves.push_back(off);
        // The running count of the leaf's size (kept by inserts) against a fresh count.
        const size_t kept = leafBytes(*n, keyLen_, padSort_);
        n->recount();
        if (leafBytes(*n, keyLen_, padSort_) != kept)
            return fault("leaf size count is off");
        if (kept > kLeafSpace)
            return fault("leaf overfull");
    } else {
        // Copies: verifying children may evict nothing, but keep the entries stable anyway.
        std::string keys = n->keys;
        std::vector<uint32_t> recs = n->recs, childs = n->childs;
        for (size_t i = 0; i < childs.size(); ++i) {
            std::string ck;
            uint32_t cr = 0;
            if (!verifyNode(childs[i], depth + 1, &ck, &cr, faults, leaves, seen))
                return false;
            if (ck.compare(0, keyLen_, keys, i * keyLen_, keyLen_) != 0 || cr != recs[i])
                return fault("interior entry " + std::to_string(i) + " is not its child's greatest key");
        }
        n = node(off);
        if (!n)
            return false;
    }
    if (n->size()) {
        *maxKey = std::string(n->key(n->size() - 1, keyLen_), keyLen_);
        *maxRec = n->recs.back();
    }
    return true;
}

bool CdxTag::verify(std::vector<std::string>& faults)
{
    const size_t before = faults.size();
    std::vector<uint32_t> leaves;
    std::unordered_set<uint32_t> seen;
    std::string mk;
    uint32_t mr = 0;
    if (!verifyNode(root_, 0, &mk, &mr, faults, leaves, seen))
        return false;
    std::string prevKey;
    uint32_t prevRec = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
        CdxNode* n = node(leaves[i]);
        if (!n)
            return false;
        uint32_t wantLeft = i ? leaves[i - 1] : kCdxNone, wantRight = i + 1 < leaves.size() ? leaves[i + 1] : kCdxNone;
        if (n->left != wantLeft || n->right != wantRight)
            faults.push_back("tag " + name_ + ", page " + std::to_string(n->off) + ": sibling links broken");
        if (n->size() && i && !prevKey.empty() &&
            compareEntry(prevKey.data(), prevRec, n->key(0, keyLen_), n->recs[0], keyLen_) >= 0)
            faults.push_back("tag " + name_ + ", page " + std::to_string(n->off) + ": out of order with its left page");
        if (n->size()) {
            prevKey.assign(n->key(n->size() - 1, keyLen_), keyLen_);
            prevRec = n->recs.back();
        }
        if (unique() && n->size() > 1)
            for (size_t j = 1; j < n->size(); ++j)
                if (std::memcmp(n->key(j - 1, keyLen_), n->key(j, keyLen_), keyLen_) == 0)
                    faults.push_back("tag " + name_ + ": unique tag holds a key twice");
    }
    return faults.size() == before;
}

}  // namespace xb::dbe
