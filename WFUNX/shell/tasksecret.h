// The installation's task secret: random bytes in the file TASKKEY of the configuration directory (owner
// and group only), known to every workstation and the data server of the installation. A task request
// to the data server is signed with it, so that only a workstation of this installation can start a task
// there (see WFUNX/shell/taskrequest.h).
#pragma once

#include <string>

namespace zem {

inline constexpr size_t kTaskSecretBytes = 32;

std::string taskSecretPath();

// The secret; false (secret empty) with the reason when the file is missing, unreadable or too short.
bool readTaskSecret(std::string& secret, std::string* why = nullptr);

// Writes a new random secret unless the file exists (an existing one is kept: workstations may share it
// already). False with the reason when it can be neither found nor written.
bool createTaskSecret(std::string* error = nullptr);

}  // namespace zem
