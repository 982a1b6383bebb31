// An installation brought up to the install files of the program that starts on it. The installation keeps
// what it was made or last brought up from (Install.txt in its system directory: a fingerprint of every
// install file, the texts of the tables' descriptions and a fingerprint of every form). Whenever the
// program's install files differ from that, in any file, the next start (or oxatool update DIR) brings the
// installation up, once:
// - the dictionaries take what the program adds (tables, fields, tags, other records) and widen a field
//   where the program's is wider. The data dictionary is the office's too (edited through the dictionary
//   masks): a value still as the kept files had it takes the program's, a value the office changed stays,
//   and nothing is narrowed or dropped. An installation that keeps no files (made before they were kept)
//   gets additions and widenings only.
// - every table whose file differs from its description is restructured or reindexed, in every client,
//   keeping every record and value (a table new to the installation is created empty). A table's
//   description is written only once its files in every client are brought up, so no station meets a
//   description that names what its table lacks.
// - a form the office did not change (as the kept files, or any earlier program, shipped it) takes the
//   program's; one the office changed with the form designer stays; a new one is added.
// - the message tables take the texts of messages.txt (the program's texts; no mask edits them).
// Only when all of that is done are the install files recorded as kept, written whole beside and renamed
// into place, so that a kill or a power cut leaves the earlier record or the new one. An event-log row
// says what was done and names what of the office's was kept against the program's files.
//
// A station still running a program whose install files the installation was brought up from once and
// then beyond (it keeps the fingerprints of those) finds it current and leaves it alone.
//
// One station at a time: the run holds a lock on the stamp file, and a station that starts meanwhile
// waits for it, then finds the installation current. Each table is rebuilt only under its exclusive open,
// so a table another station holds open (a station still running an earlier program among them) is left
// as it is, with its description (and noted in tablesleft.h): the install files are not recorded, the
// event-log row names the table, and the next start goes on from there.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

// The fingerprint of the install files: every file of the folder, by name and content.
bool installFingerprint(const std::string& installFolder, std::string& out, std::string* error);

// Records the install files as those the installation in the context (PAth) was made or brought up from.
bool recordInstallFiles(const std::string& installFolder, std::string* error);

// The fingerprint of the install files the installation in the context records; "" when it keeps none.
std::string installationFingerprint();

enum class UpdateResult {
    Current,     // nothing to do
    Updated,     // brought up to the install files
    Incomplete,  // some tables were left (in use elsewhere, or not to be rebuilt): a later run goes on
    Failed,      // the install files or the installation could not be read
};
struct InstallationUpdate {
    UpdateResult result = UpdateResult::Current;
    std::string from, to;               // fingerprints of the kept and the program's install files
    std::vector<std::string> protocol;  // what was done per table, form and for the messages, what was kept
    std::vector<std::string> left;      // the protocol's lines of what was left undone, each with its cause
    std::vector<std::string> tablesLeft;  // the tables left as they were ("ADRESSEN (M0001)")
    std::string error;
};

// What an update left undone, table by table with its cause, in one line.
std::string leftText(const InstallationUpdate& u);

// What a running update shows: called with a text before the update waits for another station's update
// (again while it waits) and before each table it brings up. Returns the line of a progress window
// (ZemDispDetails) on which the table runs count their records, or NIL.
using UpdateProgress = std::function<xb::Value(const std::string& text)>;
inline constexpr const char* kUpdateWaitText = "Wartet auf eine andere Arbeitsstation";

// Brings the installation below base up to the install files of installFolder (see above). The context
// points at base afterwards, with its client as before.
InstallationUpdate updateInstallation(const std::string& base, const std::string& installFolder,
                                      const UpdateProgress& progress = {});

// Tells the clerk who starts, in a box, that the update left tables as they were; nothing otherwise.
void tellIncompleteUpdate(const InstallationUpdate& update);

}  // namespace zem
