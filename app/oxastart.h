// The start of oxa: Qt takes its options from the command line, the installation in OXA_BASE becomes the
// working directory (built from install/ when it holds none), then the program's own start-up runs.
#pragma once

#include <string>

namespace oxa {

// The installation folder: $OXA_BASE, else "oxa-data" in the current directory.
std::string basePath();
// The install files: $OXA_INSTALL, else the repository's install/ the program was built from.
std::string installFolder();

// Without a display and without a platform named (option -platform, QT_QPA_PLATFORM) the windows go to
// a VNC server, whose port the program prints: a person connects a VNC viewer.
bool needsVnc(int argc, char** argv);

// Runs the program; returns only when it cannot start (status 1).
int runOxa(int argc, char** argv);

}  // namespace oxa
