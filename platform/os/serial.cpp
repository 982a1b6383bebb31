/*
 * Drives numbered serial lines through termios and ioctl and offers them to stored program texts
 * as functions. comOpen turns a port number into a device path and enters the open descriptor in a
 * shared table; the other port calls look the number up there and report failure when it has no
 * entry. The usual order is open, line settings, software handshake, sending, close. System calls
 * on an open line run without the table's lock, so a slow line does not hold up other ports.
 */
#include "platform/os/serial.h"

#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/value/codepage.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace xb::os {

namespace {

struct Port {
    int fd = -1;
    std::string device;
};

// Guards g_ports and g_map. It is not recursive, so no function may call portOf or serialDevice
// while holding it.
std::mutex g_mutex;
std::map<int, Port> g_ports;
SerialDeviceMap g_map;
ModemLineSeam g_seam;

// The open port's descriptor and device, fd -1 when it is not open.
Port portOf(int port)
{
    // The entry is returned as a copy, so the lock ends here. The copied descriptor stays good
    // only until the port is closed, which is why one port belongs to one thread.
    std::lock_guard lock(g_mutex);
    auto it = g_ports.find(port);
    return it == g_ports.end() ? Port{} : it->second;
}

// termios takes B constants instead of plain numbers. 9600 gives B9600, while 14400 is not in the
// table, gives false and leaves out unset.
bool speedOf(int bps, speed_t& out)
{
    static const std::map<int, speed_t> rates = {
        {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},
        {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
        {230400, B230400}};
    auto it = rates.find(bps);
    if (it == rates.end())
        return false;
    out = it->second;
    return true;
}

bool setLine(int port, int bit, const char* name, bool on)
{
    Port p = portOf(port);
    if (p.fd < 0)
        return false;
    // The seam is asked only after the open check, so a closed port fails with a seam as it does
    // with a real line.
    if (g_seam.set) {
        g_seam.set(port, name, on);
        return true;
    }
    // TIOCMBIS and TIOCMBIC set or clear just the bits passed in, so switching DTR leaves RTS as
    // it was.
    if (::ioctl(p.fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
        logFailure(on ? "ioctl TIOCMBIS" : "ioctl TIOCMBIC", p.device, errno);
        return false;
    }
    return true;
}

}  // namespace

void setSerialDeviceMap(SerialDeviceMap map)
{
    std::lock_guard lock(g_mutex);
    g_map = std::move(map);
}

std::string serialDevice(int port)
{
    SerialDeviceMap map;
    {
        // The map is copied under the lock and called outside it, so a map function that itself
        // uses this module cannot deadlock.
        std::lock_guard lock(g_mutex);
        map = g_map;
    }
    if (map)
        if (std::string named = map(port); !named.empty())
            return named;
    return "/dev/ttyS" + std::to_string(port - 1);
}

void setModemLineSeam(ModemLineSeam seam) { g_seam = std::move(seam); }

bool comOpen(int port)
{
    // An early way out that spares opening the device; the check that decides between two threads
    // comes after the open.
    if (port < 1 || portOf(port).fd >= 0)
        return false;
    const std::string device = serialDevice(port);
    // Without O_NONBLOCK the open of a serial line waits for the modem's carrier, which a modem that is
    // off never raises; the line is made blocking again once it is open.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        logFailure("open", device, errno);
        return false;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        logFailure("fcntl", device, errno);
        ::close(fd);
        return false;
    }
    std::lock_guard lock(g_mutex);
    // The lock was not held during the open, so another thread may have entered the same port
    // meanwhile. The later one closes its own descriptor and leaves the existing entry alone.
    if (g_ports.count(port)) {
        ::close(fd);
        return false;
    }
    g_ports[port] = Port{fd, device};
    return true;
}

bool comInit(int port, int speed, std::string_view parity, int dataBits, int stopBits)
{
    Port p = portOf(port);
    speed_t rate;
    // All settings are checked before the line is touched, so a refused call changes nothing.
    // speedOf fills rate here, and the range check on dataBits keeps the index into sizes within 0
    // to 3.
    if (p.fd < 0 || !speedOf(speed, rate) || dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2))
        return false;
    // Clearing bit 0x20 turns an ASCII letter into upper case: 'e' (0x65) becomes 'E' (0x45). Only
    // the first character counts.
    const char par = parity.empty() ? 'N' : char(parity[0] & ~0x20);
    if (par != 'N' && par != 'E' && par != 'O')
        return false;
    termios t{};
    if (::tcgetattr(p.fd, &t) != 0) {
        logFailure("tcgetattr", p.device, errno);
        return false;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, rate);
    ::cfsetospeed(&t, rate);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The old size, parity, stop and handshake bits must go before new ones are set, or they would
    // mix. 7 data bits pick sizes[2], which is CS7. CLOCAL ignores the modem's carrier and CREAD
    // switches the receiver on.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | sizes[dataBits - 5] | CLOCAL | CREAD;
    if (par != 'N')
        t.c_cflag |= PARENB | (par == 'O' ? PARODD : 0);
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (::tcsetattr(p.fd, TCSANOW, &t) != 0) {
        logFailure("tcsetattr", p.device, errno);
        return false;
    }
    return true;
}

// Changes only the flow-control flags of the current settings, so speed and format stay. It
// belongs after comInit, whose cfmakeraw clears IXON again.
bool comSoft(int port, bool on)
{
    Port p = portOf(port);
    termios t{};
    if (p.fd < 0)
        return false;
    if (::tcgetattr(p.fd, &t) != 0) {
        logFailure("tcgetattr", p.device, errno);
        return false;
    }
    if (on)
        t.c_iflag |= IXON | IXOFF;
    else
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (::tcsetattr(p.fd, TCSANOW, &t) != 0) {
        logFailure("tcsetattr", p.device, errno);
        return false;
    }
    return true;
}

bool comDtr(int port, bool on) { return setLine(port, TIOCM_DTR, "DTR", on); }
bool comRts(int port, bool on) { return setLine(port, TIOCM_RTS, "RTS", on); }

bool comCts(int port)
{
    Port p = portOf(port);
    if (p.fd < 0)
        return false;
    if (g_seam.cts)
        return g_seam.cts(port);
    int bits = 0;
    if (::ioctl(p.fd, TIOCMGET, &bits) != 0) {
        logFailure("ioctl TIOCMGET", p.device, errno);
        return false;
    }
    return (bits & TIOCM_CTS) != 0;
}

int comSend(int port, std::string_view text)
{
    // Converted before the open check so that the result counts code page 850 bytes on a closed
    // port too: "für" gives 3, not its 4 UTF-8 bytes.
    const std::string bytes = fromUtf8(text, CodePage::CP850);
    Port p = portOf(port);
    if (p.fd < 0)
        return int(bytes.size());
    size_t sent = 0;
    // write may take only part of the data, so each round goes on behind what was sent. If 5 of 9
    // bytes went out before an error, the result is 4. An interrupted call is simply repeated.
    while (sent < bytes.size()) {
        const ssize_t n = ::write(p.fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            logFailure("write", p.device, errno);
            break;
        }
        sent += size_t(n);
    }
    ::tcdrain(p.fd);
    return int(bytes.size() - sent);
}

bool comClose(int port)
{
    int fd = -1;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_ports.find(port);
        if (it == g_ports.end())
            return false;
        fd = it->second.fd;
        // The entry goes before the descriptor is closed, so no new lookup finds a closed
        // descriptor. Even when close reports an error, the port can be opened again.
        g_ports.erase(it);
    }
    return ::close(fd) == 0;
}

namespace {

int portArg(Args a) { return int(arg(a, 0).toNum()); }

}  // namespace

void registerSerialFunctions()
{
    registerFunction("COM_OPEN", [](Args a) { return Value(comOpen(portArg(a))); });
    registerFunction("COM_INIT", [](Args a) {
        // The tools library's defaults: 300 bit/s, no parity, 8 data bits, 1 stop bit.
        const int speed = arg(a, 1).isNumeric() ? int(arg(a, 1).asNum()) : 300;
        // A value of the wrong type falls back to the default instead of failing; a text or number
        // of the right type is left to comInit to check.
        const std::string parity = arg(a, 2).isString() ? arg(a, 2).asStr() : "N";
        const int data = arg(a, 3).isNumeric() ? int(arg(a, 3).asNum()) : 8;
        const int stop = arg(a, 4).isNumeric() ? int(arg(a, 4).asNum()) : 1;
        return Value(comInit(portArg(a), speed, parity, data, stop));
    });
    registerFunction("COM_SOFT", [](Args a) { return Value(comSoft(portArg(a), arg(a, 1).toBool())); });
    registerFunction("COM_DTR", [](Args a) { return Value(comDtr(portArg(a), arg(a, 1).toBool())); });
    registerFunction("COM_RTS", [](Args a) { return Value(comRts(portArg(a), arg(a, 1).toBool())); });
    registerFunction("COM_CTS", [](Args a) { return Value(comCts(portArg(a))); });
    registerFunction("COM_SEND", [](Args a) {
        const std::string text = arg(a, 1).isString() ? arg(a, 1).asStr() : std::string();
        return Value(double(comSend(portArg(a), text)), Value::kNoWidth, 0);
    });
    registerFunction("COM_CLOSE", [](Args a) { return Value(comClose(portArg(a))); });
}

}  // namespace xb::os
