/*
 * Builds, sends and checks signed task requests. The sender lays three texts out in fixed-width
 * fields, appends an 8-byte stamp and closes with an HMAC-SHA256 over both, keyed with the secret.
 * The check recomputes that HMAC, then tests the time and whether the frame came before, and
 * unpacks the fields last. Both sides need the same secret and clocks that agree within the
 * check's maximum age.
 */
#include "WFUNX/shell/taskrequest.h"

#include "WFUNX/shell/tasksecret.h"
#include "platform/net/tcp.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <sodium.h>

#include <ctime>

namespace zem {

namespace {

// Converts before padding because the widths count CP850 bytes, one per character; a longer text
// is cut without notice, so "ABCD" in 3 bytes becomes "ABC".
std::string fixed(const std::string& utf8, size_t bytes)
{
    std::string s = xb::fromUtf8(utf8, xb::CodePage::CP850);
    s.resize(bytes, ' ');
    return s;
}

std::string mac(std::string_view signedPart, const std::string& secret)
{
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
    crypto_auth_hmacsha256_final(&state, out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

bool fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

}  // namespace

static_assert(taskreq::MacBytes == crypto_auth_hmacsha256_BYTES);

std::string taskRequestText(const std::string& user, const std::string& mask, const std::string& refNr)
{
    return fixed(user, taskreq::UserBytes) + fixed(mask, taskreq::MaskBytes) + fixed(refNr, taskreq::RefBytes);
}

std::string sealTaskRequest(const std::string& request, const std::string& secret, int64_t unixSeconds)
{
    std::string frame = request;
    frame.resize(taskreq::RequestBytes, ' ');
    // A number drawn for this request before the seconds: two stations that ask for the same task in the
    // same second send two requests, not one the listener would take for a replay.
    const uint64_t drawn = sodium_init() >= 0 ? randombytes_random() : 0;
    // The draw fills the upper 32 bits and the seconds the lower, written high byte first: draw 2
    // at second 1 gives 00 00 00 02 00 00 00 01.
    const uint64_t stamp = (drawn << 32) | (uint64_t(unixSeconds) & 0xFFFFFFFFu);
    for (int i = 7; i >= 0; --i)
        frame.push_back(char((stamp >> (8 * i)) & 0xFF));
    return frame + mac(frame, secret);
}

TaskRequestCheck::TaskRequestCheck(std::string secret, std::chrono::seconds maxAge)
    : secret_(std::move(secret)), maxAge_(maxAge.count())
{
}

bool TaskRequestCheck::open(std::string_view frame, int64_t now, TaskRequest& out, std::string* why)
{
    out = {};
    if (sodium_init() < 0)
        return fail(why, "libsodium cannot start");
    if (secret_.empty())
        return fail(why, "no task secret");
    if (frame.size() != taskreq::FrameBytes)
        return fail(why, "wrong length");
    const std::string_view signedPart = frame.substr(0, taskreq::RequestBytes + taskreq::StampBytes);
    const std::string_view signature = frame.substr(signedPart.size());
    const std::string expected = mac(signedPart, secret_);
    // Takes the same time wherever the bytes differ. It reads as many bytes as the HMAC has, so
    // the length must be checked before.
    if (sodium_memcmp(expected.data(), signature.data(), expected.size()) != 0)
        return fail(why, "wrong signature");
    uint64_t stamp = 0;
    for (size_t i = 0; i < taskreq::StampBytes; ++i)
        stamp = (stamp << 8) | uint8_t(frame[taskreq::RequestBytes + i]);
    const int64_t sent = int64_t(stamp & 0xFFFFFFFFu);
    if (sent < now - maxAge_ || sent > now + maxAge_)
        return fail(why, "time stamp out of range");
    // Entries older than the maximum age can go, since the range check above already refuses their
    // frames; this keeps the set from growing without end. Badly signed frames return earlier and
    // take no room in it.
    std::erase_if(seen_, [&](const auto& e) { return e.second < now - maxAge_; });
    if (!seen_.emplace(std::string(signature), sent).second)
        return fail(why, "request replayed");
    auto text = [&](size_t from, size_t n) { return xb::toUtf8(frame.substr(from, n), xb::CodePage::CP850); };
    out.user = xb::trimBlanks(text(0, taskreq::UserBytes));
    out.mask = xb::trimBlanks(text(taskreq::UserBytes, taskreq::MaskBytes));
    // Not trimmed, unlike the two fields before it: the padding blanks reach the caller.
    out.refNr = text(taskreq::UserBytes + taskreq::MaskBytes, taskreq::RefBytes);
    return true;
}

TaskSend sendTaskRequest(const std::string& host, int port, const std::string& user, const std::string& mask,
                         const std::string& refNr, std::string* why)
{
    std::string secret;
    if (sodium_init() < 0 || !readTaskSecret(secret, why)) {
        if (why)
            *why = "no task secret: " + *why;
        return TaskSend::NoSecret;
    }
    const std::string frame = sealTaskRequest(taskRequestText(user, mask, refNr), secret, int64_t(std::time(nullptr)));
    // Wiped once the frame is sealed, as the connection below needs the frame alone.
    sodium_memzero(secret.data(), secret.size());
    int error = 0;
    xb::net::TcpConnection c = xb::net::TcpConnection::connect(host, port, taskreq::ConnectTimeout, error, why);
    if (!c.isOpen())
        return TaskSend::NoConnection;
    // As before the request: a send that fails after the connection was made is not reported.
    c.sendAll(frame);
    return TaskSend::Sent;
}

}  // namespace zem
