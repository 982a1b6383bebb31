// oxa: the desktop program. Until the application shell is in place it reports its version and exits.
#include <cstdio>

int main()
{
    std::puts("Oxa v2.9a (Vista)");
    return 0;
}
