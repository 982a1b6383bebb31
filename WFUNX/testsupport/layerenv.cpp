// Linked into every test program over the framework (cmake/OxaModule.cmake): the layers are joined as the
// program's start joins them, and the program stops before its first test, naming each hook left unset.
// A test program over the business library joins that too (app/tests/layerenv.cpp).
#include "WFUNX/layers.h"
#include "WFUNX/shell/layerhook.h"

#include <gtest/gtest.h>

namespace {

class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zem::connectFramework();
        ASSERT_EQ(zem::unsetLayerHooks(zem::HookSetBy::Framework), std::vector<std::string>{})
            << "hooks of the framework's layers left unset at start";
    }
};

const auto* const g_layers = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

}  // namespace
