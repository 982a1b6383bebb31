// A number as the clerk typed it into an edit field, read as a German reads it (1.000 a thousand), so
// that a value the field cannot hold as typed is refused instead of stored changed: digits the picture
// cuts off, decimals it drops or the table field rounds away, a date typed into it. And the label a clerk
// reads beside a field, to name it.
#pragma once

#include "platform/value/value.h"

#include <optional>
#include <string>
#include <utility>

namespace xb {
class Get;
namespace xbp {
class XbpPart;
}
}  // namespace xb

namespace zem {

class TypedNumber {
public:
    // A new number begins: the field got the focus, or the key typed starts the number anew.
    void start();
    // A character typed into the number (a digit, the sign, the decimal key), refused or not by the field.
    void typed(char32_t c, bool refused);
    // Another edit or a move: what was typed is no longer the whole number.
    void interrupt() { whole_ = false; }
    // A character typed into g over the marked range (1-based, as the entry field marks) starts a new
    // number: the field clears on it, the range covers every digit, or an edit left the field without
    // a digit or a sign.
    bool startsAnew(const xb::Get& g, std::pair<int, int> marked) const;

    // What was typed is read as a German reads a number: points between groups of three before the
    // decimal comma are thousands points (1.000, 1.234.567,89), a single point placed otherwise is the
    // decimal key (12.5), any other point makes no number. The number typed with thousands points where
    // the field g holds another (its engine took the first point for the decimal key) and can hold it;
    // nothing otherwise.
    std::optional<double> regrouped(const xb::Get& g, int fieldDecimals) const;

    // Why the number field g cannot hold what was typed as typed (its picture; fieldDecimals: the decimals
    // of the table field it is bound to, -1 for none), naming it label; "" when it can.
    std::string misfit(const xb::Get& g, int fieldDecimals, const std::string& label) const;

private:
    std::string text_;      // the characters typed since the number began
    bool whole_ = false;    // text_ is the whole number
    bool cut_ = false;      // a digit or sign the field refused (decimal zeros after the mark aside)
    bool sawMark_ = false;  // the decimal key was typed since the number began
};

// The label of a control: the text beside it on its row (the nearest one left of it), with the column's
// heading above it first when another control stands between that text and it ("Zugang Lager 3"); the
// field's name when there is none.
std::string controlLabel(const xb::xbp::XbpPart& control, const std::string& fieldName);

}  // namespace zem
