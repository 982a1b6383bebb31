// A session for the subscriber imports: the parameter record open as the client's values, the address
// actions' table there, fixture files copied beside the test, and the tables read back as texts.
#pragma once

#include "W32/tests/w32fixture.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/xbp/stddialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace w32test {

using Fields = std::map<std::string, std::string>;

class ImportSession : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(xb::Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, xb::Value(xb::dbe::Alias()));
        // The address actions' table until its screen brings it.
        const std::string actions = zem::GenFname("Adaktion", xb::Value("D"));
        if (zem::existingFile(actions).empty()) {
            xb::dbe::Structure s = {{"BEZEICH", 'C', 60}, {"DATUM", 'D', 8},   {"ZEIT", 'C', 8},
                                    {"ERGEBNIS", 'M', 10}, {"ANZAHL", 'N', 6}, {"DATAREFNR", 'C', 10}};
            ASSERT_TRUE(xb::dbe::DbCreate(actions, s));
        }
    }
    std::string copyFixture(const char* name)
    {
        const std::filesystem::path to = temp.path() / name;
        std::filesystem::copy_file(std::filesystem::path((std::string(OXA_SOURCE_DIR) + "/W32/tests/fixtures").c_str()) / name, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    static void setValues(const std::vector<std::pair<const char*, std::string>>& values)
    {
        using xb::Value;
        const std::string alias = zem::ZemDef().getStr(zem::ZD::ValAlias);
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
        ASSERT_TRUE(wa);
        wa->goTo(1);
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        for (const auto& [f, v] : values) {
            ASSERT_GT(wa->fieldPos(f), 0) << f;
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos(f), Value(v)));
        }
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }
    // The run window's start button "Lauf starten" clicked, as the clerk does; false without the window.
    static bool clickStart(const char* mask)
    {
        auto w = window(mask);
        if (!w)
            return false;
        QPushButton* start = nullptr;
        for (auto* b : w->widget()->findChildren<QPushButton*>())
            if (b->toolTip() == "Lauf starten")
                start = b;
        if (!start)
            return false;
        QTest::mouseClick(start, Qt::LeftButton);
        settle();
        return true;
    }
    // The run's protocol window, closed by its button as it opens; seen receives its text.
    static void closeProtocols(std::string* seen = nullptr)
    {
        xb::xbp::setStandardDialogHook([seen](QWidget* w) {
            if (auto* edit = w->findChild<QPlainTextEdit*>("text"); edit && seen)
                *seen = edit->toPlainText().toStdString();
            if (auto* close = w->findChild<QPushButton*>("schliessen"))
                QTest::mouseClick(close, Qt::LeftButton);
        });
    }
    // Live rows as trimmed texts (numbers without decimals, dates as yyyymmdd); deleted ones too with all.
    static std::vector<Fields> rows(const char* table, const char* dir = nullptr, bool all = false)
    {
        using xb::Value;
        std::vector<Fields> out;
        if (!zem::NeUse(Value(table), Value("T_READ"), dir ? Value(dir) : Value()))
            return out;
        xb::dbe::WorkArea* wa = xb::dbe::current();
        for (uint32_t r = 1, last = wa->lastRec(); r <= last; ++r) {
            if (!wa->goTo(r) || (wa->deleted() && !all))
                continue;
            Fields row;
            for (int f = 1; f <= wa->fieldCount(); ++f) {
                const Value v = wa->fieldGet(f);
                row[wa->field(f).name] = v.isNumeric() ? xb::trimBlanks(xb::xbStr(v.asNum(), 12, 0))
                                         : v.isDate()  ? v.asDate().toDtos()
                                                       : xb::trimBlanks(v.toStr());
            }
            if (wa->deleted())
                row["*"] = "gelöscht";
            out.push_back(std::move(row));
        }
        zem::NeUse(Value(), Value("T_READ"));
        return out;
    }
};

}  // namespace w32test
