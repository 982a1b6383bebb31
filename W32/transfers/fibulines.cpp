/*
 * Turns stored bookings and addresses into fixed-width text lines and joins them into a file's
 * text, without reading tables or writing files itself. Checking and building are separate steps:
 * bookingFault names the first reason why a booking cannot be held, and bookingLine then builds
 * the line with no way to report a failure. Both read the amount through centsOf, so they agree on
 * its value.
 */
#include "W32/transfers/fibulines.h"

#include "WFUNX/shell/memotext.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cstdlib>

namespace w32::transfers::fibu {

namespace {

constexpr long long kMaxAccount = 99999;  // five digits

// An empty text passes too, so the callers decide what blank means.
bool allDigits(const std::string& s)
{
    return s.find_first_not_of("0123456789") == std::string::npos;
}

// A trimmed account fits when it is empty or at most five digits as a number ("008400" fits).
bool accountFits(const std::string& stored)
{
    const std::string t = xb::trimBlanks(stored);
    // Eighteen digits fit a long long, so strtoll cannot overflow; leading zeros count towards
    // this length.
    if (!allDigits(t) || t.size() > 18)
        return false;
    return t.empty() || std::strtoll(t.c_str(), nullptr, 10) <= kMaxAccount;
}

// The signed cents of the amount text; false when it is not a whole number.
bool centsOf(const std::string& stored, long long& cents)
{
    std::string t = xb::trimBlanks(stored);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    // A blank text or a sign alone counts as 0 cents; a blank between sign and digits is refused.
    if (!allDigits(t) || t.size() > 15)
        return false;
    cents = t.empty() ? 0 : std::strtoll(t.c_str(), nullptr, 10);
    if (negative)
        cents = -cents;
    return true;
}

// Drops the century of a year: 2024 gives "24".
std::string twoDigits(int n) { return zeroPadded(n % 100, 2); }

// The characters from (0-based) of the text, at most n of them.
std::string chars(const std::string& s, size_t from, size_t n)
{
    // Positions count characters, not bytes, so that an umlaut is not cut in half.
    const size_t start = xb::utf8Offset(s, from);
    const size_t end = xb::utf8Offset(s, from + n);
    return s.substr(start, end - start);
}

std::string field(const std::string& s, size_t width) { return xb::padR(s, width); }

}  // namespace

std::string zeroPadded(long long n, int width)
{
    // A number wider than width comes back uncut and would shift the rest of a line: 123 in width
    // 2 stays "123".
    std::string s = std::to_string(n);
    return s.size() >= size_t(width) ? s : std::string(size_t(width) - s.size(), '0') + s;
}

std::string bookingFault(const Booking& b)
{
    if (!accountFits(b.konto))
        return "das Konto " + xb::trimBlanks(b.konto) + " hat mehr als 5 Stellen";
    if (!accountFits(b.gkonto))
        return "das Gegenkonto " + xb::trimBlanks(b.gkonto) + " hat mehr als 5 Stellen";
    long long cents = 0;
    if (!centsOf(b.erloes0, cents))
        return "der Betrag " + xb::trimBlanks(b.erloes0) + " ist kein Betrag in Cent";
    // Whole units are compared: 9999999999 cents are 99999999 units and fit, one cent more does
    // not.
    if (std::llabs(cents) / 100 > kMaxUnits)
        return "der Betrag hat mehr als 8 Stellen vor dem Komma";
    if (b.rdate.empty())
        return "sie hat kein Buchungsdatum";
    return {};
}

std::string bookingLine(const Booking& b)
{
    long long cents = 0;
    centsOf(b.erloes0, cents);
    const std::string sign = cents < 0 ? "-" : "+";
    const long long whole = std::llabs(cents);
    // For "-12345" the sign is "-", units 123 and part 45, so the amount field holds five blanks,
    // then 12345.
    const long long units = whole / 100, part = whole - units * 100;
    std::string line;
    line.reserve(160);
    line += sign;
    line += std::string(10, ' ');
    line += "00";
    line += zem::BtoNull(xb::trimBlanks(b.gkonto), 5);
    line += b.rechNr;
    line += std::string(6, ' ');
    line += twoDigits(b.rdate.day()) + twoDigits(b.rdate.month()) + twoDigits(b.rdate.year());
    line += zem::BtoNull(xb::trimBlanks(b.konto), 5);
    line += b.kost1;
    line += std::string(10, ' ');
    line += field(b.betext, 30);
    line += b.egls;
    line += field(b.ustIdNr, 13);
    line += "0000";
    line += sign;
    line += xb::padL(std::to_string(units), 8);
    line += zeroPadded(part, 2);
    line += std::string(6, ' ');
    line += "2";
    return line;
}

std::string customerLine(const Address& a)
{
    // Only filled parts add themselves and a blank, so "Dr.", no first name and "Meier" give "Dr.
    // Meier".
    std::string full;
    if (const std::string t = xb::trimBlanks(a.titel); !t.empty())
        full += t + " ";
    if (const std::string v = xb::trimBlanks(a.vorname); !v.empty())
        full += v + " ";
    full = xb::trimBlanks(full + xb::trimBlanks(a.name));
    std::string line = a.kunr;
    line += field(full, 40);
    line += field(a.zusatz, 40);
    line += field(xb::trimBlanks(a.anrede), 30);
    line += field(a.name, 20);
    line += std::string(10, ' ');
    line += field(a.strasse, 30);
    line += field(a.plz, 10);
    line += field(a.ort, 30);
    // "DE123456789" is split into "DE" and "123456789", the latter padded to 13.
    line += field(chars(a.ustIdNr, 0, 2), 2);
    line += field(chars(a.ustIdNr, 2, 13), 13);
    line += field(a.lcode, 3);
    return line;
}

std::string fileText(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\r\n" : "") + lines[i];
    return out + "\r\n";
}

}  // namespace w32::transfers::fibu
