#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/os/serial.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fsys = std::filesystem;
using xb::Value;

namespace {

Value call(std::string_view name, std::vector<Value> args = {})
{
    return xb::callFunction(name, xb::Args(args));
}

class OsFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::os::registerOsFunctions();
        fsys::create_directories(dir_ / "Datev");
        xb::os::setLogSink([this](const std::string& l) { log_.push_back(l); });
    }
    void TearDown() override
    {
        xb::os::setLogSink(nullptr);
    }
    std::string p(const char* name) const { return (dir_ / name).string(); }
    oxa::test::TempDir tmp_{"oxa-osfn"};
    const fsys::path& dir_ = tmp_.path();
    std::vector<std::string> log_;
};

TEST_F(OsFunctions, ErrorLevelCurDirAndDiskReady)
{
    EXPECT_EQ(call("ERRORLEVEL", {1}).asNum(), 0);
    EXPECT_EQ(call("ERRORLEVEL").asNum(), 1);
    EXPECT_EQ(xb::os::errorLevel(), 1);
    xb::os::setErrorLevel(0);

    EXPECT_EQ(call("CURDIR").asStr(), fsys::current_path().string());

    struct Case {
        std::string target;
        bool ready;
    } cases[] = {
        {p("Datev"), true},
        {p("DATEV") + "/", true},              // case is ignored
        {p("datev") + "\\FIB", true},          // a file-name prefix inside the folder
        {p("fehlt") + "/", false},
        {p("fehlt/FIB"), false},
        {"A:\\", false},                       // drive letters name nothing here
        {"A:", false},
        {"", true},                            // the current directory
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("DISKREADY", {c.target}).asBool(), c.ready) << c.target;
}

// A port whose device is missing cannot be opened (one log line naming the device); every other call
// on it fails, and COM_SEND gives back the count of characters it could not send.
TEST_F(OsFunctions, SerialPortsWithoutDeviceFail)
{
    const std::string missing = p("ttyMissing");
    xb::os::setSerialDeviceMap([missing](int) { return missing; });
    struct Case {
        const char* fn;
        std::vector<Value> args;
        Value expected;
    } cases[] = {
        {"COM_OPEN", {1}, false},         {"COM_INIT", {1, 9600, "N", 8, 1}, false},
        {"COM_SOFT", {1, false}, false},  {"COM_DTR", {1, true}, false},
        {"COM_RTS", {1, true}, false},    {"COM_CTS", {1}, false},
        {"COM_SEND", {1, "ATDT0815\r"}, 9}, {"COM_CLOSE", {1}, false},
    };
    for (const Case& c : cases) {
        Value r = call(c.fn, c.args);
        EXPECT_TRUE(r.identical(c.expected)) << c.fn;
    }
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(missing), std::string::npos) << log_[0];
    xb::os::setSerialDeviceMap(nullptr);
}

}  // namespace
