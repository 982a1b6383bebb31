// The data dictionary lists as the program offers them: opened from the main menu of a new installation
// with the demo client, their runs started from the list's own menu, a box inside a run answered by keys.
#include "WFUNX/params/tests/paramfixture.h"

#include "W32/tests/boxbykeys.h"
#include "WFUNX/dictionary/msgnumbers.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "platform/value/text.h"
#include "platform/xbp/modal.h"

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

}  // namespace
}  // namespace paramtest
