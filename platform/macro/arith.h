// The runtime's arithmetic operators on values.
//
// Type rules: numbers with every operator; character + character concatenates; character - character
// moves the trailing blanks of the left operand to the end of the result; date + number, number + date,
// date - number give a date (the number truncated to whole days; an empty date stays empty); date - date
// gives the number of days (0 when either date is empty). Anything else raises an argument error
// (genCode ARG; subCode 1081 +, 1082 -, 1083 *, 1084 /, 1085 %, 1088 **, 1080 unary -, 1086 ++,
// 1087 --, 1109 $) through the error block, whose value becomes the result. Division and modulus by zero
// raise ZERODIV (subCode 1340 /, 1341 %).
//
// Decimals of numeric results, which STR and TRANSFORM show: + - % keep the larger decimals of the
// operands, * the sum of them (at most 9), / and ** at least kDefaultDecimals (SET DECIMALS as the
// program runs with it) or the dividend's decimals when larger. Results carry no display width.
#pragma once

#include "platform/value/value.h"

namespace xb {

enum class ArithOp : uint8_t { Add, Sub, Mul, Div, Mod, Pow };

constexpr int kDefaultDecimals = 2;

Value arith(ArithOp op, const Value& a, const Value& b);
// Unary minus.
Value negate(const Value& a);
// ++ and -- (delta +1 or -1) on a number or a date.
Value increment(const Value& a, int delta);
// a $ b: a is a substring of b.
Value contains(const Value& a, const Value& b);

}  // namespace xb
