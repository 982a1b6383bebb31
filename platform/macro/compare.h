// The runtime's comparison rules for values.
#pragma once

#include "platform/value/value.h"

namespace xb {

enum class CompareOp { Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// Applies the operator with the runtime's rules: '=' on character values compares up to the length of
// the right operand (EXACT off), '==' exactly; '<' '>' on characters through the German collation;
// numbers, dates and logicals (.F. < .T.) by value; NIL equals only NIL; arrays, blocks and objects by
// identity. Operands of different types raise an argument error through the error block (genCode ARG);
// with a NIL operand '=', '==' and '!=' are allowed. The result on error is what the error block returns.
Value compareValues(const Value& a, const Value& b, CompareOp op);

// Convenience forms without error raising: true when the types differ is false.
bool valuesEqual(const Value& a, const Value& b);       // '='
bool valuesExactEqual(const Value& a, const Value& b);  // '=='
// Ordering for sorting (ASORT without a block): NIL < logical < numeric/date/character by type order,
// then by value. Never raises.
int orderValues(const Value& a, const Value& b);

// Numbers are equal when their 15 significant digits are, so that 0.1 + 0.2 = 0.3 while 1234567890 and
// 1234567891 differ.
bool numbersEqual(double a, double b);

}  // namespace xb
