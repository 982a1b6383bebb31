// Another workstation: a child process that holds the named tables of the installation open (shared) while
// the object lives, so that a benchmark's locks and appends meet a second user of the files.
#pragma once

#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"

#include <initializer_list>

#include <sys/wait.h>
#include <unistd.h>

namespace benchstation {

class OtherStation {
public:
    explicit OtherStation(std::initializer_list<const char*> tables)
    {
        if (pipe(fds_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds_[1]);
            xb::dbe::DbCloseAll();
            for (const char* t : tables)
                zem::NeUse(xb::Value(t));
            char c;
            (void)!read(fds_[0], &c, 1);
            _exit(0);
        }
        close(fds_[0]);
    }
    ~OtherStation()
    {
        close(fds_[1]);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    OtherStation(const OtherStation&) = delete;
    OtherStation& operator=(const OtherStation&) = delete;

private:
    int fds_[2]{-1, -1};
    pid_t pid_ = -1;
};

}  // namespace benchstation
