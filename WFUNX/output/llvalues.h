// Report variables and fields: a value of the program becomes the contents text and type code the report
// layer takes. The routines answer nothing; on a thread without the binding they raise its error.
#pragma once

#include "platform/report/job.h"
#include "platform/value/value.h"

#include <string>

namespace zem {

class CountryNames;

// Type codes of definitions under the names the report routines use.
constexpr long LlTypeText = xb::report::kTypeText;
constexpr long LlTypeNumber = xb::report::kTypeNumber;
constexpr long LlTypeDate = xb::report::kTypeDate;
constexpr long LlTypeBoolean = xb::report::kTypeBoolean;
constexpr long LlTypeDrawing = xb::report::kTypeDrawing;
constexpr long LlTypeBarcodeDefault = xb::report::kTypeBarcodeDefault;

// The contents and type of one value: a number as its STR text (not trimmed), a date as its day number
// (an empty date as 1.1.2000's), a logical "T"/"F", anything else WinChar of it ("" for NIL).
struct LlContents {
    std::string contents;
    long type = LlTypeText;
};
LlContents llTyped(int job, const xb::Value& value);

void DefLLVar(int job, const std::string& name, const xb::Value& value);
void DefLLField(int job, const std::string& name, const xb::Value& value);
void DefLLChartField(int job, const std::string& name, const xb::Value& value);
// The country of a document's or letter's address: the variable name holds the country's name as LandSearch
// gives it for code, also at home; address blocks leave it out for a domestic address (isDomestic). names:
// a run's countries looked up already (nullptr: looked up now).
void DefLLCountry(int job, const std::string& name, const std::string& code, CountryNames* names = nullptr);
// Every field of the current work area by its structure letter (names and types: arrays in field order; the
// shorter of the arrays and the structure bounds the walk). asFields: table fields, else variables. Empty
// dates stay empty, false is "N", C fields lose their trailing blanks, memos keep theirs.
void DefLLData(int job, bool asFields, const xb::Value& names, const xb::Value& types);
void DefLLDrawVar(int job, const std::string& name, const std::string& contents);
void DefLLDrawField(int job, const std::string& name, const std::string& contents);
// A type of NIL is LlTypeBarcodeDefault.
void DefLLBArCodeField(int job, const std::string& name, const std::string& contents, const xb::Value& type);

void registerLlValueFunctions();

}  // namespace zem
