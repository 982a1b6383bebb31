/*
 * Encodes texts, names, file names, bodies and whole messages with the mail builder and reads the
 * results back with small decoders, so that most checks compare what a mail reader would see. The
 * first tests take one encoder at a time from tables of cases. The fixture then puts a file with
 * awkward bytes on disk, and its tests build complete messages from it, take them apart by header,
 * boundary and part, and go through the arguments that must be refused. Line lengths are checked
 * along the way, since a long line may decode correctly and still break the limit.
 */
#include "platform/mail/mime.h"
#include "platform/mail/tests/mailtest_util.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fsys = std::filesystem;
using namespace mailtest;
using xb::mail::MailMessage;

namespace {

// Every physical line of a header or body stays within the line limit of mail.
void expectShortLines(const std::string& text, size_t limit)
{
    // getline cuts at LF and leaves the CR in the line, so a full line of 76 characters arrives
    // with size 77. Sizes are bytes, so an umlaut counts as two.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        EXPECT_LE(line.size(), limit + 1) << line;  // +1: the CR before LF
}

TEST(MailMime, HeaderTextRoundTrip)
{
    // One round is 23 bytes in UTF-8, so the text has 460 bytes and needs several encoded words.
    // The blank at its end must survive too.
    std::string longText;
    for (int i = 0; i < 20; ++i)
        longText += "Größenänderung 😀 ";
    std::string longAscii;
    for (int i = 0; i < 40; ++i)
        longAscii += "Rechnung Nr. " + std::to_string(4711 + i) + " ";
    // The two texts differ only where the input holds line breaks. CR and LF each turn into one
    // blank, so CRLF gives two; left as they were, they would end the subject and let the rest
    // pass as a header of its own.
    struct Case {
        std::string text, decoded;
    } cases[] = {
        {"Rechnung 4711", "Rechnung 4711"},
        {"Bücher für die Öl-Mühle: ÄÖÜß", "Bücher für die Öl-Mühle: ÄÖÜß"},
        {longText, longText},
        {"Zeile\r\nBcc: spion@example.com", "Zeile  Bcc: spion@example.com"},
        {"ü\nBcc: x@y.de", "ü Bcc: x@y.de"},
        // Long subjects in ASCII are folded at blanks; a word too long for a line goes into encoded words.
        {longAscii, longAscii},
        {std::string(200, 'x') + " Ende", std::string(200, 'x') + " Ende"},
        {"Rechnung" + std::string(70, ' ') + "4711", "Rechnung" + std::string(70, ' ') + "4711"},
    };
    for (const auto& c : cases) {
        std::string enc = xb::mail::encodeHeaderText(c.text);
        expectShortLines(enc, 76);
        // Unfolded here by hand, because unfoldedHeaders looks for the blank line that ends a
        // header block and an encoded text alone has none.
        std::string unfolded;
        for (size_t i = 0; i < enc.size(); ++i) {
            if (enc.compare(i, 3, "\r\n ") == 0) {
                // A fold of three characters becomes one blank: two are skipped here and the third
                // by the loop.
                unfolded += ' ';
                i += 2;
                continue;
            }
            // An LF still met here was not followed by a blank, so it would begin a new header
            // line instead of continuing this one.
            ASSERT_NE(enc[i], '\n') << "bare line end in " << c.text;
            unfolded += enc[i];
        }
        // Blanks between two encoded words are dropped by decodeWords, so folds between them add
        // nothing to the text.
        EXPECT_EQ(decodeWords(unfolded), c.decoded);
    }
}

TEST(MailMime, DisplayNamesAndAddresses)
{
    // A comma would separate two addresses, so such a name is quoted, and quotes inside it get a
    // backslash. Text beyond ASCII can't be helped by quotes and becomes an encoded word.
    struct NameCase {
        const char* name;
        const char* encoded;  // nullptr: must be an encoded word that decodes back
    } names[] = {
        {"Verlag GmbH", "Verlag GmbH"},
        {"Meier, Jo", "\"Meier, Jo\""},
        {"Jo \"der Drucker\" Meier", "\"Jo \\\"der Drucker\\\" Meier\""},
        {"Hans Müller", nullptr},
    };
    for (const auto& c : names) {
        std::string enc = xb::mail::encodeDisplayName(c.name);
        if (c.encoded) {
            EXPECT_EQ(enc, c.encoded);
        } else {
            // rfind with position 0 matches at the very start or not at all, so this is a test for
            // the prefix.
            EXPECT_EQ(enc.rfind("=?UTF-8?B?", 0), 0u) << enc;
            EXPECT_EQ(decodeWords(enc), c.name);
        }
    }

    // For refused texts just the result and a filled error are checked; name and addr are left out
    // of the comparison.
    struct AddrCase {
        const char* text;
        bool ok;
        const char* name;
        const char* addr;
    } addrs[] = {
        {"info@verlag.de", true, "", "info@verlag.de"},
        {"  info@verlag.de   ", true, "", "info@verlag.de"},
        {"Verlag <info@verlag.de>", true, "Verlag", "info@verlag.de"},
        {"\"Müller, Hans\" <h.mueller@verlag.de>", true, "Müller, Hans", "h.mueller@verlag.de"},
        {"", false, "", ""},
        {"kein-at-zeichen", false, "", ""},
        {"a b@verlag.de", false, "", ""},
        {"info@verlag.de\r\nBcc: x@y.de", false, "", ""},
        {"jürgen@verlag.de", false, "", ""},
        {"Name <>", false, "", ""},
    };
    for (const auto& c : addrs) {
        // Made anew for each case, so that a result or error left from the case before can't
        // satisfy the checks.
        xb::mail::Address a;
        std::string error;
        EXPECT_EQ(xb::mail::parseAddress(c.text, a, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a.name, c.name);
            EXPECT_EQ(a.addr, c.addr);
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(MailMime, FileNameParameters)
{
    EXPECT_EQ(xb::mail::encodeFileParameter("filename", "Rechnung.pdf"), "filename=\"Rechnung.pdf\"");
    // The star after the name marks the percent-encoded form with its character set. The ü is the
    // two bytes C3 BC in UTF-8, hence %C3%BC.
    EXPECT_EQ(xb::mail::encodeFileParameter("filename", "Bücher.pdf"), "filename*=UTF-8''B%C3%BCcher.pdf");
    // A blank needs no more than the quotes.
    EXPECT_EQ(xb::mail::encodeFileParameter("filename", "a b.pdf"), "filename=\"a b.pdf\"");

    // A long name is split into numbered pieces that join back to the name.
    std::string name = "Übersicht über alle Bestellungen des Jahres 2026 für den Großhandel.pdf";
    std::string enc = xb::mail::encodeFileParameter("filename", name);
    expectShortLines(enc, 76);
    // The pieces are counted from 0, and the character set is named in the first.
    EXPECT_NE(enc.find("filename*0*=UTF-8''"), std::string::npos);
    EXPECT_NE(enc.find("filename*1*="), std::string::npos);
    std::string joined;
    // The search finds the end of "filename*0*=", "filename*1*=" and so on. The loop has no step
    // of its own: p is moved past the match in the body, so the next search starts in the value.
    for (size_t p = 0; (p = enc.find("*=", p)) != std::string::npos;) {
        p += 2;
        if (enc.compare(p, 7, "UTF-8''") == 0)
            p += 7;
        auto end = enc.find(';', p);
        // The last piece has no semicolon after it and runs to the end of the text.
        std::string piece = enc.substr(p, end == std::string::npos ? std::string::npos : end - p);
        for (size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] == '%') {
                // The two hex digits make one byte, so %C3 gives 195. A letter of two bytes is
                // whole again once both are appended, even if they came from different pieces.
                joined += char(std::stoi(piece.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                joined += piece[i];
            }
        }
    }
    EXPECT_EQ(joined, name);
}

TEST(MailMime, QuotedPrintableBody)
{
    // The "=" is itself escaped as =3D, and the blank before the line end as =20, since blanks at
    // a line end may get lost on the way. LF, CRLF and a lone CR all come out as CRLF.
    EXPECT_EQ(xb::mail::quotedPrintable("Grüße = 1 \nx\r\ny\rz"), "Gr=C3=BC=C3=9Fe =3D 1=20\r\nx\r\ny\r\nz");
    // The 200 letters force soft line breaks. The ü at the end becomes two escapes, which a break
    // must not tear apart.
    std::string longLine(200, 'a');
    std::string enc = xb::mail::quotedPrintable(longLine + "ü");
    expectShortLines(enc, 76);
    std::string back;
    for (size_t i = 0; i < enc.size(); ++i) {
        // A soft break starts with "=" like an escape, so it has to be tested first; stoi would
        // throw on its CR and LF.
        if (enc.compare(i, 3, "=\r\n") == 0) {
            i += 2;
        } else if (enc[i] == '=') {
            back += char(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            back += enc[i];
        }
    }
    EXPECT_EQ(back, longLine + "ü");
}

// Gives each test a folder with one PDF whose name has umlauts, a blank and an ending in capitals.
// The bytes are kept in binary_ for comparison with what comes out of the message.
class MailBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The length is given because a zero byte would end the text early. The 17 bytes are the
        // 16 written ones and the closing zero of the literal; among them are a byte that is not
        // valid UTF-8 and a line with a single dot.
        binary_ = std::string("%PDF\0\x01\xff\r\n.\r\nEnde", 17);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement.
        std::ofstream(dir_ / "Bücher Übersicht.PDF", std::ios::binary) << binary_;
    }
    void TearDown() override { fsys::remove_all(dir_); }
    oxa::test::TempDir tmp_{"oxa-mime"};
    // Must stay below tmp_: members are initialised in the order of their declaration, and this
    // one reads tmp_.
    fsys::path dir_ = tmp_.path();
    std::string binary_;
};

TEST_F(MailBuild, HeadersRecipientsAndAttachment)
{
    MailMessage m;
    m.from = "Verlag Müller <info@verlag.de>";
    m.to = {"kunde@example.com", "\"Schulz, Eva\" <eva@example.com>"};
    m.cc = {"buchhaltung@verlag.de"};
    m.bcc = {"archiv@verlag.de"};
    m.subject = "Ihre Bestellung – Lieferschein";
    m.body = "Sehr geehrte Damen und Herren,\nanbei die Übersicht.\n.\nGruß";
    m.attachments = {(dir_ / "bücher übersicht.pdf").string()};  // found ignoring case
    // The blind-copy address is also smuggled in as an extra header in capitals; it must not show
    // up by that way either.
    m.headers = {{"X-Priority", "3"}, {"BCC", "archiv@verlag.de"}};
    std::string error;
    std::string msg = xb::mail::buildMessage(m, error);
    ASSERT_FALSE(msg.empty()) << error;

    std::string headers = unfoldedHeaders(msg);
    EXPECT_EQ(decodeWords(header(msg, "From")), "Verlag Müller <info@verlag.de>");
    EXPECT_EQ(header(msg, "To"), "kunde@example.com, \"Schulz, Eva\" <eva@example.com>");
    EXPECT_EQ(header(msg, "Cc"), "buchhaltung@verlag.de");
    EXPECT_EQ(decodeWords(header(msg, "Subject")), m.subject);
    EXPECT_EQ(header(msg, "X-Priority"), "3");
    EXPECT_EQ(header(msg, "MIME-Version"), "1.0");
    EXPECT_NE(header(msg, "Message-ID").find("@verlag.de>"), std::string::npos);
    EXPECT_EQ(msg.find("archiv@verlag.de"), std::string::npos) << "blind copy visible";
    expectShortLines(msg, 78);

    std::string type = header(msg, "Content-Type");
    ASSERT_EQ(type.rfind("multipart/mixed; boundary=\"", 0), 0u) << type;
    // The text up to the opening quote has 27 characters; one more is taken off for the closing
    // quote.
    std::string boundary = type.substr(27, type.size() - 28);
    auto parts = msg.find("--" + boundary + "\r\n");
    ASSERT_NE(parts, std::string::npos);
    // Two more dashes after the boundary mark the end of the last part.
    EXPECT_NE(msg.find("--" + boundary + "--\r\n"), std::string::npos);

    // The attachment part: encoded name parameters and the exact bytes.
    auto att = msg.find("Content-Disposition: attachment;");
    ASSERT_NE(att, std::string::npos);
    // Goes back from the disposition to the delimiter line before it and steps over that line: the
    // boundary, two dashes and CRLF make its size plus 4. unfoldedHeaders then stops at the blank
    // line of this part.
    std::string attHeaders = unfoldedHeaders(msg.substr(msg.rfind("--" + boundary + "\r\n", att) + boundary.size() + 4));
    EXPECT_NE(attHeaders.find("Content-Type: application/pdf;"), std::string::npos) << attHeaders;
    // The name is the one on disk, with its capitals, not the spelling in m.attachments.
    EXPECT_NE(attHeaders.find("filename*=UTF-8''B%C3%BCcher%20%C3%9Cbersicht.PDF"), std::string::npos)
        << attHeaders;
    auto dataStart = msg.find("\r\n\r\n", att) + 4;
    // The CRLF before the delimiter belongs to the delimiter, so it is not part of the data.
    auto dataEnd = msg.find("\r\n--" + boundary, dataStart);
    std::string bytes;
    ASSERT_TRUE(xb::mail::base64Decode(msg.substr(dataStart, dataEnd - dataStart), bytes));
    EXPECT_EQ(bytes, binary_);
}

TEST_F(MailBuild, RefusedArguments)
{
    // A mail that would be accepted, so each case fails for the one thing changed in it.
    auto base = [&] {
        MailMessage m;
        m.from = "info@verlag.de";
        m.to = {"kunde@example.com"};
        m.body = "x";
        return m;
    };
    struct Case {
        const char* what;
        MailMessage m;
        const char* error;
    };
    std::vector<Case> cases;
    // Each case is added with the valid mail and then spoiled through cases.back(), so the two
    // statements belong together.
    cases.push_back({"no sender", base(), "no sender"});
    cases.back().m.from = "  ";
    cases.push_back({"bad sender", base(), "sender"});
    cases.back().m.from = "info@";
    cases.push_back({"no recipient", base(), "no recipient"});
    cases.back().m.to.clear();
    cases.push_back({"bad recipient", base(), "recipient"});
    // Added behind a good recipient: one bad entry is enough to refuse the mail.
    cases.back().m.to.push_back("a;b@c.de");
    cases.push_back({"bad cc", base(), "copy recipient"});
    // An empty entry is an error, while an empty list, as in base(), is fine.
    cases.back().m.cc = {""};
    cases.push_back({"bad bcc", base(), "blind-copy recipient"});
    cases.back().m.bcc = {"x"};
    cases.push_back({"missing attachment", base(), "attachment not found"});
    cases.back().m.attachments = {(dir_ / "fehlt.pdf").string()};
    cases.push_back({"folder as attachment", base(), "attachment not found"});
    cases.back().m.attachments = {dir_.string()};
    cases.push_back({"bad header", base(), "header"});
    cases.back().m.headers = {{"X Bad", "1"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(xb::mail::checkMessage(c.m, error)) << c.what;
        // The expected text is just a part of the message, so the wording around it may change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // An empty string is how buildMessage reports failure, so it must refuse whatever
        // checkMessage refuses.
        EXPECT_TRUE(xb::mail::buildMessage(c.m, error).empty()) << c.what;
    }
    // Only blind-copy recipients is a valid mail.
    MailMessage m = base();
    m.to.clear();
    m.bcc = {"archiv@verlag.de"};
    std::string error;
    std::string msg = xb::mail::buildMessage(m, error);
    // With neither To nor Cc the header names an empty group in place of the hidden recipient.
    EXPECT_EQ(header(msg, "To"), "undisclosed-recipients:;");
    EXPECT_EQ(msg.find("archiv"), std::string::npos);
}

}  // namespace
