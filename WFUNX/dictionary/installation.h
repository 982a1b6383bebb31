// A new installation below a base path, built from the install files: the dictionaries Dstrucd and
// Dstrucs from install/dictionary/, every table they describe through the table run, the message
// tables from install/messages.txt, the tables' initial rows, and a demo client "M0001" with a demo user.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zem {

// The demo login of a new installation.
inline constexpr const char* kDemoUser = "DEMO";
inline constexpr const char* kDemoPassword = "demo";

// True when the base path holds an installation (its data dictionary exists).
bool installationExists(const std::string& base);

// Builds a new installation from the install folder (the repository's install/) below base, which may
// exist but must not hold an installation. Leaves the application context pointing at it (PAth,
// MAndNr, Gruppe). False with the reason in *error; protocol gets one line per table built.
bool createInstallation(const std::string& base, const std::string& installFolder, std::string* error,
                        std::vector<std::string>* protocol = nullptr);

// Appends rows (values as install-file text by field name) to the table at path, opened exclusively
// for the duration; false with the reason when a field is unknown or a value does not fit its type.
bool appendRows(const std::string& path, const std::vector<std::map<std::string, std::string>>& rows,
                std::string& why);

// Sets a user's password (as its Argon2id hash) in table User of the installation in the context.
bool setUserPassword(const std::string& user, const std::string& password, std::string* error);

}  // namespace zem
