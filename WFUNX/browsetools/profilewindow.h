// What the two profile configuration windows ("901" clipboard profiles, "902" column profiles) share:
// the profile alias in a window's cargo, the user number as the profile tables store it, and the record
// mask with the profile's caption and its flag for all users. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <memory>
#include <string>

namespace zem {

using xb::Value;
class XbpZemDialog;

namespace profwin {

// The alias in element 3 of a window's cargo; "" when none.
std::string cargoAlias(const Value& window);
// The logged-in user's number padded to the width of USER in the area: user "1" is not the beginning of
// user "12".
std::string storedUser(const std::string& alias);
// The record mask of a profile list: "Maske " + the list's title, the caption (HEADER, 50 characters)
// above the flag for all users (ALLE), registered with the list and its browse; each profile it shows
// brings the list's pick list. Returns the mask window.
std::shared_ptr<XbpZemDialog> recordMask(const Value& window, const Value& browse, const Value& mask,
                                         const std::string& alias, const Value& rights);

}  // namespace profwin
}  // namespace zem
