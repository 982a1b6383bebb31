// A fresh installation below a temporary base path: SYSTEM with the message tables built from a small
// message file, CONFIG with an empty RunError, and a recording message box.
#pragma once

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messageinstall.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/os/os.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace shelltest {

namespace fsys = std::filesystem;

// The messages the tests look up, in the install file's format.
inline const char* kTestMessages = R"(# test messages
M 2    | ohne                | Ein Text ohne Überschrift.
M 3    | Ohne Titel          | Die Überschrift beginnt nur mit dem Wort.
M 10   | Fehler beim Öffnen  | Die Datei wurde nicht geöffnet.
M 115  | Löschen             | Soll dieser Datensatz wirklich gelöscht werden?
M 120  |                     | Der Wert &MSG& ist schon vergeben.
M 121  |                     | Dieser Text ist länger als eine Zeile des Meldungsfensters und wird deshalb an einer Wortgrenze umbrochen.
M 122  |                     | Der Wert&MSG&ist schon vergeben.
M 123  |                     | Aufträge:&MSG&
M 124  |                     | Die Buchung passt nicht: &MSG&. Die Datei "&MSG&" fehlt.
M 125  |                     | Die Datei "&MSG&" fehlt (&MSG&).
E 77   | Anmeldung           | Das Kennwort ist falsch.
)";

// GoogleTest builds a new fixture object per test, so each test works in its own base directory.
// ZemDef, by contrast, is shared by the whole process, which is why it is initialised again on
// both sides of a test. A derived fixture calls this SetUp before its own steps and this TearDown
// after them, since those steps use the tables and settings made here.
class ShellDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::registerToolsFunctions();
        xb::dbe::dbeSys();
        xb::os::registerOsFunctions();
        zem::registerShellFunctions();
        zem::ZemDef().Initclass();
        for (const char* dir : {"SYSTEM", "CONFIG", "DATA/M0001"})
            fsys::create_directories(base / dir);
        // RunErrorCreate below takes no path and finds the CONFIG folder through this setting, so
        // the folder and the setting must both be there before it runs.
        zem::ZemDef().set(zem::ZD::PAth, base.string());
        zem::ZemDef().set(zem::ZD::MAndNr, "M0001");
        std::ofstream(base / "messages.txt") << kTestMessages;
        std::string error;
        ASSERT_TRUE(zem::MessageInstall((base / "messages.txt").string(), &error)) << error;
        ASSERT_TRUE(zem::RunErrorCreate());
        // The function captures this, so TearDown has to take it out before the fixture dies. The
        // lock lets a box be shown from a job's thread as well.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            std::lock_guard lock(boxMutex);
            boxes.push_back(box);
            return answer;
        });
    }
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        xb::dbe::DbCloseAll();
        zem::ZemDef().Initclass();
    }

    // Every row of RunError, each field by name, untrimmed.
    std::vector<std::map<std::string, xb::Value>> runErrorRows()
    {
        std::vector<std::map<std::string, xb::Value>> rows;
        std::string path = (base / "CONFIG/RUNERROR.DBF").string();
        // The caller's work area is remembered here and selected again at the end, so reading the
        // log does not disturb the table a test is working on.
        int previous = xb::dbe::Select();
        EXPECT_TRUE(xb::dbe::DbUseArea(true, "", path, "RE_READ", true, true));
        for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip()) {
            std::map<std::string, xb::Value> row;
            // Field numbers start at 1, so the last one equals FCount.
            for (int i = 1; i <= xb::dbe::FCount(); ++i)
                row[xb::dbe::FieldName(i)] = xb::dbe::FieldGet(i);
            rows.push_back(row);
        }
        xb::dbe::DbCloseArea();
        xb::dbe::DbSelectArea(previous);
        return rows;
    }

    // Must stay declared before base: members are initialised in order of declaration, and base
    // takes its path from tmp_.
    oxa::test::TempDir tmp_{"oxa-shelldata"};
    fsys::path base = tmp_.path();
    std::mutex boxMutex;
    std::vector<zem::MessageBox> boxes;
    // Returned by every message box until a test changes it; the quit question reads 1 as yes and
    // 2 as no.
    int answer = 1;
    zem::MessageBoxFn previousBox;
};

}  // namespace shelltest
