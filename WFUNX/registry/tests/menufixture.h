// The menu tests' fixture: an installation, the GUI offscreen, the menu and call-stack functions
// registered, a function TestCall that records what it was given, and a stand-in mask window.
#pragma once

#include "WFUNX/registry/autostart.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/imagemenu.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/registry/shortcuts.h"
#include "WFUNX/registry/tests/registryfixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"

#include <array>

namespace regtest {

using namespace zem;

// A mask window as the menu builder and the scene recorder see it.
class MenuMask : public xb::Object {
public:
    explicit MenuMask(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return "XbpZemDialog"; }
    bool getMember(std::string_view n, Value& out) override
    {
        std::string u = xb::upperUtf8(std::string(n));
        auto it = members.find(u);
        if (u == "ZEMMASKE")
            out = Value(name_);
        else if (it != members.end())
            out = it->second;
        else
            return false;
        return true;
    }
    bool setMember(std::string_view n, const Value& v) override
    {
        members[xb::upperUtf8(std::string(n))] = v;
        return true;
    }
    bool callMethod(std::string_view n, xb::Args, Value&) override
    {
        calls.push_back(std::string(n));
        return true;
    }
    std::map<std::string, Value> members;
    std::vector<std::string> calls;

private:
    std::string name_;
};

class MenuTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        xb::xbp::registerXbpFunctions();
        zem::registerRightsFunctions();
        zem::registerMenuFunctions();
        zem::registerCallStackFunctions();
        zem::registerImageMenuFunctions();
        zem::registerShortcutFunctions();
        zem::registerAutostartFunctions();
        called.clear();
        xb::registerFunction("TestCall", [](xb::Args a) {
            called.push_back(a.empty() ? std::string("-") : xb::arg(a, 0).toStr());
            return Value();
        });
        install();
        ZemDef().set(ZD::UserNr, "1");
        ZemDef().set(ZD::UserGrps, "");
        MnResetCallstack();
        resetKeyRights();
    }
    void TearDown() override
    {
        if (menuWindow)
            menuWindow->destroy();
        RegistryTest::TearDown();
    }

    // Replaces the installed menu by these rows: {number, caption, call, user1, keys}; ORDNR is "7" unless
    // an order number is given per row.
    void menuRows(const std::vector<std::array<std::string, 5>>& rows, const std::vector<std::string>& ordNrs = {})
    {
        ASSERT_TRUE(NeUse(Value("Menu"), Value("MFIX"), Value("C"), Value("C"), Value(), Value(true)));
        xb::dbe::__dbZap();
        for (const auto& r : rows) {
            EXPECT_TRUE(xb::dbe::DbAppend());
            xb::dbe::FieldPut("NUMMER", Value(r[0]));
            xb::dbe::FieldPut("PROMPT", Value(r[1]));
            xb::dbe::FieldPut("FUNKTION", Value(r[2]));
            xb::dbe::FieldPut("USER1", Value(r[3]));
            xb::dbe::FieldPut("KEYS", Value(r[4]));
            const size_t i = size_t(&r - rows.data());
            xb::dbe::FieldPut("ORDNR", Value(i < ordNrs.size() ? ordNrs[i] : std::string("7")));
        }
        NeUse(Value(), Value("MFIX"));
    }

    std::shared_ptr<xb::xbp::XbpMenuBar> bar()
    {
        menuWindow = std::make_shared<xb::xbp::XbpDialog>();
        menuWindow->configure(xb::xbp::appDesktop(), nullptr, {10, 10}, {300, 200}, {}, false);
        EXPECT_TRUE(menuWindow->create());
        return menuWindow->menuBar();
    }

    static std::shared_ptr<xb::xbp::XbpMenuBase> subOf(const Value& item)
    {
        return std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(item[0].asObject());
    }
    // The captions of a menu; a submenu shows as "[title]", a separator as "--".
    static std::vector<std::string> captions(xb::xbp::XbpMenuBase& m)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= m.numItems(); ++i) {
            Value it = m.getItem(i);
            if (it[0].isObject())
                out.push_back("[" + subOf(it)->title + "]");
            else if (it[0].isNil())
                out.push_back("--");
            else
                out.push_back(it[0].toStr());
        }
        return out;
    }

    std::shared_ptr<xb::xbp::XbpDialog> menuWindow;
    static inline std::vector<std::string> called;  // what TestCall was given
};

inline const std::string kAll = "Ç";       // user character that takes nothing away
inline const std::string kHidden = "\x01";  // bit 1 set: the user does not see the entry

}  // namespace regtest
