// The maps of a stored selection of the address list: the addresses the current task of the open task
// list found, as a KML file of postcode points (ZemShowGe: one placemark per postcode, classed by the
// number of addresses and, in a second folder, by their summed sales) or of postcode areas coloured by the
// classes of the GIS parameters (ZemShowPolyGe). The file is written to temp/<user>/<task name>.kml below
// the working directory and handed to the desktop. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::statistics {

using xb::Value;

namespace kmlmsg {
constexpr int NoResult = 90;         // the task has not run yet: no result table (the task's name)
constexpr int ListNotOpen = 2688;    // the address list or its task list is not open
constexpr int BadTaskName = 2760;    // the task's name cannot be a file name (the name)
constexpr int CannotOpen = 2761;     // a table or the output file cannot be opened (its name)
constexpr int Unplaced = 2762;       // the map is written; so many selected addresses have no position
}  // namespace kmlmsg

// The task list's browse.
constexpr int kTaskListBrowse = 160;

// Arguments: the address list's mask name ("2000"), its browse number (NIL: the mask name's number) and,
// for the points, whether the sales folder is written (NIL: yes). The address list gets its order and
// record back on every way out. The path of the file written, "" when none was (after a message).
std::string ZemShowGe(const Value& mask, const Value& browseNr = Value(), const Value& salesFolder = Value());
std::string ZemShowPolyGe(const Value& mask, const Value& browseNr = Value());

// The file of a task name: "" when the name is empty or could leave the folder (a separator, "..", a
// control character).
std::string kmlFileName(const std::string& taskName);

void registerKmlExportFunctions();

}  // namespace w32::statistics
