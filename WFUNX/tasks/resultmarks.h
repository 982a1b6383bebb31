// A stored list of records (a task's hits, an address action) taken over into the marks of a module list,
// or removed from them: TBTakeOverMark and TBDElOverMark, called by name from menu entries. The list window
// (a task list, the address actions "201") stands on the record whose memo Ergebnis holds the list in array
// memo form: record numbers of the module's table, or DATAREFNR texts (resolved for the address list
// only). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;

namespace msg {
constexpr int AddToMarks = 160;       // the list already holds marks: yes adds, no replaces
constexpr int RemoveFromMarks = 167;  // remove the stored records from the marks?
}  // namespace msg

// The stored list turned into record numbers: numbers are kept; texts are DATAREFNRs looked up in order
// "AdrDRef" of alias (browse 2000 only; those not found dropped, any other browse gets none).
std::vector<double> storedRecords(const Value& list, int browseNr, const std::string& alias);

// The record numbers of a task's hits as they stand now. records are the numbers stored at the run, refs
// the hits' DATAREFNRs from its result table in the same order: while every number still holds its record,
// the numbers are kept; after a pack or reorganisation of the table under alias the hits are found again by
// DATAREFNR (an order on DATAREFNR alone, else a pass over the table), those deleted since are dropped.
// Without refs the numbers are kept as they are.
std::vector<double> recordsHoldingHits(std::vector<double> records, const std::vector<std::string>& refs,
                                       const std::string& alias);

// Arguments: the list's mask name ("2000"), its browse number (NIL: the mask name's number), the mask of
// the window holding the stored list (NIL: mask name + "TASK"), and the values flag: set, the task's result
// values (memo Data) are not read, as for an address action, which has none.
void TBTakeOverMark(const Value& mask, const Value& browseNr = Value(), const Value& listMask = Value(),
                    const Value& valuesFlag = Value());
void TBDElOverMark(const Value& mask, const Value& browseNr = Value(), const Value& listMask = Value(),
                   const Value& valuesFlag = Value());

void registerResultMarkFunctions();

}  // namespace zem
