// The task request a workstation sends to the data server over TCP, and the one check the data server's
// listener makes of it. The request names the task, it carries no code: the user (25 bytes), the mask
// name of the module window (30) and the task's reference number (10, as stored), blank-padded or cut,
// in the tables' code page 850. Behind these 65 bytes follow a time stamp and an HMAC-SHA256 over both,
// keyed with the installation's task secret (WFUNX/shell/tasksecret.h): a request from a host without the
// secret, a changed one, an old one or a replayed one is refused. The stamp carries a number drawn for
// each request, so that two requests alike sent in one second (two stations of one user) differ.
//
// Frame: request (65) | stamp, 8 bytes big-endian: a random number (4), then seconds since 1970 UTC (4) |
// HMAC-SHA256 (32). No reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zem {

namespace taskreq {
constexpr size_t UserBytes = 25;
constexpr size_t MaskBytes = 30;
constexpr size_t RefBytes = 10;
constexpr size_t RequestBytes = UserBytes + MaskBytes + RefBytes;  // 65
constexpr size_t StampBytes = 8;
constexpr size_t MacBytes = 32;
constexpr size_t FrameBytes = RequestBytes + StampBytes + MacBytes;  // 105
// Clocks of workstations and server may differ this much; an older request is refused.
constexpr std::chrono::seconds MaxAge{120};
// The data server is given up when it has not answered the connection within this time.
constexpr std::chrono::milliseconds ConnectTimeout{3000};
}  // namespace taskreq

// A request as the listener reads it: user and mask name trimmed, the reference number as sent.
struct TaskRequest {
    std::string user;
    std::string mask;
    std::string refNr;
};

// The 65 bytes of a request (texts in UTF-8; a character code page 850 lacks becomes "?").
std::string taskRequestText(const std::string& user, const std::string& mask, const std::string& refNr);

// The frame of a request: the 65 bytes, the time stamp (with its drawn number) and the HMAC keyed with
// secret.
std::string sealTaskRequest(const std::string& request, const std::string& secret, int64_t unixSeconds);

// The listener's check. It keeps the signatures of the requests it accepted within MaxAge, so that a
// request recorded on the network cannot be played again. One object per listener; not thread-safe.
class TaskRequestCheck {
public:
    explicit TaskRequestCheck(std::string secret, std::chrono::seconds maxAge = taskreq::MaxAge);
    // The request of a frame received at now (seconds since 1970 UTC); false with the reason when the frame
    // has the wrong length, a signature not made with the secret, a time stamp further than maxAge from
    // now (either way), or was accepted before.
    bool open(std::string_view frame, int64_t now, TaskRequest& out, std::string* why = nullptr);

private:
    std::string secret_;
    int64_t maxAge_;
    std::map<std::string, int64_t> seen_;  // signature -> time stamp
};

enum class TaskSend { Sent, NoSecret, NoConnection };

// The status a task record shows from the workstation's request until the data server takes the task, and
// the one it gets when the server refuses the request (the reason goes to the server's event log).
inline constexpr const char* kTaskRequested = "angefordert";
inline constexpr const char* kTaskRefused = "abgelehnt";

// Sends a request to the data server at host and port: the installation's secret read, connected within
// ConnectTimeout, the frame sent, the connection closed; no answer is read. Without a secret nothing is
// sent. why names the reason when not sent.
TaskSend sendTaskRequest(const std::string& host, int port, const std::string& user, const std::string& mask,
                         const std::string& refNr, std::string* why = nullptr);

}  // namespace zem
