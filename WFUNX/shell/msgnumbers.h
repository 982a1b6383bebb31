// The numbers of the shell's messages (table Messages, install/messages/) and the system icons of its
// boxes, in one place.
#pragma once

namespace zem {

namespace msg {
constexpr int ProgramError = 3;        // the error handler's box (its identity, not a stored text)
constexpr int OpenError = 10;          // a run-time error ended an open
constexpr int NetError = 93;           // NeUseError: the thread's last open failed
constexpr int FileLockFailed = 99;     // NeFLock gave up
constexpr int RecordLockFailed = 102;  // NeRLock gave up
constexpr int DeleteLockFailed = 105;  // NeDelete could not lock the records
constexpr int ArchiveCopyFailed = 106; // NeDelete kept the record: no copy in the deleted archive (the reason)
constexpr int WriteFailed = 107;       // a text file could not be opened or written (the file); the run ends
constexpr int DeleteQuestion = 115;    // NeDelete's default question
constexpr int QuitQuestion = 2013;     // AppQuit: "Wollen Sie das Programm beenden?"
constexpr int FontStored = 2015;       // UtSelFont / UtresetFont: the font takes effect at the next start
constexpr int MailSentSupport = 2025;  // the error mail went to the support address
constexpr int MailSentAdmin = 2026;    // the error mail went to the administrator
constexpr int NoSearchEntries = 2012;  // a list without search entries: no search dialog, no filter
constexpr int NoDataRef = 2059;        // no record identity could be drawn
constexpr int NoOrder = 2062;          // Nesetorder without an order
constexpr int ClipboardFailed = 2076;  // the clipboard could not be opened: nothing was copied (2070 reports success)
constexpr int NotUnique = 2612;        // InUnique when the caller names no message
constexpr int DuplicateKey = 2619;     // a code another row of a code table has (the code)
constexpr int ChosenGone = 2810;       // the record the clerk chose left the list (its name): nothing done
constexpr int CopyNamedQuestion = 2811;  // copy the record (its name)?
}  // namespace msg

// Message numbers of the mail send.
namespace mailmsg {
constexpr int Recipients = 2020;   // recipients are not a text or a list of valid addresses
constexpr int Copy = 2021;         // copy recipients likewise
constexpr int BlindCopy = 2022;    // blind-copy recipients likewise
constexpr int Attachments = 2023;  // an attachment is not a text naming an existing file
constexpr int Refused = 2024;      // the server did not take the mail
constexpr int Connect = 2027;      // no connection or login to the server
}  // namespace mailmsg

// System icons of message boxes.
namespace msgicon {
constexpr int Information = 11;
constexpr int Question = 12;
constexpr int Error = 13;
}  // namespace msgicon

}  // namespace zem
