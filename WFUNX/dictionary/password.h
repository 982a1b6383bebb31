// Passwords of table User: only a salted Argon2id hash is stored (libsodium's string form, which holds
// its parameters and salt), never the password or a reversible form of it.
#pragma once

#include <string>

namespace zem {

// The hash text of a password; "" when hashing is not possible (no memory, no crypto library).
std::string hashPassword(const std::string& password);
// True when stored is a hash made by hashPassword from this password.
bool verifyPassword(const std::string& stored, const std::string& password);

}  // namespace zem
