// The two node layouts of a CDX page: interior nodes with full keys and big-endian pointers, leaf nodes
// with compressed keys (duplicate and trailing counts) packed into little-endian bit fields.
#pragma once

#include "platform/dbe/cdx_key.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xb::dbe {

constexpr uint32_t kCdxNone = 0xFFFFFFFF;
constexpr size_t kCdxPageSize = 512;
constexpr size_t kLeafSpace = 488;  // page minus the 24-byte leaf header
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// A decoded node; keys in sort form, keyLen bytes each.
struct CdxNode {
    uint32_t off = 0;
    uint16_t attr = 0;
    uint32_t left = kCdxNone;
    uint32_t right = kCdxNone;
    std::string keys;
    std::vector<uint32_t> recs;
    std::vector<uint32_t> childs;  // interior nodes only
    bool dirty = false;
    uint64_t used = 0;  // when the page cache last handed the node out
    // In a shared file: the page as it was decoded or last written, and the file's generation (see
    // CdxFile::generation_) at which the file was known to hold it. A node of an older generation is
    // compared with the file before use: another process's change then costs only the pages it changed.
    std::string raw;
    uint64_t checked = 0;
    // Entries [0, cleanFrom) and the last cleanTail entries are in raw exactly as the node holds them
    // (the tail with the same key before it): a flush encodes only the entries between.
    size_t cleanFrom = 0;
    size_t cleanTail = 0;
    // Key bytes of the leaf encoding in raw, set by whatever put raw there (decodeNode, a flush).
    size_t rawKeys = SIZE_MAX;
    // The stored key bytes of a leaf and its greatest record number as leafBytes last counted them;
    // the count holds while `counted` equals the number of entries. Insert keeps it current; every
    // other change calls recount().
    mutable size_t storedSum = 0;
    mutable uint32_t maxRec = 0;
    mutable size_t counted = SIZE_MAX;

    void recount() { counted = SIZE_MAX; }
    bool leaf() const { return attr & kAttrLeaf; }
    size_t size() const { return recs.size(); }
    const char* key(size_t i, size_t keyLen) const { return keys.data() + i * keyLen; }
    // Heap bytes the node takes, its cache entry included.
    size_t memoryBytes() const
    {
        return sizeof(CdxNode) + 64 + keys.capacity() + raw.capacity() + 4 * (recs.capacity() + childs.capacity());
    }
};

struct LeafLayout {
    int recBits, dupBits, trailBits, bytes;
};
// Bit widths of a leaf holding record numbers up to maxRec: duplicate and trailing counts get the bit
// width of the key length, the record number the rest of three bytes, widened by whole bytes.
LeafLayout leafLayout(size_t keyLen, uint32_t maxRec);
// Bytes a key stores after its duplicate prefix with prev (nullptr for the first) and trailing pad.
size_t storedBytes(const char* key, const char* prev, size_t keyLen, char pad, int& dup, int& trail);
// Bytes the leaf's entries and keys take (must not exceed kLeafSpace).
size_t leafBytes(const CdxNode& n, size_t keyLen, char padSort);
size_t interiorCapacity(size_t keyLen);

bool decodeNode(const unsigned char* page, uint32_t off, size_t keyLen, char padSort, const KeyOrder& order,
                CdxNode& n, std::string& error);
// Reads a leaf page entry by entry where it lies: each entry's key is built in sort form (as decodeNode
// builds it) in a buffer of the reader, so that a search in a leaf needs no decoded node.
class LeafReader {
public:
    // False when the page is no leaf or its layout does not hold (decodeNode tells why).
    bool start(const unsigned char* page, size_t keyLen, char padSort, const KeyOrder& order);
    // Steps to the next entry; false after the last one, or at an entry that does not fit the page.
    bool next();
    const char* key() const { return key_; }
    uint32_t rec() const { return rec_; }
    size_t index() const { return i_ - 1; }  // of the entry next() reached
    const char* fault() const { return fault_; }  // why next() gave no entry
    size_t keysFrom() const { return pos_; }  // where the keys of the entries read so far begin

private:
    const unsigned char* page_ = nullptr;
    const KeyOrder* order_ = nullptr;
    size_t keyLen_ = 0, count_ = 0, i_ = 0, bytes_ = 0, pos_ = 0;
    int recBits_ = 0, dupBits_ = 0;
    uint64_t recMask_ = 0, dupMask_ = 0, trailMask_ = 0;
    char pad_ = ' ';
    uint32_t rec_ = 0;
    const char* fault_ = "";
    char key_[240];
};

// The record numbers of a leaf page in entry order, its keys not built; false when the page is no leaf or
// its layout does not hold.
bool leafRecords(const unsigned char* page, std::vector<uint32_t>& out);

// page: 512 bytes. With from or tail > 0 the page holds an earlier encoding of the node whose first
// `from` and (in a leaf) last `tail` entries are still the node's; only the entries between are encoded,
// the others are moved (the same bytes as a whole encoding), their entries re-packed when the record
// numbers now take another width. rawKeys: the key bytes of that earlier encoding when known. Returns
// the key bytes of a leaf's new encoding.
size_t encodeNode(const CdxNode& n, size_t keyLen, char padSort, const KeyOrder& order, unsigned char* page,
                  size_t from = 0, size_t tail = 0, size_t rawKeys = SIZE_MAX);

inline uint32_t getLE32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t getLE16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t getBE32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline void putLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putLE16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
inline void putBE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace xb::dbe
