// The report's own PDF writer: each line of text one run of glyphs (Qt's engine writes a move and a show
// for every character, four times the content to compress), the fonts' used glyphs embedded as TrueType.
// It draws what paintPage draws, at the same places; what it cannot draw alike it leaves to Qt's writer.
#pragma once

#include "platform/report/page.h"

#include <string>
#include <vector>

namespace xb::report {

// The pages as a complete PDF in out; false (out unspecified) when a page holds what only Qt's engine
// draws alike: a picture, text that needs shaping or another font for some character, a font without
// TrueType outlines or one Qt would embolden or slant itself.
bool ownPdf(const std::vector<Page>& pages, const std::string& title, std::string& out);

}  // namespace xb::report
