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

// The arrays a recursive walk is inside of, innermost last: an array met again on its own path holds
// itself. Entered arrays leave with the Step that entered them.
class ArrayPath {
public:
    class Step {
    public:
        Step(ArrayPath& path, const Value& array);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        // False when the array was already on the path (a cycle); nothing was entered then.
        bool ok() const { return entered_; }

    private:
        ArrayPath& path_;
        bool entered_ = false;
    };

private:
    std::vector<const ArrayData*> open_;
};

}  // namespace xb
