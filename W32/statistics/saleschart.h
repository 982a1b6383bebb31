// The drawing of the monthly sales window: its four separator lines and, with the user's sales preview on,
// the ten-year trend curve in the upper right of its layout group. The geometry is a pure function, which
// the drawing follows. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <vector>

namespace w32::statistics {

using xb::Value;

struct ChartPoint {
    double x = 0, y = 0;
    bool operator==(const ChartPoint&) const = default;
};

struct SalesChartGeometry {
    struct Line {
        ChartPoint from, to;
    };
    // LineY, LineJahr, LineZw, LineKomplett, in drawing order.
    std::vector<Line> lines;
    bool box = false;  // the background box is filled (preview on and a trend there)
    ChartPoint boxFrom, boxTo;
    // The curve from the current year on the left; empty when no value is above 0.
    std::vector<ChartPoint> points;
};

// Where everything lies in a group of width w and height h (origin bottom left, y up). The trend is the
// ten-entry array {year, value}; a negative value is drawn as -1 (in a copy: the trend stays as stored).
SalesChartGeometry salesChartGeometry(double w, double h, double lineY, double lineJahr, double lineKomplett,
                                      double lineZw, const Value& trend, bool preview);

// Draws into the layout group: the lines always, the curve over its box when the user's UmsatzPreview is
// on and the parameter object holds a trend.
void WuUmsatzResize(const Value& group, const Value& lineY, const Value& lineJahr, const Value& lineKomplett,
                    const Value& lineZw, const Value& disp);

void registerSalesChartFunctions();

}  // namespace w32::statistics
