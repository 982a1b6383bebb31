/*
 * Splits a picture string into function flags and a template, and reads typed edit-buffer text as
 * a number. Unknown function letters are ignored rather than rejected.
 */
#include "platform/tools/picture.h"

#include "platform/tools/format.h"

#include <string>

namespace xb {

Picture parsePicture(std::string_view pic)
{
    Picture p;
    if (pic.empty() || pic[0] != '@') {
        p.tmpl = pic;
        return p;
    }
    // The first blank ends the functions: for "@Z 999" end is 2, so funcs is "Z" and tmpl is
    // "999". Without a blank the template stays empty.
    size_t end = pic.find(' ');
    std::string_view funcs = pic.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    p.tmpl = end == std::string_view::npos ? std::string_view() : pic.substr(end + 1);
    for (size_t i = 0; i < funcs.size(); ++i) {
        switch (funcs[i]) {
        case 'Z': case 'z': p.f.zeroBlank = true; break;
        case 'B': case 'b': p.f.leftJustify = true; break;
        case '(': p.f.parens = true; break;
        case 'X': case 'x': p.f.debit = true; break;
        case 'C': case 'c': p.f.credit = true; break;
        case '!': p.f.upper = true; break;
        case 'R': case 'r': p.f.insertLiterals = true; break;
        case 'K': case 'k': p.f.clearOnKey = true; break;
        case 'S': case 's':
            // Digits after S are skipped; i stops on the last one, and the loop's own ++i moves
            // past it.
            while (i + 1 < funcs.size() && funcs[i + 1] >= '0' && funcs[i + 1] <= '9')
                ++i;
            break;
        default: break;
        }
    }
    return p;
}

Value editBufferNumber(std::string_view text)
{
    std::string plain;
    for (char c : alltrim(text)) {
        if (c == '.' || c == ' ')
            continue;
        plain += c == ',' ? '.' : c;
    }
    return xbVal(plain);
}

}  // namespace xb
