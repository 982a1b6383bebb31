// Presentation spaces and the graphics functions (GraBox, GraLine, GraMarker, GraStringAt, the
// attribute setters, GraQueryTextBox and retained segments). Coordinates are real numbers with the
// origin at the bottom left and y growing upwards. A presentation space draws onto a painter lent for
// one paint (owner-drawn items), onto the canvas of a part (lockPS, create(oPart:winDevice())), or
// nowhere (measuring only). A part's canvas keeps what was drawn until it is drawn over.
#pragma once

#include "platform/value/object.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;

namespace xb::xbp {

class XbpPart;

namespace gra {
// Box fill modes.
constexpr int FILL = 1;
constexpr int OUTLINE = 2;
constexpr int OUTLINEFILL = 3;
// Line types.
constexpr int LINETYPE_DEFAULT = 0;
constexpr int LINETYPE_DOT = 1;
constexpr int LINETYPE_SHORTDASH = 2;
constexpr int LINETYPE_DASHDOT = 3;
constexpr int LINETYPE_DOUBLEDOT = 4;
constexpr int LINETYPE_LONGDASH = 5;
constexpr int LINETYPE_DASHDOUBLEDOT = 6;
constexpr int LINETYPE_SOLID = 7;
constexpr int LINETYPE_INVISIBLE = 8;
// Marker symbols.
constexpr int MARKER_CROSS = 1;
constexpr int MARKER_PLUS = 2;
constexpr int MARKER_DIAMOND = 3;
constexpr int MARKER_SQUARE = 4;
constexpr int MARKER_SOLIDDIAMOND = 7;
constexpr int MARKER_SOLIDSQUARE = 8;
constexpr int MARKER_DOT = 9;
constexpr int MARKER_SMALLCIRCLE = 10;
constexpr int MARKER_BLANK = 64;
// Indexes (1-based) of the attribute arrays.
constexpr int AL_COLOR = 1, AL_MIXMODE = 2, AL_WIDTH = 3, AL_TYPE = 4, AL_COUNT = 4;
constexpr int AA_COLOR = 1, AA_BACKCOLOR = 2, AA_MIXMODE = 3, AA_BGMIXMODE = 4, AA_SYMBOL = 5, AA_COUNT = 5;
constexpr int AS_COLOR = 1, AS_BACKCOLOR = 2, AS_MIXMODE = 3, AS_BGMIXMODE = 4, AS_BOX = 5, AS_ANGLE = 6,
              AS_SHEAR = 7, AS_DIRECTION = 8, AS_HORIZALIGN = 9, AS_VERTALIGN = 10, AS_EXTRA = 11,
              AS_BREAKEXTRA = 12, AS_COUNT = 12;
constexpr int AM_COLOR = 1, AM_BACKCOLOR = 2, AM_MIXMODE = 3, AM_BGMIXMODE = 4, AM_BOX = 5, AM_SYMBOL = 6,
              AM_COUNT = 6;
// Area symbols: solid fill, or none (only an outline is drawn).
constexpr int AREA_SOLID = 1;
constexpr int AREA_BLANK = 16;
// String alignment: horizontal 1 left (the default), 2 right, 3 centred; vertical 0 on the base line
// (the default), -1 centred on the point, 1 top at the point, 2 bottom at the point.
constexpr int HALIGN_LEFT = 1, HALIGN_RIGHT = 2, HALIGN_CENTER = 3;
constexpr int VALIGN_BASE = 0, VALIGN_HALF = -1, VALIGN_TOP = 1, VALIGN_BOTTOM = 2;
}  // namespace gra

struct GraPoint {
    double x = 0;
    double y = 0;
};

class XbpPresSpace : public Object {
public:
    XbpPresSpace();
    ~XbpPresSpace() override;
    std::string className() const override { return "XbpPresSpace"; }
    static const ClassTable<XbpPresSpace>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    // A space drawing on a painter for the duration of one paint (GUI thread).
    static std::shared_ptr<XbpPresSpace> forPainter(QPainter& painter, int height, int width);
    // Ends that paint: from now on the space has no painter and draws nowhere (GUI thread).
    void endPainterLoan();
    // Binds the space to a part's canvas; NIL (or no part) gives a space that only measures.
    bool create(const std::shared_ptr<XbpPart>& device = nullptr);
    void destroy();
    std::shared_ptr<XbpPart> device() const { return device_.lock(); }

    // The attribute arrays as stored texts pass them; NIL elements keep the current value.
    // Each returns the previous attributes.
    Value setAttrLine(const Value& attrs);
    Value setAttrArea(const Value& attrs);
    Value setAttrString(const Value& attrs);
    Value setAttrMarker(const Value& attrs);
    // Sets the foreground (and background) colour of every attribute set.
    void setColor(int fg, int bg);
    // A compound font name ("10.Arial Bold"); empty: the device's font.
    std::string font() const { return font_; }
    void setFont(const std::string& compoundName) { font_ = compoundName; }
    GraPoint currentPos() const { return pos_; }
    // The drawing area {width, height}.
    std::pair<double, double> pageSize() const;

    bool box(GraPoint a, GraPoint b, int mode = gra::OUTLINE, double hRadius = 0, double vRadius = 0);
    bool line(GraPoint from, GraPoint to);
    bool marker(GraPoint at);
    bool stringAt(GraPoint at, const std::string& text);
    // A menu caption in the box between two corners, left-aligned and centred on the box's height, in
    // the string colour; the letter after "~" is underlined (the hot key), the "~" is not shown.
    bool caption(GraPoint a, GraPoint b, const std::string& text);
    // Draws an image into a rectangle (scaled); used by bitmaps.
    bool image(const QImage& img, GraPoint a, GraPoint b);
    // {{upper left}, {lower left}, {upper right}, {lower right}, {concatenation point}} of a text
    // written at {0, 0}.
    Value queryTextBox(const std::string& text) const;

    // Retained segments: drawing between open and close is kept (not shown) under the returned id.
    int segOpen();
    bool segClose();
    bool segDraw(int id);
    bool segDestroy(int id);

    struct Attrs;

private:
    using DrawOp = std::function<void(QPainter&, double height)>;
    bool run(DrawOp op);
    std::unique_ptr<Attrs> a_;
    std::weak_ptr<XbpPart> device_;
    bool hasDevice_ = false;
    std::atomic<QPainter*> painter_{nullptr};  // lent for one paint
    double lentHeight_ = 0;
    double lentWidth_ = 0;
    std::string font_;
    GraPoint pos_;
    std::map<int, std::vector<DrawOp>> segments_;
    int openSegment_ = 0;
    int nextSegment_ = 1;
};

// oPart:lockPS() — this part's own presentation space on its canvas (one per part, its attributes
// kept between calls); unlockPS has nothing to release.
std::shared_ptr<XbpPresSpace> lockPresSpace(XbpPart& part);

// Registers XbpPresSpace(), XbpBitmap() and the Gra… functions, and makes owner-drawn parts hand
// their callbacks a presentation space.
void registerGraphicsFunctions();

}  // namespace xb::xbp
