// A row or a column of controls of one common size with one common gap: created, placed, resized and
// centred as one block. The manager draws nothing; its controls are children of its parent window.
#pragma once

#include "platform/xbp/controls.h"

#include <optional>

namespace zem {

struct PointF {
    double x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};
struct SizeF {
    double w = 0, h = 0;
    bool operator==(const SizeF&) const = default;
};
// left, bottom, right, top
struct RectF {
    double l = 0, b = 0, r = 0, t = 0;
    bool operator==(const RectF&) const = default;
};

class GroupManager {
public:
    // A missing parent is the desktop; a missing owner is the parent. size is every part's size.
    GroupManager(xb::xbp::PartRef parent, xb::xbp::PartRef owner, SizeF size);

    double maxDistance = 24;     // the largest gap centring uses; also counted into maxSize
    double currentDistance = 0;  // the gap in use
    bool horizontal = true;      // true: a row left to right; false: a column top to bottom

    GroupManager& addPart(xb::xbp::PartRef part);
    // The creating methods make the control with the manager's parent and part size, create it and add it.
    // The group value goes to the control unchanged.
    std::shared_ptr<xb::xbp::XbpPushButton> createButton(const xb::Value& caption, xb::xbp::NativeCallback activate,
                                                         bool tabStop = true, bool pointerFocus = true, int group = 4);
    // selected is called with the new state (mp1) when the box is ticked or unticked.
    std::shared_ptr<xb::xbp::XbpCheckBox> createCheckBox(const std::string& caption, xb::xbp::NativeCallback selected,
                                                         bool tabStop = true, bool pointerFocus = true, int group = 4);
    // A block as data becomes the data link (its value shown); any other value is shown as it is.
    std::shared_ptr<xb::xbp::XbpSle> createSLE(const xb::Value& data, int bufferLength = 32, bool tabStop = true,
                                               int group = 4);
    std::shared_ptr<xb::xbp::XbpStatic> createText(const std::string& text, int horizAlign = 0, int vertAlign = 4);

    // 1-based; nullptr outside.
    xb::xbp::PartRef part(int index) const;
    int numParts() const { return int(parts_.size()); }

    // Moves the block: its lower left corner goes to pos (in a column that is the last part's corner).
    GroupManager& setPos(PointF pos, bool paint = true);
    // Gives every part a new size; positions stay until the next setPos or center.
    GroupManager& setSize(SizeF size, bool paint = true);
    // A row centred in width from x offset, a column in height from y offset; the gap is the free space
    // divided by the number of parts, at most maxDistance.
    GroupManager& center(double width, double offset = 0);

    std::optional<SizeF> minSize() const { return minSize_; }
    std::optional<SizeF> maxSize() const { return maxSize_; }
    PointF currentPos() const;
    // Part index's lower left corner as the manager computed it (1-based).
    PointF positionOf(int index) const
    {
        return index >= 1 && index <= numParts() ? positions_[size_t(index - 1)] : PointF{};
    }
    SizeF currentSize() const;
    // The parent's rectangle the last center asked to repaint.
    RectF lastRepaint() const { return repaint_; }

private:
    void placeFrom(PointF pos);
    template <class T>
    std::shared_ptr<T> make(const xb::xbp::PartRef& owner);

    xb::xbp::PartRef parent_, owner_;
    SizeF partSize_;
    std::optional<SizeF> minSize_, maxSize_;
    std::vector<xb::xbp::PartRef> parts_;
    std::vector<PointF> positions_;  // as computed, before the platform rounds them to pixels
    PointF oldPos_;
    SizeF oldSize_;
    RectF repaint_;
};

}  // namespace zem
