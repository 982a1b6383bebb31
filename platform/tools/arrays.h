// Array functions of the runtime for C++ callers.
#pragma once

#include "platform/value/value.h"

namespace xb {

// A deep copy: nested arrays are copied too (an array met twice, or one holding itself, is copied
// once and stays shared in the copy); blocks and objects are shared. A non-array is returned as is.
Value cloneArray(const Value& array);

// Sorts items[start, start + count) stably, by orderValues or by the block {|a, b| a before b}.
// The items are only rearranged after every comparison ran, so a block that BREAKs leaves them untouched.
void sortValues(std::vector<Value>& items, size_t start, size_t count, const Value& block);

}  // namespace xb
