/*
 * Computes the monthly sales table of three years for one host record or for the marked records of
 * a list, with yearly totals and a ten-year trend. WuUmsatzCalc settles the record list in the
 * parameter object, adds up each month through the Seekblock, and then calls WuUmsatzGes, which
 * depends on that list. Both steps move the host and statistics areas and put only the host back
 * on its record. The blocks from salesSeekBlock and salesCompareBlock build the keys from the
 * host's current record, so the host must be positioned before they are evaluated. The sub-total
 * month is shared by all displays.
 */
#include "W32/statistics/salesdisplay.h"

#include "W32/statistics/salesrows.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/businessyear.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <cmath>

namespace w32::statistics {

namespace dbe = xb::dbe;
using xb::Date;

namespace {

// Built from the same macro as the enum DU, so a name's position here is its index into m_. A
// member added to the list appears in both at once.
constexpr const char* kMemberNames[] = {
#define ZEMDISPUMSATZ_NAME(name) #name,
    ZEMDISPUMSATZ_MEMBERS(ZEMDISPUMSATZ_NAME)
#undef ZEMDISPUMSATZ_NAME
};

// Ignores case, as both sides are upper-cased. The result is the member's slot in m_, or -1 for an
// unknown name, which getMember and setMember turn into false.
int memberIndex(std::string_view name)
{
    for (size_t i = 0; i < size_t(DU::Count); ++i)
        if (xb::upperAscii(name) == xb::upperAscii(kMemberNames[i]))
            return int(i);
    return -1;
}

// The sub-total month, shared by every display of the run; GUI thread only.
Value g_subTotalMonth;

std::string amountText(double v) { return xb::xbTransform(Value(v), kAmountPicture); }

// A row of n empty strings rather than unset values, so that a cell without a figure shows as
// blank text and can be tested with toStr().empty().
Value emptyTexts(size_t n)
{
    Value row = Value::array(n);
    for (size_t i = 0; i < n; ++i)
        row[i] = Value("");
    return row;
}

// The value of a statistics row: quantity, gross profit or amount.
double rowValue(dbe::WorkArea& wa, bool quantity, bool grossProfit)
{
    const char* field = quantity ? "MENGE" : grossProfit ? "ROHGEWINN" : "UMSATZ";
    return wa.fieldGet(wa.fieldPos(field)).toNum();
}

// Anything but an array, such as the unset RecordArr of a new object, gives an empty list.
std::vector<uint32_t> recordNumbers(const Value& arr)
{
    std::vector<uint32_t> out;
    if (arr.isArray())
        for (size_t i = 0; i < arr.arrayLen(); ++i)
            out.push_back(uint32_t(arr[i].toNum()));
    return out;
}

}  // namespace

ZemDispUmsatz::ZemDispUmsatz()
{
    (*this)[DU::SubMaske] = Value("");
    (*this)[DU::GesamtBetrag] = Value(0);
    (*this)[DU::GesamtMenge] = Value(0);
    (*this)[DU::Einzel] = Value(true);
    (*this)[DU::Rohgewinn] = Value(false);
    (*this)[DU::File] = Value("WkUmsatz");
    (*this)[DU::Wait] = Value(true);
}

bool ZemDispUmsatz::getMember(std::string_view name, Value& out)
{
    const int i = memberIndex(name);
    if (i < 0)
        return false;
    out = m_[size_t(i)];
    return true;
}

bool ZemDispUmsatz::setMember(std::string_view name, const Value& v)
{
    const int i = memberIndex(name);
    if (i < 0)
        return false;
    m_[size_t(i)] = v;
    return true;
}

// NEW and INIT both hand back the object itself and ignore their arguments; the constructor has
// already set the defaults. shared_from_this needs the object to be held by a shared_ptr, which
// the registered constructor function sees to with make_shared.
bool ZemDispUmsatz::callMethod(std::string_view name, xb::Args, Value& result)
{
    if (xb::upperAscii(name) != "NEW" && xb::upperAscii(name) != "INIT")
        return false;
    result = Value(shared_from_this());
    return true;
}

std::shared_ptr<ZemDispUmsatz> ZemDispUmsatz::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<ZemDispUmsatz>(v.asObject()) : nullptr;
}



Value subTotalMonth() { return g_subTotalMonth; }
void setSubTotalMonth(const Value& month) { g_subTotalMonth = month; }

Value WuUmsatzCalc(const Value& dispValue)
{
    // Row layout of display: 0 to 11 hold the months, or 0 to 15 once the four-row sub-total block
    // is inserted; 16 holds the year labels, 17 the overall total, 18 the column sums and 19 the
    // trend. In values only the month rows and row 16 are filled.
    Value display = Value::array(20), values = Value::array(20);
    auto d = ZemDispUmsatz::of(dispValue);
    if (!d)
        return display;
    ZemDispUmsatz& o = *d;
    const bool quantity = o[DU::Menge].toBool();
    const bool grossProfit = o[DU::Rohgewinn].toBool();
    const Date date = o[DU::Datum].toDate();
    dbe::WorkArea* sales = o[DU::Alias].isString() ? dbe::areaByAlias(o[DU::Alias].asStr()) : nullptr;
    dbe::WorkArea* host = o[DU::HAlias].isString() ? dbe::areaByAlias(o[DU::HAlias].asStr()) : nullptr;
    const Value maskDialog = zem::MskGet(o[DU::Maske]);
    const uint32_t hostRecord = host ? host->recNo() : 0;

    // The records of the last computation, to tell whether the marks changed.
    const std::vector<uint32_t> previous = recordNumbers(o[DU::RecordArr]);
    // The host's current record is the default; marks replace it below only when Einzel is off and
    // the mask's browse has at least one. The old list had to be read before this assignment.
    o[DU::RecordArr] = Value::array({Value(double(hostRecord))});
    if (o[DU::StartYear].isNil() || xb::isEmptyValue(o[DU::StartYear]))
        o[DU::StartYear] = Value(zem::businessStartMonth());
    // Also catches an out-of-range start month that came from the shell: the wrap below is right
    // only for 1 to 12.
    if (o[DU::StartYear].toNum() < 1 || o[DU::StartYear].toNum() > 12)
        o[DU::StartYear] = Value(1);
    const int startMonth = int(o[DU::StartYear].toNum());
    if (!maskDialog.isNil() && !o[DU::Einzel].toBool()) {
        if (auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(o[DU::Maske]))) {
            const Value marks = browse->m(zem::TB::MArkArrTb);
            // A copy: the browse changes its marks in place, and the skip rule compares against them.
            if (marks.isArray() && marks.arrayLen() > 0)
                o[DU::RecordArr] = Value::array(marks.asArray().items);
        }
    }
    const std::vector<uint32_t> records = recordNumbers(o[DU::RecordArr]);
    // Only the record list counts here, not Datum or Menge. A single record is computed again each
    // time; for several, a caller can force a new run by setting RecordCount to a different
    // number. The skip comes before the wait display starts, so nothing has to be ended on this
    // way out.
    const bool skip = records.size() > 1 && o[DU::RecordCount].toNum() == double(records.size()) && records == previous;
    o[DU::RecordCount] = Value(double(records.size()));
    if (skip)
        return display;

    const bool wait = o[DU::Wait].toBool();
    if (wait) {
        zem::ZemDef().ZemStartWait(maskDialog);
        zem::ZemDef().ZemStartWait(o[DU::ReFDialog]);
    }
    // Rows 12 to 15 are set to blanks first because without a sub-total block the month loop never
    // reaches them. With the block the loop overwrites them.
    for (int r : {12, 13, 14, 15, 16, 18})
        display[size_t(r)] = emptyTexts(3);
    values[16] = emptyTexts(3);

    // One column of one month: the sum over the records.
    auto monthSum = [&](int month, int year) {
        double sum = 0;
        // Month padded to two places, then the year: March 2024 gives " 32024", December 2024
        // "122024".
        const std::string period = xb::padL(std::to_string(month), 2) + std::to_string(year);
        for (uint32_t rec : records) {
            // A record that can't be reached is left out of the sum; the other records still
            // count.
            if (!host || !host->goTo(rec) || host->eof())
                continue;
            // The block is called for its side effect, the position of the statistics area. Its
            // result is not used: end of file afterwards means there is no row for this month.
            xb::evalBlockWith(o[DU::Seekblock], o[DU::Alias], Value(""), Value(period), o[DU::HAlias]);
            if (sales && !sales->eof())
                sum += rowValue(*sales, quantity, grossProfit);
        }
        return sum;
    };

    const int y = date.empty() ? Date::today().year() : date.year();
    const Value zwMon = g_subTotalMonth;
    double yearSum[3] = {0, 0, 0};
    int offset = 0;
    for (int i = 1; i <= 12; ++i) {
        // Until the sub-total block is inserted offset is 0 and month i goes to row i - 1; after
        // it, to row i + 3.
        const size_t r = size_t(i + offset - 1);
        display[r] = emptyTexts(4);
        values[r] = Value::array(4);
        int m = i;
        bool wrapped = false;
        // i counts months of the business year, m is the calendar month. With start month 4, i = 9
        // is December, while i = 10 gives 13, becomes January and belongs to the next calendar
        // year.
        if (startMonth != 1) {
            m = i + startMonth - 1;
            if (m > 12) {
                m -= 12;
                wrapped = true;
            }
        }
        display[r][0] = Value(xb::monthName(m));
        values[r][0] = Value(xb::monthName(m));
        for (int col = 0; col < 3; ++col) {
            // Column 0 is the business year that begins in y, columns 1 and 2 the two before. With
            // y = 2024 and start month 4, January in column 1 is read from 2024.
            const int calendarYear = y - col + (wrapped ? 1 : 0);
            const double sum = monthSum(m, calendarYear);
            // A zero month keeps its blank text in display, while values receives the number 0
            // below.
            if (sum != 0) {
                yearSum[col] += sum;
                display[r][size_t(col + 1)] = Value(amountText(sum));
            }
            values[r][size_t(col + 1)] = Value(sum);
            // The label is still blank only in the first month, so each column is labelled once.
            if (display[16][size_t(col)].toStr().empty()) {
                display[16][size_t(col)] = Value(zem::businessYearLabel(y - col, startMonth));
                values[16][size_t(col)] = display[16][size_t(col)];
            }
        }
        // Inserted once, behind the chosen calendar month. With start month 1 and sub-total month
        // 6, June is in row 5, rows 6 to 9 become the block with its text in row 7, and July
        // follows in row 10. yearSum holds the sums up to and including this month. Even month 12
        // fits: its block ends in row 15.
        if (zwMon.isNumeric() && int(zwMon.asNum()) == m && offset == 0) {
            for (size_t k = 1; k <= 4; ++k)
                display[r + k] = emptyTexts(4);
            display[r + 2][0] = Value("Zwischensumme :");
            for (size_t col = 0; col < 3; ++col)
                display[r + 2][col + 1] = Value(amountText(yearSum[col]));
            offset = 4;
        }
    }
    // Must follow the assignment of RecordArr, which it reads. It moves both areas again, but the
    // month sums are finished by now.
    const Value totals = WuUmsatzGes(dispValue);
    display[17] = Value(amountText(totals[0].toNum()));
    display[19] = totals[1];
    for (size_t col = 0; col < 3; ++col)
        display[18][col] = Value(amountText(yearSum[col]));
    o[DU::UmsatzArr] = display;
    o[DU::RealUmsatzArr] = values;
    if (wait) {
        zem::ZemDef().ZemEndWait(maskDialog);
        zem::ZemDef().ZemEndWait(o[DU::ReFDialog]);
    }
    // Record number 0 means there was no host position to return to.
    if (host && hostRecord)
        host->goTo(hostRecord);
    return display;
}

Value WuUmsatzGes(const Value& dispValue)
{
    // Newest year first, with the year as text because it is compared with the text of the field
    // JAHR. The trend is complete with zeros even when the value passed holds no display object.
    Value trend = Value::array(10);
    const int thisYear = Date::today().year();
    for (size_t k = 0; k < 10; ++k)
        trend[k] = Value::array({Value(std::to_string(thisYear - int(k))), Value(0)});
    auto d = ZemDispUmsatz::of(dispValue);
    if (!d)
        return Value::array({Value(0), trend});
    ZemDispUmsatz& o = *d;
    const bool quantity = o[DU::Menge].toBool();
    const bool grossProfit = o[DU::Rohgewinn].toBool();
    dbe::WorkArea* sales = o[DU::Alias].isString() ? dbe::areaByAlias(o[DU::Alias].asStr()) : nullptr;
    dbe::WorkArea* host = o[DU::HAlias].isString() ? dbe::areaByAlias(o[DU::HAlias].asStr()) : nullptr;
    const uint32_t hostRecord = host ? host->recNo() : 0;
    // Sums in cents: many yearly rows of owners summed as doubles drift by a cent.
    long long total = 0, amount = 0, pieces = 0;
    long long years[10] = {};
    // Quantities go through the same scaling, so they too are kept to two decimals; the results
    // are divided by 100 at the end. 19.99 becomes 1999.
    const auto cents = [](double v) { return std::llround(v * 100); };
    std::string title;
    for (uint32_t rec : recordNumbers(o[DU::RecordArr])) {
        if (!host || !host->goTo(rec) || host->eof())
            continue;
        if (o[DU::TitelBlock].isBlock())
            title += " " + xb::evalBlock(o[DU::TitelBlock]).toStr();
        // Evaluated after goTo, since the block may take the owner from the host's current record.
        const std::string owner = xb::evalBlockWith(o[DU::CompareBlock], o[DU::HAlias]).toStr();
        // Owner and kind fill 20 characters, without a period. Owner "4711" padded to 10 and an
        // empty SubMaske give "4711      JAHR      ", the common beginning of all year rows of
        // this owner.
        const std::string key =
            (owner + xb::trimBlanks(o[DU::SubMaske].toStr()) + "JAHR" + std::string(20, ' ')).substr(0, 20);
        if (sales && seekSalesRow(*sales, key)) {
            const int ownerPos = sales->fieldPos("DATAREFNRD"), kindPos = sales->fieldPos("ZUSATZ"),
                      yearPos = sales->fieldPos("JAHR");
            for (; !sales->eof(); sales->skip()) {
                // Ends the walk at the first row of another owner or kind. The comparison relies
                // on the fields keeping their trailing blanks, as the key has them.
                if (sales->fieldGet(ownerPos).toStr() + sales->fieldGet(kindPos).toStr() != key)
                    break;
                const long long v = cents(rowValue(*sales, quantity, grossProfit));
                const std::string year = sales->fieldGet(yearPos).toStr();
                for (size_t k = 0; k < 10; ++k)
                    if (trend[k][0].asStr() == year)
                        years[k] += v;
                // Years older than the trend's ten still count in the total, though they match no
                // trend entry.
                total += v;
            }
        }
        // The separate GESAMT row supplies GesamtBetrag and GesamtMenge. It moves the statistics
        // area, so it has to come after the walk through the year rows.
        xb::evalBlockWith(o[DU::Seekblock], o[DU::Alias], Value("GESAMT"), Value(""), o[DU::HAlias]);
        if (sales && !sales->eof()) {
            // Always a money figure, gross profit or sales, and the next line always the quantity,
            // whichever of them the table itself shows.
            amount += cents(rowValue(*sales, false, grossProfit));
            pieces += cents(rowValue(*sales, true, false));
        }
    }
    if (host && hostRecord)
        host->goTo(hostRecord);
    for (size_t k = 0; k < 10; ++k)
        trend[k][1] = Value(double(years[k]) / 100);
    o[DU::GesamtBetrag] = Value(double(amount) / 100);
    o[DU::GesamtMenge] = Value(double(pieces) / 100);
    o[DU::TitelText] = Value(title);
    o[DU::TendenzArr] = trend;
    return Value::array({Value(double(total) / 100), trend});
}

namespace {

// Ten blanks stand for a missing area, end of file or a missing field, so the key parts behind the
// owner keep their places.
std::string hostOwner(const Value& hostAlias)
{
    dbe::WorkArea* host = hostAlias.isString() ? dbe::areaByAlias(hostAlias.asStr()) : nullptr;
    if (!host || host->eof() || host->fieldPos("DATAREFNR") <= 0)
        return std::string(10, ' ');
    return padCut(host->fieldGet(host->fieldPos("DATAREFNR")).toStr(), 10);
}

}  // namespace

// The texts are captured by copy, so the block may outlive the caller's strings. It expects the
// statistics alias, the kind, the period and the host alias, in the order WuUmsatzCalc passes
// them.
Value salesSeekBlock(const std::string& owner, const std::string& lead, const std::string& kindPrefix)
{
    return Value(xb::makeBlock([owner, lead, kindPrefix](xb::Args a) {
        dbe::WorkArea* sales = xb::arg(a, 0).isString() ? dbe::areaByAlias(xb::arg(a, 0).asStr()) : nullptr;
        if (!sales)
            return Value(false);
        const std::string period = padCut(xb::arg(a, 2).toStr(), 6);
        // With lead "L" and kind "GESAMT" the key is 10 characters of owner, "L", the kind padded
        // to 9, and 6 of period: 26 in all, the same length as with a fixed owner.
        const std::string key =
            owner.empty() ? hostOwner(xb::arg(a, 3)) + lead + padCut(kindPrefix + xb::arg(a, 1).toStr(), 10 - lead.size()) + period
                          : padCut(owner, 20) + period;
        return Value(seekSalesRow(*sales, key));
    }));
}

// Supplies the part in front of the kind for the year key in WuUmsatzGes. It must be given the
// same owner and lead as the seek block, or months and years would come from different rows.
Value salesCompareBlock(const std::string& owner, const std::string& lead)
{
    return Value(xb::makeBlock([owner, lead](xb::Args a) {
        return Value(owner.empty() ? hostOwner(xb::arg(a, 0)) + lead : padCut(owner, 10));
    }));
}

void registerSalesDisplayFunctions()
{
    xb::registerFunction("ZemDispUmsatz", [](xb::Args) { return Value(std::make_shared<ZemDispUmsatz>()); });
    xb::registerFunction("WuUmsatzCalc", [](xb::Args a) { return WuUmsatzCalc(xb::arg(a, 0)); });
    xb::registerFunction("WuUmsatzGes", [](xb::Args a) { return WuUmsatzGes(xb::arg(a, 0)); });
}

}  // namespace w32::statistics
