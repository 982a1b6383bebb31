/*
 * Draws the separator lines of a sales group and, with the preview switched on, a small trend
 * curve in about its right half. The layout is calculated first, from the group's size and the
 * given line heights, without any drawing. The drawing function then locks the group's
 * presentation space and paints lines, filled box and curve in that order. Each call starts again
 * from the current size.
 */
#include "W32/statistics/saleschart.h"

#include "W32/statistics/salesdisplay.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/part.h"

namespace w32::statistics {

namespace xbp = xb::xbp;

SalesChartGeometry salesChartGeometry(double w, double h, double lineY, double lineJahr, double lineKomplett,
                                      double lineZw, const Value& trend, bool preview)
{
    SalesChartGeometry g;
    for (double y : {lineY, lineJahr, lineZw})
        g.lines.push_back({{105, y}, {w - 5, y}});
    g.lines.push_back({{5, lineKomplett}, {w - 5, lineKomplett}});
    if (!preview || !trend.isArray())
        return g;
    // The curve gets 75 units of height whatever the group's size: zero sits at h - 95 and the
    // largest value at h - 20.
    const double base = h - 95, height = (h - 20) - base;
    g.box = true;
    g.boxFrom = {w / 2 - 10, base - 25};
    g.boxTo = {w - 5, h - 15};
    std::vector<double> values;
    double largest = 0;
    for (const Value& entry : trend.asArray().items) {
        double v = entry.isArray() && entry.arrayLen() > 1 ? entry[1].toNum() : 0;
        // A negative value is drawn as -1 however large it is: with a largest value of 150 that is
        // half a unit under the zero line.
        if (v < 0)
            v = -1;
        largest = std::max(largest, v);
        values.push_back(v);
    }
    // Without a positive value there is no scale to divide by, so the box stays and the curve is
    // left out.
    if (largest <= 0 || values.empty())
        return g;
    // The last point lies one step short of w - 5: w = 610 and 12 values give a step of 25 and
    // points from 305 to 580.
    const double step = (w / 2 - 5) / double(values.size());
    for (size_t k = 0; k < values.size(); ++k)
        g.points.push_back({w / 2 + step * double(k), base + height / largest * values[k]});
    return g;
}

void WuUmsatzResize(const Value& group, const Value& lineY, const Value& lineJahr, const Value& lineKomplett,
                    const Value& lineZw, const Value& disp)
{
    auto grp = xbp::partFromValue(group);
    if (!grp || !grp->isCreated())
        return;
    auto o = ZemDispUmsatz::of(disp);
    const xbp::XbSize size = grp->currentSize();
    const SalesChartGeometry g =
        salesChartGeometry(size.w, size.h, lineY.toNum(), lineJahr.toNum(), lineKomplett.toNum(), lineZw.toNum(),
                           o ? (*o)[DU::TendenzArr] : Value(), zem::ZemDef().getBool(zem::ZD::UmsatzPreview));
    auto ps = xbp::lockPresSpace(*grp);
    if (!ps)
        return;
    auto pt = [](ChartPoint p) { return xbp::GraPoint{p.x, p.y}; };
    // The separators solid, whatever line type the curve left in the group's space.
    ps->setAttrLine(Value::array({Value(), Value(), Value(), Value(xbp::gra::LINETYPE_DEFAULT)}));
    for (const auto& l : g.lines)
        ps->line(pt(l.from), pt(l.to));
    if (!g.box)
        return;
    const Value back = zem::ZemgetBAckClr();
    ps->setAttrArea(Value::array({back.isNumeric() ? back : Value(xb::xbe::clr::WHITE)}));
    // The fill covers what an earlier curve left inside the box, so it must come before the new
    // curve and is needed even when there are no points.
    ps->box(pt(g.boxFrom), pt(g.boxTo), xbp::gra::FILL);
    if (g.points.empty())
        return;
    ps->setAttrMarker(Value::array({Value(), Value(), Value(), Value(), Value(), Value(xbp::gra::MARKER_SMALLCIRCLE)}));
    ps->setAttrLine(Value::array({Value(), Value(), Value(), Value(xbp::gra::LINETYPE_SHORTDASH)}));
    ps->marker(pt(g.points[0]));
    for (size_t k = 1; k < g.points.size(); ++k) {
        ps->line(pt(g.points[k - 1]), pt(g.points[k]));
        ps->marker(pt(g.points[k]));
    }
}

void registerSalesChartFunctions()
{
    xb::registerFunction("WuUmsatzResize", [](xb::Args a) {
        WuUmsatzResize(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5));
        return Value();
    });
}

}  // namespace w32::statistics
