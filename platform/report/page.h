// A finished page as a list of drawing items in mm. Layout happens once, when the job prints; one paint
// function draws the pages onto any device (PDF here, the printer and the page view elsewhere).
#pragma once

#include "platform/report/project.h"

#include <string>
#include <vector>

class QImage;
class QPainter;

namespace xb::report {

struct PageItem {
    enum Kind { Text, Line, Box, Image } kind = Text;
    double x = 0, y = 0, width = 0, height = 0;  // mm; a line runs to (x + width, y + height)
    std::string text;                            // one line of text, already laid out
    FontSpec font;
    Align align = Align::Left;
    double lineWidth = 0.3;
    std::string fill;
    std::string imageFile;
};

struct Page {
    double width = 210, height = 297;  // mm
    std::vector<PageItem> items;
};

// Draws one page; the painter's device gives the resolution (its logical DPI).
void paintPage(QPainter& painter, const Page& page);

// Writes the pages as one PDF (text stays text, fonts embedded); the file is replaced only when complete.
bool writePdf(const std::vector<Page>& pages, const std::string& path, const std::string& title,
              std::string& error);
// The same with the writer chosen: the report's own (Qt's where it cannot draw a page alike) or Qt's alone,
// to compare the two.
enum class PdfWriter { Own, Qt };
bool writePdf(const std::vector<Page>& pages, const std::string& path, const std::string& title,
              std::string& error, PdfWriter writer);

// One page as a white image at dpi dots per inch (page view, thumbnails).
QImage pageImage(const Page& page, double dpi);

// One page as a PNG at dpi dots per inch (test gallery and thumbnails).
bool writePng(const Page& page, const std::string& path, int dpi = 96);

}  // namespace xb::report
