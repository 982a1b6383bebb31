/*
 * Loads, saves and draws one picture, makes one of its colours transparent, and exposes these
 * steps to the runtime through a class table. loadFile, load and setImage replace the image held
 * in the object; saving and drawing read it and answer false while it is null. The transparent
 * colour is kept beside the image and worked into the pixels when it is set or a file is loaded.
 */
#include "platform/xbp/bitmap.h"

#include "platform/macro/registry.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/resources.h"

#include <QFile>
#include <QImageReader>

namespace xb::xbp {

bool XbpBitmap::loadFile(const std::string& path)
{
    // The reader looks at the content, so a picture with a wrong extension still loads.
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (img.isNull())
        return false;
    image_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The colour chosen earlier is applied again, so a program may set it before or after loading
    // a file.
    setTransparentColor(transparent_);
    return true;
}

bool XbpBitmap::load(int resource)
{
    image_ = resourceImage(resource, 16);
    return !image_.isNull();
}

bool XbpBitmap::saveFile(const std::string& path) const
{
    return !image_.isNull() && image_.save(QString::fromStdString(path));
}

void XbpBitmap::setTransparentColor(int colour)
{
    transparent_ = colour;
    QColor c = colorFromXb(colour);
    if (!c.isValid() || image_.isNull())
        return;
    // Without premultiplied alpha the colour bytes can be compared as they are; alpha is masked
    // out of the test. A matching pixel becomes 0 in the image itself, so choosing another colour
    // later does not bring it back.
    image_ = image_.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = c.rgb();
    for (int y = 0; y < image_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < image_.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = 0;
    }
}

bool XbpBitmap::draw(XbpPresSpace& ps, const Value& target) const
{
    if (image_.isNull() || !target.isArray() || target.arrayLen() < 2)
        return false;
    GraPoint a{target[0].toNum(), target[1].toNum()};
    // The corners are inclusive: a picture 100 wide drawn at x = 10 ends at 109.
    GraPoint b{a.x + image_.width() - 1, a.y + image_.height() - 1};
    if (target.arrayLen() >= 4)
        b = {target[2].toNum(), target[3].toNum()};
    return ps.image(image_, a, b);
}

const ClassTable<XbpBitmap>& XbpBitmap::classTable()
{
    using B = XbpBitmap;
    // Built once, on first use, and shared by the bitmaps.
    static const ClassTable<B> t = [] {
        ClassTable<B> c;
        c.member("xSize", [](B& b) { return Value(b.xSize()); })
            .member("ySize", [](B& b) { return Value(b.ySize()); })
            .member("transparentClr", [](B& b) { return Value(b.transparentColor()); },
                    [](B& b, const Value& v) { b.setTransparentColor(int(v.toNum())); })
            .method("new", [](B& b, Args) { return Value(b.shared_from_this()); })
            .method("create", [](B& b, Args) { return Value(b.shared_from_this()); })
            .method("destroy", [](B& b, Args) {
                b.setImage({});
                return Value(b.shared_from_this());
            })
            .method("loadFile", [](B& b, Args a) { return Value(b.loadFile(arg(a, 0).toStr())); })
            // load(cDll, nId): the resource number is the second argument; a single number works too.
            .method("load", [](B& b, Args a) {
                return Value(b.load(int((arg(a, 1).isNumeric() ? arg(a, 1) : arg(a, 0)).toNum())));
            })
            .method("saveFile", [](B& b, Args a) { return Value(b.saveFile(arg(a, 0).toStr())); })
            .method("draw", [](B& b, Args a) {
                // An object of another class casts to null, and the method then answers false.
                auto ps = arg(a, 0).isObject() ? std::dynamic_pointer_cast<XbpPresSpace>(arg(a, 0).asObject()) : nullptr;
                return Value(ps && b.draw(*ps, arg(a, 1)));
            });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
