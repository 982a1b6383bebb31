// oxatool passwd DIR USER: sets a user's password in the installation in DIR. The password is read from
// standard input (without echo on a terminal) and stored only as its salted hash.
#include "app/oxatool.h"

#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/zemdef.h"
#include "app/registerall.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace oxatool {

namespace {

// One line from standard input; on a terminal the typed characters are not shown.
bool readPassword(std::string& password)
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs("Passwort: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = bool(std::getline(std::cin, password));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return ok || !password.empty();
}

}  // namespace

int passwdCommand(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: oxatool passwd DIR USER   (the password is read from standard input)\n", stderr);
        return 2;
    }
    oxa::registerAllFunctions();
    oxa::applyStartupSettings();
    const std::string base = std::filesystem::absolute(argv[0]).string();
    if (!zem::installationExists(base)) {
        std::fprintf(stderr, "oxatool passwd: %s holds no installation\n", base.c_str());
        return 1;
    }
    zem::ZemDef().set(zem::ZD::PAth, xb::Value(base));
    std::string password;
    if (!readPassword(password)) {
        std::fputs("oxatool passwd: no password given\n", stderr);
        return 1;
    }
    // The login's field takes no more than this: a longer password could never be typed there.
    const std::string trimmed = xb::trimBlanks(password);
    if (trimmed.empty() || xb::utf8Length(trimmed) > size_t(zem::kPasswordLength)) {
        std::fprintf(stderr, "oxatool passwd: the password must have 1 to %d characters\n", zem::kPasswordLength);
        return 1;
    }
    std::string error;
    const bool ok = zem::setUserPassword(argv[1], trimmed, &error);
    std::fill(password.begin(), password.end(), '\0');
    if (!ok) {
        std::fprintf(stderr, "oxatool passwd: %s\n", error.c_str());
        return 1;
    }
    std::printf("password of %s set\n", xb::upperAscii(argv[1]).c_str());
    return 0;
}

}  // namespace oxatool
