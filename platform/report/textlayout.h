// Text measured and broken into lines in mm, the same on every thread and for every output device.
#pragma once

#include "platform/report/project.h"

#include <QFont>
#include <QRawFont>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPaintDevice;

namespace xb::report {

// Layout and PDF output share one resolution, so a line measured for the layout is the line drawn.
constexpr int kLayoutDpi = 1200;

// Space around a table cell's text, mm: a row of n lines is n line heights plus twice kCellPadY high.
constexpr double kCellPadX = 1.0;
constexpr double kCellPadY = 0.4;

QFont qtFont(const FontSpec& wanted, const QPaintDevice* device);

// Plain characters are drawn one glyph each with shaping off (no ligatures, no kerning): a line of them is
// as wide as their advances add up. Controls, marks that combine and scripts that shape are not plain.
bool plainChar(char16_t c);

// A font at the layout resolution as it is drawn: each plain character's glyph and advance in dots, looked
// up once per thread.
struct GlyphFont {
    QRawFont raw;  // invalid: no font file to draw from
    double pixelSize = 0, ascent = 0;
    std::unordered_map<char16_t, std::pair<uint16_t, double>> known;
    // False when c is not plain or the font lacks it (Qt would draw it from another font).
    bool glyph(char16_t c, uint16_t& g, double& advance);
};
GlyphFont& glyphFont(const FontSpec& font);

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
