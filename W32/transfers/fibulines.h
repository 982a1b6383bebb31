// The fixed-width lines of the two files for the accounting program: the bookings file (one line per
// booking of the journal DtvBuch) and the customer master file (one line per address flagged "J" in
// FIBU). Texts are UTF-8 here; the files hold them in code page 850. Pure functions, any thread.
#pragma once

#include "platform/value/date.h"

#include <string>
#include <vector>

namespace w32::transfers::fibu {

// A booking as stored: the texts at their stored width (RECHNR, KOST1 and EGLS go into the line at that
// width, so the line is 110 + their widths long).
struct Booking {
    std::string konto, gkonto;  // right-aligned account numbers, 7 or 9 wide
    std::string erloes0;        // signed amount in cents, right-aligned
    std::string rechNr, kost1, betext, egls, ustIdNr;
    xb::Date rdate;
};

// The largest amount of whole units the line holds (8 digits).
inline constexpr long long kMaxUnits = 99999999;

// Why the booking does not fit the line, in German for the clerk ("" when it fits): an account or
// contra account that is not a number of at most 5 digits, an amount that is not a whole number of
// cents or has more than 8 digits of units, no booking date.
std::string bookingFault(const Booking& b);

// The line of a booking that fits (bookingFault empty).
std::string bookingLine(const Booking& b);

// An address as stored.
struct Address {
    std::string kunr, titel, vorname, name, zusatz, anrede, strasse, plz, ort, ustIdNr, lcode;
};

// The line of an address: k + 228 characters, k the stored width of KUNR.
std::string customerLine(const Address& a);

// The file's text: the lines joined by CR LF, one CR LF after the last; just CR LF without lines.
std::string fileText(const std::vector<std::string>& lines);

// n as digits with leading zeros in width (the run and line numbers of the marks).
std::string zeroPadded(long long n, int width);

}  // namespace w32::transfers::fibu
