// Hostile list files through all three subscriber imports: the encodings a clerk's file may come in (UTF-8
// with and without its mark, UTF-16 either way round, the Windows code page), binary bytes, control
// characters, characters the tables cannot hold, one number several times and an overlong line. Each
// gives the right names or a refused row with its protocol line, and no address ever holds a control
// character.
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/listimports.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/scholarships.h"
#include "W32/tests/importsession.h"
#include "W32/tests/subscriptiontables.h"
#include "platform/value/codepage.h"

#include <fstream>

namespace w32test {
namespace {

namespace sub = w32::subscriptions;
using xb::Date;

// A row of the list files: key, then the name twice (so that the name lands in Vorname and Name whichever
// order an import reads them in), salutation, the address.
std::string line(const std::string& key, const std::string& name, const std::string& town = "Görlitz")
{
    // The leading "0" is column 1, so the key stands in column 2, the name in columns 3 and 4 and
    // the town in column 16. That is why the cases below expect a bad name to be reported in
    // "Spalte 3"; moving an element here changes those texts too.
    const std::string elements[] = {key, name, name, "Herr", "", "", "", "", "", "", "", "Weg 1", "D", "02826", town};
    std::string out = "0";
    for (const std::string& e : elements)
        out += ";" + e;
    return out + ";\r\n";
}

// Encodes UTF-8 text as UTF-16 with the byte order mark in front, low byte first when little is
// set. The loop relies on decodeUtf8 reporting how many bytes each character took.
std::string utf16(const std::string& utf8, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (size_t i = 0; i < utf8.size();) {
        size_t len = 0;
        char32_t c = xb::decodeUtf8(utf8, i, &len);
        i += len;
        std::vector<char16_t> units;
        // Characters above U+FFFF need two units: U+1F600 less 0x10000 is 0xF600, whose upper bits
        // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            units = {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
        } else {
            units = {char16_t(c)};
        }
        for (char16_t u : units) {
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            // The braces build a string of exactly these two bytes, zero bytes included: "ß"
            // (U+00DF) becomes DF 00 little-endian and 00 DF big-endian.
            out += little ? std::string{lo, hi} : std::string{hi, lo};
        }
    }
    return out;
}

// What differs between the imports, so that one case table can drive them all. The two functions
// are called by run for each file; fileField is the parameter field that receives the file's path,
// and list is the word put in place of LIST in the expected protocol lines.
struct Import {
    const char* what;
    const sub::ImportDef& (*def)();
    sub::ImportSettings (*settings)();
    const char* group;
    const char* fileField;
    const char* list;
    const char* protocol;
};

// Keeps the parameters the same for a whole test, while run refills the tables for each file, so
// that no case sees the addresses or numbers of the one before.
class ImportEncodings : public ImportSession {
protected:
    void SetUp() override
    {
        ImportSession::SetUp();
        if (HasFatalFailure())
            return;
        heading = (temp.path() / "kopf.csv").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path goes into the parameters.
        std::ofstream(heading, std::ios::binary) << "Kopf\r\n";
        setValues({{"STIPIN", "SI"}, {"STIPAUS", "SA"}, {"LWSTIPAUS", heading}, {"VGRUPPE", "VT"},
                   {"BPAGRUPPE", "BPA"}, {"AUTOASTIP", "1014"}, {"AUTOGII", "ABO1"}, {"AUTOGIII", "ABO2"}});
    }
    static void fill()
    {
        for (const char* t : {"Kdgrp", "Adressen"})
            emptyTable(t, nullptr);
        emptyTable("Abo", "G");
        auto group = [](const char* g, double from) {
            // Each group gets a hundred numbers and a last number just below them: "SI" runs from
            // 70000 to 70099 with LETZTE 69999. The codes must agree with those SetUp writes into
            // the parameters.
            return Row{{"GRUPPE", Value(g)}, {"VON", Value(from)}, {"BIS", Value(from + 99)}, {"LETZTE", Value(from - 1)}};
        };
        append("Kdgrp", nullptr, {group("SI", 70000), group("SA", 71000), group("VT", 40000), group("BPA", 45000)});
    }
    // Runs the import over a file of these bytes: its counts and protocol.
    sub::ImportCounts run(const Import& im, const std::string& bytes, std::string& protocol)
    {
        fill();
        const std::string file = (temp.path() / "liste.csv").string();
        // Binary mode keeps the bytes as the case gives them, line ends and zero bytes included.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        setValues({{im.fileField, file}});
        // Fetched only after the file's path has been stored in the parameter record.
        sub::ImportSettings s = im.settings();
        // A fixed day keeps the run independent of the date on which the test is started.
        s.day = Date::fromYmd(2026, 6, 15);
        sub::ImportCounts n;
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(sub::runImport(im.def(), s, &n));
        EXPECT_TRUE(sub::readProtocol(im.protocol, protocol));
        return n;
    }
    std::string heading;
};

const Import kImports[] = {
    {"Stipendiaten", &sub::scholarshipImport, &sub::scholarshipSettings, "SI", "LWSTIPIN", "Inland",
     sub::kScholarshipProtocol},
    {"Vertrauensleute", &sub::trusteeImport, &sub::trusteeSettings, "VT", "VLW", "Vertrauensleute",
     sub::kTrusteeProtocol},
    {"BPA", &sub::bpaImport, &sub::bpaSettings, "BPA", "BPALW", "BPA", sub::kBpaProtocol},
};

TEST_F(ImportEncodings, EveryImportTakesAnyFileOrRefusesTheRowByName)
{
    const std::string good = "Kopf\r\n" + line("K1", "Müßig-Öhler") + line("K2", "Ærø Straße", "Köln");
    const std::string longName(10000, 'x');
    const struct {
        const char* what;
        std::string bytes;
        // KEY|Vorname|Name|Ort of every address, sorted; the protocol lines expected.
        std::vector<std::string> addresses;
        std::vector<std::string> lines;
        // Rows counted as refused and as repeated; cases that leave them out expect zero.
        int refused = 0, repeated = 0;
    } cases[] = {
        {"UTF-8 without mark", good, {"K1|Müßig-Öhler|Müßig-Öhler|Görlitz", "K2|Ærø Straße|Ærø Straße|Köln"}, {}},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + good,
         {"K1|Müßig-Öhler|Müßig-Öhler|Görlitz", "K2|Ærø Straße|Ærø Straße|Köln"}, {}},
        {"UTF-16 little-endian with mark", utf16(good, true),
         {"K1|Müßig-Öhler|Müßig-Öhler|Görlitz", "K2|Ærø Straße|Ærø Straße|Köln"}, {}},
        {"UTF-16 big-endian with mark", utf16(good, false),
         {"K1|Müßig-Öhler|Müßig-Öhler|Görlitz", "K2|Ærø Straße|Ærø Straße|Köln"}, {}},
        {"Windows code page", xb::fromUtf8(good, xb::CodePage::CP1252),
         {"K1|Müßig-Öhler|Müßig-Öhler|Görlitz", "K2|Ærø Straße|Ærø Straße|Köln"}, {}},
        {"binary bytes", "Kopf\r\n" + line("K3", std::string("\0\x01\xFF\xFE", 4)) + line("K1", "Adler"),
         {"K1|Adler|Adler|Görlitz"}, {"Zeile 2 LIST nicht übernommen: Steuerzeichen in Spalte 3"}, 1},
        {"control characters", "Kopf\r\n" + line("K1", "Adler") + line("K4", "Ber\x1b[31mger") +
                                   line("K5", "Bell\x07") + line("K6", "Back\x08space"),
         {"K1|Adler|Adler|Görlitz"},
         {"Zeile 3 LIST nicht übernommen: Steuerzeichen in Spalte 3",
          "Zeile 4 LIST nicht übernommen: Steuerzeichen in Spalte 3",
          "Zeile 5 LIST nicht übernommen: Steuerzeichen in Spalte 3"},
         3},
        {"a character the tables cannot hold", "Kopf\r\n" + line("K7", "Łódź") + line("K1", "Adler"),
         {"K1|Adler|Adler|Görlitz"}, {"Zeile 2 LIST nicht übernommen: nicht darstellbares Zeichen in Spalte 3"}, 1},
        {"one number three times, once in lower case",
         "Kopf\r\n" + line("K8", "Erst") + line("K9", "Anders") + line("k8", "Zweit") + line("K8", "Dritt"),
         {"K8|Dritt|Dritt|Görlitz", "K9|Anders|Anders|Görlitz"},
         {"Zeile 4 LIST: Nummer K8 wie in Zeile 2", "Zeile 5 LIST: Nummer K8 wie in Zeile 2",
          "doppelte Nummern  :      2"},
         0, 2},
        {"a line of 10,000 characters", "Kopf\r\n" + line("K10", longName) + line("K1", "Adler"),
         {"K1|Adler|Adler|Görlitz"}, {"Zeile 2 LIST nicht übernommen: länger als 10000 Zeichen"}, 1},
    };
    for (const Import& im : kImports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(im.what) + ": " + c.what);
            std::string protocol;
            const sub::ImportCounts n = run(im, c.bytes, protocol);
            std::vector<std::string> got;
            // Not const, because reading a field by r["KUNR"] uses the map's operator[], which may
            // insert.
            for (Fields& r : rows("Adressen")) {
                for (const auto& [field, value] : r)
                    for (unsigned char ch : value)
                        EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << field << " of " << r["KUNR"] << " holds " << int(ch);
                got.push_back(r["STIPNR"] + "|" + r["VORNAME"] + "|" + r["NAME"] + "|" + r["ORT"]);
            }
            // Table order need not be the cases' order; the exact comparison also catches an
            // address too many.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.addresses) << protocol;
            EXPECT_EQ(n.refused, c.refused);
            EXPECT_EQ(n.repeated, c.repeated);
            // Taken by value because LIST is replaced for each import: "Zeile 2 LIST" becomes
            // "Zeile 2 Inland" for the first one. A line without the word, such as the count of
            // repeated numbers, is compared as it stands. The line breaks around the text make it
            // match whole lines only, and the one added to the protocol lets its last line match.
            for (std::string expected : c.lines) {
                if (const size_t at = expected.find("LIST"); at != std::string::npos)
                    expected.replace(at, 4, im.list);
                // A line break stands before every line of the protocol.
                EXPECT_NE((protocol + "\r\n").find("\r\n" + expected + "\r\n"), std::string::npos)
                    << expected << "\n" << protocol;
            }
            // The bytes are read as unsigned, since a UTF-8 byte such as 0xC3 would be negative in
            // a signed char and fail the comparison with 0x20.
            for (unsigned char ch : protocol)
                EXPECT_TRUE(ch >= 0x20 || ch == '\r' || ch == '\n') << "the protocol holds " << int(ch);
            // Every imported address has its one subscription, a refused row none.
            EXPECT_EQ(rows("Abo", "G").size(), c.addresses.size());
        }
    }
}

}  // namespace
}  // namespace w32test
