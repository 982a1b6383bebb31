/*
 * Paints a browse from a read-only page and turns scroll bar input into queued events. setPage
 * stores the page, places the viewport and bars and asks for a repaint; the frame then draws the
 * heading and footing strips while its child view draws the data rows, both from that same page.
 * The bars do not move the picture themselves: they post BRW_Navigate to the browse part, and what
 * is shown changes when another page arrives through setPage. Before the first page there is just
 * the frame and an empty background.
 */
#include "platform/xbp/browsegrid.h"

#include "platform/xbp/appevent.h"
#include "platform/xbp/browse.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/resources.h"

#include <QPainter>
#include <QScrollBar>

namespace xb::xbp {

// The two colours have no initialiser in the struct, so they would be indeterminate without this
// constructor.
BrowseCell::BrowseCell() : fg(xbe::clr::DEFAULT), bg(xbe::clr::DEFAULT) {}

namespace {

constexpr int kFrame = 1;
constexpr int kBar = 16;

// Alignment 0 means by content: numbers go right, the rest left. So (0, true) gives right, (0,
// false) left, and 1 or 2 overrides the numeric flag.
Qt::Alignment alignOf(int a, bool numeric)
{
    if (a == 2 || (a == 0 && numeric))
        return Qt::AlignRight | Qt::AlignVCenter;
    if (a == 1)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Calls can be nested to give an order of precedence: the first colour that converts to a valid
// one wins.
QColor pick(int colour, const QColor& fallback)
{
    QColor c = colorFromXb(colour);
    return c.isValid() ? c : fallback;
}

// The rows of the page; it is also the container of editors laid over a cell.
class DataView : public QWidget {
public:
    // With this attribute Qt does not clear the background, so paintEvent has to cover the whole
    // widget itself, which is why it fills before it looks for a page.
    DataView(BrowseGrid* grid) : QWidget(grid), grid_(grid) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Base));
        auto page = grid_->page();
        if (!page)
            return;
        const int rh = page->rowHeight;
        const QColor gridLine = pal.color(QPalette::Midlight);
        // Stops at the smaller of filled and the rows present, so a page may announce more rows
        // than it carries.
        for (int r = 0; r < page->filled && r < int(page->rows.size()); ++r) {
            // rowPos counts from 1 and r from 0: rowPos 1 matches r 0.
            const bool cursorRow = page->hilite && r + 1 == page->rowPos && page->cursorMode != xbe::BRW_CURSOR_NONE;
            for (const auto& cv : page->columns) {
                // A row may be shorter than the column list; with three cells, column 4 is skipped
                // and keeps the plain background.
                if (size_t(cv.col) > page->rows[size_t(r)].size())
                    continue;
                const BrowseCell& cell = page->rows[size_t(r)][size_t(cv.col) - 1];
                QRect box(cv.x, r * rh, cv.width, rh);
                const bool cursor = cursorRow && (page->cursorMode == xbe::BRW_CURSOR_ROW || cv.col == page->colPos);
                QColor bg = cursor ? pal.color(QPalette::Highlight)
                                   : pick(cell.bg, pick(cv.dataBg, pal.color(QPalette::Base)));
                QColor fg = cursor ? pal.color(QPalette::HighlightedText)
                                   : pick(cell.fg, pick(cv.dataFg, pal.color(QPalette::Text)));
                p.fillRect(box, bg);
                if (cv.type == 2) {
                    // A bitmap object takes precedence over a resource number, and image 0 means
                    // no picture.
                    QPixmap pm = cell.bitmap.isObject() ? bitmapPixmap(cell.bitmap, rh - 2)
                                                        : cell.image ? resourcePixmap(cell.image, rh - 4) : QPixmap();
                    if (!pm.isNull())
                        p.drawPixmap(box.x() + (box.width() - pm.width()) / 2, box.y() + (box.height() - pm.height()) / 2, pm);
                } else {
                    p.setPen(fg);
                    p.drawText(box.adjusted(3, 0, -3, 0), int(alignOf(cv.align, cell.numeric)),
                               QString::fromStdString(cell.text));
                }
                // The lines come after the contents and lie inside the box, on its last pixel
                // column and row, so the neighbouring cells' fills do not cover them.
                p.setPen(gridLine);
                p.drawLine(box.topRight(), box.bottomRight());
                p.drawLine(box.bottomLeft(), box.bottomRight());
            }
        }
    }

private:
    BrowseGrid* grid_;
};

}  // namespace

BrowseGrid::BrowseGrid(XbpBrowse* part, QWidget* parent)
    : QFrame(parent), part_(part), view_(new DataView(this)), vbar_(new QScrollBar(Qt::Vertical, this)),
      hbar_(new QScrollBar(Qt::Horizontal, this))
{
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setLineWidth(kFrame);
    setFocusPolicy(Qt::StrongFocus);
    view_->setMouseTracking(true);
    // Scroll bar moves are input like keys: queued for the program, which moves the data source.
    QObject::connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: part_->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_LINE), Value(1)); break;
        case QAbstractSlider::SliderSingleStepSub: part_->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_LINE), Value(-1)); break;
        case QAbstractSlider::SliderPageStepAdd: part_->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_PAGE), Value(1)); break;
        case QAbstractSlider::SliderPageStepSub: part_->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_PAGE), Value(-1)); break;
        default: break;
        }
    });
    // A drag is reported once, on release; the switch above ignores the moves in between.
    QObject::connect(vbar_, &QScrollBar::sliderReleased, this, [this] {
        part_->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_POSITION), Value(vbar_->sliderPosition()));
    });
    QObject::connect(hbar_, &QScrollBar::actionTriggered, this, [this](int) {
        // When actionTriggered arrives, sliderPosition already holds the target while value() is
        // still the old one.
        part_->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_PAN), Value(hbar_->sliderPosition()));
    });
}

// The page must not be null, since the bar ranges are read from it unchecked.
void BrowseGrid::setPage(std::shared_ptr<const BrowsePage> page)
{
    page_ = std::move(page);
    placeChildren();
    const QSignalBlocker bv(vbar_), bh(hbar_);
    vbar_->setRange(page_->vMin, page_->vMax);
    // A tenth of the range, at least 1: 0 to 100 steps by 10, while 0 to 5 would give 0 and is
    // raised to 1.
    vbar_->setPageStep(std::max(1, (page_->vMax - page_->vMin) / 10));
    vbar_->setValue(page_->vValue);
    hbar_->setRange(1, page_->hMax);
    hbar_->setPageStep(1);
    hbar_->setValue(page_->hValue);
    // The strips belong to the frame and the rows to the child view, so both need a repaint.
    update();
    view_->update();
}

void BrowseGrid::placeChildren()
{
    if (!page_)
        return;
    view_->setGeometry(kFrame, kFrame + page_->headerH, page_->dataW, page_->dataH);
    vbar_->setVisible(page_->vScroll);
    hbar_->setVisible(page_->hScroll);
    // The vertical bar leaves the corner to the horizontal one: at height 200 it is 182 high with
    // it (200 - 2 - 16) and 198 without.
    vbar_->setGeometry(width() - kFrame - kBar, kFrame, kBar, height() - 2 * kFrame - (page_->hScroll ? kBar : 0));
    hbar_->setGeometry(kFrame, height() - kFrame - kBar, page_->dataW, kBar);
}

void BrowseGrid::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    placeChildren();
    // Only the old page has been placed anew so far; the browse learns of the new size through the
    // queue.
    part_->post(xbe::P_Resize);
}

void BrowseGrid::paintStrip(QPainter& p, int top, int height, bool heading)
{
    const QPalette& pal = palette();
    p.fillRect(QRect(kFrame, top, page_->dataW, height), pal.color(QPalette::Button));
    for (const auto& cv : page_->columns) {
        QRect box(kFrame + cv.x, top, cv.width, height);
        int bgc = heading ? cv.headBg : xbe::clr::DEFAULT;
        // For a heading background 0 also stands for the default, so the button colour of the
        // strip stays.
        if (QColor bg = colorFromXb(bgc); bg.isValid() && bgc != 0)
            p.fillRect(box, bg);
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(pick(heading ? cv.headFg : cv.footFg, pal.color(QPalette::ButtonText)));
        const std::string& text = heading ? cv.heading : cv.footing;
        // The numeric flag is true for footings, so alignment 0 puts a footing right and a heading
        // left.
        p.drawText(box.adjusted(3, 1, -3, -1), int(alignOf(heading ? cv.headAlign : cv.align, !heading)),
                   QString::fromStdString(text));
    }
}

void BrowseGrid::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!page_)
        return;
    QPainter p(this);
    paintStrip(p, kFrame, page_->headerH, true);
    if (page_->footerH)
        paintStrip(p, kFrame + page_->headerH + page_->dataH, page_->footerH, false);
}

}  // namespace xb::xbp
