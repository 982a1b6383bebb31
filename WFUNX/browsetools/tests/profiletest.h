// The fixture of the profile tests: a new installation with a dictionary table of the test's own, the
// program's functions registered, the demo user logged in, message boxes answered and recorded; and the
// helpers to read and choose menu items and to save gallery pictures.
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/dictionary/profileinstall.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/block.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace proftest {

class ProfileTest : public ::testing::Test {
protected:
    // The dictionary file (name, text) the installation adds.
    ProfileTest(std::string tempName, std::string dictFile, std::string dictText)
        : temp(tempName), dictFile_(std::move(dictFile)), dictText_(std::move(dictText))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        zem::ZemDef().Initclass();
        zem::MskResetRegistry();
        zem::XbpZemBrowse::resetRegistry();
        oxa::test::registerRuntime();
        std::string error;
        oxa::test::InstallFiles files;
        files.ownFiles[dictFile_] = dictText_;
        ASSERT_TRUE(oxa::test::installation(temp.path(), files, &error)) << error;
        // The standard columns of the lists, as a full installation writes them.
        ASSERT_TRUE(zem::installColumnProfiles((oxa::test::repositoryInstall() / "tbprofil.txt").string(), &error))
            << error;
        oxa::registerAllFunctions();
        paramtest::startDemoSession(temp.path());
        if (HasFatalFailure())
            return;
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
    }
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        paramtest::endDemoSession(temp.path(), drain);
    }
    static void drain()
    {
        QCoreApplication::processEvents();
        auto q = xb::xbp::currentEventQueue();
        xb::xbp::AppEventRec ev;
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }
    static void savePicture(const xb::xbp::PartRef& w, const std::string& name)
    {
        ASSERT_TRUE(w && w->widget());
        drain();
        const QString path =
            QString::fromStdString(std::string(BROWSETOOLS_GALLERY_DIR) + "/browsetools_" + name + ".png");
        EXPECT_TRUE(w->widget()->grab().save(path));
    }

    // Appends records to a profile table (system directory, profile extension) as another program would:
    // a row is {field, value} pairs, a NIL value is left out. Returns the record numbers.
    using Row = std::vector<std::pair<const char*, xb::Value>>;
    static std::vector<double> appendProfiles(const std::string& table, const std::vector<Row>& rows)
    {
        const int keep = xb::dbe::Select();
        std::vector<double> recnos;
        EXPECT_TRUE(zem::NeUse(xb::Value(table), xb::Value("PROFILL"), xb::Value("S"), xb::Value("R")));
        for (const Row& row : rows) {
            EXPECT_TRUE(zem::NeAppend(xb::Value("PROFILL")));
            for (const auto& [field, value] : row)
                if (!value.isNil())
                    xb::dbe::FieldPut(field, value);
            EXPECT_TRUE(zem::NeCommit(xb::Value("PROFILL")));
            zem::NeUnlock(xb::Value("PROFILL"));
            recnos.push_back(double(xb::dbe::RecNo()));
        }
        zem::NeUse(xb::Value(), xb::Value("PROFILL"));
        xb::dbe::DbSelectArea(keep);
        return recnos;
    }

    // A list window over a table (file name as the dictionary names it) under a mask name and browse
    // number, as a business list builds one; with marks it has a mark list and the marks window.
    std::shared_ptr<zem::XbpZemBrowse> openList(const std::string& table, const std::string& mask, int number,
                                                bool marks)
    {
        EXPECT_TRUE(zem::NeUse(xb::Value(table), xb::Value(table.substr(0, 2) + mask)));
        const std::string alias = xb::dbe::Alias();
        zem::GuiOpen o;
        o.titel = xb::Value("Probe " + mask);
        o.disp = xb::Value(true);
        o.profil = xb::Value(mask);
        o.ualias = xb::Value(alias);
        auto d = zem::GuiStdOPen(o);
        d->cargo = xb::Value::array({xb::Value(1), xb::Value(1), xb::Value(alias)});
        zem::ZemMskNew(*d);
        zem::TbNewArgs t;
        t.tbProNr = xb::Value(number);
        t.alias = xb::Value(alias);
        t.file = xb::Value(table);
        t.maske = xb::Value(mask + "M");
        t.rights = xb::Value("KLMNS");
        if (marks)
            t.selectArr = xb::Value::array();
        auto b = zem::XbpZemBrowse::of(zem::ZemTbNew(*d, t));
        if (b)
            b->TBShowAtStart();
        return b;
    }

    // The captions of a menu: "-" for a separator, "title: item item" for a submenu.
    static std::vector<std::string> captions(const xb::Value& menuValue)
    {
        std::vector<std::string> out;
        auto menu = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(menuValue));
        if (!menu)
            return {"no menu"};
        for (int i = 1; i <= menu->numItems(); ++i) {
            const xb::Value it = menu->getItem(i);
            if (it[2].toNum() == xb::xbe::MIS_SEPARATOR || it[0].isNil()) {
                out.push_back("-");
            } else if (auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(it[0]))) {
                std::string s = sub->title + ":";
                for (int k = 1; k <= sub->numItems(); ++k)
                    s += " " + (sub->getItem(k)[0].isNil() ? std::string("-") : sub->getItem(k)[0].toStr());
                out.push_back(s);
            } else {
                out.push_back(it[0].toStr());
            }
        }
        return out;
    }

    // Chooses the menu item of that caption as a click would.
    static bool choose(const xb::Value& menuValue, const std::string& caption)
    {
        auto menu = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(menuValue));
        for (int i = 1; menu && i <= menu->numItems(); ++i)
            if (menu->getItem(i)[0].isString() && menu->getItem(i)[0].asStr() == caption) {
                xb::evalBlock(menu->getItem(i)[1]);
                return true;
            }
        return false;
    }

    oxa::test::TempDir temp;
    std::vector<int> shown;
    int answer = 1;
    zem::MessageBoxFn previousBox;

private:
    std::string dictFile_, dictText_;
};

}  // namespace proftest
