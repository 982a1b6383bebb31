// The text of the last message box shown while it lives, as one line (the box's line breaks are blanks
// again); each box still goes on to the box function installed before it.
#pragma once

#include "WFUNX/shell/messagebox.h"

#include <string>
#include <vector>

namespace w32test {

// The text with each run of blanks made one (a box pads its wrapped lines).
inline std::string oneBlank(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// A box's text as one line: its line breaks (new lines, and the ";" of a wrapped line) blanks, each run of
// blanks one.
inline std::string boxLine(std::string text)
{
    for (char& c : text)
        c = c == ';' || c == '\n' ? ' ' : c;
    return oneBlank(text);
}

class BoxTexts {
public:
    BoxTexts()
        : previous_(zem::setMessageBoxFn([this](const zem::MessageBox& box) {
              last.clear();
              for (char c : box.text)
                  if (c != ';' || (!last.empty() && last.back() != ' '))
                      last += c == ';' ? ' ' : c;
              std::string one = oneBlank(last);
              one.erase(one.find_last_not_of(' ') + 1);
              all.push_back(one);
              return previous_ ? previous_(box) : 1;
          }))
    {
    }
    ~BoxTexts() { zem::setMessageBoxFn(previous_); }
    BoxTexts(const BoxTexts&) = delete;
    BoxTexts& operator=(const BoxTexts&) = delete;

    std::string last;
    std::vector<std::string> all;  // every box's text in order, each run of blanks one, none at its end

private:
    zem::MessageBoxFn previous_;
};

}  // namespace w32test
