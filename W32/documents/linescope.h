// The one line table of all documents (WPosten) and its line scope: a line belongs to its document by its
// key NUMMER (the kind letter and the document number, R000042); the line editor shows one document's
// lines by bounding the line order WpNrPos to that key. A freed line holds "XXXXXX" and belongs to none.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// The line order: NUMMER, then the position as fixed-width text.
inline constexpr const char* kLineOrder = "WpNrPos";

// The lines of the document key (e.g. "L000042") in the line order, whatever scope the line editor
// set on the area: each line's identity and record number. Deleted lines are left out.
std::vector<std::pair<std::string, uint32_t>> documentLines(xb::dbe::WorkArea& lines, const std::string& key);

// The key of the document under the cursor of the header list with this browse number (its header slot,
// number field and letter), "XXXXXX" for another browse number, whose scope holds the freed lines.
std::string WposAcess(const Value& headerBrowseNr);

// Keeps the line browse on the lines of the header record under the cursor. Nothing without a window
// whose scope key (INdeXFilter) is set. The same key: the current row is redrawn (refresh). Another key,
// the line table open: the cell edits end, the window and the browse take the new key as scope (all rows
// redrawn with refresh). In both cases the footer sums are computed again.
void WposCheckAcess(const Value& window, const Value& browse, const Value& headerBrowseNr, const Value& lineAlias,
                    const Value& refresh = Value());

// Ends the cell edits of a browse (the browse registered under browseNr when none is given): column 0
// every column that can end one, a column up to the column count only that one, a higher one none; the
// verify flag goes to each column's killRead. With refresh (the default) the current row is redrawn and
// the browse stabilised.
void WposGetEnd(const Value& browse, const Value& refresh = Value(), const Value& verify = Value(),
                const Value& column = Value(), const Value& browseNr = Value());

// A column's value on the current line of lineAlias: unchanged on an article line; on a text line (PTEXT)
// only for a column whose field expression names "->TEXT", else "".
Value WposRetdata(const Value& lineAlias, const Value& value, const Value& fieldExpr);

}  // namespace w32::documents
