// The reference table written by other DBF software reads back exactly as its listing says.
#include "dbftestutil.h"

#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cstdio>
#include <sstream>

namespace xb::dbe {
namespace {

using test::ScratchDir;

std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        out.push_back(part);
    // getline reports no empty piece after a final separator, so it is added here: "1||" reads as
    // "1" and "", and this makes it three columns. An empty line gives no columns.
    if (!line.empty() && line.back() == sep)
        out.push_back("");
    return out;
}

TEST(DbfFixture, ReadsEveryRecordAsListed)
{
    ScratchDir dir;
    std::string base = std::string(OXA_TEST_FIXTURES) + "/de850/t10k";
    // Opened read-only in place: the fixture must never be written.
    auto wa = test::openTable(base + ".dbf", true, true);
    ASSERT_TRUE(wa);
    EXPECT_EQ(wa->lastRec(), 10000u);
    EXPECT_EQ(wa->codePage(), CodePage::CP850);
    ASSERT_EQ(wa->fieldCount(), 7);
    EXPECT_EQ(wa->field(4).name, "AMOUNT");
    EXPECT_EQ(wa->field(4).dec, 2);

    // Dropping the four characters of "t10k" leaves the directory, where the listing lies beside
    // the table.
    std::ifstream list(base.substr(0, base.size() - 4) + "records.txt");
    std::string line;
    std::getline(list, line);  // column header
    uint32_t rows = 0;
    while (std::getline(list, line)) {
        auto col = split(line, '|');
        // Stops the test before a short line could be indexed past its end, up to col[9].
        ASSERT_EQ(col.size(), 10u) << line;
        uint32_t recno = uint32_t(std::stoul(col[0]));
        ASSERT_TRUE(wa->goTo(recno));
        SCOPED_TRACE("record " + col[0]);
        EXPECT_EQ(wa->deleted(), col[1] == "*");
        EXPECT_EQ(xb::rtrim(wa->fieldGet(1).asStr()), col[2]);
        EXPECT_EQ(xb::rtrim(wa->fieldGet(2).asStr()), col[3]);
        Value number = wa->fieldGet(3);
        EXPECT_EQ(number.width(), 8);
        // The cast drops the decimals that to_string would print for a double, such as
        // "12.000000".
        EXPECT_EQ(std::to_string((long long)number.asNum()), col[4]);
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.2f", wa->fieldGet(4).asNum());
        EXPECT_EQ(amount, col[5]);
        EXPECT_EQ(wa->fieldGet(5).asDate().toDtos(), col[6]);
        EXPECT_EQ(wa->fieldGet(6).asBool() ? "T" : "F", col[7]);
        Value memo;
        ASSERT_TRUE(wa->fieldGet(7, memo));
        // The listing's size and checksum count code page bytes, so the UTF-8 text is converted
        // back first: "ü" is two bytes in UTF-8 but one in CP850.
        std::string bytes = fromUtf8(memo.asStr(), CodePage::CP850);
        EXPECT_EQ(std::to_string(bytes.size()), col[8]);
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", bytes.empty() ? 0u : test::crc32(bytes));
        EXPECT_EQ(crc, col[9]);
        ++rows;
    }
    // A listing that cannot be opened or ends early just stops the loop; only this count makes
    // that fail.
    EXPECT_EQ(rows, 10000u);
}

}  // namespace
}  // namespace xb::dbe
