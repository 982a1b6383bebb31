// What the user did, as call texts the program can run again: the call stack of menu calls and the
// per-mask scene recorder. Stored texts are run through one guarded runner: a text that does not compile
// or fails becomes a message and an event-log line, and the program goes on.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// Compiles "{||" + text + "}" and evaluates it guarded; false when it did not compile or failed.
bool runCallText(const std::string& text);
// Evaluates a block guarded; what names it in a message is text.
bool runCallBlock(const xb::Value& block, const std::string& text);

// The call stack keeps the newest calls of this login.
constexpr size_t kCallStackSize = 100;
xb::Value MngetCallstack();
void MnResetCallstack();  // at each login
void MnsetCallstack(const xb::Value& action, const std::string& text);
// The same for a stored call text (an autostart entry): recorded, run guarded, added to a running scene;
// false when it did not compile or failed (reported, the caller goes on).
bool MnsetCallstackText(const std::string& text);
void MnAddscene(const std::string& text);
void MnRunCallstack(const xb::Value& calls);

// Scenes. window is the mask window (XbpZemDialog: ZemMaske, ZemStatusRowScene).
void MnStartSceneRec(const xb::Value& window, const std::string& caption = "REC");
// kind "S" stores the scene; another kind with a key pair stores a function-key shortcut.
void MnStopSceneRec(const xb::Value& window, const std::string& kind = "S", bool save = true,
                    const xb::Value& keyPair = {});
void MnRunSceneRec(const std::string& profile);
std::string mnMaskOpenLine(const std::string& mask, int browseNr, bool search);
void MnRecMskOpen(const std::string& mask, int browseNr, bool search = false);
void MnOpenMsk(const std::string& mask, int browseNr, bool search = false);
void MnSetSceneAuto(const std::string& profile, const xb::Value& menu, int item);
void MnSetSceneFix(const std::string& profile, const xb::Value& menu, int item);
void MnSetSubMAskFix(const std::string& profile, bool set);

bool sceneRecording();
xb::Value currentScene();

// After a yes to message 81 empties the user's function keys of the mask profile (UserDef.Shortcut);
// message 82 follows, also when the mask had no record.
void MnDelShortCuts(const std::string& profile);

void registerCallStackFunctions();

}  // namespace zem
