// The rows of a page window as the user sees them, for the page tests: labels, fields with their edit
// lengths and pictures, check boxes, empty rows; and the field that has the focus.
#pragma once

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace paramtest {

using zem::GM;
using zem::ZemDef;
using xb::Value;

using RowList = std::vector<std::string>;

struct Item {
    double y, x;
    std::string text;
};

inline void collect(const xb::xbp::XbpPart& part, std::vector<Item>& items)
{
    for (const auto& c : part.childList()) {
        const double x = c->currentPos().x, y = c->currentPos().y;
        if (auto label = std::dynamic_pointer_cast<zem::XbpGetText>(c)) {
            items.push_back({y, x, std::string(xb::trimBlanks(label->caption.toStr()))});
        } else if (auto get = std::dynamic_pointer_cast<zem::XbpGet>(c)) {
            const std::string org = get->m(GM::OrgField).toStr();
            const double perChar = ZemDef().fs(zem::fs::PixelsPerChar).toNum();
            std::string text = org.substr(org.find('>') + 1) + " " +
                               std::to_string(std::lround(get->m(GM::SXpos).toNum() / perChar));
            if (const Value pict = get->m(GM::Picture); pict.isString() && !pict.asStr().empty())
                text += " " + pict.asStr();
            items.push_back({y, x, text});
        } else if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(c)) {
            const std::string org = box->OrgField.toStr();
            items.push_back({y - 2, x, "[x] " + org.substr(org.find('>') + 1)});
        } else {
            collect(*c, items);
        }
    }
}

// The rows of a window from the top: label and fields joined by "|" (a field as name and edit length in
// characters, with its picture), "-" for an empty row; bottom receives the lowest row's y in its group.
inline RowList rowsOf(zem::XbpZemDialog& d, double* bottom)
{
    std::vector<Item> items;
    collect(*d.drawingArea(), items);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::abs(a.y - b.y) > 3 ? a.y > b.y : a.x < b.x;
    });
    const double step = ZemDef().fs(zem::fs::RowHeight).toNum();
    RowList rows;
    double rowY = 0;
    for (const Item& it : items) {
        if (!rows.empty() && std::abs(it.y - rowY) <= 3) {
            rows.back() += "|" + it.text;
            continue;
        }
        if (!rows.empty())
            for (long gaps = std::lround((rowY - it.y) / step) - 1; gaps > 0; --gaps)
                rows.push_back("-");
        rows.push_back(it.text);
        rowY = it.y;
    }
    *bottom = rowY;
    return rows;
}

inline std::string focusedField()
{
    auto focus = xb::xbp::appFocus();
    auto get = std::dynamic_pointer_cast<zem::XbpGet>(focus);
    if (!get)
        return focus ? focus->className() : "none";
    const std::string org = get->m(GM::OrgField).toStr();
    return org.substr(org.find('>') + 1);
}

}  // namespace paramtest
