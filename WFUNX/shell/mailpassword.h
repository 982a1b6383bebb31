// The mail password of the client's parameter record (MValues, field MAILPASS) is kept sealed: encrypted
// with a key that lives in its own file of the configuration directory (owner and group only), so that
// a copy of the table alone does not reveal it.
#pragma once

#include <string>

namespace zem {

// The sealed form to store: a mark and the encrypted password in base64. The key file is made on first
// use. Empty with a reason when no key is at hand.
std::string sealMailPassword(const std::string& password, std::string* error = nullptr);

// The password of a stored text: a sealed one is opened with the key file; a text without the mark is
// an entry from before sealing and stands as it is. False when a sealed text cannot be opened (no key
// file, another installation's key, a damaged text); password is then empty.
bool openMailPassword(const std::string& stored, std::string& password);

// True when the stored text is sealed.
bool isSealedMailPassword(const std::string& stored);

void registerMailPasswordFunctions();

}  // namespace zem
