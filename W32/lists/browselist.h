// The list of any open browse, WlStd(browse number[, mask name]): one row per record of the browse's table
// (its marks, or all records within its filter when the print dialog says so) with every field of the
// table, joined with the customer ("Tabelle_Adr."), the supplier ("Tabelle_Lnr.") and the article
// ("Tabelle_Artikel.") the record refers to ("NULL" in every field of a group whose record is missing);
// the parent window's current record as variables, "Sortierfolge", and for the production costs of an
// article (browse 2501) the totals "Kosten_gesamt", "Zuschuss_gesamt" and "Auflage_gesamt".
#pragma once

#include "W32/lists/listframe.h"

namespace w32::lists {

// The production costs of one article, inside the article mask "560".
constexpr int kCostBrowse = 2501;

// Offers the forms of mask name + "_PRN" (the browse number when no name is given); nothing when no
// browse of that number is open.
void WlStd(const Value& browseNumber, const Value& mask = Value());

// The set-up: profile, designer flag, project file, form title, form-choice object (unused), browse number.
void WlStdFunc(const Value& group, const Value& designer, const Value& projectFile, const Value& title,
               const Value& chooser, const Value& browseNumber);

// The joined groups of a run: each empty when the browse's table has no such reference field.
struct JoinedGroups {
    FieldGroup address, article, supplier;
};

// The groups of a browse's table over the joined tables' aliases (empty alias: no such table).
JoinedGroups joinedGroups(const std::string& alias, const std::string& addressAlias, const std::string& articleAlias);

// One row: the record's fields, the joined groups, printed; -99 when the user asked to abort.
int WlStdIfunc(const ZemOutputDefRef& def, const std::string& articleAlias, const std::string& addressAlias,
               const JoinedGroups& groups);

// The totals of the cost browse over its table in its scope and filter, in cents: {costs, subsidies}, and
// the print run (the article's plus its reprints').
struct CostTotals {
    long long costCents = 0, subsidyCents = 0;
    double printRun = 0;
};
CostTotals costTotals(const std::string& costAlias, double articlePrintRun);

void registerBrowseList();

}  // namespace w32::lists
