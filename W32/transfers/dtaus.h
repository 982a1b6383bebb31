// The records of a DTAUS bank file (domestic direct debits and credit transfers, Euro): record A (128
// bytes), one record C per payment (256 bytes, with one or two extension parts) and record E (128 bytes),
// fixed-width, no separators, ASCII with Ä, Ö, Ü and ß as DIN 66003 codes (0x5B, 0x5C, 0x5D, 0x7E) and no
// byte above 0x7F. The texts of names and purposes pass through convertText.
// Amounts are whole cents. A payment is checked before a record is built: a record is only built from
// values that fit their fields.
#pragma once

#include "platform/value/date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace w32::transfers::dtaus {

constexpr size_t kShortRecord = 128;  // records A and E
constexpr size_t kPaymentRecord = 256;
constexpr size_t kTextWidth = 27;
constexpr int64_t kMaxPaymentCents = 99'999'999'999;   // 11 digits
constexpr int64_t kMaxFileCents = 9'999'999'999'999;   // 13 digits
constexpr int64_t kMaxRecords = 9'999'999;             // 7 digits

// A name or purpose in the bank's character set (ZvExpDTAKonv): upper case (ä, ö, ü as Ä, Ö, Ü), other
// letters with accents or strokes as their plain letters (é as E, Æ as AE, Ł as L), every other
// character but blank, $ % & * + , - . /, digits, A-Z, Ä, Ö, Ü and ß dropped, cut or padded with blanks
// to 27 characters. UTF-8 in and out.
std::string convertText(std::string_view text);

// The digits of a text in their order ("12 345-67" gives "1234567").
std::string digitsOf(std::string_view text);
// Whether the text is exactly that many digits.
bool allDigits(std::string_view text, size_t count);

// The set and the own account as record A and every record C need them.
struct Header {
    bool directDebit = true;  // "LK", else "GK"
    std::string ownBankCode{};  // 8 digits
    std::string ownAccount{};   // at most 10 digits
    std::string accountName{};  // record A's name of the own account
    std::string orderer{};      // the orderer's name of every record C
    std::string ordererMore{};  // its continuation (extension part "03"); blank: none
    std::string setNumber{};    // 10 characters: 6 to 9 give record A's reference
    xb::Date setDate{};
};

// One payment (an order of the set).
struct Payment {
    std::string bankCode{};  // the payee's, 8 digits
    std::string account{};   // the payee's account number as stored (only its digits count)
    std::string textKey{};   // 5 digits: text key and its extension
    std::string payee{};
    std::string purpose{};
    std::string document{};  // the order's document number
    int64_t cents = 0;
};

// Why a payment or a header cannot go into a file; None when it can.
enum class Fault {
    None,
    NotPositive,      // the order sums to 0 or below
    AmountTooLarge,   // more than 11 digits of cents
    NoAccountDigits,  // the payee's account holds no digit
    AccountTooLong,   // more than 10 digits
    AccountZero,      // the account number is 0
    BadBankCode,      // the payee's bank code is not 8 digits
    BankCodeZero,     // the bank code is 00000000
    NoPayee,          // the payee's name is blank once converted
    BadTextKey,       // the text key is not 5 digits
};
// Whether the payee's bank connection (account, bank code, holder's name) can go into a record C.
Fault checkConnection(const Payment& p);
// The whole payment: its amount, its bank connection, its text key.
Fault checkPayment(const Payment& p);
// The fault in words (German), for the change history and the event log.
const char* faultText(Fault f);
// Whether the own account fits record A: an 8-digit bank code and 1 to 10 digits of account number, neither
// of them 0, and the account's name and the orderer's name not blank once converted.
bool ownAccountFits(const Header& h);

// The running control values of record E.
struct Totals {
    int64_t records = 0;
    int64_t accounts = 0;   // sum of the 10-digit account numbers
    int64_t bankCodes = 0;  // sum of the bank codes
    int64_t cents = 0;
    // Adds a checked payment.
    void add(const Payment& p);
};

// The payee's account number as record C and the order keep it: its digits padded with "0" to 10.
std::string accountField(const Payment& p);

// The records as the bank's bytes. Header and payment must fit (ownAccountFits, checkPayment).
std::string recordA(const Header& h);
std::string recordC(const Header& h, const Payment& p);
std::string recordE(const Totals& t);

}  // namespace w32::transfers::dtaus
