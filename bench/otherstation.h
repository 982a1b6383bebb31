// Another workstation: a child process that holds the named tables of the installation open (shared) while
// the object lives, so that a benchmark's locks and appends meet a second user of the files.
#pragma once

#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"

#include <cstdlib>
#include <initializer_list>

#include <dirent.h>
#include <fcntl.h>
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
            // The station goes on as a process of its own, with its open files and their locks and none of
            // this process's memory: a forked child that lived on would share every page of the measured
            // process, which would copy each page it first writes to (a cost no second workstation causes).
            keepOpenAcrossExec();
            if (dup2(fds_[0], 0) == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0)
                    dup2(null, 1);
                execl("/bin/cat", "cat", static_cast<char*>(nullptr));
            }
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
    // The descriptors of the tables opened stay open in the program the child turns into.
    static void keepOpenAcrossExec()
    {
        if (DIR* d = opendir("/proc/self/fd")) {
            while (dirent* e = readdir(d))
                if (const int fd = std::atoi(e->d_name); fd > 2 && fd != dirfd(d))
                    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
            closedir(d);
        }
    }
    int fds_[2]{-1, -1};
    pid_t pid_ = -1;
};

}  // namespace benchstation
