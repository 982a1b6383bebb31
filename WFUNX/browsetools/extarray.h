// The record window over an external array: a browse over rows the caller computed, whose cells may each
// stand for a record of the window's work area (the map MArkArrRec), with the button bar and keys of a
// list window; and the record actions on the record of the current cell. GUI thread.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;
class XbpZemBrowse;

// Builds the array browse in dialog from the sixteen arguments stored texts pass (dialog, position, size,
// browse number, picture, alias, resize, buttons, file, mask, row menu, rights, take-over, edit, rows,
// search file) and returns it; NIL for a browse number not above 0. Columns are the caller's.
Value TbObjectExTArr(xb::Args args);
// Element index of the current row of the browse registered under number; "" without browse or row.
Value TbExtGetColumns(const Value& number, const Value& index);
// The paging of such a browse: moves MArkArrPos by up to n rows and returns the rows moved; without rows
// the work area goes to its phantom record.
int TbSkipExArray(int n, XbpZemBrowse& browse, const Value& alias);

// The record actions on the record of the current cell (row MArkArrPos, column colPos of MarkArrRec).
// A cell of 0, outside the map or whose record is deleted stands for no record: nothing happens and the
// work area stays where it stood.
bool TbExtGotoRec(const Value& browse, const Value& alias, const Value& recNo = Value());
void TbExtMsKStd(const Value& dialog, const Value& mask, const Value& browse, const Value& alias);
void TbExtMsKDisp(const Value& mask, const Value& browse, const Value& alias, const Value& dialog);
// Deletes the cell's record through the browse's record deletion; a deleted record's map entry becomes 0.
void TbExtDeleteStd(const Value& browse, const Value& alias);
void TbExtTrack(const Value& browse, const Value& alias, const Value& dialog, const Value& mask);
void TbExtDelhistorie(const Value& browse, const Value& alias, const Value& dialog, const Value& mask,
                      const Value& file);
// The mask's alternative new-record routine, once a browse has the number.
void TbNewModusfunc(const Value& number, const Value& block, const Value& mask);

// The tools of a browse: change tracking (not on browses 150 and 151, with the context's DoTracking and a
// field DATAREFNR in alias) and the deletion log (with DoDelhistorie and the table's archive file,
// deletedArchivePath; never on browse 151, nor on 150 when also150).
bool trackingOffered(int number, const Value& alias);
bool deleteLogOffered(int number, const Value& file, bool also150);

void registerExtArrayFunctions();

}  // namespace zem
