// The table side of the system's mail: settings from the client's parameter record, numbered messages,
// and the protocol stored in RunError ("E-Mail") and, when that table exists, in Maillog.
#pragma once

namespace zem {

void installZemMailTables();

}  // namespace zem
