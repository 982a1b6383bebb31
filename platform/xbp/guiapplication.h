// The program's own GUI application, made from its command line.
#pragma once

namespace xb::xbp {

// Creates the QApplication with the program's command line (when none exists yet): Qt takes its own
// options (-platform, -display …) out of argc/argv, which must live as long as the process. The calling
// thread becomes the GUI thread. False when an application of another kind exists already.
bool startGuiApplication(int& argc, char** argv);
// What every application of the program gets once it is made: it lives on when its last window closes,
// and Qt's own dialogs (file, font, colour choice) and standard buttons speak German.
void configureGuiApplication();

}  // namespace xb::xbp
