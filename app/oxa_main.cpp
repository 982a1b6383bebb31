// oxa: the desktop program. It opens the installation in OXA_BASE (default ./oxa-data), building a new one
// with a demo client there when the folder holds none, and starts with the login.
#include "app/oxastart.h"

int main(int argc, char** argv) { return oxa::runOxa(argc, argv); }
