#include "platform/xbp/presspace.h"

#include <mutex>

namespace xb::xbp {
namespace {
std::mutex g_mu;
PresSpaceFactory g_factory;
}  // namespace

void setPresSpaceFactory(PresSpaceFactory factory)
{
    std::lock_guard lock(g_mu);
    g_factory = std::move(factory);
}

Value presSpaceFor(QPainter& painter, int height)
{
    PresSpaceFactory f;
    {
        std::lock_guard lock(g_mu);
        f = g_factory;
    }
    return f ? f(painter, height) : Value();
}

}  // namespace xb::xbp
