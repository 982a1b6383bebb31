/*
 * Seals the mail password for storage with libsodium's secretbox and opens it again. The key lies
 * in a file of the installation, made at the first sealing; opening only reads it. A sealed text
 * starts with a mark, and a text without it passes through opening unchanged.
 */
#include "WFUNX/shell/mailpassword.h"

#include "WFUNX/shell/genfname.h"
#include "platform/macro/registry.h"
#include "platform/mail/mime.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

using xb::Value;

namespace {

constexpr std::string_view kMark = "~S1~";

// Always returns false, so callers can write "ok || fail(...)"; error may be null.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::string keyPath() { return GenFname("MAILKEY", Value("C"), Value("")); }

bool readKey(unsigned char (&key)[crypto_secretbox_KEYBYTES])
{
    int fd = ::open(keyPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = ::read(fd, key, sizeof key);
    ::close(fd);
    // A file shorter than the key counts as no key.
    return n == ssize_t(sizeof key);
}

// The key of this installation; made (owner and group may read it, nobody else) when there is none.
bool installationKey(unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string* error)
{
    if (readKey(key))
        return true;
    randombytes_buf(key, sizeof key);
    // O_EXCL never overwrites an existing key, which would make everything sealed with it
    // unreadable. If another process created the file first, its key is read instead. The umask
    // can narrow the mode given here, hence the fchmod.
    int fd = ::open(keyPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0)
        return readKey(key) || fail(error, "the mail key " + keyPath() + " cannot be created");
    ::fchmod(fd, 0640);
    bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key);
    ::close(fd);
    return written || fail(error, "the mail key " + keyPath() + " cannot be written");
}

}  // namespace

bool isSealedMailPassword(const std::string& stored) { return stored.rfind(kMark, 0) == 0; }

std::string sealMailPassword(const std::string& password, std::string* error)
{
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (sodium_init() < 0 || !installationKey(key, error))
        return {};
    // Nonce (24 bytes), authentication tag (16) and cipher text in one block: a password of 10
    // bytes gives 50.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(box.data());
    // A new nonce for each sealing, so equal passwords give different texts; it is stored because
    // opening needs it.
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(password.data()),
                          password.size(), bytes, key);
    sodium_memzero(key, sizeof key);
    return std::string(kMark) + xb::mail::base64Encode(box, false);
}

bool openMailPassword(const std::string& stored, std::string& password)
{
    password.clear();
    if (!isSealedMailPassword(stored)) {
        password = stored;
        return true;
    }
    std::string box;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // The size test keeps the subtraction below from wrapping round.
    if (sodium_init() < 0 || !xb::mail::base64Decode(stored.substr(kMark.size()), box) ||
        box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES || !readKey(key))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(box.data());
    std::string plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Fails when the text was altered or sealed with another key; password then stays empty.
    bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                         bytes + crypto_secretbox_NONCEBYTES,
                                         box.size() - crypto_secretbox_NONCEBYTES, bytes, key) == 0;
    sodium_memzero(key, sizeof key);
    if (ok)
        password = plain;
    return ok;
}


void registerMailPasswordFunctions()
{
    // MailPassSeal(cPassword): the text the parameter mask stores in MAILPASS ("" when it cannot seal).
    xb::registerFunction("MailPassSeal", [](xb::Args a) { return Value(sealMailPassword(xb::arg(a, 0).toStr())); });
}

}  // namespace zem
