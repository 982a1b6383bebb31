/*
 * Carries out a set of Windows calls with the OS layer and registers them by name, so that stored
 * texts can call them. The fn wrappers unpack the arguments and hand the work to the public
 * functions or the OS layer. Two pieces of state are shared: a list of window titles under a
 * mutex, from which handles are made and resolved, and a last error per thread. FindWindowA turns
 * a title into a handle, and the raising calls turn it back into the title. Calls without a Linux
 * counterpart end in one helper that logs and returns a failure value.
 */
#include "WFUNX/shell/winapi.h"

#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/os/instance.h"
#include "platform/os/os.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zem {

namespace {

using xb::Args;
using xb::arg;

// Windows error codes the stand-ins report through GetLastError.
constexpr double kErrorFileNotFound = 2;
constexpr double kErrorInvalidHandle = 6;
constexpr double kErrorCallNotImplemented = 120;
// tapiRequestMakeCall: no telephony application to take the request.
constexpr double kTapiErrNoRequestRecipient = -2;
// Window handles handed out for titles start here, so that 0 stays "no window".
constexpr double kFirstWindowHandle = 0x10000;

// Each thread sees the error of its own calls. A successful call does not reset it, so the value
// means something only right after a call that reported failure.
thread_local double t_lastError = 0;

// A call Linux cannot make: one log line, GetLastError says why, the Windows failure value comes back.
Value unavailable(const char* name, Value failure, double lastError = kErrorCallNotImplemented)
{
    t_lastError = lastError;
    xb::os::logLine(std::string(name) + ": not available on this system");
    return failure;
}

// A value that is not a string counts as empty text; numbers are not converted.
std::string text(const Value& v)
{
    return v.isString() ? v.asStr() : std::string();
}

std::mutex g_windowMutex;
// Titles are only appended and stay for the whole run. A handle is a position in this list, so
// removing or reordering entries would make handles already given out point to other windows.
std::vector<std::string> g_windowTitles;

double handleForTitle(const std::string& title)
{
    std::lock_guard lock(g_windowMutex);
    // A title seen before gets its old handle again. The first title gives 65536, the second
    // 65537.
    auto it = std::find(g_windowTitles.begin(), g_windowTitles.end(), title);
    if (it == g_windowTitles.end())
        it = g_windowTitles.insert(it, title);
    return kFirstWindowHandle + double(it - g_windowTitles.begin());
}

// The single-instance name: the executable's file name in capitals.
std::string instanceName()
{
    return xb::upperAscii(xb::os::executableName());
}

// Raises the window behind a handle, ours or the running copy's. 1 when it exists, else 0.
Value raise(const Value& hwnd)
{
    // The OS layer finds windows by title, so the handle is first turned back into one. A handle
    // that was not given out here yields no title and sets the invalid-handle error.
    std::string title = windowTitleOfHandle(hwnd.toNum());
    if (title.empty()) {
        t_lastError = kErrorInvalidHandle;
        return Value(0);
    }
    // The running copy is asked first, and our own windows are tried only when it does not answer
    // with success. The final true asks for raising; FindWindowA passes false to look only.
    return Value(xb::os::askInstance(instanceName(), title, true) || xb::os::localWindow(title, true) ? 1 : 0);
}

// Line-drawing characters keep their shape in 1252 as ASCII, as the OEM-to-ANSI conversion drew them.
char32_t nearestAnsi(char32_t cp)
{
    // Characters outside the box-drawing block pass unchanged; the conversion to 1252 deals with
    // them later.
    if (cp < 0x2500 || cp > 0x257F)
        return cp;
    // Light, heavy, double and dashed lines of one direction are treated alike.
    static const char32_t horizontal[] = {0x2500, 0x2501, 0x2550, 0x2504, 0x2505, 0x2508, 0x2509, 0x254C, 0x254D};
    static const char32_t vertical[] = {0x2502, 0x2503, 0x2551, 0x2506, 0x2507, 0x250A, 0x250B, 0x254E, 0x254F};
    if (std::find(std::begin(horizontal), std::end(horizontal), cp) != std::end(horizontal))
        return '-';
    if (std::find(std::begin(vertical), std::end(vertical), cp) != std::end(vertical))
        return '|';
    // Corners, crossings and the rest of the block end here; the corner U+250C, for example,
    // becomes a plus sign.
    return '+';
}

Value fnNetName(Args)
{
    return Value(NetName());
}

// Only the computer name can be read: it is what NetName read from the registry.
Value fnQueryRegistry(Args a)
{
    // The root key in the first argument is not looked at. Key and entry are compared in lower
    // case, and slashes in the key count as backslashes, so different spellings match.
    std::string key = text(arg(a, 1)), entry = text(arg(a, 2));
    for (auto& c : key)
        c = char(std::tolower((unsigned char)(c == '/' ? '\\' : c)));
    for (auto& c : entry)
        c = char(std::tolower((unsigned char)c));
    if (key == "system\\currentcontrolset\\control\\computername\\computername" && entry == "computername")
        return Value(NetName());
    return Value("");
}

Value fnStartBrowser(Args a)
{
    ZemStartBrowser(text(arg(a, 0)));
    return Value();
}

Value fnStartExplorer(Args a)
{
    ZemStartExplorer(text(arg(a, 0)));
    return Value();
}

Value fnStartEmailClient(Args a)
{
    ZemStartEmailClient(text(arg(a, 0)));
    return Value();
}

Value fnCopyFile(Args a)
{
    // Both names must be strings; otherwise the result is false and no copy is tried.
    if (!arg(a, 0).isString() || !arg(a, 1).isString())
        return Value(false);
    return Value(CopyFile(arg(a, 0).asStr(), arg(a, 1).asStr()));
}

// GetTempPathA(size, @buffer): the length written, or the size needed (with the terminating zero) when
// the buffer is too small; the buffer keeps its old text then.
Value fnGetTempPathA(Args a)
{
    std::string path = xb::os::tempPath();
    double size = arg(a, 0).toNum();
    // A path of 5 bytes needs a size of 6. With 5 or less the call returns 6 and leaves the buffer
    // alone; with enough room it returns 5. A result larger than the size passed therefore means
    // failure.
    if (size < double(path.size() + 1))
        return Value(double(path.size() + 1));
    if (a.size() > 1)
        a[1] = Value(path);
    return Value(double(path.size()));
}

// GetComputerNamew(@buffer, @size): 1 and the name, or 0 and the size needed.
Value fnGetComputerName(Args a)
{
    std::string name = NetName();
    if (name.empty())
        return Value(0);
    // The size is checked only when a number was passed. A name of 8 bytes needs 9: a smaller size
    // gets 9 written back and the result 0, while success writes 8.
    if (a.size() > 1 && arg(a, 1).isNumeric() && arg(a, 1).asNum() < double(name.size() + 1)) {
        a[1] = Value(double(name.size() + 1));
        return Value(0);
    }
    if (!a.empty())
        a[0] = Value(name);
    if (a.size() > 1)
        a[1] = Value(double(name.size()));
    return Value(1);
}

Value fnFindWindowA(Args a)
{
    // Only the title in the second argument is used for the search; without one, no window is
    // found.
    std::string title = text(arg(a, 1));
    if (title.empty())
        return Value(0);
    bool found = xb::os::askInstance(instanceName(), title, false) || xb::os::localWindow(title, false);
    // A handle is made only for a window that was found, so failed searches do not lengthen the
    // title list.
    return Value(found ? handleForTitle(title) : 0.0);
}

// Serves four registered names. Only the handle counts, so ShowWindow raises the window whatever
// show command follows it.
Value fnRaise(Args a)
{
    return raise(arg(a, 0));
}

Value fnGetLastError(Args)
{
    return Value(t_lastError);
}

Value fnWinChar(Args a)
{
    return Value(WinChar(arg(a, 0)));
}

}  // namespace

std::string NetName()
{
    return xb::os::hostName();
}

void ZemStartBrowser(const std::string& link)
{
    if (link.find_first_not_of(' ') == std::string::npos)
        return;
    xb::os::desktopOpen(xb::os::classifyLink(link));
}

void ZemStartExplorer(const std::string& folder)
{
    if (folder.find_first_not_of(' ') == std::string::npos)
        return;
    xb::os::Link link = xb::os::classifyLink(folder);
    // A link of another kind, such as a web address, is turned into an invalid one with a reason,
    // so that desktopOpen refuses it instead of starting a browser. A link that is already invalid
    // keeps its own reason.
    if (link.kind != xb::os::LinkKind::Folder && link.kind != xb::os::LinkKind::Invalid)
        link = {xb::os::LinkKind::Invalid, {}, "not a folder: " + folder};
    xb::os::desktopOpen(link);
}

void ZemStartEmailClient(const std::string& address)
{
    xb::os::desktopOpen(xb::os::mailtoLink(address));
}

bool CopyFile(const std::string& source, const std::string& target)
{
    return xb::os::copyFile(source, target, false);
}

std::string WinChar(const Value& v)
{
    if (!v.isString())
        return {};
    return winCharText(v.asStr());
}

std::string winCharText(std::string_view s)
{
    if (ZemDef().getBool(ZD::ZEMAnsi))
        return std::string(s);
    // Plain ASCII is the same in 1252: a print defines its fields for every row.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(s);
    std::string shaped;
    shaped.reserve(s.size());
    // Each pass decodes one character and advances by the bytes it took. Line characters are
    // replaced before the code page conversion, which would otherwise lose their shape.
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        xb::appendUtf8(shaped, nearestAnsi(xb::decodeUtf8(s, i, &len)));
        i += len;
    }
    // The way through 1252 and back reduces the text to what that code page can show, yet the
    // result is UTF-8 again. U+2551 has already become a bar by then, while U+00FC exists in 1252
    // and survives.
    return xb::toUtf8(xb::fromUtf8(shaped, xb::CodePage::CP1252), xb::CodePage::CP1252);
}

std::string windowTitleOfHandle(double handle)
{
    // The title is copied while the lock is held, since another thread may be extending the list.
    std::lock_guard lock(g_windowMutex);
    double index = handle - kFirstWindowHandle;
    // The range is tested before the conversion to an index. Handle 0 gives -65536 and so an empty
    // title.
    if (index < 0 || index >= double(g_windowTitles.size()))
        return {};
    return g_windowTitles[size_t(index)];
}

void registerWinApiFunctions()
{
    xb::registerFunction("NetName", fnNetName);
    xb::registerFunction("QueryRegistry", fnQueryRegistry);
    xb::registerFunction("ZemStartBrowser", fnStartBrowser);
    xb::registerFunction("ZemStartExplorer", fnStartExplorer);
    xb::registerFunction("ZemStartEmailClient", fnStartEmailClient);
    xb::registerFunction("CopyFile", fnCopyFile);
    xb::registerFunction("GetTempPathA", fnGetTempPathA);
    xb::registerFunction("GetComputerNamew", fnGetComputerName);
    xb::registerFunction("FindWindowA", fnFindWindowA);
    xb::registerFunction("SetForegroundWindow", fnRaise);
    xb::registerFunction("BringWindowToTop", fnRaise);
    xb::registerFunction("ShowWindow", fnRaise);
    xb::registerFunction("UpdateWindow", fnRaise);
    xb::registerFunction("GetLastError", fnGetLastError);
    xb::registerFunction("WinChar", fnWinChar);

    xb::registerFunction("OpenEventLogA", [](Args) { return unavailable("OpenEventLogA", Value(0)); });
    xb::registerFunction("CloseEventLog", [](Args) { return unavailable("CloseEventLog", Value(0)); });
    xb::registerFunction("GetOldestEventLogRecord",
                         [](Args) { return unavailable("GetOldestEventLogRecord", Value(0)); });
    xb::registerFunction("GetNumberOfEventLogRecords",
                         [](Args) { return unavailable("GetNumberOfEventLogRecords", Value(0)); });
    xb::registerFunction("tapiRequestMakeCall",
                         [](Args) { return unavailable("tapiRequestMakeCall", Value(kTapiErrNoRequestRecipient)); });
    // Registry functions of Windows return their error code directly, so the result and the last
    // error are both 2 here.
    xb::registerFunction("RegOpenKeyExA", [](Args) {
        return unavailable("RegOpenKeyExA", Value(kErrorFileNotFound), kErrorFileNotFound);
    });
    xb::registerFunction("RegQueryValueExA", [](Args) {
        return unavailable("RegQueryValueExA", Value(kErrorFileNotFound), kErrorFileNotFound);
    });
    xb::registerFunction("RegCloseKey", [](Args) { return unavailable("RegCloseKey", Value(kErrorInvalidHandle)); });
}

}  // namespace zem
