// An installation with table UserDef, the repository's messages and a customer table with two tags,
// the GUI running offscreen, a usable screen of 1024 x 738 and a recording message box.
#pragma once

#include "WFUNX/dictionary/tests/dictfixture.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/tools/format.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <functional>

namespace masktest {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

inline Value pair(double a, double b) { return Value::array({Value(a), Value(b)}); }

class MaskFixture : public dicttest::DictRuntimeTest {
protected:
    void SetUp() override
    {
        DictRuntimeTest::SetUp();
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        zem::registerMaskFunctions();
        const std::vector<const char*> files = dictionaryFiles();
        std::string error;
        ASSERT_TRUE(oxa::test::installation(root,
                                            {{files.begin(), files.end()}, ownFiles(), std::nullopt},
                                            &error))
            << error;
        dicttest::fill(dicttest::path("KUNDEN"), {{{"KUNR", Value("100")}, {"NAME", Value("Dorn")}},
                                                  {{"KUNR", Value("200")}, {"NAME", Value("Alt")}},
                                                  {{"KUNR", Value("300")}, {"NAME", Value("Berg")}}});
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        zem::ZemSetMaxScreenSize(pair(1024, 738));
        zem::ZemDef().set(zem::ZD::NetDelay, Value(1));
    }
    // The repository's dictionary files the installation is built from (besides the fixture's KUNDEN).
    virtual std::vector<const char*> dictionaryFiles() const
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt"};
    }

    // Dictionary texts of the test's own tables.
    virtual std::map<std::string, std::string> ownFiles() const { return {{"KUNDEN.txt", dicttest::kKunden}}; }

    void TearDown() override
    {
        for (auto& w : windows)
            if (w->isCreated())
                w->destroy();
        windows.clear();
        drain();
        zem::setMessageBoxFn(previousBox);
        DictRuntimeTest::TearDown();
    }

    // Drops the window system's events of the windows made so far.
    static void drain()
    {
        QCoreApplication::processEvents();
        auto q = xb::xbp::currentEventQueue();
        xb::xbp::AppEventRec ev;
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }

    // Lets Qt work until cond holds; false when it never does within the limit, which is generous for a
    // loaded machine: a condition that holds ends the wait at once.
    static bool waitFor(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    std::shared_ptr<zem::XbpZemDialog> open(zem::GuiOpen args)
    {
        if (args.disp.isNil())
            args.disp = Value(true);
        auto d = zem::GuiStdOPen(args);
        windows.push_back(d);
        drain();
        return d;
    }
    static zem::GuiOpen named(const char* profile, const char* title = "", const char* alias = nullptr)
    {
        zem::GuiOpen o;
        o.profil = Value(profile);
        o.titel = Value(title);
        if (alias)
            o.ualias = Value(alias);
        return o;
    }

    static std::string userDefPath() { return dicttest::path("USERDEF", "C"); }
    // The window records of the user, the named fields joined by "|".
    static std::vector<std::string> profileRows(const std::vector<std::string>& fields)
    {
        std::vector<std::string> names = {"PROFIL", "HEADER"};
        names.insert(names.end(), fields.begin(), fields.end());
        return dicttest::records(userDefPath(), names);
    }
    static std::string row(const std::string& profile, const std::vector<std::string>& fields,
                           const std::string& header = "")
    {
        for (const std::string& r : profileRows(fields))
            if (r.rfind(profile + "|" + header + "|", 0) == 0)
                return r.substr(profile.size() + header.size() + 2);
        return "none";
    }
    // Writes fields of the user's window record of profile (made when missing).
    static void setProfile(const std::string& profile, const std::map<std::string, Value>& values)
    {
        ASSERT_TRUE(dbe::DbUseArea(true, "", userDefPath(), "UDSET", false));
        const std::string key = xb::padR("TESTER", 25) + xb::padR(profile, 50) + std::string(25, ' ');
        if (!dbe::DbSeek(Value(key))) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("USER", Value("TESTER"));
            dbe::FieldPut("PROFIL", Value(profile));
        }
        for (const auto& [k, v] : values)
            dbe::FieldPut(k, v);
        dbe::DbCloseArea();
    }

    std::vector<std::shared_ptr<zem::XbpZemDialog>> windows;
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

}  // namespace masktest
