// Sending a message over SMTP (libcurl): plain, STARTTLS or SSL, login only with user and password, every
// To, CC and BCC address an envelope recipient. The dialogue comes back as protocol lines for the mail log.
#pragma once

#include "platform/mail/mime.h"

#include <string>
#include <vector>

namespace xb::mail {

enum class Security {
    Plain,     // no TLS
    StartTls,  // STARTTLS required
    Ssl,       // TLS from the first byte (smtps)
};

struct MailSettings {
    // "host", "host:port", "smtp://host[:port]" or "smtps://host[:port]" (smtps means Ssl).
    std::string server;
    // STARTTLS required unless set otherwise: sending in clear (the password with it) must be asked for.
    Security security = Security::StartTls;
    int port = 0;  // 0: the port in the server text, else 25, 587 (StartTls) or 465 (Ssl)
    std::string user;      // login only when user and password are both given
    std::string password;
    std::string caFile;    // further certificates to trust (a private mail server)
    bool verifyPeer = true;
    long connectTimeoutSeconds = 30;
    long stallTimeoutSeconds = 60;  // gives up when nothing moves for this long
};

enum class Failure {
    None,
    Arguments,  // the message or settings were refused before any connection
    Connect,    // no connection, greeting or TLS
    Login,      // the server refused the login
    Refused,    // the server refused sender, a recipient or the message
};

struct ProtocolLine {
    std::string text;   // "> command", "< reply", "* note"; credentials are masked
    bool error = false;  // the line reports the failure
};

struct SendResult {
    bool sent = false;  // true only when the server accepted the message for every recipient
    Failure failure = Failure::None;
    std::string error;  // a clear sentence when not sent
    std::vector<ProtocolLine> protocol;
};

// Turns server text and security into the URL libcurl gets; false with a reason for a bad text.
bool serverUrl(const MailSettings& settings, std::string& url, std::string& error);

// Checks, builds and sends. Blocks the calling thread until the exchange with the server is over.
SendResult sendMail(const MailSettings& settings, const MailMessage& msg);

}  // namespace xb::mail
