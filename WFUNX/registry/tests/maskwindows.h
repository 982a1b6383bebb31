// Real mask windows (offscreen) registered under mask names, for the modality, record-mask and lookup
// tests. A test mask logs what the registry asks of its window and answers the two mask-choice methods
// of the list windows from its members ZemMaskBlock and ZemAddiMAsks.
#pragma once

#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/lookup.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/block.h"
#include "platform/xbp/tests/guienv.h"

#include <functional>
#include <string>
#include <vector>

namespace regtest {

using xb::Value;
namespace xbp = xb::xbp;

class TestMask : public zem::XbpZemDialog {
public:
    std::string className() const override { return "XbpZemDialog"; }
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        const std::string n = xb::upperUtf8(std::string(name));
        if (n == "DISABLE" || n == "ENABLE" || n == "HIDE" || n == "SHOW" || n == "SETFRAMESTATE")
            log->push_back(maske() + ":" + std::string(name));
        if (n == "DISABLE" && onDisable)
            onDisable();
        if (n == "ZEMDISPMASKBLOCK" || n == "ZEMDISPADDIMASKS") {
            result = xb::evalBlock(m(n == "ZEMDISPMASKBLOCK" ? zem::ZM::ZemMaskBlock : zem::ZM::ZemAddiMAsks));
            return true;
        }
        return XbpZemDialog::callMethod(name, args, result);
    }
    std::vector<std::string>* log = nullptr;
    std::function<void()> onDisable;
    int counter() const { return int(m(zem::ZM::zemModalCounter).toNum()); }
};

// A registered function called as a stored text calls it.
inline Value call(std::string_view name, std::vector<Value> args)
{
    return xb::callFunction(name, xb::Args(args));
}

class MaskWindowTest : public xbp::test::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        zem::MskResetRegistry();
        zem::registerMaskRegistryFunctions();
        zem::registerModalityFunctions();
        zem::registerLookupFunctions();
    }
    void TearDown() override
    {
        zem::MskResetRegistry();
        GuiTest::TearDown();
        zem::ZemDef().Initclass();
    }

    // A created, shown mask window registered under name (as child of parent when given).
    std::shared_ptr<TestMask> mask(const std::string& name, const Value& parent = Value(),
                                   const Value& controller = Value(), xbp::XbPoint pos = {40, 40},
                                   xbp::XbSize size = {360, 240})
    {
        auto d = std::make_shared<TestMask>();
        d->log = &log;
        d->title = name;
        d->m(zem::ZM::ZemMaske) = Value(name);
        d->m(zem::ZM::MainTitle) = Value(name);
        d->configure(xbp::appDesktop(), nullptr, pos, size, {}, true);
        EXPECT_TRUE(d->create());
        takeQueued();
        zem::MaskRegistration reg;
        reg.window = Value(d);
        reg.controller = controller;
        reg.parentName = parent;
        zem::MskRegister(name, reg);
        return d;
    }
    // The root window, registered as "000".
    std::shared_ptr<TestMask> rootWindow()
    {
        auto root = mask("000");
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(root));
        return root;
    }
    // The calls logged since the last look, then forgotten.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::vector<std::string> log;
};

}  // namespace regtest
