// Bar codes drawn as vectors (bars and modules as filled boxes, the digits as text): EAN-13 (an
// ISBN-13 with or without hyphens), Code 128 and QR, encoded by libzint.
#pragma once

#include "platform/report/page.h"

#include <string>
#include <vector>

namespace xb::report {

// The symbol of value in the box (x, y, width, height) in mm; a QR code stays square. False with a
// German error when the symbology is unknown or refuses the value (a wrong check digit …).
bool barcodeItems(const std::string& symbology, const std::string& value, double x, double y, double width,
                  double height, const FontSpec& font, std::vector<PageItem>& out, std::string& error);

}  // namespace xb::report
