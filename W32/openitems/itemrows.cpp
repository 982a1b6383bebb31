/*
 * Describes the rows of the terms dialogs as data and turns such rows into labels and bound
 * controls. The layout starts with the last row and works upwards, and within a row each field's
 * position follows from the control placed before it. The controls come back by field name, so
 * callers can disable or equip them afterwards.
 */
#include "W32/openitems/itemrows.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/shell/zemdef.h"

namespace w32::openitems {

using namespace zem;
using xb::Value;

ItemRows termRows(bool customerLookup)
{
    // With the lookup the customer field also gets the picture "99999"; without it both pointers
    // stay null and layItemRows leaves those arguments unset.
    return {
        {{"Netto : ", "NETTO", 3, "@Z 999"}},
        {{"Tage : ", "SKTO1TAGE", 3, "@Z 999"}, {"Skonto 1 : ", "SKTO1PCT", 8, "@Z 9,999.99%"}},
        {{"Bemerkung : ", "BEMERKUNG"}},
        {{"Betrag brutto : ", "SUMMEB", 12, "@Z 99,999,999.99"}, {"Betrag netto : ", "SUMME", 12, "@Z 99,999,999.99"}},
        {{"Kunde : ", "KUNR", 0, customerLookup ? "99999" : nullptr, customerLookup ? "WOpdKunrHlp" : nullptr},
         {"vom : ", "DATUM", 10},
         {"Rechnungs-Nr. : ", "RECHNUNG"}},
    };
}

LaidRows layItemRows(XbpZemStatic& grp, const ItemRows& rows)
{
    constexpr double kGap = 10, kHelpButton = 30, kLabelWidth = 110;
    LayoutCursor cursor;
    cursor.V_y = ZemDef().fs(fs::LabelColumn);
    LaidRows laid;
    // Five rows run as r = 4 down to 0; testing before the decrement keeps the unsigned index from
    // wrapping, also for no rows.
    for (size_t r = rows.size(); r-- > 0;) {
        // Unset for the row's first label and field; the first control placed then fixes the
        // height for the rest of the row.
        Value y;
        double x = 5;
        for (const ItemField& e : rows[r]) {
            laid.labels[e.field] = GrpTxtPos(grp, {.titel = Value(e.label), .x = Value(x), .y = y, .lx = Value(kLabelWidth)});
            const Value at(x + kLabelWidth + kGap);
            if (e.check) {
                auto box = GrpCBoxPos(grp, {.field = Value(e.field), .x = at, .y = y});
                // On failure x and y stay as they were, and the field has a label but no entry in
                // controls.
                if (!box)
                    continue;
                laid.controls[e.field] = box;
                y = Value(box->Ypos.toNum() - 2);
                x = box->Xpos.toNum() + box->SXpos.toNum() + kGap;
                continue;
            }
            FieldArgs f{.field = Value(e.field), .x = at, .y = y};
            if (e.len)
                f.len = Value(e.len);
            if (e.pict)
                f.pict = Value(e.pict);
            if (e.help)
                f.help = Value(e.help);
            auto get = GrpFieldPos(grp, f);
            if (!get)
                continue;
            laid.controls[e.field] = get;
            y = get->m(GM::Ypos);
            // The first field starts at 5 + 110 + 10 = 125. If it is 40 wide, the next label
            // starts at 175, or at 205 when a lookup button needs its room.
            x = get->m(GM::Xpos).toNum() + get->m(GM::SXpos).toNum() + kGap + (e.help ? kHelpButton : 0);
        }
        GrpNewLine();
    }
    return laid;
}

}  // namespace w32::openitems
