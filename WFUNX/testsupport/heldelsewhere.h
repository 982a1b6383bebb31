// Another process holding a table exclusively (a second workstation packing it), or one record of it
// locked (a second workstation editing that record), while the object lives.
#pragma once

#include "platform/dbe/dbe.h"

#include <cstdint>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace oxa::test {

class HeldElsewhere {
public:
    // recNo 0: the table opened exclusively; else opened shared with that record locked. The path is
    // taken by value: the child closes every work area, into which a reference might point.
    explicit HeldElsewhere(std::string path, uint32_t recNo = 0)
    {
        if (pipe(toChild_) != 0 || pipe(fromChild_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only the parent writes to the child: its end closed, the child sees the parent's close.
            close(toChild_[1]);
            xb::dbe::DbCloseAll();
            const bool opened = xb::dbe::DbUseArea(true, "FOXCDX", path, "HELD", recNo != 0, false);
            char c = opened && (recNo == 0 || (xb::dbe::DbGoto(recNo) && xb::dbe::DbRLock(recNo))) ? '1' : '0';
            if (write(fromChild_[1], &c, 1) == 1)
                (void)!read(toChild_[0], &c, 1);
            _exit(0);
        }
        // Without its own copy of the child's end, the read below ends when the child ends early.
        close(fromChild_[1]);
        fromChild_[1] = -1;
        char c = '0';
        held_ = pid_ > 0 && read(fromChild_[0], &c, 1) == 1 && c == '1';
    }
    ~HeldElsewhere()
    {
        close(toChild_[1]);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        for (int fd : {toChild_[0], fromChild_[0], fromChild_[1]})
            if (fd >= 0)
                close(fd);
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;
    // Whether the other process holds the table or the record.
    bool held() const { return held_; }

private:
    int toChild_[2]{-1, -1}, fromChild_[2]{-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace oxa::test
