// The report's own PDF writer: each line of text one run of glyphs (Qt's engine writes a move and a show
// for every character, four times the content to compress), the fonts' used glyphs embedded as TrueType.
// It draws what paintPage draws, at the same places; what it cannot draw alike it leaves to Qt's writer.
#pragma once

#include "platform/report/page.h"

#include <memory>
#include <string>
#include <vector>

namespace xb::report {

// The pages as a complete PDF in out; false (out unspecified) when a page holds what only Qt's engine
// draws alike: a picture, text that needs shaping or another font for some character, a font without
// TrueType outlines or one Qt would embolden or slant itself.
bool ownPdf(const std::vector<Page>& pages, const std::string& title, std::string& out);

// The same made while a print goes on: each finished page is drawn and compressed on a thread of its own,
// in the order added; finish gives the document (false: a page needs Qt's writer, or none came).
class PdfStream {
public:
    PdfStream();
    ~PdfStream();
    PdfStream(const PdfStream&) = delete;
    PdfStream& operator=(const PdfStream&) = delete;
    void add(const Page& page);
    size_t added() const { return added_; }
    bool finish(const std::string& title, std::string& out);

private:
    struct State;
    std::unique_ptr<State> s_;
    size_t added_ = 0;
    void close();
};

// Writes a made PDF to path; the file is replaced only when complete.
bool savePdf(const std::string& pdf, const std::string& path, std::string& error);

}  // namespace xb::report
