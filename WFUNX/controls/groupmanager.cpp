/*
 * Builds and lays out a block of equally sized controls. The creating methods configure a control,
 * create it and pass it to addPart, which keeps the part list and the position list parallel and
 * grows the size limits. Placement is a separate step: setPos and center both end in placeFrom,
 * which computes the positions and moves the controls. New parts therefore sit at position 0,0 in
 * the manager's records until one of these runs.
 */
#include "WFUNX/controls/groupmanager.h"

#include "platform/xbp/dialog.h"

#include <algorithm>
#include <cmath>

namespace zem {

using namespace xb;
using namespace xb::xbp;

// owner_ falls back to parent_, so parent_ must stay declared before owner_ in the class: members
// are initialised in declaration order.
GroupManager::GroupManager(PartRef parent, PartRef owner, SizeF size)
    : parent_(parent ? std::move(parent) : appDesktop()), owner_(owner ? std::move(owner) : parent_),
      partSize_(size), oldSize_(size)
{
}

GroupManager& GroupManager::addPart(PartRef part)
{
    parts_.push_back(std::move(part));
    positions_.push_back({});
    // The limits grow only along the block's direction. Three 80 x 20 parts in a row with
    // maxDistance 24 give a minimum of 240 x 20 and a maximum of 288 x 20. Both horizontal and
    // maxDistance are read at each call, so set them before adding parts.
    if (!minSize_) {
        minSize_ = partSize_;
        maxSize_ = partSize_;
    } else if (horizontal) {
        minSize_->w += partSize_.w;
        maxSize_->w += partSize_.w + maxDistance;
    } else {
        minSize_->h += partSize_.h;
        maxSize_->h += partSize_.h + maxDistance;
    }
    return *this;
}

template <class T>
std::shared_ptr<T> GroupManager::make(const PartRef& owner)
{
    auto p = std::make_shared<T>();
    p->configure(parent_, owner, {}, XbSize{int(std::lround(partSize_.w)), int(std::lround(partSize_.h))});
    return p;
}

std::shared_ptr<XbpPushButton> GroupManager::createButton(const Value& caption, NativeCallback activate, bool tabStop,
                                                          bool pointerFocus, int group)
{
    auto b = make<XbpPushButton>(owner_);
    if (activate)
        b->setSlot("activate", std::move(activate));
    b->caption = caption;
    b->group = group;
    b->pointerFocus = pointerFocus;
    b->tabStop = tabStop;
    b->create();
    addPart(b);
    return b;
}

std::shared_ptr<XbpCheckBox> GroupManager::createCheckBox(const std::string& caption, NativeCallback selected,
                                                          bool tabStop, bool /*pointerFocus*/, int group)
{
    auto c = make<XbpCheckBox>(owner_);
    if (selected)
        c->setSlot("selected", std::move(selected));
    c->caption = caption;
    c->group = group;
    c->tabStop = tabStop;
    c->create();
    addPart(c);
    return c;
}

std::shared_ptr<XbpSle> GroupManager::createSLE(const Value& data, int bufferLength, bool tabStop, int group)
{
    auto s = make<XbpSle>(owner_);
    s->bufferLength = bufferLength;
    s->tabStop = tabStop;
    s->group = group;
    s->create();
    // The link must be stored before setData without an argument, which takes the value from it.
    if (data.isBlock()) {
        s->dataLink = data;
        s->setData();
    } else {
        s->setData(data);
    }
    addPart(s);
    return s;
}

std::shared_ptr<XbpStatic> GroupManager::createText(const std::string& text, int horizAlign, int vertAlign)
{
    auto t = make<XbpStatic>(nullptr);
    t->caption = text;
    t->type = xbe::st::TEXT;
    t->options = horizAlign + vertAlign;
    t->create();
    addPart(t);
    return t;
}

PartRef GroupManager::part(int index) const
{
    return index >= 1 && index <= numParts() ? parts_[size_t(index - 1)] : nullptr;
}

// Places every part from the block's lower left corner: a row left to right from part 1, a column upward
// from the last part.
void GroupManager::placeFrom(PointF pos)
{
    const size_t n = parts_.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = horizontal ? k : n - 1 - k;
        // Each position is computed from the start, not from the rounded neighbour, so rounding
        // errors do not add up: with width 80 and gap 10.4 the parts go to 0, 90 and 181.
        PointF p = horizontal ? PointF{pos.x + double(k) * (currentDistance + partSize_.w), pos.y}
                              : PointF{pos.x, pos.y + double(k) * (currentDistance + partSize_.h)};
        positions_[i] = p;
        parts_[i]->setPos(XbPoint{int(std::lround(p.x)), int(std::lround(p.y))});
    }
}

GroupManager& GroupManager::setPos(PointF pos, bool /*paint*/)
{
    if (parts_.empty())
        return *this;
    oldPos_ = currentPos();
    placeFrom(pos);
    return *this;
}

GroupManager& GroupManager::setSize(SizeF size, bool /*paint*/)
{
    auto kept = parts_;
    auto keptPos = positions_;
    // Measured before partSize_ changes, because currentSize uses it.
    oldSize_ = currentSize();
    partSize_ = size;
    minSize_.reset();
    maxSize_.reset();
    parts_.clear();
    positions_.clear();
    for (auto& p : kept) {
        p->setSize(XbSize{int(std::lround(size.w)), int(std::lround(size.h))});
        addPart(p);
    }
    // addPart filled the list with zero positions; the former ones go back in.
    positions_ = keptPos;
    return *this;
}

GroupManager& GroupManager::center(double width, double offset)
{
    if (parts_.empty())
        return *this;
    const SizeF before = currentSize();
    const double n = double(parts_.size());
    const double part = horizontal ? partSize_.w : partSize_.h;
    double free = width - n * part - offset;
    // Dividing by n rather than n - 1 leaves half a gap at each end: three parts of 80 in 300 have
    // 60 free, so the gap is 20 and the start 10.
    currentDistance = parts_.size() > 1 ? std::min(maxDistance, std::max(0.0, free / n)) : 0;
    double start = (width - n * part - (n - 1) * currentDistance) / 2 + offset;
    // Parts too wide for the space would start before the offset; they overrun the far end
    // instead.
    start = std::max(start, offset);
    PointF pos = currentPos();
    (horizontal ? pos.x : pos.y) = start;
    placeFrom(pos);

    const PointF now = currentPos();
    RectF old{oldPos_.x, oldPos_.y, oldPos_.x + oldSize_.w, oldPos_.y + oldSize_.h};
    repaint_ = RectF{std::min(old.l, now.x), std::min(old.b, now.y), std::max(old.r, now.x + before.w),
                     std::max(old.t, now.y + before.h)};
    if (parent_)
        parent_->invalidateRect();
    return *this;
}

PointF GroupManager::currentPos() const
{
    if (positions_.empty())
        return {};
    return horizontal ? positions_.front() : positions_.back();
}

SizeF GroupManager::currentSize() const
{
    // An empty block also reports the size of one part.
    if (positions_.size() < 2)
        return partSize_;
    PointF p = horizontal ? positions_.front() : positions_.back();
    PointF q = horizontal ? positions_.back() : positions_.front();
    return {q.x + partSize_.w - p.x, q.y + partSize_.h - p.y};
}

}  // namespace zem
