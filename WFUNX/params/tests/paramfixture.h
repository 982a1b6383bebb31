// The parameter pages' fixture: a new installation from the repository's install folder, logged in as
// DEMO with the demo client chosen, the root window with its main menu, the client's parameter record
// open under the context's ValAlias, the GUI offscreen and a recording message box.
#pragma once

#include "WFUNX/controls/xbpget.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installation.h"
#include "app/registerall.h"
#include "app/tests/loginscript.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/filelock.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/block.h"
#include "platform/xbp/menu.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <fstream>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace paramtest {

namespace fs = std::filesystem;
namespace dbe = xb::dbe;
using xb::Value;
using zem::GM;
using zem::ZD;
using zem::ZemDef;

class ParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        ZemDef().Initclass();
        zem::MskResetRegistry();
        oxa::test::installation(temp.path());
        oxa::registerAllFunctions();
        // After the controls' alert box installed itself.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
        startDemoSession(temp.path());
        if (HasFatalFailure())
            return;
        zem::ZemSetMaxScreenSize(Value::array({Value(1024), Value(738)}));
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        alias = dbe::Alias();
        ZemDef().set(ZD::ValAlias, Value(alias));

        root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
        ASSERT_TRUE(root);
        buildMainMenu();
        shown.clear();
    }
    void TearDown() override
    {
        endDemoSession(temp.path(), drain);
        zem::setMessageBoxFn(previousBox);
    }

    // Lets the windows handle what is pending, as the program's event loop does.
    static void drain()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            xb::xbp::dispatchPendingEvents();
        }
    }

    // The window registered under the mask name.
    static std::shared_ptr<zem::XbpZemDialog> window(const std::string& mask)
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    }

    // The edit fields of a window, by field name (the alias taken off).
    static std::map<std::string, std::shared_ptr<zem::XbpGet>> fields(xb::xbp::XbpPart& part)
    {
        std::map<std::string, std::shared_ptr<zem::XbpGet>> out;
        for (const auto& c : part.childList()) {
            if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c)) {
                const std::string org = g->m(GM::OrgField).toStr();
                out[xb::upperAscii(org.substr(org.find('>') + 1))] = g;
            }
            out.merge(fields(*c));
        }
        return out;
    }

    // What the user does to a field.
    static void type(const std::shared_ptr<zem::XbpGet>& f, const Value& v)
    {
        ASSERT_TRUE(f);
        f->m(GM::value) = v;
        f->m(GM::changed) = Value(true);
        f->SetEditBuffer(v);
    }

    // Closes a window as its close button does.
    static void close(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        ASSERT_TRUE(w);
        w->callSlot("close", Value(), Value());
        drain();
    }

    // A field of the stored parameter record, read through a work area of its own.
    Value stored(const std::string& field)
    {
        const int keep = dbe::Select();
        Value v;
        if (zem::NeUse(Value("MValues"), Value("MVREAD"))) {
            v = dbe::FieldGet(field);
            zem::NeUse(Value(), Value("MVREAD"));
        }
        dbe::DbSelectArea(keep);
        return v;
    }
    // Stores a field as another workstation would.
    void store(const std::string& field, const Value& v)
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("MVOTHER")));
        ASSERT_TRUE(zem::NeRLock(Value("MVOTHER")));
        dbe::FieldPut(field, v);
        EXPECT_TRUE(zem::NeCommit(Value("MVOTHER")));
        zem::NeUnlock(Value("MVOTHER"));
        zem::NeUse(Value(), Value("MVOTHER"));
        dbe::DbSelectArea(keep);
    }

    // A document number drawn as the document engine draws it: under the record lock of the parameter
    // record the counter grows by one and is committed; the number is the counter in six digits.
    std::string drawNumber(const std::string& counter)
    {
        const int keep = dbe::Select();
        std::string number;
        if (dbe::DbSelectArea(alias) && zem::NeRLock(Value(alias))) {
            const double next = dbe::FieldGet(counter).toNum() + 1;
            dbe::FieldPut(counter, Value(next));
            EXPECT_TRUE(zem::NeCommit(Value(alias)));
            zem::NeUnlock(Value(alias));
            number = std::to_string(long(next));
            number.insert(0, number.size() < 6 ? 6 - number.size() : 0, '0');
        }
        dbe::DbSelectArea(keep);
        return number;
    }

    // The submenu of a menu by its caption, null when there is none.
    static std::shared_ptr<xb::xbp::XbpMenuBase> subMenu(xb::xbp::XbpMenuBase& m, const std::string& caption)
    {
        for (int i = 1; i <= m.numItems(); ++i) {
            const Value it = m.getItem(i);
            if (!it[0].isObject())
                continue;
            auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(it[0].asObject());
            if (sub && sub->title == caption)
                return sub;
        }
        return nullptr;
    }
    // The submenu at the end of a path of captions from the main menu bar, null when one is missing.
    std::shared_ptr<xb::xbp::XbpMenuBase> menuAt(const std::vector<std::string>& path) const
    {
        std::shared_ptr<xb::xbp::XbpMenuBase> m = root->menuBar();
        for (const std::string& caption : path)
            if (m)
                m = subMenu(*m, caption);
        return m;
    }
    // Runs the entry of a menu with that caption as a click does; false when there is none.
    static bool runEntry(xb::xbp::XbpMenuBase& m, const std::string& caption)
    {
        for (int i = 1; i <= m.numItems(); ++i) {
            const Value it = m.getItem(i);
            if (it[0].toStr() == caption && it[1].isBlock()) {
                Value args[] = {Value(), Value(), Value()};
                xb::evalBlock(it[1], xb::Args(args, 3));
                drain();
                return true;
            }
        }
        return false;
    }

    static void savePicture(const std::shared_ptr<zem::XbpZemDialog>& w, const std::string& name)
    {
        ASSERT_TRUE(w && w->widget());
        drain();
        const QString path = QString::fromStdString(std::string(PARAMS_GALLERY_DIR) + "/params_" + name + ".png");
        EXPECT_TRUE(w->widget()->grab().save(path));
    }

    oxa::test::TempDir temp{"oxa-params"};
    std::string alias;
    std::shared_ptr<xb::xbp::XbpDialog> root;
    std::vector<int> shown;
    int answer = 1;  // 1 "Ja" / OK, 2 "Nein"
    zem::MessageBoxFn previousBox;
};

// Another open of a table holding the lock of a record (open-file-description locks exclude each other
// within one process as between processes).
class Holder {
public:
    Holder(const std::string& table, uint32_t rec)
    {
        fd_ = ::open(table.c_str(), O_RDWR);
        locked_ = fd_ >= 0 && dbe::lockRange(fd_, dbe::recordLockOffset(rec), 1, true, false);
    }
    ~Holder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// A registered function called by name, as a stored text would.
inline Value call(const char* function, std::vector<Value> args = {})
{
    return xb::callFunction(function, xb::Args(args));
}

}  // namespace paramtest
