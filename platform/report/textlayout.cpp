#include "platform/report/textlayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <memory>

namespace xb::report {
namespace {

constexpr double kDotsPerMm = kLayoutDpi / 25.4;

// A device of the layout resolution for measuring; one per thread (font metrics are not shared).
const QImage& metricsDevice()
{
    thread_local QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(int(kDotsPerMm * 1000 + 0.5));
        i.setDotsPerMeterY(int(kDotsPerMm * 1000 + 0.5));
        return i;
    }();
    return img;
}

// What a thread knows of a font: its metrics, its line spacing and its glyphs. A report uses a handful of
// fonts: found by a look along the list, the last one found first, without making a key.
struct Known {
    FontSpec font;
    std::unique_ptr<QFontMetricsF> metrics;
    double lineSpacing = 0;
    GlyphFont glyphs;
};

Known& known(const FontSpec& f)
{
    thread_local std::vector<std::unique_ptr<Known>> cache;
    thread_local Known* last = nullptr;
    if (last && last->font == f)
        return *last;
    for (auto& k : cache)
        if (k->font == f)
            return *(last = k.get());
    auto k = std::make_unique<Known>();
    k->font = f;
    const QFont font = qtFont(f, &metricsDevice());
    k->metrics = std::make_unique<QFontMetricsF>(font, &metricsDevice());
    k->lineSpacing = k->metrics->lineSpacing();
    k->glyphs.raw = QRawFont::fromFont(font);
    if (k->glyphs.raw.isValid()) {
        k->glyphs.pixelSize = k->glyphs.raw.pixelSize();
        k->glyphs.ascent = k->glyphs.raw.ascent();
    }
    cache.push_back(std::move(k));
    return *(last = cache.back().get());
}

const QFontMetricsF& metrics(const FontSpec& f) { return *known(f).metrics; }

// The advance of text in dots: the sum of its glyphs' when all are plain, else as Qt lays the text out.
double advanceOf(const FontSpec& font, const QString& text)
{
    GlyphFont& gf = glyphFont(font);
    double sum = 0;
    uint16_t g;
    double a;
    for (QChar c : text) {
        if (!gf.glyph(c.unicode(), g, a))
            return metrics(font).horizontalAdvance(text);
        sum += a;
    }
    return sum;
}

}  // namespace

bool plainChar(char16_t c)
{
    return (c >= 0x20 && c < 0x7f) || (c > 0xa0 && c < 0x300 && c != 0xad) || (c >= 0x2010 && c <= 0x2027) ||
           (c >= 0x2030 && c <= 0x205e) || (c >= 0x20a0 && c <= 0x20cf) || (c >= 0x2100 && c <= 0x214f);
}

bool GlyphFont::glyph(char16_t c, uint16_t& g, double& advance)
{
    if (auto it = known.find(c); it != known.end()) {
        g = it->second.first;
        advance = it->second.second;
        return g != 0;
    }
    quint32 index = 0;
    QPointF a;
    if (plainChar(c) && raw.isValid()) {
        const QChar qc(c);
        int n = 1;
        if (!raw.glyphIndexesForChars(&qc, 1, &index, &n) || n != 1 || index > 0xffff)
            index = 0;
        if (index)
            raw.advancesForGlyphIndexes(&index, &a, 1);
    }
    known.emplace(c, std::make_pair(uint16_t(index), a.x()));
    g = uint16_t(index);
    advance = a.x();
    return g != 0;
}

GlyphFont& glyphFont(const FontSpec& font) { return known(font).glyphs; }

QFont qtFont(const FontSpec& wanted, const QPaintDevice* device)
{
    QFont f(QString::fromStdString(wanted.family));
    f.setPointSizeF(wanted.size);
    f.setBold(wanted.bold);
    f.setItalic(wanted.italic);
    f.setKerning(false);  // widths measured per word must add up to the drawn line
    // No shaping for plain scripts: a ligature ("ff" as one glyph) would enter the PDF's text as its own
    // character, and a search for "offen" would not find it.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return device ? QFont(f, device) : f;
}

double lineHeightMm(const FontSpec& font)
{
    return known(font).lineSpacing / kDotsPerMm;
}

double textWidthMm(const FontSpec& font, const std::string& text)
{
    return advanceOf(font, QString::fromStdString(text)) / kDotsPerMm;
}

namespace {

std::vector<std::string> wrapMeasured(const FontSpec& font, const std::string& text, double widthMm, bool breakWords)
{
    const double width = widthMm * kDotsPerMm;
    std::vector<std::string> out;
    const QStringList paragraphs = QString::fromStdString(text).remove('\r').split('\n');
    for (const QString& para : paragraphs) {
        QString line;
        auto flush = [&] {
            out.push_back(line.toStdString());
            line.clear();
        };
        const QStringList words = para.split(' ');
        for (qsizetype w = 0; w < words.size(); ++w) {
            QString word = words[w];
            QString candidate = line.isEmpty() && w == 0 ? word : (line.isEmpty() ? word : line + ' ' + word);
            if (advanceOf(font, candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                flush();
            if (!breakWords) {
                while (advanceOf(font, word) > width && word.size() > 1)
                    word.chop(1);
                line = word;
                continue;
            }
            // A word wider than the line goes character by character.
            while (advanceOf(font, word) > width && word.size() > 1) {
                qsizetype n = 1;
                while (n < word.size() && advanceOf(font, word.left(n + 1)) <= width)
                    ++n;
                out.push_back(word.left(n).toStdString());
                word = word.mid(n);
            }
            line = word;
        }
        flush();
    }
    return out;
}

}  // namespace

std::vector<std::string> wrapText(const FontSpec& font, const std::string& text, double widthMm, bool breakWords)
{
    // Most texts are one line of plain characters that fits: measured from the advances, not cached. The
    // line loses its leading blanks as a wrapped one does.
    if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos) {
        GlyphFont& gf = glyphFont(font);
        const size_t from = std::min(text.find_first_not_of(' '), text.size());
        double sum = 0;
        bool plain = true;
        uint16_t g;
        double a = 0;
        for (size_t i = from; i < text.size() && plain; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            plain = c < 0x80 && gf.glyph(c, g, a);
            sum += a;
        }
        if (plain && sum <= widthMm * kDotsPerMm) {
            return {text.substr(from)};
        }
    }
    // A form's fixed texts come again on every page and letter of a job: the same text in the same box
    // wraps alike, so each is measured once. Bounded: a run of ever new texts starts the cache afresh.
    constexpr size_t kMaxCached = 4096;
    thread_local std::unordered_map<std::string, std::vector<std::string>> cache;
    std::string key;
    key.reserve(font.family.size() + text.size() + 32);
    key.append(font.family).push_back('\0');
    key.append(reinterpret_cast<const char*>(&font.size), sizeof font.size);
    key.append(reinterpret_cast<const char*>(&widthMm), sizeof widthMm);
    key.push_back(char(int(font.bold) | (int(font.italic) << 1) | (int(breakWords) << 2)));
    key.append(text);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    std::vector<std::string> lines = wrapMeasured(font, text, widthMm, breakWords);
    if (cache.size() >= kMaxCached)
        cache.clear();
    cache.emplace(std::move(key), lines);
    return lines;
}

std::string elideLine(const FontSpec& font, const std::string& line, double widthMm)
{
    const double width = widthMm * kDotsPerMm;
    QString s = QString::fromStdString(line).trimmed();
    const QString dots = QStringLiteral("…");
    while (!s.isEmpty() && advanceOf(font, s + dots) > width)
        s.chop(1);
    return (s.trimmed() + dots).toStdString();
}

}  // namespace xb::report
