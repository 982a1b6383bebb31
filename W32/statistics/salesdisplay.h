// The monthly sales display of three fiscal years: its parameter object ZemDispUmsatz and the computation
// WuUmsatzCalc with its totals step WuUmsatzGes, which read the month and year rows of WkUmsatz for the
// current record of a host table or for the marked records of a list. The window and the list prints
// call them; everything runs on the GUI thread.
#pragma once

#include "platform/value/object.h"

#include <array>
#include <string>

namespace w32::statistics {

using xb::Value;

// The members, in the order stored texts know them.
#define ZEMDISPUMSATZ_MEMBERS(X)                                                                             \
    X(Menge) X(RefField) X(Maske) X(SubMaske) X(Text) X(Seekblock) X(CompareBlock) X(UmsatzArr)              \
    X(RealUmsatzArr) X(TendenzArr) X(Datum) X(Alias) X(HAlias) X(GesamtBetrag) X(GesamtMenge) X(Titel)        \
    X(TitelBlock) X(TitelText) X(StartYear) X(RecordArr) X(RecordCount) X(ReFDialog) X(Einzel) X(Rohgewinn)   \
    X(File) X(Wait)

enum class DU {
#define ZEMDISPUMSATZ_ENUM(name) name,
    ZEMDISPUMSATZ_MEMBERS(ZEMDISPUMSATZ_ENUM)
#undef ZEMDISPUMSATZ_ENUM
        Count
};

// One display's parameters and results; created per display or print run and owned by its caller.
// A new object holds the defaults (SubMaske "", the overall figures 0, Einzel true, Rohgewinn false,
// File "WkUmsatz", Wait true); every other member is NIL.
class ZemDispUmsatz : public xb::Object {
public:
    ZemDispUmsatz();
    std::string className() const override { return "ZemDispUmsatz"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

    Value& operator[](DU m) { return m_[size_t(m)]; }
    const Value& operator[](DU m) const { return m_[size_t(m)]; }
    static std::shared_ptr<ZemDispUmsatz> of(const Value& v);

private:
    std::array<Value, size_t(DU::Count)> m_;
};

// The amount picture of month, sub-total and total texts (blanks for 0).
constexpr const char* kAmountPicture = "@Z 99,999,999.99";

// The sub-total month 1..12 after which the display inserts its sub-total block; NIL (no block) until the
// first window sets it. GUI thread.
Value subTotalMonth();
void setSubTotalMonth(const Value& month);

// Computes the display array (20 rows) and the value array of the object and returns the display array;
// 20 empty rows when the marked records are the same as at the last computation (the object's arrays
// then keep their figures). Before the call Menge, Seekblock, CompareBlock, Datum, Alias (the statistics
// area) and HAlias (the host area on its current record) are set. Moves the statistics area, restores
// the host area's record.
Value WuUmsatzCalc(const Value& disp);

// The totals step: {sum of the year rows of RecordArr, ten-year trend}; sets GesamtBetrag, GesamtMenge,
// TitelText and TendenzArr.
Value WuUmsatzGes(const Value& disp);

// The seek and compare blocks of the displays. With an owner given (the overall owners "UMS", "MUMS",
// "CUMS") the seek key is that owner padded to 20 and the period, the kind unused; otherwise the owner is
// the DATAREFNR of the host's current record (padded to 10), then lead ("L" for supplier rows), then
// kindPrefix + kind padded to 10 − lead's length, then the period (blank-padded to 6). The seek block
// positions the statistics area by an exact seek and returns whether the row was found; the compare
// block returns the owner part: owner + lead, or the given owner padded to 10.
Value salesSeekBlock(const std::string& owner, const std::string& lead = "", const std::string& kindPrefix = "");
Value salesCompareBlock(const std::string& owner, const std::string& lead = "");

void registerSalesDisplayFunctions();

}  // namespace w32::statistics
