// Reading a built message back in the mail tests.
#pragma once

#include "platform/mail/mime.h"

#include <string>

namespace mailtest {

// The header block with folded lines joined (CRLF + blank becomes the blank).
inline std::string unfoldedHeaders(const std::string& msg)
{
    std::string h = msg.substr(0, msg.find("\r\n\r\n") + 2);
    std::string out;
    for (size_t i = 0; i < h.size(); ++i) {
        if (h.compare(i, 3, "\r\n ") == 0) {
            i += 1;
            continue;
        }
        out += h[i];
    }
    return out;
}

// The value of the first header of that name ("" when absent), unfolded.
inline std::string header(const std::string& msg, const std::string& name)
{
    std::string h = "\r\n" + unfoldedHeaders(msg);
    auto p = h.find("\r\n" + name + ": ");
    if (p == std::string::npos)
        return "";
    p += name.size() + 4;
    return h.substr(p, h.find("\r\n", p) - p);
}

// Decodes UTF-8 "B" encoded words; blanks between two words belong to neither.
inline std::string decodeWords(const std::string& text)
{
    std::string out;
    size_t i = 0;
    bool lastWasWord = false;
    while (i < text.size()) {
        auto start = text.find("=?UTF-8?B?", i);
        if (start == std::string::npos) {
            out += text.substr(i);
            break;
        }
        std::string between = text.substr(i, start - i);
        if (!(lastWasWord && between.find_first_not_of(' ') == std::string::npos))
            out += between;
        auto end = text.find("?=", start + 10);
        std::string raw;
        xb::mail::base64Decode(text.substr(start + 10, end - start - 10), raw);
        out += raw;
        i = end + 2;
        lastWasWord = true;
    }
    return out;
}

}  // namespace mailtest
