// The list print of any open browse, WlStd: the browse's table, one report row per record (the marks or
// all records), through the form choice of the browse's mask name + "_PRN". This form of it prints the
// browse's own fields only; the joined address and article groups come with the list prints.
#pragma once

#include "platform/value/value.h"

namespace zem {

// Offers the forms of the browse with that number (nothing when none is open); mask: the form group's
// name, by default the browse number.
void WlStd(const xb::Value& browseNumber, const xb::Value& mask = xb::Value());

// The print block's work: one run over the browse's table with the chosen form.
void WlStdFunc(const xb::Value& group, const xb::Value& designer, const xb::Value& projectFile,
               const xb::Value& title, const xb::Value& browseNumber);

void registerWlStdFunctions();

}  // namespace zem
