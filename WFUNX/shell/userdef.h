// Table UserDef (configuration directory): the window and column-layout profiles of every user, key
// User (25) + Profil (width of the field) + Header (25). Opened for one call and closed again.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;

constexpr int kUserKeyWidth = 25;
constexpr int kHeaderKeyWidth = 25;

class UserDefArea {
public:
    // Opens the table shared under an alias of its own (another open UserDef keeps its alias); the
    // caller's selected work area is selected again when this ends.
    UserDefArea();
    ~UserDefArea();
    UserDefArea(const UserDefArea&) = delete;
    UserDefArea& operator=(const UserDefArea&) = delete;

    bool ok() const { return !alias_.empty(); }
    const std::string& alias() const { return alias_; }
    int width(const char* field) const;

    // The logged-in user cut or padded to 25, the profile to the width of Profil, then the header as
    // given (a window record: 25 blanks).
    std::string key(const std::string& profile, const std::string& header) const;
    std::string windowKey(const std::string& profile) const;
    // Seeks in the key order; the area is left selected.
    bool seek(const std::string& key);

    Value get(const char* field) const;
    std::string text(const char* field) const;  // trimmed
    void put(const char* field, const Value& v);
    // Selects the area (for the record functions, which work on the selected one).
    void select();

private:
    std::string alias_;
    int previous_ = 0;
};

}  // namespace zem
