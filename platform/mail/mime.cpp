/*
 * Turns a MailMessage into the text an SMTP server receives: header lines, a quoted-printable body
 * and base64 attachments, joined with CRLF. Addresses, header names and attachment paths are
 * checked first, and the header code then writes the addresses from that parsed form. Attachments
 * are read whole into memory before the first header line is built, so a failing file leaves no
 * half message. The encoders work on plain strings and can be called on their own. Failures come
 * back as false or an empty string with the reason in error; the only state that changes between
 * calls is a random generator per thread.
 */
#include "platform/mail/mime.h"

#include "platform/os/desktop.h"
#include "platform/os/os.h"
#include "platform/os/textutil.h"
#include "platform/tools/files.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace xb::mail {

namespace {

// The position of a character is its 6-bit value, so encoding indexes this string and decoding
// searches it. The order must not change.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// An encoded word may be 75 characters: "=?UTF-8?B?" and "?=" leave 63, i.e. 45 bytes of text.
constexpr size_t kWordBytes = 45;
constexpr size_t kQpLine = 76;

bool isAscii(std::string_view s)
{
    // Read as unsigned char: with a signed char, bytes from 0x80 up would be negative and pass the
    // test. Empty text counts as ASCII.
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

bool hasLineEnd(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Keeps a value from opening a header line of its own. Each CR and LF is replaced one for one, so
// the length stays and a CRLF pair becomes two blanks.
std::string noLineEnds(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// Length of the UTF-8 sequence starting with byte c (1 for stray bytes).
size_t seqLen(unsigned char c)
{
    // Continuation bytes 0x80 to 0xBF also count as 1, so a caller stepping through malformed text
    // still moves forward.
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

std::string randomHex(size_t n)
{
    // One generator per thread, seeded on the thread's first call, so concurrent senders need no
    // lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string s;
    while (s.size() < n) {
        // 16 digits and the terminating NUL. A request for 24 digits takes two rounds, 32 digits,
        // and is then cut.
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)rng());
        s += buf;
    }
    s.resize(n);
    return s;
}

// RFC 5322 date in English names whatever the locale.
std::string mailDate()
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // tm_gmtoff is in seconds east of UTC. The sign is printed apart from the digits: -12600 gives
    // -210 minutes, then 210 / 60 = 3 and 210 % 60 = 30, so "-0330".
    long off = tm.tm_gmtoff / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+',
                  std::labs(off) / 60, std::labs(off) % 60);
    return buf;
}

std::string contentType(std::string_view file)
{
    static const std::pair<const char*, const char*> types[] = {
        {".pdf", "application/pdf"},  {".txt", "text/plain"},       {".csv", "text/csv"},
        {".htm", "text/html"},        {".html", "text/html"},       {".xml", "application/xml"},
        {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},      {".png", "image/png"},
        {".gif", "image/gif"},        {".tif", "image/tiff"},       {".zip", "application/zip"},
        {".doc", "application/msword"}, {".xls", "application/vnd.ms-excel"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".odt", "application/vnd.oasis.opendocument.text"},
        {".kml", "application/vnd.google-earth.kml+xml"},
    };
    // Only the text from the last dot counts, in lower case: "Plan.PDF" is found as ".pdf", while
    // "a.tar.gz" looks up ".gz" and falls through to the general binary type.
    auto dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext(file.substr(dot));
        for (auto& c : ext)
            c = char(std::tolower((unsigned char)c));
        for (auto& [e, t] : types)
            if (ext == e)
                return t;
    }
    return "application/octet-stream";
}

std::string baseName(const std::string& path)
{
    // Both separators end a directory, so the path of the sender's machine stays out of the
    // attachment name.
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readFile(const std::string& name, std::string& bytes, std::string& error)
{
    std::string path = resolvePath(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is saved before anything else runs, since the logging call could overwrite it
        // before strerror uses it.
        int err = errno;
        os::logFailure("open", path, err);
        error = "attachment not readable: " + name + " (" + std::strerror(err) + ")";
        return false;
    }
    std::ostringstream ss;
    // An empty file sets failbit on ss because nothing was inserted. That flag is not tested, so
    // the file is attached with no bytes.
    ss << in.rdbuf();
    if (in.bad()) {
        error = "attachment not readable: " + name;
        return false;
    }
    bytes = ss.str();
    return true;
}

// Stops at the first bad entry and puts the kind of recipient before parseAddress's reason, as in
// "recipient: empty address". Entries parsed before it stay in out.
bool parseList(const std::vector<std::string>& list, const char* what, std::vector<Address>& out,
               std::string& error)
{
    for (const auto& text : list) {
        Address a;
        if (!parseAddress(text, a, error)) {
            error = std::string(what) + ": " + error;
            return false;
        }
        out.push_back(std::move(a));
    }
    return true;
}

std::string formatAddress(const Address& a)
{
    return a.name.empty() ? a.addr : encodeDisplayName(a.name) + " <" + a.addr + ">";
}

// "Name: a, b" folded after each address so that no line grows past the limit.
std::string addressHeader(const char* name, const std::vector<Address>& list)
{
    std::string h = std::string(name) + ": ";
    for (size_t i = 0; i < list.size(); ++i) {
        // The comma stays on the old line and the next one starts with a blank, which marks it as
        // a continuation. An empty list would leave a bare header, so callers test for that first.
        if (i)
            h += ",\r\n ";
        h += formatAddress(list[i]);
    }
    return h + "\r\n";
}

bool validHeaderName(std::string_view name)
{
    // Blanks, control characters and bytes outside ASCII are refused along with the colon, which
    // would end the name early. A line end in a name would start another header line.
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7F || c == ':')
            return false;
    return true;
}

// The addresses after parsing, so that buildMessage formats what parseMessage accepted instead of
// splitting the text again. bcc is kept for the recipient check; no header is written from it.
struct Parsed {
    Address from;
    std::vector<Address> to, cc, bcc;
};

bool parseMessage(const MailMessage& msg, Parsed& p, std::string& error)
{
    if (trimSpace(msg.from).empty()) {
        error = "no sender";
        return false;
    }
    if (!parseAddress(msg.from, p.from, error)) {
        error = "sender: " + error;
        return false;
    }
    if (!parseList(msg.to, "recipient", p.to, error) || !parseList(msg.cc, "copy recipient", p.cc, error) ||
        !parseList(msg.bcc, "blind-copy recipient", p.bcc, error))
        return false;
    // Any one of the three lists is enough, so a message with nothing but blind copies passes.
    if (p.to.empty() && p.cc.empty() && p.bcc.empty()) {
        error = "no recipient";
        return false;
    }
    for (const auto& [name, value] : msg.headers) {
        if (!validHeaderName(name)) {
            error = "invalid header name: " + name;
            return false;
        }
    }
    // This looks only for the file's existence. buildMessage opens it later, when it may have
    // gone, so readFile keeps an error path of its own.
    for (const auto& file : msg.attachments) {
        std::string path = resolvePath(file);
        if (file.empty() || !fileExists(path)) {
            error = "attachment not found: " + file;
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseAddress(std::string_view text, Address& out, std::string& error)
{
    std::string_view t = trimSpace(text);
    // Clears what an earlier call left. On failure addr stays empty, but name may already be
    // filled because it is set before the address is checked.
    out = {};
    if (t.empty()) {
        error = "empty address";
        return false;
    }
    // Refused, not blanked: the address goes into header lines and into the SMTP envelope, where a
    // line end would start a new line or command.
    if (hasLineEnd(t)) {
        error = "line end in address";
        return false;
    }
    std::string_view addr = t;
    auto lt = t.rfind('<');
    if (lt != std::string_view::npos && t.back() == '>') {
        addr = t.substr(lt + 1, t.size() - lt - 2);
        std::string_view name = trimSpace(t.substr(0, lt));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        out.name = std::string(name);
    }
    addr = trimSpace(addr);
    if (!os::isMailAddress(addr)) {
        error = "invalid address: " + std::string(t);
        return false;
    }
    if (!isAscii(addr)) {
        error = "address outside ASCII not supported: " + std::string(t);
        return false;
    }
    out.addr = std::string(addr);
    return true;
}

bool checkMessage(const MailMessage& msg, std::string& error)
{
    Parsed p;
    return parseMessage(msg, p, error);
}

std::string base64Encode(std::string_view bytes, bool breakLines)
{
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
    size_t lineLen = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes fill 24 bits, read out as four 6-bit values. With fewer bytes the rest stays
        // zero and '=' stands for the unused characters: "A" is 0x410000, giving 16 and 16, so
        // "QQ==".
        unsigned v = (unsigned char)bytes[i] << 16;
        size_t n = std::min<size_t>(3, bytes.size() - i);
        if (n > 1)
            v |= (unsigned char)bytes[i + 1] << 8;
        if (n > 2)
            v |= (unsigned char)bytes[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += n > 1 ? kB64[(v >> 6) & 63] : '=';
        out += n > 2 ? kB64[v & 63] : '=';
        lineLen += 4;
        // 76 characters hold 57 bytes. The test on i leaves out a break after the last group, so
        // the caller decides how the text ends.
        if (breakLines && lineLen >= 76 && i + 3 < bytes.size()) {
            out += "\r\n";
            lineLen = 0;
        }
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& out)
{
    out.clear();
    unsigned v = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        // Padding ends the data; what follows is not looked at, and leftover bits below a full
        // byte are dropped.
        if (c == '=')
            break;
        const char* p = std::strchr(kB64, c);
        // strchr also finds the terminating NUL of the alphabet, so a NUL in the text needs its
        // own test. Bytes decoded before a bad character stay in out.
        if (!p || !c)
            return false;
        // bits counts the bits not yet written. For "QQ==" v is 16, then 16 * 64 + 16 = 1040 with
        // 12 bits; shifting right by 4 gives 65, "A". Older bits running out of the top of v no
        // longer matter.
        v = (v << 6) | unsigned(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((v >> bits) & 0xFF);
        }
    }
    return true;
}

std::string quotedPrintable(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    std::string line;
    // A soft break ends in '=' and vanishes on decoding; a hard one is a line end of the text
    // itself.
    auto flushLine = [&](bool hardBreak) {
        out += line;
        out += hardBreak ? "\r\n" : "=\r\n";
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        // CRLF, a lone LF and a lone CR each give one hard break. The LF of a pair is skipped, or
        // it would count as a second line.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // A blank before a line end would be lost in transport.
            if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                char b = line.back();
                line.pop_back();
                line += '=';
                line += hex[(unsigned char)b >> 4];
                line += hex[b & 15];
            }
            flushLine(true);
            continue;
        }
        std::string piece;
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
            piece = char(c);
        else
            piece = {'=', hex[c >> 4], hex[c & 15]};
        // One column is kept for the '=' of a soft break. With 72 characters "=C3" still fits and
        // makes 75; with 73 it would make 76, so the line is flushed first. Working by piece never
        // splits an escape.
        if (line.size() + piece.size() > kQpLine - 1)
            flushLine(false);
        line += piece;
    }
    // The last line gets no line end, because buildMessage adds one. That is why a blank at its
    // end must be escaped here too: a space becomes "=20", a tab "=09".
    if (!line.empty()) {
        if (line.back() == ' ' || line.back() == '\t') {
            char b = line.back();
            line.pop_back();
            line += '=';
            line += hex[(unsigned char)b >> 4];
            line += hex[b & 15];
        }
        out += line;
    }
    return out;
}

// ASCII header text folded before blanks so that no line passes the limit (the first line leaves room
// for the header's name); empty when a single word is too long for any line.
static std::string foldedAscii(const std::string& text)
{
    constexpr size_t kFirstLine = 66, kLine = 76;
    if (text.size() <= kFirstLine)
        return text;
    std::string out;
    size_t lineLen = 0, limit = kFirstLine;
    for (size_t i = 0; i < text.size();) {
        // A piece: the blanks before a word and the word.
        size_t wordStart = text.find_first_not_of(" \t", i);
        size_t end = wordStart == std::string::npos ? text.size() : text.find_first_of(" \t", wordStart);
        if (end == std::string::npos)
            end = text.size();
        // The blanks stay in front of their word, so taking out the inserted CRLFs gives back the
        // exact text.
        std::string_view piece = std::string_view(text).substr(i, end - i);
        if (lineLen + piece.size() > limit && i > 0) {
            out += "\r\n";
            lineLen = 0;
            limit = kLine;
        }
        // Checked again after the fold. A first word of 70 characters exceeds 66 and cannot be
        // folded; a later word of 76 makes 77 with its blank. Both return empty.
        if (lineLen + piece.size() > limit)
            return {};
        out += piece;
        lineLen += piece.size();
        i = end;
    }
    return out;
}

std::string encodeHeaderText(std::string_view text)
{
    std::string clean = noLineEnds(text);
    if (isAscii(clean)) {
        // An empty result for text that is not empty means that a word was too long to fold. It
        // then goes on to the encoded words below, which can be split anywhere between characters.
        std::string folded = foldedAscii(clean);
        if (!folded.empty() || clean.empty())
            return folded;
    }
    std::string out;
    for (size_t i = 0; i < clean.size();) {
        // Words end on character boundaries: a reader decodes each word on its own.
        size_t end = i;
        // With two-byte characters, 22 of them take 44 bytes and the next would make 46, so the
        // word ends at 44.
        while (end < clean.size()) {
            size_t n = seqLen((unsigned char)clean[end]);
            if (end + n - i > kWordBytes)
                break;
            end += n;
        }
        if (end == i)
            end = std::min(clean.size(), i + seqLen((unsigned char)clean[i]));
        // Readers drop the white space between neighbouring encoded words, so this fold adds no
        // blank to the decoded text.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64Encode(std::string_view(clean).substr(i, end - i), false) + "?=";
        i = end;
    }
    return out;
}

std::string encodeDisplayName(std::string_view name)
{
    std::string clean = noLineEnds(name);
    if (!isAscii(clean))
        return encodeHeaderText(clean);
    bool atoms = !clean.empty();
    // A dot is not in the set, so "J. Smith" is quoted.
    for (unsigned char c : clean)
        if (!(std::isalnum(c) || c == ' ' || std::strchr("!#$%&'*+-/=?^_`{|}~", c)))
            atoms = false;
    if (atoms)
        return clean;
    std::string q = "\"";
    for (char c : clean) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string encodeFileParameter(std::string_view attribute, std::string_view value)
{
    std::string attr(attribute);
    std::string v = noLineEnds(value);
    bool plain = isAscii(v) && v.size() <= 60 && v.find_first_of("\"\\") == std::string::npos;
    if (plain)
        return attr + "=\"" + v + "\"";
    static const char hex[] = "0123456789ABCDEF";
    // Starts with one empty piece so that back() is valid from the first character on.
    std::vector<std::string> pieces{""};
    for (unsigned char c : v) {
        std::string enc;
        if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c))
            enc = char(c);
        else
            enc = {'%', hex[c >> 4], hex[c & 15]};
        // An escape is added whole or not at all: at 48 characters "%C3" would make 51 and opens a
        // new piece.
        if (pieces.back().size() + enc.size() > 50)
            pieces.emplace_back();
        pieces.back() += enc;
    }
    if (pieces.size() == 1)
        return attr + "*=UTF-8''" + pieces[0];
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            out += ";\r\n ";
        // Numbers count from 0 without gaps, since readers join the pieces by them. Only piece 0
        // names the character set, which holds for the whole value.
        out += attr + "*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
    }
    return out;
}

std::string buildMessage(const MailMessage& msg, std::string& error)
{
    Parsed p;
    if (!parseMessage(msg, p, error))
        return {};
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& name : msg.attachments) {
        std::string bytes;
        if (!readFile(name, bytes, error))
            return {};
        files.emplace_back(baseName(resolvePath(name)), std::move(bytes));
    }

    std::string m;
    m += "Date: " + mailDate() + "\r\n";
    m += addressHeader("From", {p.from});
    if (!p.to.empty())
        m += addressHeader("To", p.to);
    else
        m += "To: undisclosed-recipients:;\r\n";
    if (!p.cc.empty())
        m += addressHeader("Cc", p.cc);
    m += "Subject: " + encodeHeaderText(msg.subject) + "\r\n";
    std::string domain = p.from.addr.substr(p.from.addr.find('@') + 1);
    m += "Message-ID: <" + randomHex(24) + "@" + domain + ">\r\n";
    for (const auto& [name, value] : msg.headers) {
        // BCC addresses stay out of the message, whoever asks for the header.
        std::string lower = name;
        for (auto& c : lower)
            c = char(std::tolower((unsigned char)c));
        if (lower == "bcc")
            continue;
        // parseMessage has checked the name; encodeHeaderText blanks line ends in the value, so
        // one entry cannot become two header lines.
        m += name + ": " + encodeHeaderText(value) + "\r\n";
    }
    m += "MIME-Version: 1.0\r\n";

    const std::string textHeaders =
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n";
    std::string body = quotedPrintable(msg.body);
    // The empty line after the headers is what separates them from the body.
    if (files.empty())
        return m + textHeaders + "\r\n" + body + "\r\n";

    // "=_" cannot occur in quoted-printable or base64 text, so the boundary never clashes with a part.
    std::string boundary = "=_oxa_" + randomHex(24);
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    // The text part comes first. The CRLF after each part's data belongs to the next boundary
    // line, which must start in the first column.
    m += "--" + boundary + "\r\n" + textHeaders + "\r\n" + body + "\r\n";
    for (const auto& [name, bytes] : files) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + contentType(name) + ";\r\n " +
             (isAscii(name) ? encodeFileParameter("name", name) : "name=\"" + encodeHeaderText(name) + "\"") +
             "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment;\r\n " + encodeFileParameter("filename", name) + "\r\n\r\n";
        m += base64Encode(bytes, true) + "\r\n";
    }
    // The trailing "--" marks the end of the last part.
    m += "--" + boundary + "--\r\n";
    return m;
}

}  // namespace xb::mail
