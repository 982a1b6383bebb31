#include "platform/report/page.h"

#include "platform/report/pdfwriter.h"
#include "platform/report/textlayout.h"

#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <malloc.h>

namespace xb::report {
namespace {

QRectF toDevice(const PageItem& it, double dotsPerMm)
{
    return QRectF(it.x * dotsPerMm, it.y * dotsPerMm, it.width * dotsPerMm, it.height * dotsPerMm);
}

Qt::Alignment qtAlign(Align a)
{
    return a == Align::Center ? Qt::AlignHCenter : a == Align::Right ? Qt::AlignRight : Qt::AlignLeft;
}

void drawImage(QPainter& p, const PageItem& it, const QRectF& r)
{
    QImage img(QString::fromStdString(it.imageFile));
    if (img.isNull())
        return;  // a missing picture leaves its place empty; the print goes on
    QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(r.topLeft(), s), img);
}

}  // namespace

void paintPage(QPainter& p, const Page& page)
{
    const double dotsPerMm = p.device()->logicalDpiX() / 25.4;
    p.save();
    // The font is made and set when it changes, not for each text: most items of a page share one or two.
    const FontSpec* font = nullptr;
    for (const auto& it : page.items) {
        QRectF r = toDevice(it, dotsPerMm);
        switch (it.kind) {
        case PageItem::Text:
            if (p.pen() != QPen(Qt::black))
                p.setPen(Qt::black);
            if (!font || !(*font == it.font)) {
                p.setFont(qtFont(it.font, p.device()));
                font = &it.font;
            }
            p.drawText(r, int(qtAlign(it.align) | Qt::AlignTop | Qt::TextDontClip), QString::fromStdString(it.text));
            break;
        case PageItem::Line:
            p.setPen(QPen(Qt::black, std::max(1.0, it.lineWidth * dotsPerMm)));
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case PageItem::Box:
            p.setPen(it.lineWidth > 0 ? QPen(Qt::black, std::max(1.0, it.lineWidth * dotsPerMm)) : QPen(Qt::NoPen));
            p.setBrush(it.fill.empty() ? QBrush(Qt::NoBrush) : QBrush(QColor(QString::fromStdString(it.fill))));
            p.drawRect(r);
            p.setBrush(Qt::NoBrush);
            break;
        case PageItem::Image:
            drawImage(p, it, r);
            break;
        }
    }
    p.restore();
}

// Qt compresses each page's content stream through two buffers of 10 MB (of which only what the page needs
// is touched), taken and given back page by page. The C library would map and unmap each (a third of a
// letter's time, faulting the pages in anew): they come from the heap instead, and the process keeps up to
// 128 MB of freed heap for the next page rather than handing it back to the system.
void keepHeapForPages()
{
#ifdef __GLIBC__
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        return true;
    }();
    (void)kept;
#endif
}

bool writePdf(const std::vector<Page>& pages, const std::string& path, const std::string& title, std::string& error)
{
    return writePdf(pages, path, title, error, PdfWriter::Own);
}

bool writePdf(const std::vector<Page>& pages, const std::string& path, const std::string& title, std::string& error,
              PdfWriter which)
{
    std::string own;
    if (which == PdfWriter::Own && ownPdf(pages, title, own))
        return savePdf(own, path, error);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        error = "PDF-Datei " + path + " kann nicht angelegt werden: " + file.errorString().toStdString();
        return false;
    }
    {
        keepHeapForPages();
        QPdfWriter writer(&file);
        writer.setResolution(kLayoutDpi);
        writer.setCreator("Oxa");
        writer.setTitle(QString::fromStdString(title));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        auto sizeOf = [](const Page& pg) {
            return QPageSize(QSizeF(pg.width, pg.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        };
        if (!pages.empty())
            writer.setPageSize(sizeOf(pages.front()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            error = "PDF-Datei " + path + " kann nicht geschrieben werden";
            file.cancelWriting();
            return false;
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageSize(sizeOf(pages[i]));
                writer.newPage();
            }
            paintPage(painter, pages[i]);
        }
        painter.end();
    }
    if (!file.commit()) {
        error = "PDF-Datei " + path + " kann nicht geschrieben werden: " + file.errorString().toStdString();
        return false;
    }
    return true;
}

bool savePdf(const std::string& pdf, const std::string& path, std::string& error)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        error = "PDF-Datei " + path + " kann nicht angelegt werden: " + file.errorString().toStdString();
        return false;
    }
    if (file.write(pdf.data(), qint64(pdf.size())) != qint64(pdf.size()) || !file.commit()) {
        error = "PDF-Datei " + path + " kann nicht geschrieben werden: " + file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QImage pageImage(const Page& page, double dpi)
{
    const double dotsPerMm = dpi / 25.4;
    QImage img(int(page.width * dotsPerMm + 0.5), int(page.height * dotsPerMm + 0.5), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dotsPerMm * 1000 + 0.5));
    img.setDotsPerMeterY(int(dotsPerMm * 1000 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPage(p, page);
    p.end();
    return img;
}

bool writePng(const Page& page, const std::string& path, int dpi)
{
    return pageImage(page, dpi).save(QString::fromStdString(path), "PNG");
}

}  // namespace xb::report
