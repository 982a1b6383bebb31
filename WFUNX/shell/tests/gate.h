// A gate a background job waits at until the test opens it: the test decides when the job goes on,
// without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace shelltest {

class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mu_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // False when the gate stayed shut for the whole (generous) limit.
    bool wait(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace shelltest
