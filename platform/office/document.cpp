/*
 * Fills placeholders in a DOCX or ODT archive and turns a template into a document. fromBytes()
 * unpacks the archive into entries_ and settles kind_, which later decides the grammar, the parts
 * searched and the content types rewritten. replace() hands each text part to replaceInPart(),
 * which cuts the XML into tokens, gathers the decoded text of each paragraph as pieces, edits the
 * pieces and writes back only the tokens they came from. toBytes() packs a converted copy, so
 * replace() has to run before toBytes() or save() for its result to reach the file.
 */
#include "platform/office/document.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace xb::office {

namespace {

// Each template type has a document counterpart: fromBytes() accepts both, toBytes() swaps the
// template's for the document's. The ODF text type is a prefix of its template type, so those two
// are compared whole, not with contains().
const QByteArray kWordTemplate = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
const QByteArray kWordDocument = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const QByteArray kMacroTemplate = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";
const QByteArray kMacroDocument = "application/vnd.ms-word.document.macroEnabled.main+xml";
const QByteArray kOdfText = "application/vnd.oasis.opendocument.text";
const QByteArray kOdfTemplate = "application/vnd.oasis.opendocument.text-template";

// One piece of the raw XML: markup (a tag, comment, declaration) or the character data between.
struct Token {
    QString raw;
    bool text = false;
};

// Splits the XML into markup and text; a quoted ">" inside a tag stays in the tag.
std::vector<Token> tokenize(const QString& xml)
{
    // A CDATA section counts as markup, so its content is carried along but not searched for
    // placeholders.
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = xml.size();
    while (i < n) {
        if (xml[i] != u'<') {
            const qsizetype next = xml.indexOf(u'<', i);
            const qsizetype stop = next < 0 ? n : next;
            out.push_back({xml.mid(i, stop - i), true});
            i = stop;
            continue;
        }
        // Index of the token's last character, hence the offsets: a comment's three-character end
        // finishes 2 after the index found.
        qsizetype stop = -1;
        if (xml.mid(i, 4) == u"<!--")
            stop = xml.indexOf(u"-->", i + 4) + 2;
        else if (xml.mid(i, 9) == u"<![CDATA[")
            stop = xml.indexOf(u"]]>", i + 9) + 2;
        else if (xml.mid(i, 2) == u"<?")
            stop = xml.indexOf(u"?>", i + 2) + 1;
        else {
            QChar quote;
            for (qsizetype j = i + 1; j < n; ++j) {
                const QChar c = xml[j];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    stop = j;
                    break;
                }
            }
        }
        if (stop < i)  // unterminated: the rest is kept as it is
            stop = n - 1;
        out.push_back({xml.mid(i, stop - i + 1), false});
        i = stop + 1;
    }
    return out;
}

QString decode(const QString& raw)
{
    if (!raw.contains(u'&'))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype semi = raw[i] == u'&' ? raw.indexOf(u';', i) : -1;
        if (semi < 0) {
            out += raw[i];
            continue;
        }
        const QString name = raw.mid(i + 1, semi - i - 1);
        if (name == u"amp")
            out += u'&';
        else if (name == u"lt")
            out += u'<';
        else if (name == u"gt")
            out += u'>';
        else if (name == u"quot")
            out += u'"';
        else if (name == u"apos")
            out += u'\'';
        else if (name.startsWith(u'#')) {
            const bool hex = name.startsWith(u"#x") || name.startsWith(u"#X");
            // Decimal and hexadecimal references both work: #228 and #xE4 each give U+00E4.
            // fromUcs4() turns a code above U+FFFF into two UTF-16 units.
            const char32_t code = char32_t(hex ? name.mid(2).toUInt(nullptr, 16) : name.mid(1).toUInt());
            out += QString::fromUcs4(&code, 1);
        } else
            out += raw.mid(i, semi - i + 1);
        i = semi;
    }
    return out;
}

// Quotes stay as they are, because the result goes only between tags and never into an attribute
// value.
QString encode(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&')
            out += u"&amp;";
        else if (u == u'<')
            out += u"&lt;";
        else if (u == u'>')
            out += u"&gt;";
        else if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xfffe || u == 0xffff)
            continue;  // XML 1.0 cannot hold it
        else
            out += c;
    }
    return out;
}

// The element name of a tag ("w:t" of "<w:t xml:space=...>"), empty for comments and declarations.
QString tagName(const QString& tag, bool& closing, bool& empty)
{
    closing = tag.startsWith(u"</");
    empty = tag.endsWith(u"/>");
    if (tag.startsWith(u"<!") || tag.startsWith(u"<?"))
        return {};
    qsizetype i = closing ? 2 : 1, j = i;
    while (j < tag.size() && !tag[j].isSpace() && tag[j] != u'>' && tag[j] != u'/')
        ++j;
    return tag.mid(i, j - i);
}

// Where each format keeps its paragraphs' text.
struct Grammar {
    QStringList paragraphs;  // a placeholder never runs past their ends
    QStringList holders;     // elements whose direct character data is paragraph text
    QStringList breaks;      // elements inside a paragraph that a placeholder cannot run across
};

const Grammar& grammarOf(DocumentKind kind)
{
    // Word keeps text in w:t, so the paragraph element itself is no holder; OpenDocument puts text
    // straight into paragraphs, so their names appear in both lists.
    static const Grammar word{{"w:p"}, {"w:t"}, {"w:tab", "w:br", "w:cr", "w:ptab", "w:sym", "w:drawing", "w:object"}};
    static const Grammar odf{{"text:p", "text:h"},
                             {"text:p", "text:h", "text:span", "text:a"},
                             {"text:tab", "text:line-break", "text:s", "text:note", "draw:frame", "office:annotation"}};
    return kind == DocumentKind::Word ? word : odf;
}

constexpr char16_t kBarrier = 0x0001;  // stands for a break: no placeholder holds it

// A stretch of one paragraph, in document order. token and holder are indexes into the token
// vector, which keeps its length while pieces exist. text is decoded, so a key is matched against
// characters and not against entities.
struct Piece {
    int token = -1;  // the text token; -1 for a break
    int holder = -1; // the start tag of its element
    QString text;
    bool changed = false;
};

// Replaces in one paragraph; the number of replacements.
int replaceInParagraph(std::vector<Piece>& pieces, const QString& key, const QString& value)
{
    // Searches the pieces as one string, then maps the hit back to them. With "An ", "{Na", "m",
    // "e} in" and the key "{Name}", at is 3 and left is 6: the second piece gives 3 characters and
    // takes the value, the third gives 1, the fourth gives 2 and keeps " in".
    int count = 0;
    qsizetype from = 0;
    for (;;) {
        // Rebuilt each round because the last replacement changed the pieces.
        QString joined;
        for (const Piece& p : pieces)
            joined += p.token < 0 ? QString(QChar(kBarrier)) : p.text;
        const qsizetype at = joined.indexOf(key, from);
        if (at < 0)
            return count;
        ++count;
        qsizetype begin = 0;  // of the current piece in joined
        qsizetype left = key.size();
        bool first = true;
        for (Piece& p : pieces) {
            // Measured before the edit, so begin and end keep referring to joined as it was
            // searched; a break counts for its one barrier character.
            const qsizetype len = p.token < 0 ? 1 : p.text.size();
            const qsizetype end = begin + len;
            if (left > 0 && end > at && p.token >= 0) {
                const qsizetype start = first ? at - begin : 0;
                const qsizetype cut = std::min(left, len - start);
                p.text.replace(start, cut, first ? value : QString());
                p.changed = true;
                left -= cut;
                first = false;
            }
            begin = end;
            if (left == 0)
                break;
        }
        // Goes on behind the inserted value, so a value that contains its own key is not replaced
        // again and the loop ends.
        from = at + value.size();
    }
}

// A w:t that now begins or ends with a blank keeps it only with xml:space="preserve".
QString preserving(const QString& tag)
{
    // An existing xml:space attribute stays, whatever its value; a second one would make the XML
    // ill-formed.
    if (tag.contains(u"xml:space"))
        return tag;
    QString t = tag;
    const qsizetype close = t.endsWith(u"/>") ? t.size() - 2 : t.size() - 1;
    t.insert(close, u" xml:space=\"preserve\"");
    return t;
}

}  // namespace

int replaceInPart(QByteArray& xml, DocumentKind kind, const std::vector<std::pair<QString, QString>>& placeholders)
{
    const Grammar& g = grammarOf(kind);
    std::vector<Token> tokens = tokenize(QString::fromUtf8(xml));
    std::vector<std::vector<Piece>> paragraphs;
    std::vector<std::vector<Piece>> open;  // nested paragraphs (text boxes, notes) stack up
    std::vector<std::pair<QString, int>> elements;
    for (int i = 0; i < int(tokens.size()); ++i) {
        const Token& t = tokens[size_t(i)];
        if (t.text) {
            // Only direct content of a holder counts, so blanks between two Word runs are not
            // taken as paragraph text.
            if (!open.empty() && !elements.empty() && g.holders.contains(elements.back().first))
                open.back().push_back({i, elements.back().second, decode(t.raw)});
            continue;
        }
        bool closing = false, empty = false;
        const QString name = tagName(t.raw, closing, empty);
        if (name.isEmpty())
            continue;
        if (closing) {
            // Also drops unclosed elements above the matching one; an end tag that matches nothing
            // empties the stack.
            while (!elements.empty()) {
                const bool match = elements.back().first == name;
                elements.pop_back();
                if (match)
                    break;
            }
            if (g.paragraphs.contains(name) && !open.empty()) {
                paragraphs.push_back(std::move(open.back()));
                open.pop_back();
            }
            continue;
        }
        // A nested paragraph breaks the outer one too, so text before and after a text box cannot
        // form one placeholder.
        if (!open.empty() && (g.breaks.contains(name) || g.paragraphs.contains(name)))
            open.back().push_back({-1, -1, {}});
        // No end tag follows an empty element; if pushed, it would pass for the holder of the text
        // after it.
        if (empty)
            continue;
        elements.emplace_back(name, i);
        if (g.paragraphs.contains(name))
            open.emplace_back();
    }
    int count = 0;
    // Pairs run one after another over the edited pieces: with A to B and then B to C, an A ends
    // up as C, so their order matters.
    for (const auto& [key, value] : placeholders) {
        if (key.isEmpty())
            continue;
        for (auto& p : paragraphs)
            count += replaceInParagraph(p, key, value);
    }
    if (count == 0)
        return 0;
    for (const auto& p : paragraphs)
        for (const Piece& piece : p) {
            if (!piece.changed)
                continue;
            tokens[size_t(piece.token)].raw = encode(piece.text);
            // Each changed w:t gets the attribute without a test for blanks, since a cut can leave
            // text such as " in" with a leading one.
            if (kind == DocumentKind::Word && piece.holder >= 0)
                tokens[size_t(piece.holder)].raw = preserving(tokens[size_t(piece.holder)].raw);
        }
    QString out;
    for (const Token& t : tokens)
        out += t.raw;
    xml = out.toUtf8();
    return count;
}

std::optional<TemplateDocument> TemplateDocument::open(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.exists()) {
        if (error)
            *error = QStringLiteral("Die Vorlage %1 ist nicht vorhanden").arg(path);
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Die Vorlage %1 kann nicht gelesen werden").arg(path);
        return std::nullopt;
    }
    return fromBytes(f.readAll(), error);
}

std::optional<TemplateDocument> TemplateDocument::fromBytes(const QByteArray& bytes, QString* error)
{
    TemplateDocument d;
    if (!readZip(bytes, d.entries_, error))
        return std::nullopt;
    const QByteArray types = d.part("[Content_Types].xml");
    const QByteArray mime = d.part("mimetype").trimmed();
    // The body is needed under this fixed name as well as the content type, because textParts()
    // looks for it there.
    if (!types.isEmpty() && !d.part("word/document.xml").isEmpty() &&
        (types.contains(kWordDocument) || types.contains(kWordTemplate) || types.contains(kMacroDocument) ||
         types.contains(kMacroTemplate))) {
        d.kind_ = DocumentKind::Word;
        d.macros_ = types.contains(kMacroDocument) || types.contains(kMacroTemplate);
        return d;
    }
    if ((mime == kOdfText || mime == kOdfTemplate) && !d.part("content.xml").isEmpty()) {
        d.kind_ = DocumentKind::OpenDocument;
        return d;
    }
    if (error)
        *error = QStringLiteral("Die Datei ist weder ein DOCX- noch ein ODT-Textdokument");
    return std::nullopt;
}

QString TemplateDocument::suffix() const
{
    // Template or document makes no difference, as toBytes() writes a document either way: a
    // macro-enabled template also gives docm.
    return kind_ == DocumentKind::OpenDocument ? QStringLiteral("odt") : macros_ ? QStringLiteral("docm") : QStringLiteral("docx");
}

std::vector<QByteArray> TemplateDocument::textParts() const
{
    // Anchored at both ends: word/header1.xml matches, word/styles.xml does not. In OpenDocument,
    // styles.xml is searched because page headers and footers live there.
    static const QRegularExpression word(QStringLiteral("^word/(document|header\\d*|footer\\d*|footnotes|endnotes)\\.xml$"));
    std::vector<QByteArray> out;
    for (const ZipEntry& e : entries_) {
        const QString name = QString::fromUtf8(e.name);
        if (kind_ == DocumentKind::Word ? word.match(name).hasMatch() : (name == u"content.xml" || name == u"styles.xml"))
            out.push_back(e.name);
    }
    return out;
}

// Takes the first entry of that name. A missing entry and an empty one give the same result, and
// fromBytes() treats both as absent.
QByteArray TemplateDocument::part(const QByteArray& name) const
{
    for (const ZipEntry& e : entries_)
        if (e.name == name)
            return e.data;
    return {};
}

int TemplateDocument::replace(const std::vector<std::pair<QString, QString>>& placeholders)
{
    int count = 0;
    const std::vector<QByteArray> parts = textParts();
    for (ZipEntry& e : entries_)
        if (std::find(parts.begin(), parts.end(), e.name) != parts.end())
            count += replaceInPart(e.data, kind_, placeholders);
    return count;
}

QByteArray TemplateDocument::toBytes() const
{
    // The changes go into a copy, so the object itself keeps its template types and can be filled
    // and written again.
    std::vector<ZipEntry> out = entries_;
    for (ZipEntry& e : out) {
        if (kind_ == DocumentKind::Word && e.name == "[Content_Types].xml") {
            e.data.replace(kWordTemplate, kWordDocument);
            e.data.replace(kMacroTemplate, kMacroDocument);
        } else if (kind_ == DocumentKind::OpenDocument && e.name == "mimetype") {
            e.data = kOdfText;
            // The OpenDocument package format wants this entry stored and first: behind the
            // 30-byte local header and the 8-byte name, the type then begins at byte 38.
            e.deflated = false;
        } else if (kind_ == DocumentKind::OpenDocument && e.name == "META-INF/manifest.xml") {
            e.data.replace("\"" + kOdfTemplate + "\"", "\"" + kOdfText + "\"");
        }
    }
    // The ODF mimetype entry leads the archive, stored.
    std::stable_partition(out.begin(), out.end(), [](const ZipEntry& e) { return e.name == "mimetype"; });
    return writeZip(out);
}

bool TemplateDocument::save(const QString& path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile remembers a failed write and makes commit() return false; until commit() succeeds,
    // a file already at path stays as it was.
    f.write(toBytes());
    return f.commit();
}

}  // namespace xb::office
