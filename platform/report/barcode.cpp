/*
 * Turns a value into drawing items for a report page. The zint library encodes the value and lays
 * the symbol out in its own units, which are scaled to millimetres and appended as filled boxes
 * and text lines. Checking and encoding come before the first item is appended, so a failed call
 * leaves the caller's list as it was and just sets the error text.
 */
#include "platform/report/barcode.h"

#include "platform/report/textlayout.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace xb::report {
namespace {

// Lets unique_ptr release the symbol through zint's own call on each return path of barcodeItems.
struct SymbolFree {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

const char* symbologyName(const std::string& s)
{
    // Falls through to QR, so it fits only names that have passed the kind check.
    return s == "ean13" ? "EAN-13" : s == "code128" ? "Code 128" : "QR";
}

}  // namespace

bool barcodeItems(const std::string& symbology, const std::string& value, double x, double y, double width,
                  double height, const FontSpec& font, std::vector<PageItem>& out, std::string& error)
{
    int kind = symbology == "ean13" ? BARCODE_EANX : symbology == "code128" ? BARCODE_CODE128
                                                   : symbology == "qr"      ? BARCODE_QRCODE
                                                                            : 0;
    if (kind == 0) {
        error = "Unbekannte Strichcodeart \"" + symbology + "\"";
        return false;
    }
    // A copy, so "978-3-16-148410-0" can become "9783161484100" while the error texts still quote
    // value as it was given.
    std::string data = value;
    if (kind == BARCODE_EANX) {
        // An ISBN is written with hyphens or blanks; the symbol holds its 13 digits.
        data.erase(std::remove_if(data.begin(), data.end(), [](char c) { return c == '-' || c == ' '; }),
                   data.end());
        if (data.size() != 13 || data.find_first_not_of("0123456789") != std::string::npos) {
            error = "Strichcode EAN-13: \"" + value + "\" hat nicht genau 13 Ziffern";
            return false;
        }
    }
    if (data.empty()) {
        error = std::string("Strichcode ") + symbologyName(symbology) + ": kein Wert";
        return false;
    }
    std::unique_ptr<zint_symbol, SymbolFree> sym(ZBarcode_Create());
    if (!sym) {
        error = "Strichcode kann nicht angelegt werden";
        return false;
    }
    sym->symbology = kind;
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = kind == BARCODE_QRCODE ? 0 : 1;
    int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    // Results below ZINT_ERROR, such as warnings, pass. The vector is requested only once encoding
    // has succeeded.
    if (rc >= ZINT_ERROR || ZBarcode_Buffer_Vector(sym.get(), 0) >= ZINT_ERROR || !sym->vector) {
        error = std::string("Strichcode ") + symbologyName(symbology) + " lehnt \"" + value + "\" ab: " + sym->errtxt;
        return false;
    }
    const zint_vector& v = *sym->vector;
    if (v.width <= 0 || v.height <= 0) {
        error = std::string("Strichcode ") + symbologyName(symbology) + ": leeres Symbol";
        return false;
    }
    // Millimetres per vector unit: 100 mm for 200 units gives 0.5. Without a width 0.33 applies,
    // without a height the horizontal scale.
    double sx = width > 0 ? width / v.width : 0.33;
    double sy = height > 0 ? height / v.height : sx;
    // The smaller scale wins: 0.3 and 0.2 both become 0.2, so the symbol still fits the box.
    if (kind == BARCODE_QRCODE)
        sx = sy = std::min(sx, sy);
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7)
            continue;  // only the symbol's own (black) modules
        PageItem it;
        it.kind = PageItem::Box;
        it.x = x + r->x * sx;
        it.y = y + r->y * sy;
        it.width = r->width * sx;
        it.height = r->height * sy;
        it.lineWidth = 0;
        it.fill = "#000000";
        out.push_back(it);
    }
    for (const zint_vector_string* s = v.strings; s; s = s->next) {
        PageItem it;
        it.kind = PageItem::Text;
        it.font = font;
        // Vector units to millimetres to points: 20 units at 0.2 are 4 mm, about 11.3 pt.
        it.font.size = std::clamp(s->fsize * sy * 72 / 25.4, 4.0, 14.0);
        it.text = std::string(reinterpret_cast<const char*>(s->text), size_t(s->length));
        const double w = std::max(double(s->width) * sx, textWidthMm(it.font, it.text));
        const double baseline = y + s->y * sy;
        it.height = lineHeightMm(it.font);
        it.y = baseline - it.height * 0.8;
        it.align = s->halign == 1 ? Align::Left : s->halign == 2 ? Align::Right : Align::Center;
        // With halign 0 the text is centred on s->x, so half its width comes off; with 2 it ends
        // there.
        it.x = x + s->x * sx - (s->halign == 0 ? w / 2 : s->halign == 2 ? w : 0);
        it.width = w;
        out.push_back(it);
    }
    return true;
}

}  // namespace xb::report
