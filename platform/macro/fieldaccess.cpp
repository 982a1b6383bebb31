/*
 * Holds the process-wide FieldAccess pointer, not owned here, in an atomic so that threads can
 * read it during a swap.
 */
#include "platform/macro/fieldaccess.h"

#include <atomic>

namespace xb {

namespace {
std::atomic<FieldAccess*> g_access{nullptr};
}

FieldAccess* fieldAccess() { return g_access.load(std::memory_order_acquire); }

FieldAccess* setFieldAccess(FieldAccess* access) { return g_access.exchange(access); }

}  // namespace xb
