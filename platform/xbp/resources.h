// The program's images by resource number (button pictures, icon cells, menu bitmaps). Each number
// maps to an icon of the Tango theme, to a Qt standard icon, or to a small drawing of our own; an
// unknown number gives a visible placeholder showing the number (GUI layer sources only).
#pragma once

#include "platform/value/value.h"

#include <QImage>
#include <QPixmap>

#include <string>
#include <vector>

namespace xb::xbp {

// The image of a resource number, size pixels square (any thread; made once per size).
QImage resourceImage(int number, int size = 16);
// GUI thread: the same as a pixmap.
QPixmap resourcePixmap(int number, int size = 16);
// The numbers the table knows, ascending.
std::vector<int> resourceNumbers();
bool resourceKnown(int number);
// Where the number's image comes from: "theme", "standard", "drawn" or "placeholder".
std::string resourceSource(int number);
// GUI thread: a bitmap object (XbpBitmap) scaled to a height, keeping its proportions.
QPixmap bitmapPixmap(const Value& bitmap, int height);

}  // namespace xb::xbp
