// The data dictionary lists as the program offers them: opened from the main menu of a new installation
// with the demo client, their runs started from the list's own menu, a box inside a run answered by keys.
#include "WFUNX/params/tests/paramfixture.h"

#include "W32/tests/boxbykeys.h"
#include "WFUNX/dictionary/msgnumbers.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/value/text.h"
#include "platform/xbp/modal.h"

#include <QTest>

namespace paramtest {
namespace {

class DictionaryMenu : public ParamTest {
protected:
    // The submenu below the list's menu bar head "~Datendateien" or "~Systemdateien".
    static std::shared_ptr<xb::xbp::XbpMenuBase> listMenu(zem::XbpZemDialog& list, const std::string& head,
                                                          const std::string& caption)
    {
        auto bar = list.menuBar();
        auto top = bar ? subMenu(*bar, head) : nullptr;
        return top ? subMenu(*top, caption) : nullptr;
    }
    // The list on the first record of the table's name, and its number (0 when there is none).
    static uint32_t tableRecord(dbe::WorkArea& dict, const char* name)
    {
        for (uint32_t r = 1; r <= dict.lastRec(); ++r) {
            dict.goTo(r);
            if (xb::trimBlanks(dict.fieldGet(dict.fieldPos("DBNAME")).toStr()) == name)
                return r;
        }
        return 0;
    }
    // The newest event-protocol row: text and the text in the place of the call stack.
    static std::string lastProtocolRow()
    {
        const int keep = dbe::Select();
        std::string row;
        if (dbe::DbUseArea(true, "", zem::GenFname("RunError", Value("C")), "RELAST", true, true)) {
            dbe::DbGoBottom();
            row = std::string(xb::rtrim(dbe::FieldGet("DURCHF").toStr())) + "|" + dbe::FieldGet("CALLSTACK").toStr();
            dbe::DbCloseArea();
        }
        dbe::DbSelectArea(keep);
        return row;
    }
};

TEST_F(DictionaryMenu, BothListsTheirRecordMasksAndTheirRunsOpenFromTheMenus)
{
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto admin = subMenu(*extras, "~Verwaltung");
    ASSERT_TRUE(admin);

    ASSERT_TRUE(runEntry(*admin, "~Datendateien"));
    auto list = window("055");
    ASSERT_TRUE(list);
    EXPECT_TRUE(window("055M"));
    // The list on the parameter record's table: the dump closes the record for the run and opens it again.
    dbe::WorkArea* dict = dbe::areaByAlias(list->m(zem::ZM::ObjAlias).toStr());
    ASSERT_TRUE(dict);
    const uint32_t mvalues = tableRecord(*dict, "MVALUES");
    ASSERT_NE(mvalues, 0u);
    auto sql = listMenu(*list, "~Datendateien", "~SQL");
    ASSERT_TRUE(sql);
    ASSERT_TRUE(runEntry(*sql, "SQL ~dump erzeugen"));
    EXPECT_EQ(shown, std::vector<int>{2074});
    EXPECT_EQ(lastProtocolRow(), "erzeugt|MVALUES \r\n");
    EXPECT_TRUE(fs::exists(fs::current_path() / "MVALUES.sql"));
    EXPECT_TRUE(fs::exists(fs::current_path() / "MVALUES.csv"));
    const std::string valAlias(xb::trimBlanks(ZemDef().getStr(ZD::ValAlias)));
    dbe::WorkArea* params = valAlias.empty() ? nullptr : dbe::areaByAlias(valAlias);
    ASSERT_TRUE(params) << "the parameter record is open again";
    EXPECT_GT(params->fieldPos("L_RECHNUNG"), 0);
    EXPECT_EQ(dict->recNo(), mvalues) << "the list stays on its record";

    // The identity check of a table the program does not hold open itself.
    ASSERT_NE(tableRecord(*dict, "DBCHANGE"), 0u);
    shown.clear();
    auto check = listMenu(*list, "~Datendateien", "~Prüfen");
    ASSERT_TRUE(check);
    ASSERT_TRUE(runEntry(*check, "~Identitäten vergeben"));
    EXPECT_EQ(shown, std::vector<int>{2072});
    EXPECT_EQ(lastProtocolRow(), "Geprüft|DBCHANGE\r\nDBCHANGE OK!\r\n");
    close(list);

    ASSERT_TRUE(runEntry(*admin, "S~ystemdateien"));
    auto system = window("056");
    ASSERT_TRUE(system);
    EXPECT_TRUE(window("056M"));
    EXPECT_TRUE(listMenu(*system, "~Systemdateien", "~Prüfen"));
    close(system);
}

// "Reorganisieren" on a table whose file is missing: the question by Alt+J; the missing file's box (2068)
// comes over the run's progress window and takes Enter there; the run ends with its word (2464), the
// protocol names the table, and nothing is made in the file's place.
TEST_F(DictionaryMenu, AReorganisationsBoxComesOverItsProgressWindowAndTakesItsKey)
{
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto admin = subMenu(*extras, "~Verwaltung");
    ASSERT_TRUE(admin && runEntry(*admin, "~Datendateien"));
    auto list = window("055");
    ASSERT_TRUE(list);
    dbe::WorkArea* dict = dbe::areaByAlias(list->m(zem::ZM::ObjAlias).toStr());
    ASSERT_TRUE(dict);
    const uint32_t sales = tableRecord(*dict, "WKUMSATZ");
    ASSERT_NE(sales, 0u);
    const std::string file = zem::existingFile(zem::GenFname("WkUmsatz"));
    ASSERT_FALSE(file.empty());
    fs::rename(file, file + ".weg");
    auto reorg = listMenu(*list, "~Datendateien", "~Dateien");
    ASSERT_TRUE(reorg);
    {
        w32test::BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)},
                                  &shown);
        ASSERT_TRUE(runEntry(*reorg, "~Reorganisieren"));
        for (int i = 0; i < 20; ++i)
            drain();
        ASSERT_EQ(keys.boxes.size(), 3u) << ::testing::PrintToString(shown);
        EXPECT_EQ(xb::trimBlanks(keys.boxes[1].under), "Dateien Reorg");
        EXPECT_TRUE(keys.boxes[1].front);
    }
    EXPECT_EQ(shown, (std::vector<int>{zem::dictmsg::ReorgQuestion, zem::dictmsg::TableMissing, zem::dictmsg::RunDone}));
    EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
    EXPECT_EQ(lastProtocolRow(), "Reorganisiert|WKUMSATZ\r\n");
    EXPECT_TRUE(zem::existingFile(zem::GenFname("WkUmsatz")).empty());
    EXPECT_EQ(dict->recNo(), sales) << "the list stays on its record";
    fs::rename(file + ".weg", file);
    close(list);
}

// An administrator narrows ADRESSEN.ORT from 30 to 25 in the dictionary's record mask (the length typed,
// Ctrl+S) and chooses "Anlegen/Ändern": an address whose town is 27 characters long stops the run before
// anything is replaced. ADRESSEN keeps its structure and the town, the protocol names the record, the
// field and the value, and the run's last word names the table it left as it was.
TEST_F(DictionaryMenu, NarrowingAFieldBelowAStoredValueLeavesTheTableAsItWas)
{
    const std::string addresses = zem::existingFile(zem::GenFname("Adressen"));
    ASSERT_FALSE(addresses.empty());
    const std::string town = "Frankfurt am Main-Niederrad";
    {
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({addresses, "", true, false}, err);
        ASSERT_TRUE(wa && wa->goTo(1) && wa->rlock());
        ASSERT_TRUE(wa->fieldPut(wa->fieldPos("ORT"), Value(town)));
        ASSERT_TRUE(wa->commit());
    }
    auto structure = [&] {
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({addresses, "", true, true}, err);
        const dbe::FieldDesc& f = wa->field(wa->fieldPos("ORT"));
        wa->goTo(1);
        return std::to_string(f.len) + " " + std::string(xb::rtrim(wa->fieldGet(wa->fieldPos("ORT")).toStr()));
    };
    ASSERT_EQ(structure(), "30 " + town);

    auto admin = menuAt({"E~xtras", "~Verwaltung"});
    ASSERT_TRUE(admin && runEntry(*admin, "~Datendateien"));
    auto list = window("055");
    auto mask = window("055M");
    ASSERT_TRUE(list && mask);
    dbe::WorkArea* dict = dbe::areaByAlias(list->m(zem::ZM::ObjAlias).toStr());
    ASSERT_TRUE(dict);
    auto text = [&](const char* field) { return xb::trimBlanks(dict->fieldGet(dict->fieldPos(field)).toStr()); };
    for (dict->goTop(); !dict->eof() && !(text("DBNAME") == "ADRESSEN" && text("GEN") == "F" && text("FELDNAME") == "ORT");)
        dict->skip(1);
    ASSERT_FALSE(dict->eof());
    const uint32_t ort = dict->recNo();
    auto browse = zem::XbpZemBrowse::find(Value(55));
    ASSERT_TRUE(browse);
    browse->refreshAll();
    drain();
    // Enter on the row opens the record mask on it.
    xb::xbp::setAppFocus(browse);
    keytest::settle();
    QTest::keyClick(keytest::keyWindow(browse->widget()), Qt::Key_Return);
    keytest::settle();
    drain();
    ASSERT_TRUE(mask->isVisible());
    ASSERT_EQ(xb::trimBlanks(fields(*mask)["FELDNAME"]->m(GM::value).toStr()), "ORT");
    auto length = fields(*mask)["FELDLAENGE"];
    ASSERT_TRUE(length && length->widget());
    xb::xbp::setAppFocus(length);
    keytest::settle();
    QWindow* keys = keytest::keyWindow(length->widget());
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(keys, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(keys, Qt::Key_Delete);
    QTest::keyClick(keys, '2');
    QTest::keyClick(keys, '5');
    QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
    keytest::settle();
    drain();
    ASSERT_TRUE(dict->goTo(ort));
    ASSERT_EQ(dict->fieldGet(dict->fieldPos("FELDLAENGE")).toNum(), 25) << "the dictionary record is saved";

    std::vector<std::string> texts;
    const zem::MessageBoxFn keep = zem::setMessageBoxFn([&](const zem::MessageBox& box) {
        shown.push_back(box.id);
        texts.push_back(box.text);
        return 1;
    });
    auto files = listMenu(*list, "~Datendateien", "~Dateien");
    ASSERT_TRUE(files && runEntry(*files, "~Anlegen/Ändern"));
    drain();
    zem::setMessageBoxFn(keep);
    EXPECT_EQ(shown, (std::vector<int>{zem::dictmsg::CreateQuestion, zem::dictmsg::RunDone}));
    EXPECT_EQ(lastProtocolRow(), "Angelegt|ADRESSEN\r\nFehler bei der Anlage! Satz 1, Feld ORT: \"" + town +
                                     "\" (27 Zeichen) passt nicht in C 25; die Tabelle bleibt unverändert\r\n");
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("Angelegt: 1 Datei, nicht ausgeführt: ADRESSEN"), std::string::npos) << texts.back();
    EXPECT_EQ(structure(), "30 " + town);
    close(list);
}

}  // namespace
}  // namespace paramtest
