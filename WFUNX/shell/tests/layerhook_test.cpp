// The start's check of the layers: a hook a lower layer declares is named until the layer above sets it,
// and once the framework's layers are joined none of theirs is left.
#include "WFUNX/layers.h"
#include "WFUNX/shell/layerhook.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shelltest {
namespace {

int twice(int n) { return 2 * n; }

bool namedAtStart(const std::string& name, zem::HookSetBy setBy)
{
    const std::vector<std::string> unset = zem::unsetLayerHooks(setBy);
    return std::find(unset.begin(), unset.end(), name) != unset.end();
}

TEST(LayerHooks, AnUnsetHookIsNamedAtStartUntilTheLayerAboveSetsIt)
{
    using zem::HookSetBy;
    {
        zem::LayerHook<int(int)> service{"ProbeService", HookSetBy::Business};
        EXPECT_TRUE(namedAtStart("ProbeService", HookSetBy::Business));
        EXPECT_FALSE(namedAtStart("ProbeService", HookSetBy::Framework)) << "asked of the side that sets it";
        EXPECT_EQ(service.set(&twice), nullptr);
        EXPECT_FALSE(namedAtStart("ProbeService", HookSetBy::Business));
        EXPECT_EQ(service(4), 8);
        EXPECT_EQ(service.set(nullptr), &twice) << "a stand-in gives the one before back";
        EXPECT_TRUE(namedAtStart("ProbeService", HookSetBy::Business));
    }
    EXPECT_FALSE(namedAtStart("ProbeService", HookSetBy::Business)) << "a hook gone is asked for no more";

    zem::connectFramework();
    EXPECT_EQ(zem::unsetLayerHooks(HookSetBy::Framework), std::vector<std::string>{});
}

}  // namespace
}  // namespace shelltest
