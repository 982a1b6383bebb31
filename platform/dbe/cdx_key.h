// Index keys as CDX stores them: character keys as code-page bytes, numbers and dates as an 8-byte
// form whose byte order is their numeric order, logicals as 'T'/'F'.
#pragma once

#include "platform/value/codepage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xb {
class Value;
}

namespace xb::dbe {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

// Byte that fills a key's unused tail: blank for character keys, zero for the others.
inline char keyPad(KeyType t) { return t == KeyType::Character ? ' ' : '\0'; }

// The sortable 8-byte form of a double (big-endian IEEE with the sign folded in); -0 sorts as +0.
std::string encodeNumKey(double d);
// The same eight bytes written to out.
void encodeNumKeyTo(double d, char* out);
double decodeNumKey(std::string_view key);
// Dates use the number form of their Julian day; the empty date is 0.
std::string encodeDateKey(int32_t julianDay);

// The key type of an evaluated key value; false for types no index can hold.
bool keyTypeOf(const Value& v, KeyType& type);
// A value in the stored form of a key of the given type and length (character values are converted
// to the code page; every form is padded with keyPad or cut to the length). False when the value's
// type does not fit the key.
bool encodeKey(const Value& v, KeyType type, size_t keyLen, CodePage cp, std::string& out);
// A seek value: like encodeKey, but not padded: a character value keeps its own length (up to the key
// length), since a shorter text matches every key that begins with it.
bool encodeSeekKey(const Value& v, KeyType type, size_t keyLen, CodePage cp, std::string& out);
// The stored key back as a value (character keys as UTF-8, padded as stored).
Value decodeKey(std::string_view key, KeyType type, CodePage cp);

// Keys are kept in memory in a "sort form" in which plain byte comparison is the index order: character
// keys through the collation weights (a permutation, so the form maps back exactly), others unchanged.
class KeyOrder {
public:
    // identity: raw byte order (the tag directory, and every non-character key).
    KeyOrder(KeyType type, CodePage cp, bool identity = false);
    void toSort(char* p, size_t n) const
    {
        if (identity_)
            return;
        for (size_t i = 0; i < n; ++i)
            p[i] = char(w_[uint8_t(p[i])]);
    }
    void fromSort(char* p, size_t n) const
    {
        if (identity_)
            return;
        for (size_t i = 0; i < n; ++i)
            p[i] = char(inv_[uint8_t(p[i])]);
    }
    std::string toSort(std::string_view raw) const
    {
        std::string s(raw);
        toSort(s.data(), s.size());
        return s;
    }
    std::string fromSort(std::string_view sorted) const
    {
        std::string s(sorted);
        fromSort(s.data(), s.size());
        return s;
    }

private:
    uint8_t w_[256];
    uint8_t inv_[256];
    bool identity_ = false;  // every byte sorts as itself (numbers, dates, a binary collation)
};

}  // namespace xb::dbe
