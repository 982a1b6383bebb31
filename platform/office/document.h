// A letter made from a word-processor template: a DOCX/DOTX (Office Open XML) or ODT/OTT (OpenDocument
// text) file is read, its placeholders replaced in the body, the headers and the footers, and written as
// a document (a template becomes a DOCX or an ODT). A placeholder is found also when the word processor
// split it over several runs or spans: the replacement takes the format of the run it begins in. Values
// are written as XML text (special characters escaped, characters XML cannot hold dropped). Any thread.
#pragma once

#include "platform/office/zip.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace xb::office {

enum class DocumentKind { Word, OpenDocument };

class TemplateDocument {
public:
    // Reads a template or document; nullopt with why in error (German) when the file is missing, no
    // archive, or neither a word-processing DOCX nor an ODF text.
    static std::optional<TemplateDocument> open(const QString& path, QString* error = nullptr);
    static std::optional<TemplateDocument> fromBytes(const QByteArray& bytes, QString* error = nullptr);

    DocumentKind kind() const { return kind_; }
    // "docx" or "odt" (a macro-enabled Word file: "docm"), what a written document is.
    QString suffix() const;

    // Replaces every occurrence of each placeholder, in the order given; the number of replacements.
    int replace(const std::vector<std::pair<QString, QString>>& placeholders);
    // The document (a template's content type turned into a document's), as file bytes.
    QByteArray toBytes() const;
    // Writes toBytes() to path (replacing it); false when it cannot be written.
    bool save(const QString& path) const;

    // The text parts replaced in: body, headers and footers (notes too), by archive name.
    std::vector<QByteArray> textParts() const;
    // An entry's content, empty when there is none.
    QByteArray part(const QByteArray& name) const;

private:
    TemplateDocument() = default;
    DocumentKind kind_ = DocumentKind::Word;
    bool macros_ = false;
    std::vector<ZipEntry> entries_;
};

// Replaces the placeholders in one XML part of that kind (the paragraphs' text, split over runs or not);
// the number of replacements. For tests and the document above.
int replaceInPart(QByteArray& xml, DocumentKind kind, const std::vector<std::pair<QString, QString>>& placeholders);

}  // namespace xb::office
