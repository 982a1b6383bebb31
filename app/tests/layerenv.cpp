// Linked into every test program over the business library (cmake/OxaModule.cmake): the layers are joined
// as the program's start joins them, and the program stops before its first test, naming each hook left
// unset.
#include "app/registerall.h"

#include <gtest/gtest.h>

namespace {

class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        oxa::connectLayers();
        ASSERT_EQ(oxa::unconnectedLayers(), std::vector<std::string>{}) << "hooks left unset at start";
    }
};

const auto* const g_layers = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

}  // namespace
