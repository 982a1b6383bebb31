// The widget of a browse: it paints the page its browse hands it and queues scroll bar moves; it never
// evaluates a block (GUI layer sources only).
#pragma once

#include "platform/value/value.h"

#include <QFrame>

#include <memory>
#include <string>
#include <vector>

class QScrollBar;

namespace xb::xbp {

class XbpBrowse;

struct BrowseCell {
    std::string text;
    int image = 0;  // a resource number for image cells
    Value bitmap;   // or a bitmap object
    bool numeric = false;
    int fg;
    int bg;
    BrowseCell();
};

struct BrowseColumnView {
    int col = 0;  // 1-based column number
    int x = 0;    // left edge in the data viewport
    int width = 0;
    bool frozen = false;
    std::string heading;
    std::string footing;
    int align = 0;
    int headAlign = 0;
    int headFg = 0;
    int headBg = 0;
    int footFg = 0;
    int dataFg = 0;
    int dataBg = 0;
    int type = 1;
    std::string font;
};

struct BrowsePage {
    int rowHeight = 18;
    int headerH = 0;
    int footerH = 0;
    int dataH = 0;
    int dataW = 0;
    int rowCount = 0;
    int rowPos = 1;
    int colPos = 1;
    int filled = 0;
    int cursorMode = 2;
    bool hilite = true;
    bool hScroll = true;
    bool vScroll = true;
    std::vector<BrowseColumnView> columns;
    std::vector<std::vector<BrowseCell>> rows;
    int vMin = 0;
    int vMax = 100;
    int vValue = 0;
    int hMax = 1;
    int hValue = 1;
};

class BrowseGrid : public QFrame {
public:
    BrowseGrid(XbpBrowse* part, QWidget* parent);
    void setPage(std::shared_ptr<const BrowsePage> page);
    std::shared_ptr<const BrowsePage> page() const { return page_; }
    QWidget* viewport() const { return view_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeChildren();
    void paintStrip(QPainter& p, int top, int height, bool heading);
    XbpBrowse* part_;
    QWidget* view_;
    QScrollBar* vbar_;
    QScrollBar* hbar_;
    std::shared_ptr<const BrowsePage> page_;
};

}  // namespace xb::xbp
