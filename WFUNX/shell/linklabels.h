// Link labels: the text label in front of a field becomes a link with a hand pointer, a hover colour, a
// tool tip and a click action that mails to the field's address, opens its web address, opens the
// calendar for a date field or dials its telephone number (by modem on a serial port, or through TAPI).
// The set-up functions only write the label's pointer, callbacks and tool tip; they keep nothing.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <chrono>
#include <string>

namespace zem {

using xb::Value;

namespace msg {
constexpr int NoTelephoneNumber = 2040;  // the number field is empty
constexpr int PortNotInitialised = 2041;  // the modem's serial port refused its settings
constexpr int ModemNotReady = 2042;       // the modem never raised CTS
}  // namespace msg

// Label colours: hovered and at rest.
constexpr int kLinkHoverColour = 5;  // cyan
constexpr int kLinkColour = 1;       // blue

// field: the text of a field reference ("KUNDEN->Email"), evaluated at each click, so the link acts on
// the record shown then. The mail link hands the value on unchanged, the web link trimmed.
void ZemSetEmaiLLink(const Value& label, const Value& field);
void ZemSetWWWLink(const Value& label, const Value& field);
// The calendar for the date field (Pick_A_Date with the modality flag); a NIL label changes nothing.
void ZemSetCalendarLink(const Value& label, const Value& getObj, const Value& modal = Value());
// Dials the text shown in the number field at the click (saved or not): through TAPI when the context's
// TelefonUseTapi is set now, at set-up, else by modem. Tool tip "Anwahl " + the label's caption.
void ZemSetTelefonLink(const Value& label, const Value& getObj);

// Modem dialling on the context's TelefonPort at Telefonspeed, 8N1, software handshake off, DTR and RTS
// on: waits (the GUI stays responsive) up to the modem-ready limit for CTS, pauses TelefonDelay
// microseconds, sends TelefonWahl (trimmed), the digits of the number and a carriage return, pauses
// again and closes the port. An empty number shows 2040; a port that cannot be opened shows nothing; one
// that refuses its settings shows 2041 and is closed; CTS that never comes shows 2042, sends nothing and
// closes the port.
void ZemTelefonAnWahl(const Value& number);
// tapiRequestMakeCall with the number unchanged; its result is not looked at.
void ZemTelefonTapiAnWahl(const Value& number);
// How long the modem dialling waits for CTS (five seconds unless a test changes it).
void setModemReadyLimit(std::chrono::milliseconds limit);

// The device of serial port n named by the installation: a line "n = device" (or "COMn = device") of
// COMPORTS.TXT in the configuration directory; "" when the file or the line is missing, so that the
// port layer takes the n-th serial device.
std::string ZemSerialPortDevice(int port);

// The functions above for stored texts; the port layer takes its devices from ZemSerialPortDevice.
void registerLinkLabelFunctions();

}  // namespace zem
