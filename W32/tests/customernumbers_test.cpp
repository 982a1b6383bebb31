// Customer numbers from every drawer at once: another process drawing numbers for new addresses and
// creating addresses in a customer group while this one imports a subscriber list into a group of the
// same numbers and does the same: every number is given once, and the group goes on after the draws.
#include "W32/addresses/addressutils.h"
#include "W32/addresses/customergroups.h"
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/listimports.h"
#include "W32/tests/importsession.h"
#include "W32/tests/subscriptiontables.h"
#include "WFUNX/shell/records.h"

#include <fstream>
#include <set>

namespace w32test {
namespace {

namespace sub = w32::subscriptions;
namespace adr = w32::addresses;

constexpr int kEach = 8;

// kEach times: a new address numbered by the next free number, and a new address of the group of Kdgrp's
// record groupRecord.
bool drawAndCreate(uint32_t groupRecord)
{
    if (!zem::NeUse(Value("Kdgrp"), Value("N_GRP")) || !zem::NeUse(Value("Adressen"), Value("N_ADR")))
        return false;
    xb::dbe::areaByAlias("N_GRP")->goTo(groupRecord);
    for (int i = 0; i < kEach; ++i) {
        if (!zem::NeAppend(Value("N_ADR")) || !adr::AdrGetKunr(Value("N_ADR")))
            return false;
        zem::NeUnlock(Value("N_ADR"));
        if (adr::createAddressInGroup("N_GRP", "N_ADR") != adr::GroupCreation::Created)
            return false;
    }
    zem::NeUse(Value(), Value("N_ADR"));
    zem::NeUse(Value(), Value("N_GRP"));
    return true;
}

class CustomerNumbers : public ImportSession {};

TEST_F(CustomerNumbers, EveryDrawerAtOnceGivesEachNumberOnce)
{
    emptyTable("Adressen", nullptr);
    emptyTable("Kdgrp", nullptr);
    // The group the creations use and the import's group share their numbers; a number typed by hand
    // stands in the middle of them.
    append("Kdgrp", nullptr,
           {{{"GRUPPE", Value("BH")}, {"VON", Value(10000.0)}, {"BIS", Value(19999.0)}, {"LETZTE", Value(10000.0)}},
            {{"GRUPPE", Value("BPA")}, {"VON", Value(10001.0)}, {"BIS", Value(10040.0)}, {"LETZTE", Value(10000.0)}}});
    append("Adressen", nullptr, {{{"KUNR", Value("10000")}, {"NAME", Value("Erster")}},
                                 {{"KUNR", Value("10007")}, {"NAME", Value("Von Hand")}}});
    const std::string file = (temp.path() / "bpa.csv").string();
    {
        std::ofstream f(file, std::ios::binary);
        f << "Kopf\r\n";
        for (int i = 1; i <= 3 * kEach; ++i)
            f << "0;B" << i << ";Name " << i << ";Vorname;Herr;;;;;;;;Weg 1;D;02826;Görlitz;\r\n";
    }
    setValues({{"BPAGRUPPE", "BPA"}, {"BPALW", file}, {"AUTOASTIP", "1014"}});
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0));  // no limit: a drawer waits for the other
    OtherProcess other([] { return drawAndCreate(1); });
    sub::ImportCounts n;
    const bool imported = sub::runImport(sub::bpaImport(), sub::bpaSettings(), &n);
    const bool mine = drawAndCreate(1);
    EXPECT_TRUE(other.succeeded());
    EXPECT_TRUE(imported);
    EXPECT_TRUE(mine);
    EXPECT_EQ(n.created, 3 * kEach);

    std::multiset<std::string> numbers;
    for (Fields& r : rows("Adressen"))
        numbers.insert(r["KUNR"]);
    EXPECT_EQ(numbers.size(), size_t(2 + 3 * kEach + 4 * kEach));
    for (const std::string& kunr : numbers)
        EXPECT_EQ(numbers.count(kunr), 1u) << kunr << " given " << numbers.count(kunr) << " times";
    EXPECT_EQ(numbers.count(""), 0u);

    // The group is not blocked by the numbers others drew: it goes on with the next free one.
    ASSERT_TRUE(zem::NeUse(Value("Kdgrp"), Value("N_GRP")));
    ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("N_ADR")));
    xb::dbe::areaByAlias("N_GRP")->goTo(1);
    EXPECT_EQ(adr::createAddressInGroup("N_GRP", "N_ADR"), adr::GroupCreation::Created);
    const std::string last = xb::trimBlanks(xb::dbe::areaByAlias("N_ADR")->fieldGet(
        xb::dbe::areaByAlias("N_ADR")->fieldPos("KUNR")).toStr());
    EXPECT_EQ(numbers.count(last), 0u) << last;
    zem::NeUse(Value(), Value("N_ADR"));
    zem::NeUse(Value(), Value("N_GRP"));
}

}  // namespace
}  // namespace w32test
