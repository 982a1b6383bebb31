// Bitmaps: pictures loaded from BMP, PNG or JPG files (article pictures) or from the program's
// resource numbers, drawn scaled onto a presentation space (GUI layer sources only).
#pragma once

#include "platform/value/object.h"

#include <QImage>

namespace xb::xbp {

class XbpPresSpace;

class XbpBitmap : public Object {
public:
    std::string className() const override { return "XbpBitmap"; }
    static const ClassTable<XbpBitmap>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    // A file whose content is not a picture leaves the bitmap empty and returns false.
    bool loadFile(const std::string& path);
    // The image of a resource number (the placeholder for an unknown one).
    bool load(int resource);
    bool saveFile(const std::string& path) const;
    int xSize() const { return image_.width(); }
    int ySize() const { return image_.height(); }
    // A colour (palette number or RGB) drawn transparent; clr::DEFAULT for none.
    void setTransparentColor(int colour);
    int transparentColor() const { return transparent_; }
    // Draws the bitmap into the rectangle {x1, y1, x2, y2} (scaled) or at a point (natural size).
    bool draw(XbpPresSpace& ps, const Value& target) const;
    const QImage& image() const { return image_; }
    void setImage(QImage img) { image_ = std::move(img); }

private:
    QImage image_;
    int transparent_ = -255;
};

}  // namespace xb::xbp
