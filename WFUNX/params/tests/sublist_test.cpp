// A sub-list built on the list description: the language texts "903_SP" of the current text shortcut.
// It follows its parent's cursor, a new row belongs to the parent's row, and its record mask saves under
// the record lock (refused while another station holds it, nothing written) with the change history.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/shell/records.h"
#include "platform/dbe/order.h"
#include "platform/value/text.h"

namespace paramtest {
namespace {

class SubList : public ParamTest {
protected:
    // Appends a row to a table as another program would; returns its DATAREFNR.
    static std::string append(const char* table, const char* dir, const char* ext,
                              const std::vector<std::pair<const char*, Value>>& fields)
    {
        const int keep = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value(table), Value("FILL"), dir ? Value(dir) : Value(), ext ? Value(ext) : Value()));
        EXPECT_TRUE(zem::NeAppend(Value("FILL")));
        for (const auto& [name, v] : fields)
            dbe::FieldPut(name, v);
        EXPECT_TRUE(zem::NeCommit(Value("FILL")));
        zem::NeUnlock(Value("FILL"));
        const std::string ref = dbe::FieldGet("DATAREFNR").toStr();
        zem::NeUse(Value(), Value("FILL"));
        dbe::DbSelectArea(keep);
        return ref;
    }

    // The rows of the sub-list's table in its scope, as "owner:language:text".
    static std::vector<std::string> rowsShown(const std::string& alias)
    {
        std::vector<std::string> out;
        const int keep = dbe::Select();
        dbe::DbSelectArea(alias);
        const uint32_t at = dbe::RecNo();
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            out.push_back(dbe::FieldGet("ZUGRIFF").toStr() + ":" + xb::trimBlanks(dbe::FieldGet("SPRACHE").toStr()) +
                          ":" + xb::trimBlanks(dbe::FieldGet("TEXT").toStr()));
        dbe::DbGoto(at);
        dbe::DbSelectArea(keep);
        return out;
    }

    // The history rows of the language table, as "action:field:text".
    static std::vector<std::string> history()
    {
        std::vector<std::string> out;
        const int keep = dbe::Select();
        if (zem::NeUse(Value("Dbchange"), Value("HIST"))) {
            for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
                if (xb::upperAscii(xb::trimBlanks(dbe::FieldGet("DBNAME").toStr())) == "WTXTSP")
                    out.push_back(xb::trimBlanks(dbe::FieldGet("AKTION").toStr()) + ":" +
                                  xb::trimBlanks(dbe::FieldGet("FELD").toStr()) + ":" +
                                  xb::trimBlanks(dbe::FieldGet("CHANGES").toStr()));
            zem::NeUse(Value(), Value("HIST"));
        }
        dbe::DbSelectArea(keep);
        return out;
    }
};

TEST_F(SubList, FollowsItsParentAndSavesUnderTheLockWithHistory)
{
    ZemDef().set(ZD::DoDbhistorie, Value(true));
    ZemDef().set(ZD::SprachCodes, Value::array({Value("DEU - Deutschland"), Value("ENG - England")}));
    const std::string first = append("TxtShcut", "S", "R", {{"USER", Value("1")}, {"BEMERKUNG", Value("Erster")}});
    const std::string second = append("TxtShcut", "S", "R", {{"USER", Value("1")}, {"BEMERKUNG", Value("Zweiter")}});
    append("WTxtSp", nullptr, nullptr, {{"ZUGRIFF", Value(second)}, {"SPRACHE", Value("DEU")}, {"TEXT", Value("zwei")}});

    zem::TxtSCconfig();
    auto list = window(zem::txtsc::kListMask);
    ASSERT_TRUE(list);
    dbe::WorkArea* parent = dbe::areaByAlias(list->cargo[2].toStr());
    ASSERT_TRUE(parent);
    if (auto* orders = dbe::OrderLayer::of(*parent))
        orders->setFocus(*parent, 0);
    parent->goTo(1);
    zem::TxtEntWsp(Value("10501"));
    auto sub = window(zem::txtsc::kLanguageMask);
    ASSERT_TRUE(sub);
    const std::string alias = sub->cargo[2].toStr();
    EXPECT_TRUE(rowsShown(alias).empty()) << "the first shortcut has no language texts";

    // The parent moves: the sub-list shows the rows of its new row, and back.
    parent->goTo(2);
    zem::ZemDispRootDetails(*list);
    EXPECT_EQ(rowsShown(alias), std::vector<std::string>{second + ":DEU:zwei"});
    parent->goTo(1);
    zem::ZemDispRootDetails(*list);
    EXPECT_TRUE(rowsShown(alias).empty());

    // A new row belongs to the parent's current row.
    sub->keyboard(zem::barkey::AltN);
    drain();
    auto mask = window(zem::txtsc::kLanguageRecordMask);
    ASSERT_TRUE(mask);
    std::function<std::shared_ptr<zem::XbpGetCombobox>(xb::xbp::XbpPart&)> find = [&](xb::xbp::XbpPart& p) {
        for (const auto& c : p.childList()) {
            if (auto combo = std::dynamic_pointer_cast<zem::XbpGetCombobox>(c))
                return combo;
            if (auto inner = find(*c))
                return inner;
        }
        return std::shared_ptr<zem::XbpGetCombobox>();
    };
    auto language = find(*mask->drawingArea());
    ASSERT_TRUE(language);
    language->setCurrentItem(2);
    language->setChanged(true);
    ASSERT_TRUE(zem::ZemWriteData(*mask, Value(alias)));
    EXPECT_EQ(rowsShown(alias), std::vector<std::string>{first + ":ENG:"});

    // Another station holds the row: the save is refused and nothing is written.
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa);
    const uint32_t rec = wa->recNo();
    const size_t rowsBefore = history().size();
    shown.clear();
    language->setCurrentItem(1);
    language->setChanged(true);
    {
        Holder other(wa->path(), rec);
        ASSERT_TRUE(other.locked());
        EXPECT_FALSE(zem::ZemWriteData(*mask, Value(alias)));
    }
    EXPECT_EQ(shown, std::vector<int>{102});
    wa->goTo(rec);
    EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("SPRACHE")).toStr()), "ENG");
    EXPECT_EQ(history().size(), rowsBefore) << "no history for a refused save";

    // Released, the save goes through with its history row.
    language->setCurrentItem(1);
    language->setChanged(true);
    ASSERT_TRUE(zem::ZemWriteData(*mask, Value(alias)));
    wa->goTo(rec);
    EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("SPRACHE")).toStr()), "DEU");
    const auto rows = history();
    ASSERT_GT(rows.size(), rowsBefore);
    EXPECT_TRUE(rows.back().starts_with("K:SPRACHE")) << rows.back();
}

}  // namespace
}  // namespace paramtest
