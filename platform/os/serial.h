// Serial ports numbered as the tools library numbers them (port 1 is the first), on POSIX termios. A
// port is opened by one owner at a time; every failing system call is logged with the device. Thread
// safe: the table of open ports is guarded, calls on one port should come from one thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace xb::os {

// The device of port n: the map's answer when one is set and gives a name, else the n-th serial device
// "/dev/ttyS<n-1>". An installation sets a map from its configuration.
using SerialDeviceMap = std::function<std::string(int port)>;
void setSerialDeviceMap(SerialDeviceMap map);
std::string serialDevice(int port);

// Opens the port's device (read/write, no controlling terminal, raw). False when the port is open already,
// the number is below 1 or the device cannot be opened.
bool comOpen(int port);
// Line settings: speed in bits per second (a standard rate), parity "N", "E" or "O", 5 to 8 data bits, 1 or
// 2 stop bits; input and output raw, no hardware handshake. False for a closed port or a setting the
// line does not offer.
bool comInit(int port, int speed, std::string_view parity, int dataBits, int stopBits);
// Software handshake (XON/XOFF) on or off.
bool comSoft(int port, bool on);
// The modem lines: DTR and RTS set, CTS read. False for a closed port or a device without modem lines.
bool comDtr(int port, bool on);
bool comRts(int port, bool on);
bool comCts(int port);
// Writes the bytes (the program's text converted to code page 850) and waits until they left; returns the
// number of characters not sent (all of them on a closed port).
int comSend(int port, std::string_view text);
// Closes the port; false when it was not open.
bool comClose(int port);

// A pseudo-terminal has no modem lines: with a seam set, DTR/RTS go to set and CTS is read from cts.
struct ModemLineSeam {
    std::function<void(int port, const char* line, bool on)> set;
    std::function<bool(int port)> cts;
};
void setModemLineSeam(ModemLineSeam seam);

// The serial-port functions of stored texts: COM_OPEN, COM_INIT, COM_SOFT, COM_DTR, COM_RTS, COM_CTS,
// COM_SEND and COM_CLOSE.
void registerSerialFunctions();

}  // namespace xb::os
