/*
 * Lends a painter out through an installed factory and ends the loan in the destructor; one mutex
 * guards both hooks.
 */
#include "platform/xbp/presspace.h"

#include <mutex>

namespace xb::xbp {
namespace {
std::mutex g_mu;
PresSpaceFactory g_factory;
PresSpaceRelease g_release;
}  // namespace

void setPresSpaceFactory(PresSpaceFactory factory, PresSpaceRelease release)
{
    std::lock_guard lock(g_mu);
    g_factory = std::move(factory);
    g_release = std::move(release);
}

LentPresSpace::LentPresSpace(QPainter& painter, int height, int width)
{
    PresSpaceFactory make;
    {
        // Both hooks are copied together, so a later install cannot pair this space with another
        // factory's release.
        std::lock_guard lock(g_mu);
        make = g_factory;
        release_ = g_release;
    }
    if (make)
        ps_ = make(painter, height, width);
}

LentPresSpace::~LentPresSpace()
{
    if (release_ && !ps_.isNil())
        release_(ps_);
}

}  // namespace xb::xbp
