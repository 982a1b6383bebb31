// Customer numbers: the one place that draws them. Every drawer (the next number of an address, a new
// address of a customer group, the subscriber imports) holds the drawing lock, the record lock of the
// client's parameter record, from the look-up until the number is written, and finds held numbers through
// order AdrKunr of a work area it opened once, passing over a run of held numbers by its key positions.
#pragma once

#include "W32/addresses/tablelocks.h"

#include <cstdint>
#include <string>

namespace w32::addresses {

// The width of a customer number as drawn, and the highest number it holds.
constexpr int kCustomerNumberWidth = 5;
constexpr long kLastCustomerNumber = 99999;

// The customer numbers of the address table at path, looked up in a work area of its own.
class CustomerNumbers {
public:
    explicit CustomerNumbers(const std::string& addressPath);
    // False when the table or its order AdrKunr cannot be read: then nothing may be drawn.
    bool ok();
    // Whether an address other than record skip holds n, zero-filled, right-aligned or left-aligned.
    bool held(long n, uint32_t skip = 0);
    // The lowest number from from to to that no address other than record skip holds; 0 when none is.
    long firstFree(long from, long to, uint32_t skip = 0);
    // The first five characters of the last key of order AdrKunr read as a number (0 when they do not
    // begin with digits or the table is empty); -1 when the order cannot be read.
    double highest();

private:
    LookupArea look_;
    int order_ = 0;
    int field_ = 0;
    size_t width_ = 0;
    bool focus();
    bool seekSpelling(const std::string& key, uint32_t skip);
};

// The drawing lock: the parameter record's record lock, taken by lock() unless held already, given back
// when the object goes (after the number is written).
class CustomerNumberDraw {
public:
    CustomerNumberDraw() : hold_(params_.alias()) {}
    // False when the lock cannot be had (message 102 shown).
    bool lock() { return hold_.lock(); }

private:
    ParameterRecord params_;
    RecordHold hold_;
};

// A number as stored: zero-filled to five places.
std::string customerNumberText(long n);

}  // namespace w32::addresses
