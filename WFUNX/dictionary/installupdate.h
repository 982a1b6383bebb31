// An installation made from earlier install files, brought up to those of the program. The install files
// carry a level (install/level.txt), raised with every change of the tables' descriptions or the message
// texts; an installation records the level it was made or last brought up to (STAND.TXT in the system
// directory; none: made before levels were kept). When that is lower: the dictionaries take the tables'
// descriptions of the install files (a field the installation added to a table stays described), every
// table whose described fields or tags differ from its file is restructured or reindexed, in every
// client, keeping every record and value (a table new to the installation is created empty), and the
// message tables take the texts of messages.txt. Then the new level is recorded and an event-log row
// says what was done.
//
// One station at a time: the run holds a lock on the level file, and a station that starts meanwhile
// waits for it, then finds the installation current. Each table is rebuilt only under its exclusive open,
// so a table another station holds open (a station still running an earlier program among them) is left
// as it is: the level stays, the event-log row names the table, and the next start goes on from there.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

// The install files' level and the fingerprint it was given for; level 0 without level.txt.
struct InstallLevel {
    int level = 0;
    std::string fingerprint;
};
bool readInstallLevel(const std::string& installFolder, InstallLevel& out, std::string* error);
// The fingerprint of what an update brings: every table's dictionary records (not its initial rows) and
// the message texts, as parsed (comments and blanks do not count).
bool installFingerprint(const std::string& installFolder, std::string& out, std::string* error);

// The level the installation in the context (PAth) records; 0 when it records none.
int installationLevel();
// Records the level of the installation in the context.
bool recordInstallationLevel(int level, std::string* error);

enum class UpdateResult {
    Current,     // nothing to do
    Updated,     // brought up to the install files' level
    Incomplete,  // some tables were in use: the level stays, a later run goes on
    Failed,      // the install files or the installation could not be read
};
struct InstallationUpdate {
    UpdateResult result = UpdateResult::Current;
    int from = 0, to = 0;
    std::vector<std::string> protocol;  // what was done per table and for the messages, what was left
    std::vector<std::string> left;      // the protocol's lines of what was left undone, each with its cause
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

}  // namespace zem
