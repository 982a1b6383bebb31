// CRYPT(cText, cKey): the tools library's symmetric scrambling. Crypting the result again with the same
// key gives the text back. It hides text from a casual look and is no protection against anyone who
// tries: passwords are never kept with it.
//
// It works on the code-page-850 bytes of the text, so that a crypted value stored in a table field (which
// holds 850 bytes) and read back crypts back to the original. Every byte is XORed with a key stream that
// depends only on the key and the byte's position, which is what makes the function its own inverse.
#include "platform/macro/registry.h"
#include "platform/tools/argerror.h"
#include "platform/tools/tools.h"
#include "platform/value/codepage.h"

#include <cstdint>

namespace xb {

namespace {

constexpr int kCryptArgError = 1270;

std::string cryptBytes(std::string bytes, std::string_view key)
{
    if (key.empty())
        return bytes;
    // FNV-1a of the key seeds a small linear congruential stream; each key byte is folded in again by
    // position so that keys differing in one byte give unrelated streams.
    uint32_t state = 2166136261u;
    for (unsigned char c : key)
        state = (state ^ c) * 16777619u;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        uint8_t k = uint8_t(state >> 16) ^ uint8_t(key[i % key.size()]);
        bytes[i] = char(uint8_t(bytes[i]) ^ k);
    }
    return bytes;
}

Value fnCrypt(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString())
        return argError("CRYPT", kCryptArgError, a);
    size_t lost = 0;
    std::string text = fromUtf8(arg(a, 0).asStr(), CodePage::CP850, &lost);
    std::string key = fromUtf8(arg(a, 1).asStr(), CodePage::CP850, &lost);
    // A character 850 lacks would come back as "?": refuse instead of losing it.
    if (lost > 0)
        return raiseError(makeError(eg::ARG, kCryptArgError, "CRYPT", "Character outside code page 850",
                                    Value::array({arg(a, 0), arg(a, 1)})));
    return toUtf8(cryptBytes(std::move(text), key), CodePage::CP850);
}

}  // namespace

void registerCryptFunctions()
{
    registerFunction("CRYPT", fnCrypt);
}

}  // namespace xb
