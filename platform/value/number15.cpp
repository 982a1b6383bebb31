#include "platform/value/number15.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace xb {

void significant15(double v, std::string& digits, int& point)
{
    digits.clear();
    point = 0;
    if (v == 0 || !std::isfinite(v))
        return;
    // to_chars rounds the exact binary value to 15 digits; the exact value of a double is never a tie
    // at the 16th digit of its decimal neighbour, so this equals rounding the decimal neighbour.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    std::string_view s(buf, size_t(r.ptr - buf));
    size_t e = s.find('e');
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    int exp = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
    point = exp + 1;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
}

int compareNumbers(double a, double b)
{
    if (a == b)
        return 0;
    int byValue = a < b ? -1 : 1;
    // Two numbers with one 15-digit form differ by at most one unit of the 15th digit.
    double scale = std::max(std::fabs(a), std::fabs(b));
    if (std::isnan(a) || std::isnan(b) || std::signbit(a) != std::signbit(b) || std::fabs(a - b) > 1e-13 * scale)
        return byValue;
    std::string da, db;
    int pa = 0, pb = 0;
    significant15(a, da, pa);
    significant15(b, db, pb);
    return da == db && pa == pb ? 0 : byValue;
}

}  // namespace xb
