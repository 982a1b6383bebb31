/*
 * Draws the Gra… primitives for stored texts in Xbase coordinates, whose origin is the bottom-left
 * pixel. A primitive reads the current attributes, packs them with its geometry into a DrawOp and
 * hands that to XbpPresSpace::run. run records it in the open segment, paints it with a lent
 * QPainter, or paints it into the image of a part's CanvasOverlay, in that order of preference.
 * The overlay keeps the image between repaints and follows its host's size. The Gra… functions at
 * the end resolve the presentation space from their first parameter and forward to these methods.
 */
#include "platform/xbp/graphics.h"

#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/part.h"
#include "platform/xbp/presspace.h"
#include "platform/xbp/qtconvert.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace xb::xbp {

// One slot for each attribute, in four groups. The gra constants count from 1 and the vectors from
// 0, hence the "- 1" at each access. NIL means not set, and the drawing code then picks its
// default.
struct XbpPresSpace::Attrs {
    std::vector<Value> line = std::vector<Value>(size_t(gra::AL_COUNT));
    std::vector<Value> area = std::vector<Value>(size_t(gra::AA_COUNT));
    std::vector<Value> str = std::vector<Value>(size_t(gra::AS_COUNT));
    std::vector<Value> mark = std::vector<Value>(size_t(gra::AM_COUNT));
};

namespace {

// A part's canvas: an image the size of its part, shown over its widget; mouse input passes through.
class CanvasOverlay : public QWidget {
public:
    // The host is the Qt parent, so it deletes the canvas, and with it the image, when it goes
    // itself.
    explicit CanvasOverlay(QWidget* host) : QWidget(host)
    {
        // canvasOf finds the canvas again by this name; both strings must stay the same.
        setObjectName(QStringLiteral("xbpCanvas"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(host->rect());
        // At least 1 by 1 pixel: a QImage of size zero is a null image, and no painter can draw on
        // it.
        image = QImage(std::max(1, host->width()), std::max(1, host->height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // A child widget is not told when its parent is resized, so the canvas watches the host's
        // events.
        host->installEventFilter(this);
        show();
        // Puts the canvas above the sibling widgets that exist now; children added later are
        // stacked over it.
        raise();
    }
    // The drawing itself. Painting goes here and paintEvent only copies it, so a repaint needs no
    // DrawOp to run again.
    QImage image;
    // The presentation space lockPresSpace hands out for this part, kept so that later calls get
    // the same one with its attributes and segments.
    std::shared_ptr<XbpPresSpace> ps;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == parentWidget() && e->type() == QEvent::Resize)
            fitToHost();
        // False lets the host still handle its own event.
        return false;
    }

public:
    // Follows the host's size. Drawing calls this first: a hidden window gets its resize event only
    // when it is shown, and what was drawn at the new size before must not be lost then.
    void fitToHost()
    {
        QWidget* host = parentWidget();
        const QSize want(std::max(1, host->width()), std::max(1, host->height()));
        if (geometry() != host->rect())
            setGeometry(host->rect());
        // Drawing calls come through here each time, so an unchanged size must not cost a new
        // image.
        if (image.size() == want)
            return;
        // Keep the drawing at the bottom-left origin when the height changes.
        QImage grown(want, QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        QPainter p(&grown);
        // Growing from 100 to 140 rows draws the old image at y = 40, leaving the new rows on top.
        // Shrinking to 60 gives y = -40 and cuts the top 40 rows off.
        p.drawImage(0, grown.height() - image.height(), image);
        image = grown;
    }
};

// GUI thread: the canvas of a part, made on first use.
CanvasOverlay* canvasOf(XbpPart& part, bool make)
{
    QWidget* host = part.widget();
    if (!host)
        return nullptr;
    // Direct children only: the widget of a child part may carry a canvas of the same name, which
    // belongs to that part.
    auto* c = host->findChild<CanvasOverlay*>(QStringLiteral("xbpCanvas"), Qt::FindDirectChildrenOnly);
    if (!c && make)
        c = new CanvasOverlay(host);
    return c;
}

// The default serves both for an attribute that is not set and for a number that colorFromXb
// cannot turn into a valid colour.
QColor colourOr(const Value& v, const QColor& dflt)
{
    if (!v.isNumeric())
        return dflt;
    QColor c = colorFromXb(int(v.asNum()));
    return c.isValid() ? c : dflt;
}

// Several line types share one Qt style, and a type without a case, such as one not set, is drawn
// solid.
Qt::PenStyle penStyle(int type)
{
    switch (type) {
    case gra::LINETYPE_DOT:
    case gra::LINETYPE_DOUBLEDOT: return Qt::DotLine;
    case gra::LINETYPE_SHORTDASH:
    case gra::LINETYPE_LONGDASH: return Qt::DashLine;
    case gra::LINETYPE_DASHDOT: return Qt::DashDotLine;
    case gra::LINETYPE_DASHDOUBLEDOT: return Qt::DashDotDotLine;
    case gra::LINETYPE_INVISIBLE: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

QPen linePen(const std::vector<Value>& line)
{
    QPen pen(colourOr(line[gra::AL_COLOR - 1], Qt::black));
    // Qt takes width 0 as a cosmetic pen that ignores scaling, so an unset width is raised to 1.
    pen.setWidth(std::max(1, int(line[gra::AL_WIDTH - 1].toNum())));
    pen.setStyle(penStyle(int(line[gra::AL_TYPE - 1].toNum())));
    // Both dash types arrive as DashLine; this sets the short one apart. The pattern counts in pen
    // widths: a pen of width 2 draws 6 pixels and skips 6.
    if (pen.style() == Qt::DashLine && int(line[gra::AL_TYPE - 1].toNum()) == gra::LINETYPE_SHORTDASH)
        pen.setDashPattern({3, 3});
    return pen;
}

// Xbase point to a Qt point: pixel row 0 is the bottom row.
QPointF qp(GraPoint p, double h) { return {p.x, h - 1 - p.y}; }

Value attrArray(const std::vector<Value>& attrs) { return Value::array(std::vector<Value>(attrs)); }

// Changes one attribute group and returns its previous values as an array. An array changes only
// the positions that are not NIL, so {NIL, 3} sets the second slot alone, and surplus elements are
// ignored. Any other value, NIL included, resets the whole group.
Value replaceAttrs(std::vector<Value>& attrs, const Value& with)
{
    // Copied before the change, as the result must show the old values.
    Value old = attrArray(attrs);
    if (with.isArray()) {
        for (size_t i = 0; i < attrs.size() && i < with.arrayLen(); ++i)
            if (!with[i].isNil())
                attrs[i] = with[i];
    } else {
        std::fill(attrs.begin(), attrs.end(), Value());
    }
    return old;
}

// An empty or unreadable name falls back to the font given, so a wrong name never stops the
// drawing.
QFont fontOf(const std::string& name, const QFont& dflt)
{
    if (name.empty())
        return dflt;
    bool ok = false;
    QFont f = fontFromCompoundName(name, &ok);
    return ok ? f : dflt;
}

// Needs an array of at least two elements; otherwise the default applies, which the Gra… functions
// use to pass the current position.
GraPoint pointOf(const Value& v, GraPoint dflt = {})
{
    if (!v.isArray() || v.arrayLen() < 2)
        return dflt;
    return {v[0].toNum(), v[1].toNum()};
}

}  // namespace

XbpPresSpace::XbpPresSpace() : a_(std::make_unique<Attrs>()) {}
XbpPresSpace::~XbpPresSpace() = default;

// Makes a presentation space that draws straight with somebody else's painter. The painter is only
// borrowed: its owner must call endPainterLoan before the painter ends, because a stored text may
// still hold this object afterwards.
std::shared_ptr<XbpPresSpace> XbpPresSpace::forPainter(QPainter& painter, int height, int width)
{
    auto ps = std::make_shared<XbpPresSpace>();
    ps->painter_ = &painter;
    ps->lentHeight_ = height;
    ps->lentWidth_ = width;
    return ps;
}

void XbpPresSpace::endPainterLoan()
{
    // From here on run and pageSize fall back to the device; without one, drawing returns false
    // and the page size is {0, 0}.
    painter_ = nullptr;
}

bool XbpPresSpace::create(const std::shared_ptr<XbpPart>& device)
{
    // Held weakly, as the lock() calls elsewhere show: the canvas owns its presentation space, and
    // a strong reference back would keep the part alive.
    device_ = device;
    hasDevice_ = device != nullptr;
    return true;
}

// Drops targets and segments, but not the attributes, the font or the segment counter, so segment
// numbers are not given out again after a new create.
void XbpPresSpace::destroy()
{
    device_.reset();
    hasDevice_ = false;
    painter_ = nullptr;
    segments_.clear();
    openSegment_ = 0;
}

// The one way to a drawing surface for all primitives. The op gets the surface height along with
// the painter, because it needs it to flip y. The result is false only when there is no surface to
// draw on.
bool XbpPresSpace::run(DrawOp op)
{
    // While a segment is open nothing is painted: the op is stored and the call counts as a
    // success, even without a device.
    if (openSegment_) {
        segments_[openSegment_].push_back(std::move(op));
        return true;
    }
    if (QPainter* p = painter_) {
        checkGuiThread("presentation space");
        // save and restore keep the pen, brush, font and rotation an op sets from leaking into the
        // painter owner's further work.
        p->save();
        op(*p, lentHeight_);
        p->restore();
        return true;
    }
    auto part = device_.lock();
    if (!part || !part->isCreated())
        return false;
    // The lambda works on locals by reference and its result is returned, so the call has to
    // finish before run goes on. The part reference locked above keeps the part alive meanwhile.
    return onGuiResult([&] {
        CanvasOverlay* c = canvasOf(*part, true);
        if (!c)
            return false;
        c->fitToHost();
        {
            QPainter p(&c->image);
            // A painter on an image does not start with the widget's font, so the host's font is
            // set as the fallback.
            p.setFont(fontOf(font_, c->parentWidget()->font()));
            op(p, c->image.height());
        }
        // The inner block has ended the painter on the image by now; update only schedules the
        // repaint that copies it to the screen.
        c->update();
        return true;
    });
}

// Answers for the same surface run would choose: the lent painter's size first, then the part's
// current size.
std::pair<double, double> XbpPresSpace::pageSize() const
{
    if (painter_)
        return {lentWidth_, lentHeight_};
    auto part = device_.lock();
    if (!part)
        return {0, 0};
    XbSize s = part->currentSize();
    return {double(s.w), double(s.h)};
}

Value XbpPresSpace::setAttrLine(const Value& v) { return replaceAttrs(a_->line, v); }
Value XbpPresSpace::setAttrArea(const Value& v) { return replaceAttrs(a_->area, v); }
Value XbpPresSpace::setAttrString(const Value& v) { return replaceAttrs(a_->str, v); }
Value XbpPresSpace::setAttrMarker(const Value& v) { return replaceAttrs(a_->mark, v); }

// The foreground goes to all four groups, the background to the three that have one. DEFAULT as
// background leaves the earlier background values alone.
void XbpPresSpace::setColor(int fg, int bg)
{
    a_->line[gra::AL_COLOR - 1] = Value(fg);
    a_->area[gra::AA_COLOR - 1] = Value(fg);
    a_->str[gra::AS_COLOR - 1] = Value(fg);
    a_->mark[gra::AM_COLOR - 1] = Value(fg);
    if (bg != xbe::clr::DEFAULT) {
        a_->area[gra::AA_BACKCOLOR - 1] = Value(bg);
        a_->str[gra::AS_BACKCOLOR - 1] = Value(bg);
        a_->mark[gra::AM_BACKCOLOR - 1] = Value(bg);
    }
}

// Draws the rectangle between two opposite corners, given in any order; hr and vr are the radii of
// rounded corners.
bool XbpPresSpace::box(GraPoint a, GraPoint b, int mode, double hr, double vr)
{
    // Attributes are resolved here, not inside the op, so a segment replays with the colours in
    // force when it was recorded.
    QPen pen = linePen(a_->line);
    QColor fill = colourOr(a_->area[gra::AA_COLOR - 1], Qt::black);
    const bool blank = int(a_->area[gra::AA_SYMBOL - 1].toNum()) == gra::AREA_BLANK;
    // The current position moves even when run finds nothing to draw on.
    pos_ = b;
    return run([=](QPainter& p, double h) {
        // Both corners belong to the box, as pixels.
        const double x1 = std::round(std::min(a.x, b.x)), x2 = std::round(std::max(a.x, b.x));
        // With h = 100, corners (10, 20) and (30, 40) give a filled rectangle at x 10, y 59, 21 by
        // 21 pixels. Its last row is 79, which is Xbase row 20.
        const double y1 = std::round(std::min(a.y, b.y)), y2 = std::round(std::max(a.y, b.y));
        QRectF r(x1, h - 1 - y2, x2 - x1 + 1, y2 - y1 + 1);
        if ((mode == gra::FILL || mode == gra::OUTLINEFILL) && !blank) {
            if (hr > 0 || vr > 0) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(r, hr, vr);
            } else {
                p.fillRect(r, fill);
            }
        }
        if (mode == gra::OUTLINE || mode == gra::OUTLINEFILL) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // One pixel smaller than the filled rectangle: a pen of width 1 adds a pixel at the
            // right and bottom edges, so both end on the same corners.
            QRectF o(x1, h - 1 - y2, x2 - x1, y2 - y1);
            if (hr > 0 || vr > 0)
                p.drawRoundedRect(o, hr, vr);
            else
                p.drawRect(o);
        }
    });
}

bool XbpPresSpace::line(GraPoint from, GraPoint to)
{
    QPen pen = linePen(a_->line);
    // The end becomes the current position, so GraLine without a start continues from here.
    pos_ = to;
    return run([=](QPainter& p, double h) {
        p.setPen(pen);
        p.drawLine(qp(from, h), qp(to, h));
    });
}

bool XbpPresSpace::marker(GraPoint at)
{
    QColor c = colourOr(a_->mark[gra::AM_COLOR - 1], Qt::black);
    int symbol = int(a_->mark[gra::AM_SYMBOL - 1].toNum());
    // 0 stands for a symbol not set and is drawn as a cross, like the symbols without a case
    // below.
    if (!symbol)
        symbol = gra::MARKER_CROSS;
    pos_ = at;
    return run([=](QPainter& p, double h) {
        const QPointF m = qp(at, h);
        // Half the marker's size: most symbols reach 3 pixels to each side of the point, so the
        // solid square needs 2 * 3 + 1 = 7 pixels.
        const double r = 3;
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::NoBrush);
        switch (symbol) {
        case gra::MARKER_PLUS:
            p.drawLine(m + QPointF(-r, 0), m + QPointF(r, 0));
            p.drawLine(m + QPointF(0, -r), m + QPointF(0, r));
            break;
        case gra::MARKER_DIAMOND:
        case gra::MARKER_SOLIDDIAMOND: {
            QPolygonF d{m + QPointF(0, -r), m + QPointF(r, 0), m + QPointF(0, r), m + QPointF(-r, 0)};
            if (symbol == gra::MARKER_SOLIDDIAMOND)
                p.setBrush(c);
            p.drawPolygon(d);
            break;
        }
        case gra::MARKER_SQUARE: p.drawRect(QRectF(m.x() - r, m.y() - r, 2 * r, 2 * r)); break;
        case gra::MARKER_SOLIDSQUARE: p.fillRect(QRectF(m.x() - r, m.y() - r, 2 * r + 1, 2 * r + 1), c); break;
        case gra::MARKER_DOT: p.fillRect(QRectF(m.x() - 1, m.y() - 1, 3, 3), c); break;
        case gra::MARKER_SMALLCIRCLE:
            p.setRenderHint(QPainter::Antialiasing);
            p.drawEllipse(m, r, r);
            break;
        case gra::MARKER_BLANK: break;
        default:
            p.drawLine(m + QPointF(-r, -r), m + QPointF(r, r));
            p.drawLine(m + QPointF(-r, r), m + QPointF(r, -r));
        }
    });
}

// Draws text at a point, aligned and turned by the string attributes. Unlike line, box and marker
// it leaves the current position as it is.
bool XbpPresSpace::stringAt(GraPoint at, const std::string& text)
{
    QColor c = colourOr(a_->str[gra::AS_COLOR - 1], Qt::black);
    const Value& angle = a_->str[gra::AS_ANGLE - 1];
    // The angle is a direction vector {x, y}: {1, 1} gives 45 degrees and {0, 1} text running
    // upwards. Without a vector the text is level.
    const double degrees =
        angle.isArray() && angle.arrayLen() >= 2 ? std::atan2(angle[1].toNum(), angle[0].toNum()) * 180.0 / M_PI : 0.0;
    const int ha = int(a_->str[gra::AS_HORIZALIGN - 1].toNum());
    const int va = int(a_->str[gra::AS_VERTALIGN - 1].toNum());
    const std::string fontName = font_;
    const QString t = QString::fromStdString(text);
    return run([=](QPainter& p, double h) {
        // Set inside the op, since a lent painter or a replayed segment does not bring this font
        // along.
        if (!fontName.empty())
            p.setFont(fontOf(fontName, p.font()));
        QFontMetricsF fm(p.font());
        const double w = fm.horizontalAdvance(t);
        double dx = ha == gra::HALIGN_RIGHT ? -w : ha == gra::HALIGN_CENTER ? -w / 2 : 0;
        // Offset from the point down to the baseline where Qt starts the text. With ascent 12 and
        // descent 4, top alignment gives 12, half 4 and bottom -4; otherwise the point lies on the
        // baseline.
        double dy = va == gra::VALIGN_HALF     ? (fm.ascent() - fm.descent()) / 2
                    : va == gra::VALIGN_TOP    ? fm.ascent()
                    : va == gra::VALIGN_BOTTOM ? -fm.descent()
                                               : 0;
        p.setPen(c);
        // Moving the origin to the point first makes the text turn about that point, and dx and dy
        // then apply along the turned axes.
        p.translate(at.x, h - 1 - at.y);
        // Qt turns clockwise for positive angles because its y axis points down; the minus sign
        // makes it counterclockwise.
        p.rotate(-degrees);
        p.drawText(QPointF(dx, dy), t);
    });
}

// Draws a single line of text at the left of the rectangle, centred vertically, with the mnemonic
// character underlined. The string's alignment and angle attributes do not apply here.
bool XbpPresSpace::caption(GraPoint a, GraPoint b, const std::string& text)
{
    const QColor c = colourOr(a_->str[gra::AS_COLOR - 1], Qt::black);
    const std::string fontName = font_;
    const QString t = captionText(text);
    return run([=](QPainter& p, double h) {
        if (!fontName.empty())
            p.setFont(fontOf(fontName, p.font()));
        const double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x);
        const double y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
        p.setPen(c);
        p.drawText(QRectF(x1, h - 1 - y2, x2 - x1 + 1, y2 - y1 + 1),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, t);
    });
}

bool XbpPresSpace::image(const QImage& img, GraPoint a, GraPoint b)
{
    if (img.isNull())
        return false;
    // The op owns its copy, so a recorded segment can be replayed after the caller's image is
    // gone. QImage shares its pixels, so this is cheap.
    QImage copy = img;
    return run([=](QPainter& p, double h) {
        const double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x);
        const double y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(x1, h - 1 - y2, x2 - x1 + 1, y2 - y1 + 1), copy);
    });
}

// Measures text without drawing it and returns five points relative to the start of the baseline,
// with y upwards. The base font is that of the created part, else of the lent painter, else of the
// application.
Value XbpPresSpace::queryTextBox(const std::string& text) const
{
    auto m = onGuiResult([&] {
        QFont base = QApplication::font();
        if (auto part = device_.lock(); part && part->isCreated() && part->widget())
            base = part->widget()->font();
        else if (QPainter* p = painter_)
            base = p->font();
        QFontMetricsF fm(fontOf(font_, base));
        return std::tuple<double, double, double>(fm.horizontalAdvance(QString::fromStdString(text)), fm.ascent(),
                                                  fm.descent());
    });
    auto [w, asc, desc] = m;
    w = std::round(w), asc = std::round(asc), desc = std::round(desc);
    auto pt = [](double x, double y) { return Value::array({Value(x), Value(y)}); };
    // Width 40.4, ascent 11.6 and descent 3.2 give {0,12}, {0,-3}, {40,12}, {40,-3} and {40,0};
    // the last is where following text would start.
    return Value::array({pt(0, asc), pt(0, -desc), pt(w, asc), pt(w, -desc), pt(w, 0)});
}

// Starts recording and returns the segment's number. Segments do not nest: 0 is returned while one
// is open.
int XbpPresSpace::segOpen()
{
    if (openSegment_)
        return 0;
    openSegment_ = nextSegment_++;
    // The access creates the entry, so that a segment closed without any drawing can still be
    // drawn and destroyed.
    segments_[openSegment_];
    return openSegment_;
}

bool XbpPresSpace::segClose()
{
    if (!openSegment_)
        return false;
    openSegment_ = 0;
    return true;
}

bool XbpPresSpace::segDraw(int id)
{
    auto it = segments_.find(id);
    // A segment can be drawn only after segClose; the open one is refused like an unknown number.
    if (it == segments_.end() || id == openSegment_)
        return false;
    // The ops are copied, so a segment drawn while another is open becomes part of that one and
    // stays there after segDestroy of the original.
    std::vector<DrawOp> ops = it->second;
    return run([ops](QPainter& p, double h) {
        for (auto& op : ops) {
            // Each op starts from the same painter state, just as if it had been drawn directly.
            p.save();
            op(p, h);
            p.restore();
        }
    });
}

bool XbpPresSpace::segDestroy(int id) { return segments_.erase(id) > 0; }

// Returns the part's own presentation space, made on the first call and shared by later ones. Null
// when the part is not created or has no widget.
std::shared_ptr<XbpPresSpace> lockPresSpace(XbpPart& part)
{
    if (!part.isCreated())
        return nullptr;
    auto me = part.self();
    return onGuiResult([&] {
        CanvasOverlay* c = canvasOf(part, true);
        if (!c)
            return std::shared_ptr<XbpPresSpace>();
        if (!c->ps) {
            c->ps = std::make_shared<XbpPresSpace>();
            c->ps->create(me);
        }
        return c->ps;
    });
}

const ClassTable<XbpPresSpace>& XbpPresSpace::classTable()
{
    using P = XbpPresSpace;
    // Built once, on first use; C++ guards the initialisation of a local static against several
    // threads.
    static const ClassTable<P> t = [] {
        ClassTable<P> c;
        c.method("new", [](P& ps, Args) { return Value(ps.shared_from_this()); })
            .method("create", [](P& ps, Args a) {
                // Returns the object itself, so that stored texts can chain the calls.
                ps.create(partFromValue(arg(a, 0)));
                return Value(ps.shared_from_this());
            })
            .method("configure", [](P& ps, Args) { return Value(ps.shared_from_this()); })
            .method("destroy", [](P& ps, Args) {
                ps.destroy();
                return Value(ps.shared_from_this());
            })
            .method("setFont", [](P& ps, Args a) {
                std::string old = ps.font();
                Value name = arg(a, 0);
                // A font object is replaced by its compound name. If the value is no string after
                // that, the font stays as it was.
                if (name.isObject())
                    name.asObject()->getMember("compoundName", name);
                if (name.isString())
                    ps.setFont(name.asStr());
                return Value(old);
            })
            .method("setColor", [](P& ps, Args a) {
                ps.setColor(arg(a, 0).isNumeric() ? int(arg(a, 0).asNum()) : xbe::clr::DEFAULT,
                            arg(a, 1).isNumeric() ? int(arg(a, 1).asNum()) : xbe::clr::DEFAULT);
                return Value(true);
            })
            .method("setAttrLine", [](P& ps, Args a) { return ps.setAttrLine(arg(a, 0)); })
            .method("setAttrArea", [](P& ps, Args a) { return ps.setAttrArea(arg(a, 0)); })
            .method("setAttrString", [](P& ps, Args a) { return ps.setAttrString(arg(a, 0)); })
            .method("setAttrMarker", [](P& ps, Args a) { return ps.setAttrMarker(arg(a, 0)); })
            .method("queryPageSize", [](P& ps, Args) {
                auto [w, h] = ps.pageSize();
                return Value::array({Value(w), Value(h)});
            })
            .method("setPageSize", [](P& ps, Args) { return Value(ps.shared_from_this()); })
            .method("device", [](P& ps, Args) {
                auto d = ps.device();
                return d ? Value(d) : Value();
            });
        return c;
    }();
    return t;
}

namespace {

// Null for a missing parameter and for objects of another class; the callers turn that into false,
// 0 or NIL, except for the text measuring.
std::shared_ptr<XbpPresSpace> psArg(Args a)
{
    const Value& v = arg(a, 0);
    return v.isObject() ? std::dynamic_pointer_cast<XbpPresSpace>(v.asObject()) : nullptr;
}

// GraBox(ps, aLowerLeft, aUpperRight, nFill, nHRadius, nVRadius)
Value fnGraBox(Args a)
{
    auto ps = psArg(a);
    // Both corners are required here, while GraLine and GraMarker fall back to the current
    // position.
    if (!ps || !arg(a, 1).isArray() || !arg(a, 2).isArray())
        return Value(false);
    int mode = arg(a, 3).isNumeric() ? int(arg(a, 3).asNum()) : gra::OUTLINE;
    return Value(ps->box(pointOf(arg(a, 1)), pointOf(arg(a, 2)), mode, arg(a, 4).toNum(), arg(a, 5).toNum()));
}

// GraLine(ps, aStart, aEnd): without a start the line begins at the current position.
Value fnGraLine(Args a)
{
    auto ps = psArg(a);
    if (!ps || !arg(a, 2).isArray())
        return Value(false);
    return Value(ps->line(pointOf(arg(a, 1), ps->currentPos()), pointOf(arg(a, 2))));
}

Value fnGraMarker(Args a)
{
    auto ps = psArg(a);
    if (!ps)
        return Value(false);
    return Value(ps->marker(pointOf(arg(a, 1), ps->currentPos())));
}

// GraStringAt(ps, aPoint, cText)
Value fnGraStringAt(Args a)
{
    auto ps = psArg(a);
    if (!ps)
        return Value(false);
    return Value(ps->stringAt(pointOf(arg(a, 1), ps->currentPos()), arg(a, 2).toStr()));
}

Value fnGraQueryTextBox(Args a)
{
    auto ps = psArg(a);
    if (!ps) {
        // Measuring needs no device: the application font answers.
        ps = std::make_shared<XbpPresSpace>();
    }
    return ps->queryTextBox(arg(a, 1).toStr());
}

// The setter is a template parameter, so one body serves four registered functions, and each
// instance is still a plain function the registry accepts.
template <Value (XbpPresSpace::*Set)(const Value&)>
Value fnSetAttr(Args a)
{
    auto ps = psArg(a);
    return ps ? ((*ps).*Set)(arg(a, 1)) : Value();
}

Value fnGraSetColor(Args a)
{
    auto ps = psArg(a);
    if (!ps)
        return Value(false);
    ps->setColor(arg(a, 1).isNumeric() ? int(arg(a, 1).asNum()) : -1,
                 arg(a, 2).isNumeric() ? int(arg(a, 2).asNum()) : xbe::clr::DEFAULT);
    return Value(true);
}

Value fnGraSetFont(Args a)
{
    auto ps = psArg(a);
    if (!ps)
        return {};
    std::string old = ps->font();
    Value name = arg(a, 1);
    if (name.isObject())
        name.asObject()->getMember("compoundName", name);
    if (name.isString())
        ps->setFont(name.asStr());
    // An unset font is reported as NIL here, whereas the setFont method returns the empty string.
    return old.empty() ? Value() : Value(old);
}

Value fnGraSegOpen(Args a)
{
    auto ps = psArg(a);
    // 0 means no segment was opened, either for lack of a presentation space or because one is
    // open already.
    return Value(ps ? ps->segOpen() : 0);
}

Value fnGraSegClose(Args a)
{
    auto ps = psArg(a);
    return Value(ps && ps->segClose());
}

Value fnGraSegDraw(Args a)
{
    auto ps = psArg(a);
    return Value(ps && ps->segDraw(int(arg(a, 1).toNum())));
}

Value fnGraSegDestroy(Args a)
{
    auto ps = psArg(a);
    return Value(ps && ps->segDestroy(int(arg(a, 1).toNum())));
}

}  // namespace

void registerGraphicsFunctions()
{
    registerFunction("XbpPresSpace", [](Args) { return Value(std::make_shared<XbpPresSpace>()); });
    registerFunction("GraBox", fnGraBox);
    registerFunction("GraLine", fnGraLine);
    registerFunction("GraMarker", fnGraMarker);
    registerFunction("GraStringAt", fnGraStringAt);
    registerFunction("GraQueryTextBox", fnGraQueryTextBox);
    registerFunction("GraSetAttrLine", fnSetAttr<&XbpPresSpace::setAttrLine>);
    registerFunction("GraSetAttrArea", fnSetAttr<&XbpPresSpace::setAttrArea>);
    registerFunction("GraSetAttrString", fnSetAttr<&XbpPresSpace::setAttrString>);
    registerFunction("GraSetAttrMarker", fnSetAttr<&XbpPresSpace::setAttrMarker>);
    registerFunction("GraSetColor", fnGraSetColor);
    registerFunction("GraSetFont", fnGraSetFont);
    registerFunction("GraSegOpen", fnGraSegOpen);
    registerFunction("GraSegClose", fnGraSegClose);
    registerFunction("GraSegDraw", fnGraSegDraw);
    registerFunction("GraSegDestroy", fnGraSegDestroy);
    // Gives other code a way to lend a painter without knowing XbpPresSpace: the first function
    // wraps the painter in a Value, the second ends the loan and ignores values of another kind.
    setPresSpaceFactory(
        [](QPainter& painter, int height, int width) {
            // Without a usable width the painter's own device supplies it, so that queryPageSize
            // has an answer.
            if (width <= 0)
                width = painter.device() ? painter.device()->width() : 0;
            return Value(XbpPresSpace::forPainter(painter, height, width));
        },
        [](const Value& v) {
            if (auto ps = v.isObject() ? std::dynamic_pointer_cast<XbpPresSpace>(v.asObject()) : nullptr)
                ps->endPainterLoan();
        });
}

}  // namespace xb::xbp
