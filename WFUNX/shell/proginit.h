// The program initialisation after each login: the code lists of the application context, loaded while
// a small window tells what is being read.
#pragma once

namespace zem {

// Shows the window "Initialisierung des Programm-Systems" (profile "000S") with a group box and one
// status text per step, fills SprachCodes, LaenderCodes, VersandArten, Lieferarten and Zahlungsarten
// and loads the text shortcuts (TxtShCutinit), then closes the window with its profile. When
// the window's own open left the network-error flag set, the lists keep what they held.
void ProgInit();

void registerProgInitFunctions();

}  // namespace zem
