// An independent reader of DTAUS bank files for the tests: the record lengths, every field's width and kind
// of content (digits, blanks, the bank's character set: A-Z, digits, blank, $ % & * + , - . / and Ä Ö Ü ß as
// the DIN 66003 bytes 0x5B 0x5C 0x5D 0x7E), the fields a bank requires (payee's name, account and bank
// code not blank or 0), and record E's count and sums recomputed from the C records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace dtauscheck {

// A byte of a text field of the bank's character set.
inline bool textByte(unsigned char c)
{
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           std::string_view("$%&*+,-./").find(char(c)) != std::string_view::npos || c == 0x5B || c == 0x5C ||
           c == 0x5D || c == 0x7E;
}

// Checks the whole file; the number of C records read.
inline long long checkFile(const std::string& file)
{
    const std::string kBlanks(128, ' ');
    auto at = [&](size_t base, int pos, size_t len) { return file.substr(base + pos - 1, len); };
    auto digits = [&](size_t base, int pos, size_t len) {
        const std::string s = at(base, pos, len);
        EXPECT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << "digits at " << base + pos << ": " << s;
        return s.empty() || s.find_first_not_of("0123456789") != std::string::npos ? 0LL : std::stoll(s);
    };
    auto blank = [&](size_t base, int pos, size_t len) {
        EXPECT_EQ(at(base, pos, len), kBlanks.substr(0, len)) << "blanks at " << base + pos;
    };
    auto text = [&](size_t base, int pos, size_t len) {
        for (unsigned char c : at(base, pos, len))
            EXPECT_TRUE(textByte(c)) << "text at " << base + pos << " holds byte " << int(c);
    };
    auto required = [&](size_t base, int pos, size_t len, const char* what) {
        text(base, pos, len);
        EXPECT_NE(at(base, pos, len), kBlanks.substr(0, len)) << what << " blank at " << base + pos;
    };
    for (size_t i = 0; i < file.size(); ++i)
        if ((unsigned char)file[i] > 0x7F || (unsigned char)file[i] < 0x20) {
            ADD_FAILURE() << "byte " << i + 1 << " is " << int((unsigned char)file[i]);
            break;
        }
    if (file.size() < 256) {
        ADD_FAILURE() << "a file of " << file.size() << " bytes";
        return 0;
    }
    EXPECT_EQ(at(0, 1, 5), "0128A");
    EXPECT_TRUE(at(0, 6, 2) == "LK" || at(0, 6, 2) == "GK");
    EXPECT_NE(digits(0, 8, 8), 0) << "own bank code";
    EXPECT_EQ(digits(0, 16, 8), 0);
    required(0, 24, 27, "sender's name");
    digits(0, 51, 6), blank(0, 57, 4);
    EXPECT_NE(digits(0, 61, 10), 0) << "own account";
    digits(0, 71, 10), blank(0, 81, 47);
    EXPECT_EQ(at(0, 128, 1), "1");
    size_t base = 128;
    long long count = 0, accounts = 0, blzs = 0, amount = 0;
    while (base + 256 <= file.size() && file[base + 4] == 'C') {
        const long long parts = digits(base, 186, 2);
        EXPECT_TRUE(parts == 1 || parts == 2);
        EXPECT_EQ(digits(base, 1, 4), 187 + 29 * parts);
        EXPECT_EQ(digits(base, 6, 8), 0);
        const long long blz = digits(base, 14, 8), account = digits(base, 22, 10);
        EXPECT_NE(blz, 0) << "payee's bank code in record C " << count + 1;
        EXPECT_NE(account, 0) << "payee's account in record C " << count + 1;
        blzs += blz;
        accounts += account;
        EXPECT_EQ(digits(base, 32, 13), 0);
        digits(base, 45, 5), blank(base, 50, 1);
        EXPECT_EQ(digits(base, 51, 11), 0);
        digits(base, 62, 8), digits(base, 70, 10);
        const long long cents = digits(base, 80, 11);
        EXPECT_GT(cents, 0) << "amount of record C " << count + 1;
        amount += cents;
        blank(base, 91, 3);
        required(base, 94, 27, "payee's name");
        blank(base, 121, 8);
        required(base, 129, 27, "orderer's name");
        text(base, 156, 27);
        EXPECT_EQ(at(base, 183, 1), "1");
        blank(base, 184, 2);
        EXPECT_EQ(at(base, 188, 2), "02");
        text(base, 190, 27);
        if (parts == 2) {
            EXPECT_EQ(at(base, 217, 2), "03");
            text(base, 219, 27);
        } else {
            blank(base, 217, 29);
        }
        blank(base, 246, 11);
        ++count;
        base += 256;
    }
    if (file.size() != base + 128) {
        ADD_FAILURE() << "record E does not end the file: " << file.size() << " bytes, E at " << base;
        return count;
    }
    EXPECT_EQ(at(base, 1, 5), "0128E");
    blank(base, 6, 5);
    EXPECT_EQ(digits(base, 11, 7), count);
    EXPECT_EQ(digits(base, 18, 13), 0);
    EXPECT_EQ(digits(base, 31, 17), accounts);
    EXPECT_EQ(digits(base, 48, 17), blzs);
    EXPECT_EQ(digits(base, 65, 13), amount);
    blank(base, 78, 51);
    return count;
}

}  // namespace dtauscheck
