// The preview choice of the prints started from the address area (the invoice reprint, the dunning letters
// of marked addresses): one value for the program run, false at start. The invoice reprint keeps the
// choice its last run ended with; the dunning letters start with it and leave it as it is. GUI thread only.
#pragma once

namespace w32::documents {

bool& S_Vorschau();

}  // namespace w32::documents
