// The marks window's array browse: built in a mask window over an array of record numbers of a second
// work area, with its delete button and resize; and the sort of the marks by a column (heading double
// click). GUI thread.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// Builds the array browse in dialog (the arguments as stored texts pass them: position, size, browse
// number, picture flag, alias, resize flag, buttons flag, file, mask, array, parent mask) and returns
// it; NIL for a browse number not above 0. The browse registered under the number is the parent: its
// MArkObject becomes the new browse, which follows it with the cursor (TBarrSync) and deletes marks.
Value TbObjectArr(const Value& dialog, const Value& pos, const Value& size, const Value& number,
                  const Value& picture, const Value& alias, const Value& resize, const Value& buttons,
                  const Value& file, const Value& mask, const Value& array, const Value& parentMask);

// Sorts the marks of the browse registered under number by the key (an expression over alias, the
// marks window's work area), largest first; both browses get the new order. Nothing without marks, a
// marks window, or with the marks browse's TBDoNotindex set.
void TbGenArrIndex(const Value& number, const Value& alias, const Value& key);

void registerArrayBrowseFunctions();

}  // namespace zem
