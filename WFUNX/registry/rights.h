// Rights letters: what a user may do on a screen, from the rights byte its menu entry gives the user.
// A set bit of the byte denies, a clear bit grants; bit 1 is the lowest.
#pragma once

#include "platform/value/value.h"

#include <optional>
#include <string>

namespace zem {

// Bits of the rights byte (the value of each).
namespace rightsbit {
constexpr unsigned char kVisible = 1;
constexpr unsigned char kEdit = 2;     // "K"
constexpr unsigned char kDelete = 4;   // "L"
constexpr unsigned char kMask = 8;     // "M"
constexpr unsigned char kNew = 16;     // "N"
constexpr unsigned char kAll = 32;     // "KLMNS" whatever the other bits say
constexpr unsigned char kSearch = 64;  // "S"
constexpr unsigned char kAlways = 128;
}  // namespace rightsbit

// The letters; CHR(13) marks a screen opened as a lookup from a field.
inline constexpr const char* kAllRights = "KLMNS";
inline constexpr char kLookupMark = '\r';

// The rights byte of an entry for a user: the user's character of User1 OR 128 OR NOT the first
// character of Keys (code-page 850 bytes). Nothing when the user number is empty, not a number, below 1
// or beyond User1: such a user gets no rights on the entry.
std::optional<unsigned char> rightsByte(const std::string& user1, const std::string& keys, const std::string& userNr);

// Whether a user sees an entry: "TASK" entries always; else a clear bit 1 of the rights byte; else the
// first of the user's groups (one character each) whose character in the entry's UserGrps has bit 1
// clear. A group beyond UserGrps grants nothing; no rights byte and no group: hidden.
bool entryVisible(const std::string& optMenu, std::optional<unsigned char> rights, const std::string& userGroups,
                  const std::string& entryGroups);

// The letters of a rights byte.
std::string rightsLetters(unsigned char rights);

// The rights cache: {menu number (trimmed), rights byte}; the first pair of a number stays until reset.
void fileKeyRights(const std::string& number, std::optional<unsigned char> rights);
void resetKeyRights();

// The letters of any entry of table Menu for the logged-in user, read from the table: "" for an entry
// that is missing, hidden from the user (or below a hidden menu), or whose User1 does not know the user.
std::string menuEntryRights(const std::string& number);

// Letters of a menu number: filed by the menu builder, else read from table Menu (menuEntryRights); with
// CHR(13) added when a lookup object is given.
std::string GetKeyRights(const std::string& number, bool lookup = false);
std::string GetAllKeyRights(bool lookup = false);
bool IsRight(const std::string& rights, const std::string& letter);

void registerRightsFunctions();

}  // namespace zem
