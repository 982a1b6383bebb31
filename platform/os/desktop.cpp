/*
 * Turns a text into a checked Link and hands its target to the desktop's opener program.
 * classifyLink chooses a branch by prefix, and webLink, mailtoLink or pathLink then either builds
 * the target or returns an Invalid link with a reason. desktopOpen passes a valid target to
 * runProgram, which spawns the child and waits for it, or leaves the waiting to a detached thread.
 * The opener's name and the wait flag are shared between threads under one mutex.
 */
#include "platform/os/desktop.h"

#include "platform/os/os.h"
#include "platform/os/textutil.h"
#include "platform/tools/files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace xb::os {

namespace {

std::mutex g_openerMutex;
std::string g_opener = "xdg-open";
bool g_alwaysWait = false;

// Bytes are compared as unsigned, so the UTF-8 bytes from 0x80 up pass instead of counting as
// negative values below 0x20.
bool hasControlOrBlank(std::string_view s)
{
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F)
            return true;
    return false;
}

// Unlike hasControlOrBlank this lets the space through, because a path may contain one; the web
// and mail branches apply the stricter test themselves.
bool hasControl(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

Link invalid(std::string reason)
{
    return {LinkKind::Invalid, {}, std::move(reason)};
}

Link webLink(std::string_view text, std::string_view scheme)
{
    std::string_view rest = text.substr(scheme.size());
    if (rest.empty() || rest.front() == '/' || hasControlOrBlank(text))
        return invalid("not a valid web address");
    return {LinkKind::Web, std::string(text), {}};
}

// Needs a non-empty text, since front() is read unchecked; classifyLink has turned the empty one
// away before.
Link pathLink(std::string_view text)
{
    std::string path(text);
    for (auto& c : path)
        if (c == '\\')
            c = '/';
    if (path.front() != '/') {
        char cwd[PATH_MAX] = {};
        if (!::getcwd(cwd, sizeof cwd))
            return invalid("no current directory");
        path = std::string(cwd) + "/" + path;
    }
    path = resolvePath(path);
    // stat follows symbolic links, so the type and mode tested below are those of the file a link
    // leads to.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return invalid("no such document or folder");
    if (S_ISDIR(st.st_mode))
        return {LinkKind::Folder, path, {}};
    if (!S_ISREG(st.st_mode))
        return invalid("not a document");
    // A handler may run programs and launchers instead of showing them.
    bool launcher = path.size() >= 8 && startsWithNoCase(std::string_view(path).substr(path.size() - 8), ".desktop");
    // One execute bit is enough to refuse, whether it is set for owner, group or others.
    if ((st.st_mode & 0111) || launcher)
        return invalid("a program, not a document");
    return {LinkKind::Document, path, {}};
}

}  // namespace

bool isMailAddress(std::string_view address)
{
    // Exactly one '@' is allowed, and not in first place: "a@b@c" and "@b" both fail.
    auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos)
        return false;
    std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    if (local.size() > 64 || hasControlOrBlank(local))
        return false;
    for (char c : local)
        if (std::strchr("()<>[]\\,;:\"", c))
            return false;
    // The empty test must come first, because front() and back() are undefined on an empty view.
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.front() == '-' ||
        domain.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : domain)
        if (!(std::isalnum(c) || c == '-' || c == '.' || c >= 0x80))
            return false;
    return true;
}

Link mailtoLink(std::string_view address)
{
    std::string_view text = trimSpace(address);
    if (startsWithNoCase(text, "mailto:"))
        text.remove_prefix(7);
    if (text.empty())
        return {LinkKind::Mail, "mailto:", {}};
    // Without a '?' find gives npos, so addr takes the whole text and query stays empty.
    std::string_view addr = text.substr(0, text.find('?'));
    std::string_view query = text.substr(addr.size());
    if (!isMailAddress(addr) || hasControlOrBlank(query))
        return invalid("not a valid mail address");
    // Only subject and body go to the mail program: further fields (attach=, cc=, bcc=, to=) could add
    // files or recipients the user never sees.
    std::string kept;
    if (!query.empty())
        query.remove_prefix(1);
    // Takes one field per round. The min covers the last field, which has no '&' behind it. From
    // "?subject=Hi&cc=x@y&body=Yo" the loop keeps "?subject=Hi&body=Yo": the first kept field gets
    // '?', later ones '&'.
    while (!query.empty()) {
        std::string_view field = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), field.size() + 1));
        std::string_view name = field.substr(0, field.find('='));
        // The length test makes the match exact, as the prefix test alone would also accept a name
        // like "subjectx".
        if ((name.size() == 7 && startsWithNoCase(name, "subject")) || (name.size() == 4 && startsWithNoCase(name, "body")))
            kept += (kept.empty() ? "?" : "&") + std::string(field);
    }
    return {LinkKind::Mail, "mailto:" + std::string(addr) + kept, {}};
}

Link classifyLink(std::string_view raw)
{
    std::string_view text = trimSpace(raw);
    if (text.empty())
        return invalid("empty");
    if (hasControl(text))
        return invalid("control characters");
    if (startsWithNoCase(text, "http://"))
        return webLink(text, "http://");
    if (startsWithNoCase(text, "https://"))
        return webLink(text, "https://");
    // The prefix is added only to a valid link, so a refused one keeps its empty target.
    if (startsWithNoCase(text, "www.")) {
        Link web = webLink(text, "www.");
        if (web.kind == LinkKind::Web)
            web.target = "http://" + web.target;
        return web;
    }
    if (startsWithNoCase(text, "mailto:"))
        return mailtoLink(text);
    if (text.find('@') != std::string_view::npos && text.find('/') == std::string_view::npos &&
        text.find('\\') == std::string_view::npos)
        return mailtoLink(text);
    return pathLink(text);
}

void setDesktopOpener(std::string program, bool alwaysWait)
{
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(program);
    g_alwaysWait = alwaysWait;
}

bool desktopOpen(const Link& link, bool wait)
{
    if (link.kind == LinkKind::Invalid || link.target.empty()) {
        logLine("open link refused: " + link.reason);
        return false;
    }
    std::string opener;
    {
        // The settings are copied under the lock and the lock is dropped before the program runs,
        // so a long wait does not block setDesktopOpener or other opens.
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
        wait = wait || g_alwaysWait;
    }
    // No shell: the target is one argument, whatever characters it holds. Targets never start with '-'
    // (a scheme, "mailto:" or an absolute path), so the handler cannot take them as options.
    return runProgram({opener, link.target}, wait) == 0;
}

int runProgram(const std::vector<std::string>& args, bool wait)
{
    if (args.empty() || args[0].empty())
        return -1;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns. The closing null marks the end of the vector for posix_spawnp.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        logFailure("posix_spawnp", args[0], err);
        return -1;
    }
    if (!wait) {
        // An ended child stays a zombie until someone waits for it; this thread does so without
        // holding up the caller. It captures pid by value because it outlives this call.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return 0;
    }
    int status = 0;
    // A signal may interrupt the wait while the child still runs, so EINTR tries again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            logFailure("waitpid", args[0], errno);
            return -1;
        }
    }
    // A child killed by a signal has no exit status and gives -1; an exit status lies between 0
    // and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace xb::os
