/*
 * Sends one message through libcurl and reports the outcome together with the SMTP dialogue. The
 * message is built and the server text turned into a URL before anything touches the network, so
 * bad arguments end early. During the blocking transfer libcurl calls back for the message bytes
 * and for each piece of dialogue, and those callbacks write into structures on the sending
 * function's stack. The dialogue flags gathered on the way later decide which stage gets the blame
 * for a failure. Calls share nothing but the one-time library setup.
 */
#include "platform/mail/smtp.h"

#include "platform/os/os.h"
#include "platform/os/textutil.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <mutex>

namespace xb::mail {

namespace {

// libcurl's global setup must be done before handles are used. call_once makes threads that arrive
// together wait until the first has finished it.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using os::startsWithNoCase;

std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }

// What the server said and what we sent, collected from libcurl's debug callback.
struct Dialogue {
    // Not owned: points to the protocol of the result being filled, which must outlive the
    // transfer.
    std::vector<ProtocolLine>* lines;
    bool maskNext = false;   // the next line we send answers a login challenge
    // Lets classify blame the login when the exchange ends before MAIL FROM.
    bool sentAuth = false;
    bool sentMail = false;   // the login phase is over once MAIL FROM went out
};

// Splits one callback's data into lines, drops empty ones and stores each with its prefix. The
// masking state lives in the Dialogue because a challenge and its answer arrive in separate calls.
void addLines(Dialogue& d, const char* prefix, std::string_view data, bool outgoing)
{
    while (!data.empty()) {
        auto nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::string text(line);
        if (outgoing) {
            if (startsWithNoCase(line, "auth ")) {
                d.sentAuth = true;
                // Keep the mechanism, hide an initial response that carries the credentials.
                auto sp = line.find(' ', 5);
                // The search starts behind "auth ", so it finds the blank after the mechanism:
                // "AUTH PLAIN abc" is logged as "AUTH PLAIN ****", while "AUTH LOGIN" has no
                // second blank and stays whole.
                if (sp != std::string_view::npos)
                    text = std::string(line.substr(0, sp)) + " ****";
            } else if (d.maskNext) {
                text = "****";
            }
            // A challenge covers one answer. The next 334 reply sets the flag again, as when user
            // and password are asked for in turn.
            d.maskNext = false;
            if (startsWithNoCase(line, "mail from:"))
                d.sentMail = true;
        } else if (line.rfind("334", 0) == 0) {
            d.maskNext = true;
        }
        d.lines->push_back({prefix + text, false});
    }
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto& d = *static_cast<Dialogue*>(user);
    // libcurl's data has no terminating NUL, so the size must go with it.
    std::string_view text(data, size);
    switch (type) {
    case CURLINFO_TEXT:
        addLines(d, "* ", text, false);
        break;
    case CURLINFO_HEADER_IN:
        addLines(d, "< ", text, false);
        break;
    case CURLINFO_HEADER_OUT:
        addLines(d, "> ", text, true);
        break;
    default:  // the message itself and TLS records stay out of the log
        break;
    }
    // libcurl expects 0 from this callback.
    return 0;
}

// Read position in the message text. The text is borrowed and must stay unchanged until the
// transfer ends.
struct Upload {
    const std::string* data;
    size_t pos = 0;
};

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto& up = *static_cast<Upload*>(user);
    // Hands out what fits in the buffer, or what is left. Once pos reaches the end this is 0,
    // which tells libcurl that the upload is complete.
    size_t n = std::min(size * count, up.data->size() - up.pos);
    std::memcpy(buffer, up.data->data() + up.pos, n);
    up.pos += n;
    return n;
}

// The name goes into the URL path, so anything but letters, digits and hyphens is turned down as a
// whole: "pc.lan" greets as "localhost", as does an empty name.
std::string heloName()
{
    std::string name = os::hostName();
    bool ok = !name.empty();
    for (unsigned char c : name)
        ok = ok && (std::isalnum(c) || c == '-');
    return ok ? name : "localhost";
}

// Which stage failed: a refusal before MAIL FROM belongs to the connection or the login.
Failure classify(CURLcode code, const Dialogue& d)
{
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return Failure::Login;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return Failure::Connect;
    default:
        break;
    }
    // Tested before sentAuth, which stays true after a successful login and would blame the login
    // for a refused recipient.
    if (d.sentMail)
        return Failure::Refused;
    return d.sentAuth ? Failure::Login : Failure::Connect;
}

std::string failureText(Failure f)
{
    switch (f) {
    case Failure::Connect:
        return "no connection to the mail server";
    case Failure::Login:
        return "the mail server refused the login";
    case Failure::Refused:
        return "the mail server refused the mail";
    default:
        return "mail not sent";
    }
}

SendResult refuse(std::string error)
{
    SendResult r;
    r.failure = Failure::Arguments;
    r.error = std::move(error);
    // Copies from r.error, because the parameter has been moved from by now.
    r.protocol.push_back({r.error, true});
    return r;
}

}  // namespace

bool serverUrl(const MailSettings& settings, std::string& url, std::string& error)
{
    std::string text = trimmed(settings.server);
    Security security = settings.security;
    if (startsWithNoCase(text, "smtps://")) {
        security = Security::Ssl;
        text.erase(0, 8);
    } else if (startsWithNoCase(text, "smtp://")) {
        text.erase(0, 7);
    } else if (text.find("://") != std::string::npos) {
        error = "mail server must be reached over smtp: " + settings.server;
        return false;
    }
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    std::string host = text, port;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:25"
    // gives host "[::1]" and port "25".
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        host = text.substr(0, close == std::string::npos ? text.size() : close + 1);
        if (close != std::string::npos && close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                error = "invalid mail server: " + settings.server;
                return false;
            }
            port = text.substr(close + 2);
        }
    } else if (auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // The host is pasted into a URL, so characters such as '/', '@' and '?' that would end or
    // reshape the host part are refused.
    bool hostOk = !host.empty();
    for (unsigned char c : host)
        hostOk = hostOk && (std::isalnum(c) || std::strchr(".-_[]:", c));
    // The order matters: length and digits are checked first, so stol can neither throw on letters
    // nor overflow. "0" and "65536" fail; an empty port means none was given.
    bool portOk = port.empty() || (port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit) &&
                                   std::stol(port) > 0 && std::stol(port) < 65536);
    if (text.empty()) {
        error = "no mail server";
        return false;
    }
    if (!hostOk || !portOk) {
        error = "invalid mail server: " + settings.server;
        return false;
    }
    int number = settings.port ? settings.port
                 : !port.empty() ? int(std::stol(port))
                 : security == Security::Ssl ? 465
                 : security == Security::StartTls ? 587
                                                  : 25;
    // The URL's path is the name we greet with (EHLO).
    url = std::string(security == Security::Ssl ? "smtps://" : "smtp://") + host + ":" + std::to_string(number) +
          "/" + heloName();
    return true;
}

SendResult sendMail(const MailSettings& settings, const MailMessage& msg)
{
    std::string error, url;
    std::string text = buildMessage(msg, error);
    // A finished message starts with its Date line, so empty text can only mean failure.
    if (text.empty())
        return refuse(error);
    if (!serverUrl(settings, url, error))
        return refuse(error);

    Address from;
    // The results are not tested here because buildMessage has already accepted the same strings.
    parseAddress(msg.from, from, error);
    std::vector<std::string> rcpts;
    // The envelope is built from all three lists; this is the one place where blind-copy addresses
    // reach the server.
    for (const auto* list : {&msg.to, &msg.cc, &msg.bcc}) {
        for (const auto& t : *list) {
            Address a;
            parseAddress(t, a, error);
            std::string env = "<" + a.addr + ">";
            // One copy per mailbox, even when it stands in To and CC.
            bool seen = std::any_of(rcpts.begin(), rcpts.end(),
                                    [&](const std::string& r) { return strcasecmp(r.c_str(), env.c_str()) == 0; });
            if (!seen)
                rcpts.push_back(env);
        }
    }

    globalInit();
    SendResult r;
    CURL* h = curl_easy_init();
    if (!h) {
        r.failure = Failure::Connect;
        r.error = "mail library not available";
        r.protocol.push_back({r.error, true});
        return r;
    }
    curl_slist* rcptList = nullptr;
    // libcurl copies each string, but the list itself must live until the transfer is over.
    for (const auto& e : rcpts)
        rcptList = curl_slist_append(rcptList, e.c_str());
    std::string mailFrom = "<" + from.addr + ">";
    Dialogue dialogue{&r.protocol};
    Upload upload{&text};
    // Starts empty so that a failure without a detailed message can be told apart below.
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcptList);
    // Without this libcurl would not send a mail but issue a query command.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(text.size()));
    // The debug callback is called only in verbose mode; without it the protocol and the flags for
    // classify would stay empty.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &dialogue);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    // Less than one byte per second over the stall time ends the transfer, so a long message that
    // keeps moving is not cut off.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
    // CURLUSESSL_ALL fails the transfer when the server offers no STARTTLS, instead of going on in
    // clear. Ssl needs nothing here because the smtps URL already starts with TLS.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     settings.security == Security::StartTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, settings.verifyPeer ? 1L : 0L);
    // 2 requires the certificate to match the host name.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, settings.verifyPeer ? 2L : 0L);
    if (!settings.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
    std::string user = trimmed(settings.user), password = trimmed(settings.password);
    if (!user.empty() && !password.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    }

    CURLcode code = curl_easy_perform(h);
    // Freed only now that the transfer is done. dialogue and errbuf are locals, so they can still
    // be read after the handle is gone.
    curl_slist_free_all(rcptList);
    curl_easy_cleanup(h);

    if (code == CURLE_OK) {
        r.sent = true;
        // Counts the envelope after duplicates were dropped, so an address in both To and CC
        // counts once.
        r.protocol.push_back({"mail accepted for " + std::to_string(rcpts.size()) + " recipient(s)", false});
        return r;
    }
    r.failure = classify(code, dialogue);
    r.error = failureText(r.failure) + ": " + (*errbuf ? errbuf : curl_easy_strerror(code));
    r.protocol.push_back({r.error, true});
    return r;
}

}  // namespace xb::mail
