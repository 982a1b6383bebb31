// A calendar date as a Julian day number (2000-01-01 = 2451545); 0 is the empty date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

struct Date {
    int32_t jd = 0;

    constexpr Date() = default;
    constexpr explicit Date(int32_t julianDay) : jd(julianDay) {}

    // An invalid calendar date (31.02.2024, month 13) gives the empty date.
    static Date fromYmd(int year, int month, int day);
    static Date today();
    static bool validYmd(int year, int month, int day);

    bool empty() const { return jd == 0; }
    // Year, month, day; all 0 for the empty date.
    void toYmd(int& year, int& month, int& day) const;
    int year() const;
    int month() const;
    int day() const;
    // 1 = Sunday … 7 = Saturday, as DOW(); 0 for the empty date.
    int dow() const;

    // "YYYYMMDD", or 8 blanks for the empty date (the DBF and DTOS form).
    std::string toDtos() const;
    // Accepts "YYYYMMDD"; blanks or anything malformed gives the empty date.
    static Date fromDtos(std::string_view s);

    friend constexpr bool operator==(Date a, Date b) { return a.jd == b.jd; }
    friend constexpr auto operator<=>(Date a, Date b) { return a.jd <=> b.jd; }
};

int daysInMonth(int year, int month);

}  // namespace xb
