/*
 * Makes and checks password hashes with libsodium, initialising the library in each call so
 * callers need no set-up order.
 */
#include "WFUNX/dictionary/password.h"

#include <sodium.h>

namespace zem {

std::string hashPassword(const std::string& password)
{
    if (sodium_init() < 0)
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool verifyPassword(const std::string& stored, const std::string& password)
{
    // crypto_pwhash_STRBYTES counts the terminating zero, so a text of that length cannot be a
    // hash.
    if (sodium_init() < 0 || stored.empty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace zem
