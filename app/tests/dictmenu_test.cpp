// The data dictionary lists as the program offers them: opened from the main menu of a new installation
// with the demo client, their runs started from the list's own menu.
#include "WFUNX/params/tests/paramfixture.h"

#include "WFUNX/shell/genfname.h"
#include "platform/value/text.h"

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
    uint32_t mvalues = 0;
    for (uint32_t r = 1; r <= dict->lastRec() && !mvalues; ++r) {
        dict->goTo(r);
        if (xb::trimBlanks(dict->fieldGet(dict->fieldPos("DBNAME")).toStr()) == "MVALUES")
            mvalues = r;
    }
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
    for (uint32_t r = 1; r <= dict->lastRec(); ++r) {
        dict->goTo(r);
        if (xb::trimBlanks(dict->fieldGet(dict->fieldPos("DBNAME")).toStr()) == "DBCHANGE")
            break;
    }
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

}  // namespace
}  // namespace paramtest
