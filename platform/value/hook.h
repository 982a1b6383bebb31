// A function one part installs for another to call (the GUI's message box, a test's clock …).
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace xb {

// Replaced and read under a lock, so that a caller on any thread gets the old or the new function whole;
// the caller calls its copy outside the lock.
template <class Fn>
class Hook {
public:
    // Installs fn (empty: none) and returns the one installed before.
    std::function<Fn> set(std::function<Fn> fn)
    {
        std::lock_guard lock(mutex_);
        std::swap(fn, fn_);
        return fn;
    }

    std::function<Fn> get() const
    {
        std::lock_guard lock(mutex_);
        return fn_;
    }

private:
    mutable std::mutex mutex_;
    std::function<Fn> fn_;
};

}  // namespace xb
