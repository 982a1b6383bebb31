#include "W32/transfers/dtaus.h"

#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cstdio>

namespace w32::transfers::dtaus {

namespace {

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

// A number right-aligned in width digits, padded with "0".
std::string zeros(int64_t n, size_t width)
{
    std::string s = std::to_string(n);
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

std::string digitsPadded(std::string_view digits, size_t width)
{
    return digits.size() >= width ? std::string(digits) : std::string(width - digits.size(), '0') + std::string(digits);
}

std::string blanks(size_t n) { return std::string(n, ' '); }

std::string toBytes(const std::string& utf8) { return xb::fromUtf8(utf8, xb::CodePage::CP850); }

std::string ddmmyy(xb::Date d)
{
    int y = 0, m = 0, day = 0;
    d.toYmd(y, m, day);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", day % 100, m % 100, y % 100);
    return text;
}

}  // namespace

std::string convertText(std::string_view text)
{
    std::string out;
    size_t chars = 0;
    for (size_t pos = 0; pos < text.size() && chars < kTextWidth;) {
        size_t len = 1;
        const char32_t c = upper(xb::decodeUtf8(text, pos, &len));
        pos += len;
        if (!permitted(c))
            continue;
        xb::appendUtf8(out, c);
        ++chars;
    }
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
    return text.size() == count && digitsOf(text).size() == count;
}

Fault checkPayment(const Payment& p)
{
    if (p.cents <= 0)
        return Fault::NotPositive;
    if (p.cents > kMaxPaymentCents)
        return Fault::AmountTooLarge;
    const std::string digits = digitsOf(p.account);
    if (digits.empty())
        return Fault::NoAccountDigits;
    if (digits.size() > 10)
        return Fault::AccountTooLong;
    if (!allDigits(p.bankCode, 8))
        return Fault::BadBankCode;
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
    case Fault::BadBankCode: return "Bankleitzahl nicht achtstellig";
    case Fault::BadTextKey: return "Textschlüssel nicht fünfstellig";
    }
    return "";
}

bool ownAccountFits(const Header& h)
{
    return allDigits(h.ownBankCode, 8) && !h.ownAccount.empty() && h.ownAccount.size() <= 10 &&
           allDigits(h.ownAccount, h.ownAccount.size());
}

void Totals::add(const Payment& p)
{
    ++records;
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
    const std::string set = h.setNumber.size() >= 10 ? h.setNumber : h.setNumber + blanks(10 - h.setNumber.size());
    r += set.substr(5, 4) + "000001";
    r += blanks(47);
    r += "1";
    return toBytes(r);
}

std::string recordC(const Header& h, const Payment& p)
{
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
    r += "02" + convertText("Beleg : " + std::string(xb::alltrim(document)));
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
    return r;
}

}  // namespace w32::transfers::dtaus
