#include "WFUNX/shell/tasksecret.h"

#include "WFUNX/shell/genfname.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

namespace {

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

std::string systemError(const char* call, const std::string& path)
{
    return std::string(call) + "(" + path + "): " + std::strerror(errno) + " (errno " + std::to_string(errno) + ")";
}

}  // namespace

std::string taskSecretPath() { return GenFname("TASKKEY", xb::Value("C"), xb::Value("")); }

bool readTaskSecret(std::string& secret, std::string* why)
{
    secret.clear();
    const std::string path = taskSecretPath();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(why, systemError("open", path));
    std::string bytes(kTaskSecretBytes, '\0');
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (n != ssize_t(kTaskSecretBytes))
        return fail(why, path + " holds no task secret of " + std::to_string(kTaskSecretBytes) + " bytes");
    secret = std::move(bytes);
    return true;
}

bool createTaskSecret(std::string* error)
{
    if (sodium_init() < 0)
        return fail(error, "libsodium cannot start");
    const std::string path = taskSecretPath();
    if (std::string kept; readTaskSecret(kept)) {
        sodium_memzero(kept.data(), kept.size());
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    unsigned char key[kTaskSecretBytes];
    randombytes_buf(key, sizeof key);
    // Written beside and linked into place: a reader never sees a half-written secret, and an existing
    // one is not replaced. The work file's name is this start's own (stations that start together, on
    // one machine or several, each write theirs); a link that finds the secret there lost a race to
    // another station and takes its secret.
    unsigned char tag[8];
    randombytes_buf(tag, sizeof tag);
    char hex[2 * sizeof tag + 1];
    sodium_bin2hex(hex, sizeof hex, tag, sizeof tag);
    const std::string work = path + ".new." + hex;
    int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0)
        return fail(error, systemError("open", work));
    ::fchmod(fd, 0640);
    const bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key, sizeof key);
    if (!written) {
        std::string why = systemError("write", work);
        ::unlink(work.c_str());
        return fail(error, why);
    }
    const bool linked = ::link(work.c_str(), path.c_str()) == 0 || errno == EEXIST;
    const std::string why = linked ? "" : systemError("link", path);
    ::unlink(work.c_str());
    return linked || fail(error, why);
}

}  // namespace zem
