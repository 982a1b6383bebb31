// A new line of a document: appended at the end or inserted before the current line, taking over a freed
// line ("XXXXXX") before the line table grows. GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::documents {

using xb::Value;

// Lines appended at the end step by this much; the header's LPOSITION holds the last one given.
constexpr double kPositionStep = 2000;

// The position of a line inserted before a line at p whose predecessor in the document is at q (none:
// NIL): the midpoint p - (p - q) / 2, or p / 2 before the first line.
double insertPosition(double p, const Value& q);

// Adds a line to the document of kind letter whose header record headerAlias stands on, in the line table
// lineAlias (order WpNrPos): at the end (position header LPOSITION + 2000, which the header then holds with
// the line's record number in LPOSREC) or, with insert, before the current line. Takes the header's lock
// first (refused while another workstation holds it or the document is being posted: nothing written),
// then the first freed line still freed once locked (it gets a new DATAREFNR: the archive keeps line
// identities), else a new record. The line gets the defaults of a new line, the scope of
// WposAcess(headerBrowseNr) and the cursor; the browse (when given) shows it with the cell editor of its
// article-number column open. Without a line nothing changes and the cursor goes back. Always true.
bool WpostenAppend(const Value& kind, const Value& lineAlias, const Value& headerAlias, const Value& browse,
                   const Value& insert = Value(), const Value& headerBrowseNr = Value());

}  // namespace w32::documents
