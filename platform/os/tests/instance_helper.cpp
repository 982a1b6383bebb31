// A second program for the single-instance tests: takes the lock of argv[1], says which state it got,
// and when it holds the lock answers for a window titled argv[2] until its standard input closes.
#include "platform/os/instance.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string title = argv[2];
    auto state = xb::os::acquireSingleInstance(argv[1]);
    const char* word = state == xb::os::InstanceState::First   ? "FIRST"
                       : state == xb::os::InstanceState::Other ? "OTHER"
                                                               : "UNAVAILABLE";
    if (state == xb::os::InstanceState::First)
        xb::os::setWindowHandler([title](const std::string& asked, bool raise) {
            if (asked != title)
                return false;
            if (raise) {
                std::printf("RAISED %s\n", asked.c_str());
                std::fflush(stdout);
            }
            return true;
        });
    std::printf("%s\n", word);
    std::fflush(stdout);
    if (state != xb::os::InstanceState::First)
        return 0;
    while (std::getchar() != EOF) {
    }
    return 0;
}
