// Letters from the address list over a new installation: the mail-merge data file against a golden file
// (three marks, umlauts in pick names and data, a memo with tab and line break, an empty date, numbers, a
// field the table lacks, an address without salutation), written by the letter start and by "Export als
// TXT Datei" of the row menu; letters filled from DOCX and ODT templates made here and handed to the
// desktop's opener; templates that are none.
#include "W32/addresses/letters.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/boxbykeys.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "platform/office/document.h"
#include "platform/value/block.h"
#include "platform/os/desktop.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QXmlStreamReader>

#include <fstream>
#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace office = xb::office;

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Letters : public w32test::AddressSublists {
protected:
    void SetUp() override
    {
        AddressSublists::SetUp();
        if (HasFatalFailure())
            return;
        work = std::filesystem::current_path().string();
        // The opener records the path it gets instead of starting a word processor.
        std::ofstream(work + "/opener") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << work << "/opened'\n";
        std::filesystem::permissions(work + "/opener", std::filesystem::perms::owner_all);
        xb::os::setDesktopOpener(work + "/opener", true);
        zem::ZemDef().set(zem::ZD::Iname, Value("Anna Becker"));
        zem::ZemDef().set(zem::ZD::Izeichen, Value("AB"));
        zem::ZemDef().set(zem::ZD::Email, Value("a.becker@verlag.de"));
        prepareDictionary();
        prepareAddresses();
    }
    void TearDown() override
    {
        xb::os::setDesktopOpener("xdg-open");
        xbp::setStandardDialogHook(nullptr);
        AddressSublists::TearDown();
    }
    // The placeholders of the addresses: the installation's pick names blanked, ours appended (one field
    // the table lacks, one row without a pick name).
    static void prepareDictionary()
    {
        ASSERT_TRUE(zem::NeUse(Value("Dstrucd"), Value("DICT"), Value("S")));
        dbe::WorkArea* wa = dbe::areaByAlias("DICT");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("DBNAME")).toStr()) == "ADRESSEN" &&
                !xb::trimBlanks(wa->fieldGet(wa->fieldPos("PICKNAME")).toStr()).empty()) {
                ASSERT_TRUE(wa->lockRecord(r));
                EXPECT_TRUE(wa->fieldPut(wa->fieldPos("PICKNAME"), Value("")));
                EXPECT_TRUE(wa->commit());
                wa->unlock();
            }
        for (auto [field, pick] : {std::pair{"KUNR", "Kd.-Nr."}, {"NAME", "Name"}, {"ORT", ""}, {"STRASSE", "Straße"},
                                   {"KONTAKT", "Kontakt"}, {"RABPCT", "Rabatt"}, {"TEXTK", "Notiz"},
                                   {"FAXPRIV", "Fax privat"}}) {
            ASSERT_TRUE(wa->append());
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("DBNAME"), Value("ADRESSEN")));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("GEN"), Value("F")));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("FELDNAME"), Value(field)));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("PICKNAME"), Value(pick)));
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
        zem::NeUse(Value(), Value("DICT"));
    }
    // Record 3 (Weiß): a contact date, a memo with a line break and a tab, a salutation key of its own;
    // record 2 (Schäfer): no salutation, no country.
    static void prepareAddresses()
    {
        ASSERT_TRUE(zem::NeUse(Value("AnrCfg"), Value("ANR"), Value("D")));
        dbe::WorkArea* anr = dbe::areaByAlias("ANR");
        ASSERT_TRUE(anr->append());
        for (auto [name, v] : {std::pair{"KUERZEL", "GOLD"}, {"ANREDE1", "Frau"}, {"ANREDE2", "Liebe Frau<NAME>,"}}) {
            EXPECT_TRUE(anr->fieldPut(anr->fieldPos(name), Value(v)));
        }
        EXPECT_TRUE(anr->commit());
        anr->unlock();
        zem::NeUse(Value(), Value("ANR"));
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADR")));
        dbe::WorkArea* wa = dbe::areaByAlias("ADR");
        wa->goTo(3);
        storeField(wa, "KONTAKT", Value(xb::Date::fromYmd(2026, 3, 5)));
        storeField(wa, "TEXTK", Value("Erste Zeile\r\nzweite\tZeile"));
        storeField(wa, "GESCHLECHT", Value("GOLD"));
        wa->goTo(2);
        storeField(wa, "ANREDE", Value(""));
        storeField(wa, "GESCHLECHT", Value("XX"));
        storeField(wa, "LCODE", Value(""));
        zem::NeUse(Value(), Value("ADR"));
    }
    static std::shared_ptr<XbpZemBrowse> addresses() { return browseOf("2000"); }
    static void markRecords(const std::vector<double>& recs)
    {
        std::vector<Value> items;
        for (double r : recs)
            items.emplace_back(r);
        addresses()->TBSetMArkArr(Value::array(std::move(items)));
    }
    std::string opened() const { return bytesOf(work + "/opened"); }
    std::string dataFile() const { return work + "/temp/" + xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::UserNr)) + ".txt"; }
    static std::string golden() { return bytesOf((std::string(OXA_TEST_FIXTURES) + "/serienbrief.txt").c_str()); }
    // A template file made here: a DOCX (or DOTX) with the placeholders in body and header, or an ODT.
    std::string wordTemplate(const std::string& name, bool odf = false) const
    {
        const QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        std::vector<office::ZipEntry> e;
        if (odf) {
            const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";
            office::ZipEntry mime{"mimetype", "application/vnd.oasis.opendocument.text-template"};
            mime.deflated = false;
            e = {mime,
                 {"content.xml", x + "<office:document-content " + ns + "><office:body><office:text><text:p>&lt;Anrede2&gt;"
                                     "</text:p><text:p>&lt;Na<text:span>me</text:span>&gt;, &lt;Straße&gt;</text:p>"
                                     "</office:text></office:body></office:document-content>"},
                 {"styles.xml", x + "<office:document-styles " + ns + "/>"}};
        } else {
            const QByteArray w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
            e = {{"[Content_Types].xml",
                  x + "<Types><Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
                      "officedocument.wordprocessingml.template.main+xml\"/></Types>"},
                 {"word/document.xml",
                  x + "<w:document " + w + "><w:body><w:p><w:r><w:t>&lt;Anrede2&gt;</w:t></w:r></w:p><w:p><w:r><w:t>&lt;Na"
                      "</w:t></w:r><w:r><w:t>me&gt;, &lt;Stra</w:t></w:r><w:r><w:t>ße&gt; &lt;Kontakt&gt; &lt;Fax privat&gt;"
                      "</w:t></w:r></w:p></w:body></w:document>"},
                 {"word/header1.xml", x + "<w:hdr " + w + "><w:p><w:r><w:t>&lt;USER_NAME&gt; (&lt;USER_ZEICHEN&gt;) "
                                          "&lt;Kd.-Nr.&gt;</w:t></w:r></w:p></w:hdr>"}};
        }
        const std::string path = work + "/" + name;
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(office::writeZip(e));
        return path;
    }
    // The paragraphs of a part of the opened letter.
    std::vector<std::string> letterText(const char* part) const
    {
        std::vector<std::string> out;
        auto d = office::TemplateDocument::open(QString::fromStdString(opened()));
        EXPECT_TRUE(d);
        if (!d)
            return out;
        QXmlStreamReader r(d->part(part));
        std::string p;
        while (!r.atEnd()) {
            r.readNext();
            const QString n = r.name().toString();
            if (r.isStartElement() && n == "p")
                p.clear();
            else if (r.isCharacters())
                p += r.text().toString().toStdString();
            else if (r.isEndElement() && n == "p")
                out.push_back(p);
        }
        EXPECT_FALSE(r.hasError());
        return out;
    }
    std::string work;
};

// The data file of the marks, in marking order; without marks, the current address.
TEST_F(Letters, TheDataFileHasItsExactFormat)
{
    openAddresses();
    markRecords({3, 1, 2});
    const std::string path = work + "/export.txt";
    EXPECT_TRUE(w32::addresses::AdrWordDataFile(Value(2000), Value(path)));
    EXPECT_EQ(bytesOf(path), golden());

    addresses()->TbArrdelete();
    moveTo("0000000102");
    EXPECT_TRUE(w32::addresses::AdrWordDataFile(Value(2000), Value(path)));
    const std::string g = golden();
    EXPECT_EQ(bytesOf(path), g.substr(0, g.find("\r\n")) + g.substr(g.rfind("\r\n"))) << "the current address";
    EXPECT_TRUE(shown.empty());
}

// "Export als TXT Datei" of the row menu's Word submenu (there with the installation's demo letters) writes
// the same bytes to the file chosen.
TEST_F(Letters, TheRowMenuExportsTheDataFile)
{
    openAddresses();
    markRecords({3, 1, 2});
    const std::string path = work + "/Auswahl.csv";
    std::ofstream(path) << "alt";
    xbp::setStandardDialogHook([path](QWidget* w) {
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
            d->selectFile(QString::fromStdString(path));
            QMetaObject::invokeMethod(d, "accept");
        }
    });
    auto menu = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(addresses()->m(TB::TbZwObj)));
    ASSERT_TRUE(menu);
    std::shared_ptr<xbp::XbpMenuBase> word;
    for (int i = 1; i <= menu->numItems() && !word; ++i)
        if (auto sub = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(menu->getItem(i)[0])); sub && sub->title == "Word")
            word = sub;
    ASSERT_TRUE(word) << "the Word submenu";
    int entry = 0;
    for (int i = 1; i <= word->numItems(); ++i)
        if (word->getItem(i)[0].toStr() == "Export als TXT Datei")
            entry = i;
    ASSERT_GT(entry, 0);
    xb::evalBlock(word->getItem(entry)[1]);
    settle();
    EXPECT_EQ(bytesOf(path), golden());
}

// A serial letter: yes to 102 writes the data file and the letter, filled from the current address in
// body and header (a placeholder split over runs too), written below temp/<user>/ and handed to the opener.
TEST_F(Letters, ASerialLetterFromAWordTemplate)
{
    openAddresses();
    moveTo("0000000103");
    markRecords({3, 1, 2});
    answer = 1;
    w32::addresses::AdrStartWord(Value(2000), Value(wordTemplate("brief.dotx")));
    settle();
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_EQ(bytesOf(dataFile()), golden());
    const std::string letter = opened();
    EXPECT_TRUE(letter.find("/work/temp/DEMO/brief_") != std::string::npos) << letter;
    EXPECT_TRUE(letter.ends_with(".docx"));
    EXPECT_EQ(letterText("word/document.xml"),
              (std::vector<std::string>{"Liebe Frau Weiß,", "Weiß, Goethestraße 7 05.03.2026 "}));
    EXPECT_EQ(letterText("word/header1.xml"), std::vector<std::string>{"Anna Becker (AB) 20000"});
    EXPECT_FALSE(window("2000") == nullptr);

    // No: no data file, a new letter beside the first.
    std::filesystem::remove(dataFile());
    shown.clear();
    answer = 2;
    w32::addresses::AdrStartWord(Value(2000), Value(wordTemplate("brief.dotx")));
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_FALSE(std::filesystem::exists(dataFile()));
    EXPECT_NE(opened(), letter);

    // An old data file that cannot be deleted: 103, the letter still comes.
    std::filesystem::create_directories(dataFile() + "/voll");
    std::filesystem::remove(work + "/opened");
    shown.clear();
    answer = 1;
    w32::addresses::AdrStartWord(Value(2000), Value(wordTemplate("brief.dotx")));
    EXPECT_EQ(shown, (std::vector<int>{102, 103}));
    EXPECT_FALSE(opened().empty());
}

// Without marks nothing is asked; an ODT template gives an ODT letter. A missing template, a ".doc" and a
// damaged archive show 101 over the run's progress window, answered by Enter, and open nothing.
TEST_F(Letters, LettersFromOtherTemplates)
{
    openAddresses();
    moveTo("0000000101");
    w32::addresses::AdrStartWord(Value(2000), Value(wordTemplate("brief.ott", true)));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(opened().ends_with(".odt"));
    EXPECT_EQ(letterText("content.xml"), (std::vector<std::string>{"", "Buchhandlung Müller & Söhne, Königstraße 12"}));
    EXPECT_FALSE(std::filesystem::exists(dataFile()));

    std::ofstream(work + "/alt.doc") << std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) << std::string(500, '\0');
    const std::string good = bytesOf(wordTemplate("kaputt.docx"));
    std::ofstream(work + "/kaputt.docx", std::ios::binary) << good.substr(0, good.size() - 30);
    for (const std::string file : {"fehlt.docx", "alt.doc", "kaputt.docx"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove(work + "/opened");
        shown.clear();
        {
            // The box comes while the run's progress window is up, over it, and is answered by Enter there.
            w32test::BoxesByKeys keys(&shown);
            w32::addresses::AdrStartWord(Value(2000), Value(work + "/" + file));
            ASSERT_EQ(keys.boxes.size(), 1u);
            EXPECT_EQ(xb::trimBlanks(keys.boxes[0].under), "Start Word");
            EXPECT_TRUE(keys.boxes[0].front);
        }
        EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
        EXPECT_EQ(shown, std::vector<int>{101});
        EXPECT_FALSE(std::filesystem::exists(work + "/opened"));
    }
    // No browse under the number: nothing at all.
    w32::addresses::AdrStartWord(Value(4711), Value(work + "/fehlt.docx"));
    EXPECT_EQ(shown, std::vector<int>{101});
}

}  // namespace
