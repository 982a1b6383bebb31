// The pages of the client's parameter record as row tables, opened by the page builder of the masks.
#pragma once

#include "WFUNX/mask/parampage.h"

namespace zem {

// The pages (rows from the top).
const PageDef& numberRangesPage();     // WparaNr
const PageDef& salesAccountsPage();    // WparaktoWa
const PageDef& purchaseAccountsPage(); // WparaktoWE
const PageDef& dunningPage();          // WparaMahnung
const PageDef& applicationPage();      // Progpara1

Value WparaNr(const Value& mask = Value(), const Value& rightsKey = Value());
Value WparaktoWa(const Value& mask = Value(), const Value& rightsKey = Value());
Value WparaktoWE(const Value& mask = Value(), const Value& rightsKey = Value());
Value WparaMahnung(const Value& mask = Value(), const Value& rightsKey = Value());
Value Progpara1(const Value& mask = Value(), const Value& rightsKey = Value());

// Registers the page functions and the text-template functions for stored texts.
void registerParamFunctions();

}  // namespace zem
