// A customer's open-item totals (WOpdCalc) and the object that carries them, ZemWopDebFooter, which the
// open-item list's footer also keeps its state in and other footers use as a holder of display texts.
#pragma once

#include "platform/value/object.h"

namespace w32::openitems {

using xb::Value;

// Eight public members, all NIL in a new object.
class ZemWopDebFooter : public xb::Object {
public:
    Value OpGesamt, OpFaellig, OpGesperrt, OpMenge, OpStufe, OpDispArr, DataRefNrK, DataRefNrA;

    std::string className() const override { return "ZemWopDebFooter"; }
    static const xb::ClassTable<ZemWopDebFooter>& classTable();
    static std::shared_ptr<ZemWopDebFooter> of(const Value& v);
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;
};

// The class object of stored texts: ZemWopDebFooter():new().
Value ZemWopDebFooterClass();

// Totals the open items of the customer reference (a prefix: "" totals every item) in order WopDebDK:
// OpGesamt the sum of the rests, OpFaellig the rests of the items at dunning level 1 to 4, OpMenge their
// number, OpStufe the count per level, OpGesperrt 0. The item alias defaults to slot 9 of the browse
// number; the other aliases go to the rules as given. The item work area is back on its record and order
// afterwards; the address work area stays where the last rule put it. Sums are exact to the cent.
std::shared_ptr<ZemWopDebFooter> WOpdCalc(const Value& ref, const Value& browse = Value(), const Value& item = Value(),
                                          const Value& params = Value(), const Value& address = Value());

void registerOpenItemTotals();

}  // namespace w32::openitems
