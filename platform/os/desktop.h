// Opening a link, a document, a folder or a mail address with the desktop's handler. Field texts reach
// this, so a text is checked first and handed over only as a web address, a mail address or an existing
// document or folder; the handler is started without a shell, the text as one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xb::os {

enum class LinkKind { Invalid, Web, Mail, Document, Folder };

struct Link {
    LinkKind kind = LinkKind::Invalid;
    std::string target;  // what the handler gets: a URL, "mailto:…" or an absolute path
    std::string reason;  // why an invalid text was refused
};

// Classifies a text (blanks at both ends ignored): "http://…", "https://…" and "www.…" (given
// "http://") are web addresses; "mailto:…" and "name@domain" mail addresses; anything else must name an
// existing folder, or an existing file that is neither executable nor a desktop launcher. Relative paths
// are taken from the current directory; backslashes separate levels; case is ignored.
Link classifyLink(std::string_view text);

// A mail address (or "mailto:" URL) for the mail program; the empty text gives a bare "mailto:".
Link mailtoLink(std::string_view address);

// Syntax of a plain address local@domain: no blanks, no control characters, no specials of the header
// syntax, a dotted domain of letters, digits and hyphens (non-ASCII letters allowed).
bool isMailAddress(std::string_view address);

// Starts the handler for a valid link. With wait false the handler runs on its own (its end is reaped
// in the background) and the result says whether it started; with wait true the result is whether it
// ran and ended with status 0. An invalid link starts nothing and is logged.
bool desktopOpen(const Link& link, bool wait = false);

// Starts a program (looked up in PATH) with its argument vector, argv[0] its name; no shell. With wait
// false it runs on its own (its end is reaped in the background) and the result is 0 when it started;
// with wait true the result is its exit status. -1 when it did not start or did not end normally.
int runProgram(const std::vector<std::string>& argv, bool wait);

// The handler program, "xdg-open" unless changed. Tests install a recorder and alwaysWait, so that every
// open returns only after the handler has ended.
void setDesktopOpener(std::string program, bool alwaysWait = false);

}  // namespace xb::os
