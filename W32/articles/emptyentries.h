// Names that callers reach by name but that do nothing: the line editors of quotations, orders and
// purchase orders behind the details button of their lists (wangep, waufp, wbestp), the per-record
// routine of the sales-quantity article print (WLARTPRGEMAIFUNC), and four names only stored texts can
// call (Alsynch, WLARTPRGEMAGETDAT, PAVEDISPARTIKEL, PAVEDISPTITEL). Each takes any arguments, changes
// nothing and returns NIL.
#pragma once

namespace w32::articles {

inline constexpr const char* kEmptyEntries[] = {"wangep",           "waufp",           "wbestp",
                                                "Alsynch",          "WLARTPRGEMAGETDAT", "WLARTPRGEMAIFUNC",
                                                "PAVEDISPARTIKEL", "PAVEDISPTITEL"};

void registerEmptyEntries();

}  // namespace w32::articles
