// Text measured and broken into lines in mm, the same on every thread and for every output device.
#pragma once

#include "platform/report/project.h"

#include <QFont>

#include <string>
#include <vector>

class QPaintDevice;

namespace xb::report {

// Layout and PDF output share one resolution, so a line measured for the layout is the line drawn.
constexpr int kLayoutDpi = 1200;

// Space around a table cell's text, mm: a row of n lines is n line heights plus twice kCellPadY high.
constexpr double kCellPadX = 1.0;
constexpr double kCellPadY = 0.4;

QFont qtFont(const FontSpec& wanted, const QPaintDevice* device);
// A device of the layout resolution (one per thread) for fonts measured as the PDF draws them.
const QPaintDevice& layoutDevice();

double lineHeightMm(const FontSpec& font);
double textWidthMm(const FontSpec& font, const std::string& text);

// The text broken into lines no wider than widthMm: at line ends of its own, then between words; a word
// wider than the line is broken between characters, or, without breakWords, cut at the line's end.
// An empty text is one empty line.
std::vector<std::string> wrapText(const FontSpec& font, const std::string& text, double widthMm,
                                  bool breakWords = true);

// The line shortened so that it ends with "…" within widthMm: a text cut off says so.
std::string elideLine(const FontSpec& font, const std::string& line, double widthMm);

}  // namespace xb::report
