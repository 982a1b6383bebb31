// The rows of a laid-out page as the user reads them, for comparing masks with their row tables, and typing
// over a field as the user does.
#pragma once

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/controls.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace w32test {

namespace xbp = xb::xbp;
using xb::Value;

// Where the layout placed a part: its top edge and left edge (y upward), from its layout members.
inline std::pair<double, double> placeOf(xbp::XbpPart& p)
{
    Value y, h, x;
    p.getMember("Ypos", y);
    p.getMember("SYpos", h);
    p.getMember("Xpos", x);
    return {y.toNum() + h.toNum(), x.toNum()};
}
// The controls of a page in rows from the top, each row from the left (labels, fields, boxes, memos); the
// groups one after the other, the left one first.
inline std::vector<std::vector<xbp::PartRef>> partsByRow(xbp::XbpPart& page)
{
    struct Placed {
        double group, top, left;
        xbp::PartRef part;
    };
    std::vector<Placed> placed;
    for (const auto& g : page.childList()) {
        auto grp = zem::XbpZemStatic::of(Value(g));
        if (!grp)
            continue;
        for (const auto& c : g->childList()) {
            const auto [top, left] = placeOf(*c);
            placed.push_back({grp->Ausrichtung.toStr() == "M" ? 1.0 : 0.0, top, left, c});
        }
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.group != b.group ? a.group < b.group : a.top != b.top ? a.top > b.top : a.left < b.left;
    });
    std::vector<std::vector<xbp::PartRef>> rows;
    double rowTop = 1e9, group = -1;
    for (const Placed& p : placed) {
        if (p.group != group || std::abs(p.top - rowTop) > 6) {
            rows.emplace_back();
            rowTop = p.top;
            group = p.group;
        }
        rows.back().push_back(p.part);
    }
    for (auto& r : rows)
        std::stable_sort(r.begin(), r.end(), [](const xbp::PartRef& a, const xbp::PartRef& b) {
            return placeOf(*a).second < placeOf(*b).second;
        });
    return rows;
}
// A row as text: labels by caption, edit fields as FIELD:characters shown:picture, check boxes as [FIELD], combo
// boxes as <FIELD>, memos as {FIELD:characters x rows}; each row left empty between two as "".
inline std::vector<std::string> rowTexts(xbp::XbpPart& page, const std::string& alias)
{
    const double rowHeight = zem::ZemDef().fs(zem::fs::RowHeight).toNum();
    const double charWidth = zem::ZemDef().fs(zem::fs::PixelsPerChar).toNum();
    // A row below a combo box stands 8 pixels lower than below a field.
    constexpr double kComboExtra = 8;
    auto chars = [&](const Value& width) { return std::to_string(int(std::lround(width.toNum() / charWidth))); };
    std::vector<std::string> out;
    double lastTop = 0;
    xbp::XbpPart* group = nullptr;
    for (const auto& row : partsByRow(page)) {
        const double top = placeOf(*row.front()).first;
        if (row.front()->parent().get() == group)
            for (int blank = int(std::floor((lastTop - top - kComboExtra) / rowHeight - 0.5)); blank > 0; --blank)
                out.emplace_back();
        group = row.front()->parent().get();
        lastTop = top;
        std::string text;
        for (const auto& p : row) {
            if (!text.empty())
                text += "|";
            auto name = [&](const Value& org) {
                const std::string f = org.toStr();
                return f.starts_with(alias + "->") ? f.substr(alias.size() + 2) : f;
            };
            if (auto g = zem::XbpGet::of(Value(p)))
                text += name(g->m(zem::GM::OrgField)) + ":" + chars(g->m(zem::GM::SXpos)) + ":" +
                        g->m(zem::GM::Picture).toStr();
            else if (auto m = std::dynamic_pointer_cast<zem::XbpGetMemo>(p))
                text += "{" + name(m->OrgField) + ":" + chars(m->SXpos) + "x" +
                        std::to_string(int(std::lround(m->SYpos.toNum() / rowHeight))) + "}";
            else if (auto c = std::dynamic_pointer_cast<zem::XbpchkBox>(p))
                text += "[" + name(c->OrgField) + "]";
            else if (auto c = std::dynamic_pointer_cast<zem::XbpGetCombobox>(p))
                text += "<" + name(c->OrgField) + ">";
            else if (auto l = std::dynamic_pointer_cast<xbp::XbpStatic>(p))
                text += l->caption.toStr();
        }
        out.push_back(text);
    }
    return out;
}

// Types text over the field's content (selected from its start to its end and deleted) and leaves it with Tab.
inline void typeInto(const std::shared_ptr<zem::XbpGet>& f, const std::string& text)
{
    ASSERT_TRUE(f);
    xbp::setAppFocus(f);
    keytest::settle();
    QWindow* w = f->widget()->window()->windowHandle();
    QTest::keyClick(w, Qt::Key_Home);
    QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    for (char c : text)
        QTest::keyClick(w, c);
    keytest::settle();
    QTest::keyClick(w, Qt::Key_Tab);
    keytest::settle();
}

}  // namespace w32test
