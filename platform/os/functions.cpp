#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/os/os.h"
#include "platform/os/serial.h"
#include "platform/tools/files.h"

#include <atomic>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace xb::os {

namespace {

std::atomic<int> g_errorLevel{0};

Value fnOs(Args)
{
    return Value(osText());
}

// SLEEP(n): n hundredths of a second; a non-numeric argument does not wait.
Value fnSleep(Args a)
{
    sleepHundredths(arg(a, 0).toNum());
    return Value();
}

// ERRORLEVEL([n]): the exit code the program ends with; a number sets a new one. The old one comes back.
Value fnErrorLevel(Args a)
{
    int old = arg(a, 0).isNumeric() ? setErrorLevel(int(arg(a, 0).asNum())) : errorLevel();
    return Value(old);
}

// CURDIR(): the current directory, without a trailing separator.
Value fnCurDir(Args)
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return Value("");
    return Value(std::string(buf));
}

// DISKREADY([target]): whether files can be written at the target. A bare drive ("A:", "A:\") names
// nothing on this system; a path ending in a separator names its folder, any other path a folder or a
// file-name prefix inside its folder. No target: the current directory.
Value fnDiskReady(Args a)
{
    std::string target = arg(a, 0).isString() ? arg(a, 0).asStr() : std::string();
    for (char& c : target)
        if (c == '\\')
            c = '/';
    if (target.size() >= 2 && target[1] == ':' && std::isalpha((unsigned char)target[0]))
        return Value(false);
    std::string folder = target;
    struct stat st {};
    if (folder.empty() || ::stat(resolvePath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        size_t slash = target.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    }
    std::string path = resolvePath(folder);
    return Value(::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0);
}

// The words of a command line: blanks separate, double quotes group.
std::vector<std::string> commandWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

// RUNSHELL(commandLine, program, async): starts program with the words of the command line as its
// arguments, without a shell, and waits for its end unless async. Without a program the command line
// is one for the command interpreter: an optional "/C", then the program and its arguments; "START x"
// opens x with the desktop's handler. The result is the program's exit status (async: 0 when it started),
// -1 when it could not run.
Value fnRunShell(Args a)
{
    std::vector<std::string> words = commandWords(arg(a, 0).isString() ? arg(a, 0).asStr() : std::string());
    bool wait = !arg(a, 2).toBool();
    if (arg(a, 1).isString() && !arg(a, 1).asStr().empty()) {
        words.insert(words.begin(), arg(a, 1).asStr());
    } else {
        if (!words.empty() && (words[0] == "/C" || words[0] == "/c"))
            words.erase(words.begin());
        if (!words.empty() && (words[0] == "START" || words[0] == "start")) {
            std::string target;
            for (size_t i = 1; i < words.size(); ++i)
                target += (i > 1 ? " " : "") + words[i];
            return Value(desktopOpen(classifyLink(target), wait) ? 0 : -1);
        }
    }
    if (words.empty()) {
        logLine("RUNSHELL: no program to start");
        return Value(-1);
    }
    return Value(runProgram(words, wait));
}

}  // namespace

int errorLevel() { return g_errorLevel.load(); }
int setErrorLevel(int code) { return g_errorLevel.exchange(code); }

void registerOsFunctions()
{
    registerFunction("OS", fnOs);
    registerFunction("SLEEP", fnSleep);
    registerFunction("ERRORLEVEL", fnErrorLevel);
    registerFunction("CURDIR", fnCurDir);
    registerFunction("DISKREADY", fnDiskReady);
    registerFunction("RUNSHELL", fnRunShell);
    registerSerialFunctions();
}

}  // namespace xb::os
