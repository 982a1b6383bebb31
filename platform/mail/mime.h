// Internet mail messages: addresses, header encodings (RFC 2047 words, RFC 2231 parameters) and the MIME
// text of a message with attachments, as the SMTP sender hands it to the server.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xb::mail {

struct MailMessage {
    std::string from;                 // "a@b.de", "Name <a@b.de>" or "\"Name, Vorname\" <a@b.de>"
    std::vector<std::string> to;      // header To and envelope
    std::vector<std::string> cc;      // header Cc and envelope
    std::vector<std::string> bcc;     // envelope only: never written into the message
    std::string subject;              // UTF-8
    std::string body;                 // UTF-8 plain text, any line ends
    std::vector<std::string> attachments;                       // file names, found ignoring case
    std::vector<std::pair<std::string, std::string>> headers;  // further header lines
};

struct Address {
    std::string name;  // display name, may be empty
    std::string addr;  // local@domain, ASCII
};

// Parses one address (blanks at both ends ignored). False with a reason when it is not a valid address;
// addresses outside ASCII are refused because the server would need SMTPUTF8 for them.
bool parseAddress(std::string_view text, Address& out, std::string& error);

// Checks sender, recipients (at least one in To, CC or BCC) and that every attachment is a readable file.
bool checkMessage(const MailMessage& msg, std::string& error);

// The complete message with CRLF line ends, or "" with the reason in error (same checks as above).
std::string buildMessage(const MailMessage& msg, std::string& error);

// Header text: ASCII without line ends stays as it is, anything else becomes UTF-8 "B" encoded words of
// at most 75 characters, separated by folding (CRLF blank). Line ends in the text become blanks.
std::string encodeHeaderText(std::string_view text);
// A display name: plain when it is an atom sequence, quoted when it holds specials, encoded otherwise.
std::string encodeDisplayName(std::string_view name);
// A file name parameter (RFC 2231): name*=UTF-8''%.. or name*0*=…; name*1*=… when long; plain
// name="…" for short ASCII names. Each piece starts a folded line.
std::string encodeFileParameter(std::string_view attribute, std::string_view value);

std::string base64Encode(std::string_view bytes, bool breakLines);
// Ignores line ends and blanks; false on any other character outside the alphabet.
bool base64Decode(std::string_view text, std::string& out);
std::string quotedPrintable(std::string_view text);

}  // namespace xb::mail
