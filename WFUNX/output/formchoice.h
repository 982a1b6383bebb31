// The form choice of every print: the report forms of table Plformat registered under a print's profile key,
// shown in the list window "Formularauswahl" (mask "200", browse 200), and handed to the caller's print block;
// the supervisor's record mask "200M" of a form and the numbering of new forms. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;

namespace formchoice {
constexpr const char* Mask = "200";
constexpr const char* RecordMask = "200M";
constexpr int Browse = 200;
constexpr const char* Table = "Plformat";
constexpr const char* Menu = "260";
constexpr int KeyLength = 8;
}  // namespace formchoice

// The profile key of a print: trimmed, upper case, cut or blank-padded to 8 characters.
std::string PrProfileKey(const Value& profile);

// The supervisor: the user named SUPERVISOR (trimmed, any case) or an administrator.
bool PrIsSupervisor();

// Opens the form choice for the profile (see the header comment). A choice already open for the same
// profile comes to the front; one open for another profile is closed and opened for the new profile, or,
// while a print runs from it, stays and message 2202 is shown. A non-supervisor without a form for the
// profile gets message 2200. With direct print the profile's first form is printed without a window.
void PrChooseFormular(const Value& profile, const Value& printBlock, const Value& parentMask = Value(),
                      const Value& endBlock = Value(), const Value& directPrint = Value());

// The record mask of the form table for the list window's current form (supervisors).
void PrChooseMSKFormular(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                         const Value& rights, const Value& profile, const Value& valAlias);

// Writes Art "L", "E" or "K" for choice 1, 2 or 3 to the current record of alias under its lock.
void PrChooseMSKArtDatalink(const Value& alias, const Value& choice);

// Fills the form record just appended in alias: ProDatei the client's next form number (Formulare + 1 of
// the parameter record, raised under its lock) as 8 digits, skipping numbers a form of the shared table
// already uses as its file; Profil the key, Art "L". When the parameter record cannot be locked: message
// 2201, the appended record is deleted and unlocked, and the result is false.
bool PrChooseNewMSKFormular(const Value& profile, const Value& alias, const Value& valAlias);

// Whether a print block runs from the open form choice (tests and the refusal of another profile).
bool PrFormChoicePrinting();

void registerFormChoiceFunctions();

}  // namespace zem
