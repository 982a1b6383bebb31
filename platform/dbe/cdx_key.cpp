/*
 * Turns values into the byte strings an index stores, and back. A value's type is checked against
 * the tag's, then the value is encoded and fitted to the key length; dates take the number path
 * through their Julian day. Encoded character keys stay raw code-page bytes: their collation order
 * comes separately, from the byte tables KeyOrder builds.
 */
#include "platform/dbe/cdx_key.h"

#include "platform/value/collation.h"
#include "platform/value/value.h"

#include <cstring>

namespace xb::dbe {

void encodeNumKeyTo(double d, char* out)
{
    // Left alone, -0 would miss the negative branch, lose its sign bit to the XOR and become all
    // zero bytes, sorting before the negative numbers.
    if (d == 0)
        d = 0;  // folds -0 into +0
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Inverting a negative makes larger magnitudes sort lower; flipping the sign bit lifts the
    // rest above them. So -1.0 (BFF0...) becomes 400FFF..., and 1.0 (3FF0...) becomes BFF0....
    if (d < 0)
        bits = ~bits;
    else
        bits ^= uint64_t(1) << 63;
    for (int i = 0; i < 8; ++i)
        out[i] = char(uint8_t(bits >> (56 - 8 * i)));
}

std::string encodeNumKey(double d)
{
    std::string out(8, '\0');
    encodeNumKeyTo(d, out.data());
    return out;
}

double decodeNumKey(std::string_view key)
{
    // A key cut below eight bytes reads as 0; bytes past the eighth are ignored.
    if (key.size() < 8)
        return 0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | uint8_t(key[i]);
    // A set top bit marks a number that was not negative when encoded.
    if (bits & (uint64_t(1) << 63))
        bits ^= uint64_t(1) << 63;
    else
        bits = ~bits;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string encodeDateKey(int32_t julianDay) { return encodeNumKey(double(julianDay)); }

bool keyTypeOf(const Value& v, KeyType& type)
{
    switch (v.type()) {
    case Type::Character: type = KeyType::Character; return true;
    case Type::Numeric: type = KeyType::Numeric; return true;
    case Type::Date: type = KeyType::Date; return true;
    case Type::Logical: type = KeyType::Logical; return true;
    default: return false;
    }
}

static bool encodeAny(const Value& v, KeyType type, size_t keyLen, CodePage cp, bool pad, std::string& out)
{
    // On a type mismatch out keeps its earlier contents.
    KeyType vt;
    if (!keyTypeOf(v, vt) || vt != type)
        return false;
    switch (type) {
    case KeyType::Character: out = fromUtf8(v.asStr(), cp); break;
    case KeyType::Numeric: out = encodeNumKey(v.asNum()); break;
    case KeyType::Date: out = encodeDateKey(v.asDate().jd); break;
    case KeyType::Logical: out.assign(1, v.asBool() ? 'T' : 'F'); break;
    }
    // Every type is cut or padded to the tag's key length, as the bulk build stores it: a file whose
    // length does not fit the type (a number in other than 8 bytes) still gets the keys it holds, and an
    // update finds the key it replaces.
    if (out.size() > keyLen)
        out.resize(keyLen);
    else if (pad)
        out.resize(keyLen, keyPad(type));
    return true;
}

bool encodeKey(const Value& v, KeyType type, size_t keyLen, CodePage cp, std::string& out)
{
    return encodeAny(v, type, keyLen, cp, true, out);
}

bool encodeSeekKey(const Value& v, KeyType type, size_t keyLen, CodePage cp, std::string& out)
{
    return encodeAny(v, type, keyLen, cp, false, out);
}

Value decodeKey(std::string_view key, KeyType type, CodePage cp)
{
    switch (type) {
    case KeyType::Character: return Value(toUtf8(key, cp));
    case KeyType::Numeric: return Value(decodeNumKey(key));
    case KeyType::Date: return Value(Date(int32_t(decodeNumKey(key))));
    case KeyType::Logical: return Value(!key.empty() && key[0] == 'T');
    }
    return Value();
}

KeyOrder::KeyOrder(KeyType type, CodePage cp, bool identity)
{
    const bool weighted = type == KeyType::Character && !identity;
    const auto& w = collationWeights(cp);
    for (int i = 0; i < 256; ++i)
        w_[i] = weighted ? w[i] : uint8_t(i);
    identity_ = true;
    for (int i = 0; i < 256; ++i) {
        // Inverts the table: a byte 65 with weight 97 gives inv_[97] = 65. Two bytes sharing a
        // weight would lose one of them.
        inv_[w_[i]] = uint8_t(i);
        identity_ = identity_ && w_[i] == i;
    }
}

}  // namespace xb::dbe
