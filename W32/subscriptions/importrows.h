// The rows of a subscriber list: a text file in the Windows code page, ";"-separated, its first line a
// heading. Each further line becomes a row of 25 elements, of which 1 to 18 can hold values: element k is
// file field k + 1, file field 1 is never read, and a field counts only when a ";" follows it. Double
// quotes are dropped wherever they stand (they do not protect a ";"); every value is trimmed of blanks.
#pragma once

#include "platform/value/codepage.h"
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

// The bytes of a list file as UTF-8: UTF-32 or UTF-16 (little- or big-endian) and UTF-8 behind their
// byte-order marks; without a mark each line as UTF-8 when every byte beyond ASCII belongs to a valid
// sequence, else in the Windows code page 1252. Bytes that are no character become U+FFFD.
std::string importText(std::string_view bytes);

// Why a row may not be stored (empty: it may): a control character, a byte that was no character, or a
// character the tables' code page lacks, naming the file's column (the row's element k is column k + 1),
// which column receives (0 when the row may be stored).
std::string rowFault(const ImportRow& row, xb::CodePage stored, int* column = nullptr);

// The rows of every line after the first, in file order, values in UTF-8. text: the bytes of the file
// (as importText reads them), or with utf8 a text of the program. The limit counts characters. A final
// line break starts no further line. progress (when given) hears each line number, the heading's too.
std::vector<ImportRow> parseRows(std::string_view text, bool utf8 = false,
                                 const std::function<void(int line)>& progress = {});

// The whole file as parseRows takes it; false when it cannot be read.
bool readImportFile(const std::string& path, std::string& text);

// AkGenAdrArr(rows, text, window): the rows as arrays of 25 elements (NIL where no value), each line shown
// as "Einlesen " + number + " ...." on the progress window's detail line.
xb::Value AkGenAdrArr(const xb::Value& text, const xb::Value& window = xb::Value());

}  // namespace w32::subscriptions
