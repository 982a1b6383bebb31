// Letters from templates built here: DOCX, DOTX, ODT and OTT with placeholders split over runs and
// spans, in headers and footers, twice in a paragraph; values with XML specials; files that are no
// template. The written document is read back from its archive bytes and its XML parsed.
#include "platform/office/document.h"
#include "platform/office/zip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using xb::office::DocumentKind;
using xb::office::TemplateDocument;
using xb::office::ZipEntry;
using Pairs = std::vector<std::pair<QString, QString>>;

const QByteArray kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

QByteArray contentTypes(bool isTemplate)
{
    return kXml + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.wordprocessingml." +
           QByteArray(isTemplate ? "template" : "document") + ".main+xml\"/></Types>";
}

// A Word letter: "<Name>" split over three runs (the first bold) in the body, twice in one paragraph,
// the user's name in the header, an unknown placeholder, a tab between two halves of a false match.
std::vector<ZipEntry> wordLetter(bool isTemplate)
{
    const QByteArray body =
        kXml + "<w:document " + kW + "><w:body>"
               "<w:p><w:r><w:t xml:space=\"preserve\">An </w:t></w:r>"
               "<w:r><w:rPr><w:b/></w:rPr><w:t>&lt;Na</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
               "<w:r><w:t>m</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>e&gt; in</w:t></w:r></w:p>"
               "<w:p><w:r><w:t>&lt;Ort&gt; und &lt;Ort&gt;</w:t></w:r></w:p>"
               "<w:p><w:r><w:t>&lt;Unbekannt&gt; &lt;Na</w:t></w:r><w:r><w:tab/><w:t>me&gt;</w:t></w:r></w:p>"
               "</w:body></w:document>";
    const QByteArray header = kXml + "<w:hdr " + kW + "><w:p><w:r><w:t>Ihr Zeichen: &lt;USER_ZEICHEN&gt;</w:t></w:r></w:p></w:hdr>";
    const QByteArray footer = kXml + "<w:ftr " + kW + "><w:p><w:r><w:t>&lt;USER_EMAIL&gt;</w:t></w:r></w:p></w:ftr>";
    return {{"[Content_Types].xml", contentTypes(isTemplate)},
            {"word/document.xml", body},
            {"word/header1.xml", header},
            {"word/footer1.xml", footer},
            {"word/styles.xml", kXml + "<w:styles " + kW + "><!-- <Name> stays --></w:styles>"}};
}

const QByteArray kOdfNs = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"";

// An OpenDocument letter: "<Name>" split by a span, the user's name in the page header (styles.xml).
std::vector<ZipEntry> odfLetter(bool isTemplate)
{
    const QByteArray mime = isTemplate ? "application/vnd.oasis.opendocument.text-template"
                                       : "application/vnd.oasis.opendocument.text";
    const QByteArray content = kXml + "<office:document-content " + kOdfNs + "><office:body><office:text>"
                                      "<text:p>An &lt;Na<text:span text:style-name=\"T1\">me</text:span>&gt; in "
                                      "&lt;Ort&gt;</text:p><text:h>&lt;Ort&gt;<text:tab/>&lt;Unbekannt&gt;</text:h>"
                                      "</office:text></office:body></office:document-content>";
    const QByteArray styles = kXml + "<office:document-styles " + kOdfNs + "><office:master-styles>"
                                     "<style:master-page><style:header><text:p>&lt;USER_NAME&gt;</text:p>"
                                     "</style:header></style:master-page></office:master-styles></office:document-styles>";
    const QByteArray manifest = kXml + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
                                       "manifest:1.0\"><manifest:file-entry manifest:full-path=\"/\" "
                                       "manifest:media-type=\"" + mime + "\"/></manifest:manifest>";
    ZipEntry m{"mimetype", mime};
    m.deflated = false;
    return {m, {"content.xml", content}, {"styles.xml", styles}, {"META-INF/manifest.xml", manifest}};
}

const Pairs kValues{{"<USER_NAME>", "Anna Becker"},
                    {"<USER_ZEICHEN>", "AB"},
                    {"<USER_EMAIL>", "a.becker@verlag.de"},
                    {"<Name>", "Müller & Söhne <GmbH>"},
                    {"<Ort>", "Köln"}};

// The paragraphs' texts of a part as a reader sees them (tabs as "\t"); fails the test on bad XML.
std::vector<QString> paragraphs(const QByteArray& xml, DocumentKind)
{
    std::vector<QString> out;
    QXmlStreamReader r(xml);
    int depth = 0;
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        const QString name = r.qualifiedName().toString();
        if (r.isStartElement()) {
            if (name == "w:p" || name == "text:p" || name == "text:h")
                ++depth, text.clear();
            if (name == "w:tab" || name == "text:tab")
                text += '\t';
        } else if (r.isCharacters() && depth > 0) {
            text += r.text();
        } else if (r.isEndElement() && (name == "w:p" || name == "text:p" || name == "text:h")) {
            --depth;
            out.push_back(text);
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

// The document written and read back from its bytes.
TemplateDocument roundTrip(const TemplateDocument& d)
{
    auto back = TemplateDocument::fromBytes(d.toBytes());
    EXPECT_TRUE(back);
    return *back;
}

TEST(TemplateDocument, WordTemplateAndDocumentAreFilledEverywhere)
{
    for (bool isTemplate : {false, true}) {
        SCOPED_TRACE(isTemplate ? "dotx" : "docx");
        auto d = TemplateDocument::fromBytes(xb::office::writeZip(wordLetter(isTemplate)));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->kind(), DocumentKind::Word);
        EXPECT_EQ(d->suffix(), "docx");
        EXPECT_EQ(d->replace(kValues), 5);
        const TemplateDocument out = roundTrip(*d);
        EXPECT_EQ(paragraphs(out.part("word/document.xml"), DocumentKind::Word),
                  (std::vector<QString>{"An Müller & Söhne <GmbH> in", "Köln und Köln", "<Unbekannt> <Na\tme>"}));
        EXPECT_EQ(paragraphs(out.part("word/header1.xml"), DocumentKind::Word), std::vector<QString>{"Ihr Zeichen: AB"});
        EXPECT_EQ(paragraphs(out.part("word/footer1.xml"), DocumentKind::Word), std::vector<QString>{"a.becker@verlag.de"});
        // The value stands in the first (bold) run, escaped; the runs it took from are empty.
        const QByteArray body = out.part("word/document.xml");
        EXPECT_TRUE(body.contains("<w:b/></w:rPr><w:t xml:space=\"preserve\">Müller &amp; Söhne &lt;GmbH&gt;</w:t>"))
            << body.toStdString();
        EXPECT_TRUE(body.contains("<w:i/></w:rPr><w:t xml:space=\"preserve\"> in</w:t>"));
        // Only text parts change; a template's content type becomes a document's.
        EXPECT_TRUE(out.part("word/styles.xml").contains("<Name> stays"));
        const QByteArray types = out.part("[Content_Types].xml");
        EXPECT_TRUE(types.contains("wordprocessingml.document.main+xml"));
        EXPECT_FALSE(types.contains("template"));
    }
}

TEST(TemplateDocument, OpenDocumentTemplateAndTextAreFilled)
{
    for (bool isTemplate : {false, true}) {
        SCOPED_TRACE(isTemplate ? "ott" : "odt");
        auto d = TemplateDocument::fromBytes(xb::office::writeZip(odfLetter(isTemplate)));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->kind(), DocumentKind::OpenDocument);
        EXPECT_EQ(d->suffix(), "odt");
        EXPECT_EQ(d->replace(kValues), 4);
        const QByteArray bytes = d->toBytes();
        std::vector<ZipEntry> entries;
        ASSERT_TRUE(xb::office::readZip(bytes, entries));
        // The mimetype leads, stored, and says text; the manifest agrees.
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].name, "mimetype");
        EXPECT_FALSE(entries[0].deflated);
        EXPECT_EQ(entries[0].data, "application/vnd.oasis.opendocument.text");
        EXPECT_EQ(bytes.mid(30, 8), "mimetype");
        const TemplateDocument out = roundTrip(*d);
        EXPECT_FALSE(out.part("META-INF/manifest.xml").contains("text-template"));
        EXPECT_EQ(paragraphs(out.part("content.xml"), DocumentKind::OpenDocument),
                  (std::vector<QString>{"An Müller & Söhne <GmbH> in Köln", "Köln\t<Unbekannt>"}));
        EXPECT_EQ(paragraphs(out.part("styles.xml"), DocumentKind::OpenDocument), std::vector<QString>{"Anna Becker"});
    }
}

// A value holding a placeholder of a later pair, control characters and line breaks stays well-formed XML.
TEST(TemplateDocument, ValuesAreWrittenAsXmlText)
{
    QByteArray xml = kXml + "<w:document " + kW + "><w:body><w:p><w:r><w:t>&lt;A&gt;|&lt;B&gt;</w:t></w:r></w:p>"
                            "</w:body></w:document>";
    const Pairs values{{"<A>", QString("x\x01y\"'&amp;")}, {"<B>", "1\n2"}};
    EXPECT_EQ(xb::office::replaceInPart(xml, DocumentKind::Word, values), 2);
    EXPECT_EQ(paragraphs(xml, DocumentKind::Word), std::vector<QString>{"xy\"'&amp;|1\n2"});
}

TEST(TemplateDocument, WhatIsNoTemplateIsRefused)
{
    QTemporaryDir dir;
    const QByteArray good = xb::office::writeZip(wordLetter(false));
    QByteArray crc = good;
    crc[good.indexOf("word/document.xml") + 20] = char(crc[good.indexOf("word/document.xml") + 20] ^ 0x55);
    std::vector<ZipEntry> spreadsheet{{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                      {"content.xml", "<x/>"}};
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"brief.doc", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0')},  // a Word 97 file
        {"abgeschnitten.docx", good.left(good.size() / 2)},
        {"beschaedigt.docx", crc},
        {"leer.docx", QByteArray()},
        {"tabelle.ods", xb::office::writeZip(spreadsheet)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QString why;
        EXPECT_FALSE(TemplateDocument::open(path, &why));
        EXPECT_FALSE(why.isEmpty());
    }
    QString why;
    EXPECT_FALSE(TemplateDocument::open(dir.filePath("fehlt.docx"), &why));
    EXPECT_TRUE(why.contains("nicht vorhanden"));
}

// A template written by other software (deflated by another ZIP writer) is read and filled.
TEST(TemplateDocument, TemplateOfAnotherProgram)
{
    QString why;
    auto d = TemplateDocument::open((std::string(OXA_TEST_FIXTURES) + "/fremd.dotx").c_str(), &why);
    ASSERT_TRUE(d) << why.toStdString();
    EXPECT_EQ(d->replace({{"<Name>", "Frau Schäfer"}}), 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("brief.docx");
    ASSERT_TRUE(d->save(path));
    auto back = TemplateDocument::open(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(paragraphs(back->part("word/document.xml"), DocumentKind::Word),
              std::vector<QString>{"Sehr geehrte Frau Schäfer,"});
}

}  // namespace
