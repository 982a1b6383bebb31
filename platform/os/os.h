// What the program asked of the Windows API, done with POSIX: workstation name, system text, temporary
// directory, file copy, sleeping, host addresses. Failures are logged with the call, the path and errno.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace xb::os {

// The workstation's name (the host name without domain), "" when it cannot be read.
std::string hostName();

// The operating system as text, e.g. "Linux 6.1.0-18-amd64 x86_64".
std::string osText();

// The directory for temporary files with a trailing '/': $TMPDIR when it names a directory, else "/tmp/".
std::string tempPath();

// Waits the given hundredths of a second (a negative or zero count returns at once).
void sleepHundredths(double hundredths);

// Copies a file, its permission bits included. Both names are resolved ignoring case. With overwrite
// false an existing target is left alone and the copy fails. A failed copy leaves no partial target.
bool copyFile(const std::string& source, const std::string& target, bool overwrite);

// The IPv4 address of a host name or dotted IPv4 text, as dotted text; "" when it does not resolve.
std::string hostAddress(std::string_view host);
// The first IPv4 address of an active interface other than loopback; "" when there is none.
std::string stationAddress();

// The running program's file name without directory ("oxa").
std::string executableName();

// The user's runtime directory without trailing '/': $XDG_RUNTIME_DIR, else /tmp/oxa-<uid>, created
// private to the user when missing. "" when neither is usable.
std::string runtimeDir();

// Failure log: "call(path): message (errno n)" lines go to the sink; the default sink is stderr. The event
// log installs its own sink once it exists.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);
void logFailure(std::string_view call, std::string_view path, int err);
void logLine(const std::string& line);

// The exit code the program ends with (ERRORLEVEL); setErrorLevel gives the old one back.
int errorLevel();
int setErrorLevel(int code);

// Registers the runtime functions OS, SLEEP, ERRORLEVEL, CURDIR, DISKREADY, RUNSHELL and the serial ports (serial.h).
void registerOsFunctions();

}  // namespace xb::os
