/*
 * Builds the fixed-width records A, C and E of the bank file from a header, its payments and their
 * running totals. A record is put together as UTF-8 text from literals, zero-padded digits and
 * converted names; records A and C become bytes in one last step, so all widths count characters
 * until then. The builders neither test nor shorten the numbers they get, so a header has to pass
 * ownAccountFits and a payment checkPayment first. The functions share no state: the caller feeds
 * the payments it writes into a Totals, from which record E is made.
 */
#include "W32/transfers/dtaus.h"

#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cstdio>

namespace w32::transfers::dtaus {

namespace {

// Expects a character that has been through upper: a lower-case letter is not on the list and
// would be dropped by convertText.
bool permitted(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case ' ': case '$': case '%': case '&': case '*': case '+': case ',': case '-': case '.': case '/':
    case U'Ä': case U'Ö': case U'Ü': case U'ß':
        return true;
    default:
        return false;
    }
}

// Covers a-z and the three umlauts. Other lower-case letters pass unchanged, because plainLetters
// lists both cases of them.
char32_t upper(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    switch (c) {
    case U'ä': return U'Ä';
    case U'ö': return U'Ö';
    case U'ü': return U'Ü';
    default: return c;
    }
}

// Letters with accents or strokes as the bank's letters without them (é as E, Æ as AE, Ł as L); Ä, Ö,
// Ü and ß are the bank's own and stay. nullptr for any other character.
const char* plainLetters(char32_t c)
{
    struct Range {
        char32_t first, last;
        const char* plain;
    };
    // The gaps are deliberate for the caller: 0xC4, 0xD6, 0xDC and 0xDF (Ä, Ö, Ü, ß) are kept by
    // permitted, and 0xD7 and 0xF7 are signs, not letters, so they fall through to nullptr and are
    // dropped.
    static constexpr Range ranges[] = {
        {0xC0, 0xC3, "A"}, {0xC5, 0xC5, "A"}, {0xC6, 0xC6, "AE"}, {0xC7, 0xC7, "C"}, {0xC8, 0xCB, "E"},
        {0xCC, 0xCF, "I"}, {0xD0, 0xD0, "D"}, {0xD1, 0xD1, "N"}, {0xD2, 0xD5, "O"}, {0xD8, 0xD8, "O"},
        {0xD9, 0xDB, "U"}, {0xDD, 0xDD, "Y"}, {0xDE, 0xDE, "TH"}, {0xE0, 0xE3, "A"}, {0xE5, 0xE5, "A"},
        {0xE6, 0xE6, "AE"}, {0xE7, 0xE7, "C"}, {0xE8, 0xEB, "E"}, {0xEC, 0xEF, "I"}, {0xF0, 0xF0, "D"},
        {0xF1, 0xF1, "N"}, {0xF2, 0xF5, "O"}, {0xF8, 0xF8, "O"}, {0xF9, 0xFB, "U"}, {0xFD, 0xFD, "Y"},
        {0xFE, 0xFE, "TH"}, {0xFF, 0xFF, "Y"}, {0x100, 0x105, "A"}, {0x106, 0x10D, "C"}, {0x10E, 0x111, "D"},
        {0x112, 0x11B, "E"}, {0x11C, 0x123, "G"}, {0x124, 0x127, "H"}, {0x128, 0x131, "I"}, {0x132, 0x133, "IJ"},
        {0x134, 0x135, "J"}, {0x136, 0x138, "K"}, {0x139, 0x142, "L"}, {0x143, 0x14B, "N"}, {0x14C, 0x151, "O"},
        {0x152, 0x153, "OE"}, {0x154, 0x159, "R"}, {0x15A, 0x161, "S"}, {0x162, 0x167, "T"}, {0x168, 0x173, "U"},
        {0x174, 0x175, "W"}, {0x176, 0x178, "Y"}, {0x179, 0x17E, "Z"}, {0x17F, 0x17F, "S"},
    };
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last)
            return r.plain;
    return nullptr;
}

// A number right-aligned in width digits, padded with "0".
std::string zeros(int64_t n, size_t width)
{
    std::string s = std::to_string(n);
    // A number with more digits than width comes back whole and would push the later fields of the
    // record to the right, so callers keep to the limits in the header.
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

std::string digitsPadded(std::string_view digits, size_t width)
{
    return digits.size() >= width ? std::string(digits) : std::string(width - digits.size(), '0') + std::string(digits);
}

std::string blanks(size_t n) { return std::string(n, ' '); }

// The record's text as the bank reads it: ASCII, with Ä, Ö, Ü and ß in the places DIN 66003 gives them;
// nothing above 0x7F. The records hold no other character (convertText).
std::string toBytes(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    // One character gives one byte, although Ä takes two in UTF-8. This is what makes a text
    // padded by characters come out at the record's byte length.
    for (size_t pos = 0; pos < utf8.size();) {
        size_t len = 1;
        const char32_t c = xb::decodeUtf8(utf8, pos, &len);
        pos += len;
        switch (c) {
        case U'Ä': out += '\x5B'; break;
        case U'Ö': out += '\x5C'; break;
        case U'Ü': out += '\x5D'; break;
        case U'ß': out += '\x7E'; break;
        // A blank instead of nothing keeps the following fields in their places.
        default: out += c < 0x80 ? char(c) : ' '; break;
        }
    }
    return out;
}

std::string ddmmyy(xb::Date d)
{
    int y = 0, m = 0, day = 0;
    d.toYmd(y, m, day);
    char text[16];
    // The remainders hold each part to two digits: 5 March 2024 gives "050324".
    std::snprintf(text, sizeof text, "%02d%02d%02d", day % 100, m % 100, y % 100);
    return text;
}

}  // namespace

// The width is counted in characters, not bytes, so chars and out.size() differ as soon as an
// umlaut is kept.
std::string convertText(std::string_view text)
{
    std::string out;
    size_t chars = 0;
    for (size_t pos = 0; pos < text.size() && chars < kTextWidth;) {
        size_t len = 1;
        const char32_t c = upper(xb::decodeUtf8(text, pos, &len));
        pos += len;
        if (permitted(c)) {
            xb::appendUtf8(out, c);
            ++chars;
            continue;
        }
        // A character without plain letters adds nothing and takes no width. A two-letter
        // replacement is cut at the edge: Æ as the 27th character leaves just its "A".
        for (const char* p = plainLetters(c); p && *p && chars < kTextWidth; ++p, ++chars)
            out += *p;
    }
    // Both loops stop at kTextWidth, so the unsigned subtraction cannot wrap around.
    return out + blanks(kTextWidth - chars);
}

std::string digitsOf(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

bool allDigits(std::string_view text, size_t count)
{
    // Both tests are needed: "1234 678" has 8 characters but 7 digits, so it fails for a count of
    // 8.
    return text.size() == count && digitsOf(text).size() == count;
}

Fault checkConnection(const Payment& p)
{
    const std::string digits = digitsOf(p.account);
    if (digits.empty())
        return Fault::NoAccountDigits;
    // Separators do not count but leading zeros do: "12 345-67" has 7 digits, "00000000001" has 11
    // and is refused.
    if (digits.size() > 10)
        return Fault::AccountTooLong;
    if (digits.find_first_not_of('0') == std::string::npos)
        return Fault::AccountZero;
    if (!allDigits(p.bankCode, 8))
        return Fault::BadBankCode;
    if (p.bankCode == "00000000")
        return Fault::BankCodeZero;
    // Tested after the conversion, because a name made up of dropped characters, such as "()",
    // turns into 27 blanks.
    if (xb::trimBlanks(convertText(p.payee)).empty())
        return Fault::NoPayee;
    return Fault::None;
}

Fault checkPayment(const Payment& p)
{
    if (p.cents <= 0)
        return Fault::NotPositive;
    // Up to this limit the cents fill the 11 digits of record C without widening it.
    if (p.cents > kMaxPaymentCents)
        return Fault::AmountTooLarge;
    if (const Fault f = checkConnection(p); f != Fault::None)
        return f;
    if (!allDigits(p.textKey, 5))
        return Fault::BadTextKey;
    return Fault::None;
}

const char* faultText(Fault f)
{
    switch (f) {
    case Fault::None: return "";
    case Fault::NotPositive: return "Betrag 0 oder negativ";
    case Fault::AmountTooLarge: return "Betrag zu groß für die DTA-Datei";
    case Fault::NoAccountDigits: return "Kontonummer ohne Ziffern";
    case Fault::AccountTooLong: return "Kontonummer länger als 10 Ziffern";
    case Fault::AccountZero: return "Kontonummer 0";
    case Fault::BadBankCode: return "Bankleitzahl nicht achtstellig";
    case Fault::BankCodeZero: return "Bankleitzahl 00000000";
    case Fault::NoPayee: return "Name des Kontoinhabers fehlt";
    case Fault::BadTextKey: return "Textschlüssel nicht fünfstellig";
    }
    return "";
}

bool ownAccountFits(const Header& h)
{
    const bool blank = xb::trimBlanks(convertText(h.accountName)).empty() || xb::trimBlanks(convertText(h.orderer)).empty();
    // The own account must consist of digits alone, unlike a payee's, since the records pad it
    // without passing it through digitsOf. The test for empty is separate because allDigits
    // accepts an empty text with count 0.
    return allDigits(h.ownBankCode, 8) && h.ownBankCode != "00000000" && !h.ownAccount.empty() &&
           h.ownAccount.size() <= 10 && allDigits(h.ownAccount, h.ownAccount.size()) &&
           h.ownAccount.find_first_not_of('0') != std::string::npos && !blank;
}

void Totals::add(const Payment& p)
{
    ++records;
    // Adds the number as record C shows it: "12 345" is written as "0000012345" and adds 12345.
    // std::stoll throws on a text without digits, hence the need for a checked payment.
    accounts += std::stoll(accountField(p));
    bankCodes += std::stoll(p.bankCode);
    cents += p.cents;
}

std::string accountField(const Payment& p) { return digitsPadded(digitsOf(p.account), 10); }

std::string recordA(const Header& h)
{
    std::string r = "0128A";
    r += h.directDebit ? "LK" : "GK";
    r += h.ownBankCode;
    r += "00000000";
    r += convertText(h.accountName);
    r += ddmmyy(h.setDate);
    r += blanks(4);
    r += digitsPadded(h.ownAccount, 10);
    // Padding to 10 guarantees that substr finds its four characters: "ABCDEFGHIJ" gives "FGHI",
    // and a number of five characters or fewer gives four blanks.
    const std::string set = h.setNumber.size() >= 10 ? h.setNumber : h.setNumber + blanks(10 - h.setNumber.size());
    r += set.substr(5, 4) + "000001";
    r += blanks(47);
    r += "1";
    return toBytes(r);
}

std::string recordC(const Header& h, const Payment& p)
{
    // The length in the first field depends on this: the fixed part takes 187 characters and each
    // extension part 29, so one part gives 216 and two give 245.
    const bool continued = !convertText(h.ordererMore).starts_with(blanks(kTextWidth));
    std::string r = continued ? "0245C" : "0216C";
    r += "00000000";
    r += p.bankCode;
    r += accountField(p);
    r += "0000000000000";
    r += p.textKey;
    r += " ";
    r += "00000000000";
    r += h.ownBankCode;
    r += digitsPadded(h.ownAccount, 10);
    r += zeros(p.cents, 11);
    r += blanks(3);
    r += convertText(p.payee);
    r += blanks(8);
    r += convertText(h.orderer);
    r += convertText(p.purpose);
    r += "1";
    r += blanks(2);
    r += continued ? "02" : "01";
    // The document number, at most 27 characters of it before the conversion cuts the whole to 27.
    std::string document(p.document);
    if (xb::utf8Length(document) > kTextWidth)
        document.resize(xb::utf8Offset(document, kTextWidth));
    // The prefix takes 8 of the 27 characters, which leaves 19 for the document number.
    r += "02" + convertText("Beleg : " + std::string(xb::alltrim(document)));
    // The place of a missing second part is filled with its 29 blanks, so the record comes to 256
    // bytes either way.
    r += continued ? "03" + convertText(h.ordererMore) : blanks(29);
    r += blanks(11);
    return toBytes(r);
}

std::string recordE(const Totals& t)
{
    std::string r = "0128E";
    r += blanks(5);
    r += zeros(t.records, 7);
    r += "0000000000000";
    r += zeros(t.accounts, 17);
    r += zeros(t.bankCodes, 17);
    r += zeros(t.cents, 13);
    r += blanks(51);
    // Digits, blanks and one letter are ASCII already, so toBytes is not needed. The totals have
    // to stay within kMaxRecords and kMaxFileCents for the record to keep its 128 bytes.
    return r;
}

}  // namespace w32::transfers::dtaus
