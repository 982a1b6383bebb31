// The rows of a subscriber list: a text file in the Windows code page, ";"-separated, its first line a
// heading. Each further line becomes a row of 25 elements, of which 1 to 18 can hold values: element k is
// file field k + 1, file field 1 is never read, and a field counts only when a ";" follows it. Double
// quotes are dropped wherever they stand (they do not protect a ";"); every value is trimmed of blanks.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace w32::subscriptions {

inline constexpr size_t kRowLineLimit = 10000;  // characters of one line; the rest continues as a line of its own
inline constexpr int kRowElements = 25;
inline constexpr int kRowFields = 18;           // elements that can receive a value

struct ImportRow {
    int line = 0;  // the line of the file (the heading is line 1)
    std::vector<std::string> elements = std::vector<std::string>(kRowElements);  // element k at [k - 1]
    int fields = 0;  // elements that received a value: 1 to fields
    // The line was longer than the limit: this row is its first part, or (continued) a part after it.
    bool overlong = false;
    bool continued = false;
    const std::string& at(int k) const { return elements[size_t(k - 1)]; }
};

// The rows of every line after the first, in file order, values in UTF-8. text: the bytes of the file
// (Windows code page 1252, or UTF-8 behind its byte-order mark), or with utf8 a text of the program. The
// limit counts bytes. A final line break starts no further line. progress (when given) hears each line
// number, the heading's too.
std::vector<ImportRow> parseRows(std::string_view text, bool utf8 = false,
                                 const std::function<void(int line)>& progress = {});

// The whole file as parseRows takes it; false when it cannot be read.
bool readImportFile(const std::string& path, std::string& text);

// AkGenAdrArr(rows, text, window): the rows as arrays of 25 elements (NIL where no value), each line shown
// as "Einlesen " + number + " ...." on the progress window's detail line.
xb::Value AkGenAdrArr(const xb::Value& text, const xb::Value& window = xb::Value());

}  // namespace w32::subscriptions
