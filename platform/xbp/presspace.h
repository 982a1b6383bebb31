// Parts that let the program draw (owner-drawn menu items and menu-bar items) hand it a presentation
// space object around a Qt painter. The drawing functions install the factory that makes one; without
// it the program's drawing callbacks receive NIL.
#pragma once

#include "platform/value/value.h"

#include <functional>

class QPainter;

namespace xb::xbp {

// height and width: the page the program draws on, for the bottom-left origin (width 0: the painter's
// device).
using PresSpaceFactory = std::function<Value(QPainter& painter, int height, int width)>;
// Ends the loan of the painter to a space the factory made.
using PresSpaceRelease = std::function<void(const Value& presSpace)>;
void setPresSpaceFactory(PresSpaceFactory factory, PresSpaceRelease release);

// A presentation space lent to the program for one paint. The painter is gone when the paint ends, so
// the space is made invalid then: a program that kept it draws nowhere (its drawing calls return
// false) instead of on a dead painter. GUI thread only.
class LentPresSpace {
public:
    LentPresSpace(QPainter& painter, int height, int width = 0);
    ~LentPresSpace();
    LentPresSpace(const LentPresSpace&) = delete;
    LentPresSpace& operator=(const LentPresSpace&) = delete;
    const Value& value() const { return ps_; }

private:
    Value ps_;
    PresSpaceRelease release_;
};

}  // namespace xb::xbp
