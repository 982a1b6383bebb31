// Readers of the shared code tables: the condition and country/language lists of the application
// context, the name of a country, and a record's text in a language. Each opens its table shared,
// reads it and closes it again; a table that cannot be opened gives an empty result.
#pragma once

#include "platform/value/value.h"

#include <map>
#include <string>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

using xb::Value;

// "Kondition - bezeich" of every row of AKondVor whose kind (in capitals) begins with kind, fields as
// stored, sorted in the German collation. Empty when the table is missing or cannot be opened.
Value GetVerCodes(const std::string& kind);

// languages true: "Sprache - Land" of every row of AlCodes with a language; false: "Lcode - Land" of
// every row. Sorted as GetVerCodes; empty when the table is missing or cannot be opened.
Value GetLCodes(bool languages = false);

// The country name of a country code as stored (not trimmed); "" for an empty or unknown code or when
// AlCodes cannot be opened. The code is sought as given, and only that code counts (not a longer one it
// begins, "CH" for "C").
std::string LandSearch(const std::string& code);
// The countries of the codes a run has named, each looked up once: the name (LandSearch) and whether the
// code is the home country's (isDomestic).
class CountryNames {
public:
    struct Country {
        std::string name;
        bool domestic = false;
    };
    const Country& of(const std::string& code);

private:
    std::map<std::string, Country> countries_;
};

// A field of the client's parameter record: params, else the record the context's ValAlias stands on, else
// the first record of the client's MValues (a thread or tool without the context's record); NIL where there
// is no such record or field.
Value clientParameter(const char* field, xb::dbe::WorkArea* params = nullptr);

// The home country: the country code the client's parameter record names in StdLCode (params, else the
// record the context's ValAlias stands on, else the first record of the client's MValues), trimmed and in
// capitals; "" where it names none or there is no such record (then only an address without a code is
// domestic).
std::string homeCountryCode(xb::dbe::WorkArea* params = nullptr);
// A domestic address: its country code (trimmed, any case) is empty or the home country's.
bool isDomestic(const std::string& code, xb::dbe::WorkArea* params = nullptr);
// The country line of an address block in a letter, an invoice or a label: empty for a domestic address
// (a letter at home names no country), else the name of exactly that code in AlCodes as stored ("" for a
// code it does not know).
std::string addressCountryLine(const std::string& code, xb::dbe::WorkArea* params = nullptr);

// The trimmed field text of the record that the open language-text table alias finds under reference
// number + the language code's first three characters in capitals (padded to three), for a kind
// beginning with "T"; else "". The caller's selected work area stays selected.
std::string GetSprache(const std::string& refNr, const std::string& kind, const Value& alias,
                       const std::string& language);

void registerCodeTableFunctions();

}  // namespace zem
