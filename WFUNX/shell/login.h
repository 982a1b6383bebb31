// The login: the small dialog "Benutzereingabe", one attempt against table User (and its password hash
// when table Param asks for passwords), the user's data into the application context, the client choice
// and the user's temporary directory.
#pragma once

#include "platform/xbp/part.h"

#include <functional>
#include <memory>
#include <string>

namespace zem {

namespace msg {
constexpr int UnknownUser = 75;    // the user name is not in table User, no password asked: the program ends
constexpr int WrongPassword = 77;  // the password does not match (logged, the login fails), or the user name is
                                   // unknown while a password is asked (the program ends, nothing logged)
constexpr int StartFailed = 78;    // a table the start needs cannot be read (&MSG& names it): the program ends
}  // namespace msg

// Lengths of the dialog's fields.
constexpr int kUserNameLength = 20;
constexpr int kPasswordLength = 10;

// Logs one user in. True when accepted (the client is chosen then), false when the password was
// rejected. Does not return for an unknown user (message 75, or 77 where a password is asked), for Esc,
// "Abbruch" or the window's close (progend), nor when Param, User, the client table or the client's
// MValues cannot be read (message 78).
// The entered password is compared with the stored hash only: it is never stored, shown or logged.
bool PassWord(const std::string& user);

// The password check of the installation's hashes (stored hash, entered password), installed by the data
// dictionary. Without one no password is accepted.
using PasswordCheck = std::function<bool(const std::string& stored, const std::string& entered)>;
void setPasswordCheck(PasswordCheck check);

// What a hook sees once the dialog is shown, before it waits for input (tests and scripted runs type
// into it with posted events). password is null when the dialog asks for none.
struct LoginView {
    xb::xbp::PartRef window, user, password, ok, cancel;
};
using LoginHook = std::function<void(const LoginView& view)>;
// Installs the hook (empty: none) and returns the one before.
LoginHook setLoginHook(LoginHook hook);

// The login brake: after each failed login (a wrong password, an unknown user) of a name at a station
// the next answer to that name at that station waits longer: 1, 2, 4 … s, at most 30 s. The count is
// kept in the file "LOGINBRK.TXT" beside table User, so that a new start does not reset it; a login
// that succeeds clears it. The clock and the wait can be replaced (tests; empty: the system's).
struct LoginBrakeClock {
    std::function<double()> now;           // seconds
    std::function<void(double)> wait;      // waits so many seconds
};
void setLoginBrakeClock(LoginBrakeClock clock);
// The wait after n failed logins in a row.
double loginBrakeDelay(int failures);

// Ends the start-up: message 78 naming what failed, then the program ends with status 1.
[[noreturn]] void startFailed(const std::string& what);

void registerLoginFunctions();

}  // namespace zem
