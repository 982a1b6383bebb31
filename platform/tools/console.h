// Console and alternate-file output (the runtime's SET CONSOLE / ALTERNATE and QOut/QQOut), per thread.
#pragma once

#include <string>
#include <string_view>

namespace xb {

// How the alternate file stores the program's UTF-8 text.
enum class FileEncoding { Cp850, Cp1252, Utf8 };

// Setting numbers of SET().
constexpr int kSetConsole = 17;
constexpr int kSetAlternate = 18;
constexpr int kSetAltFile = 19;

// Each returns the previous state.
bool setConsole(bool on);
bool setAlternate(bool on);
// Opens the alternate file (additive: append, else create or empty it); an empty name closes it.
// Returns false, with the reason in *error, when the file cannot be opened.
bool setAlternateFile(const std::string& name, bool additive, FileEncoding encoding = FileEncoding::Cp850,
                      std::string* error = nullptr);
std::string alternateFileName();
// Whether a write to the open alternate file failed (a full disk, a file-size limit) since it was opened.
bool alternateFailed();

// QOut writes CR LF and the text, QQOut the text alone, to the console when it is on and to the alternate
// file when alternate output is on and a file is open.
void qout(std::string_view text);
void qqout(std::string_view text);

void registerConsoleFunctions();

}  // namespace xb
