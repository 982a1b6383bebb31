// Link labels and telephone dialling: the labels' pointer, hover colours, tool tips and click actions
// (what the desktop handler would open, read from the record shown at the click; the calendar of a date
// field; the telephone link by modem or TAPI), and modem dialling against a pseudo-terminal pair whose
// CTS line the test raises or not.
#include "WFUNX/controls/tests/formfixture.h"

#include "WFUNX/controls/controlsfunctions.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/winapi.h"
#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/os/os.h"
#include "platform/os/serial.h"
#include "platform/tools/tools.h"

#include <QFileInfo>
#include <QPixmap>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace formtest {
namespace {

// A pseudo-terminal pair standing in for the modem: port 1 is its terminal side.
class Modem {
public:
    // The order matters: the terminal side can be opened only after grantpt() and unlockpt(), and
    // the device map and line seam are set last, when the device name is known.
    Modem()
    {
        // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        ::grantpt(master_);
        ::unlockpt(master_);
        // ptsname() returns a pointer to a static buffer, so the name is copied at once.
        device_ = ::ptsname(master_);
        // Kept open so that what the program wrote stays readable after it closed the port.
        keep_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        const std::string dev = device_;
        // Port 1 leads to the pair. Any other number gives a path that does not exist, which is
        // how the tests get a port that fails to open.
        xb::os::setSerialDeviceMap([dev](int port) { return port == 1 ? dev : std::string("/nonexistent/tty"); });
        // A pseudo-terminal has no modem lines. The first function notes each change as text, for
        // example "DTR+ " for raising DTR, and the second answers the question for CTS from the
        // member cts.
        xb::os::setModemLineSeam({[this](int, const char* line, bool on) {
                                      lines += std::string(line) + (on ? "+" : "-") + " ";
                                  },
                                  [this](int) { return cts; }});
    }
    ~Modem()
    {
        // The seam's functions hold this object's address, so they are removed before it goes.
        xb::os::setModemLineSeam({});
        xb::os::setSerialDeviceMap(nullptr);
        ::close(keep_);
        ::close(master_);
    }
    // Everything the program sent since the last call.
    std::string received()
    {
        std::string out;
        char buf[256];
        ssize_t n;
        // The descriptor is non-blocking: with nothing left, read() returns -1 and the loop ends.
        // A silent modem therefore gives "" instead of a hanging test, and what was read once is
        // not returned again.
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        return out;
    }
    // Whether the modem reports itself ready; a test sets it to false to let the dialling wait in
    // vain.
    bool cts = true;
    // Grows with each line change until a test clears it.
    std::string lines;

private:
    int master_ = -1, keep_ = -1;
    std::string device_;
};

// Dialling runs against the modem pair with message boxes answered by the hook, so that a test can
// compare the bytes sent, the boxes shown and the state of the port afterwards.
class Dialling : public ::testing::Test {
protected:
    void SetUp() override
    {
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::TelefonDelay, Value(0));
        zem::ZemDef().set(zem::ZD::TelefonPort, Value(1));
        // The case of a modem that never gets ready waits for the whole limit, so it is cut from
        // the five seconds that TearDown() sets again.
        zem::setModemReadyLimit(std::chrono::milliseconds(200));
        // Records the id of the box and answers with the first button. The former function is kept
        // for TearDown(), as this one refers to the fixture.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        xb::os::setLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void TearDown() override
    {
        // The sink writes into the member log, so it must not stay set after the fixture is gone.
        xb::os::setLogSink(nullptr);
        zem::setMessageBoxFn(previousBox);
        zem::setModemReadyLimit(std::chrono::seconds(5));
        zem::ZemDef().Initclass();
    }
    // The port is free again: the dialling closed it.
    static bool portClosed()
    {
        // A port has one owner at a time, so opening it succeeds only if the dialling let go of
        // it. The check closes it again and leaves it free for the next case.
        if (!xb::os::comOpen(1))
            return false;
        xb::os::comClose(1);
        return true;
    }
    // As a member it exists before SetUp() and outlives TearDown().
    Modem modem;
    std::vector<int> shown;
    std::vector<std::string> log;
    zem::MessageBoxFn previousBox;
};

TEST_F(Dialling, SendsThePrefixTheDigitsAndACarriageReturn)
{
    // The number is reduced to its digits, the prefix goes in front and a carriage return ends the
    // line. In the first row +49 (0)89 / 123-45 67 leaves 490891234567, and prefix 0 makes it
    // 0490891234567; the plus sign is dropped, not turned into 00. The ATDT row shows that letters
    // in the prefix are sent, unlike letters in the number.
    struct Case {
        const char* number;
        const char* prefix;
        const char* sent;
    } cases[] = {
        {"+49 (0)89 / 123-45 67", "0", "0490891234567\r"},
        {"  0711 2233  ", " 0 ", "007112233\r"},  // blanks around the prefix go
        {"(030) 12 34 56", "", "030123456\r"},
        {"Zentrale", "0", "0\r"},  // no digit at all: the prefix alone
        {"0049-171-9876", "ATDT", "ATDT00491719876\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        zem::ZemDef().set(zem::ZD::TelefonWahl, Value(c.prefix));
        // Without this the second case would find the line changes of the first in front of its
        // own.
        modem.lines.clear();
        zem::ZemTelefonAnWahl(Value(c.number));
        EXPECT_EQ(modem.received(), c.sent);
        // DTR is raised before RTS, and the closing of the port reports no further change through
        // the seam.
        EXPECT_EQ(modem.lines, "DTR+ RTS+ ");
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(portClosed());
    }
}

TEST_F(Dialling, TheLineIsSetTo8N1AtTheUsersSpeedWithoutHandshake)
{
    // The line settings are checked on the port while it is open: through a seam that reads them.
    zem::ZemDef().set(zem::ZD::Telefonspeed, Value(19200));
    std::string settings;
    // Takes the place of the seam set by Modem. Its second function runs when the dialling asks
    // for CTS, which is after the port was set up and before anything is sent; answering true lets
    // the dialling go on.
    xb::os::setModemLineSeam({[](int, const char*, bool) {},
                              [&](int) {
                                  // termios belongs to the terminal, so a second descriptor reads the port's.
                                  const int fd = ::open(xb::os::serialDevice(1).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
                                  // Zeroed, so that a failed open or read shows as a wrong speed
                                  // and not as leftover values that happen to fit.
                                  termios t{};
                                  ::tcgetattr(fd, &t);
                                  // One digit for each comparison, 1 if it holds: speed 19200,
                                  // eight data bits, no parity, one stop bit, no XON/XOFF, no
                                  // RTS/CTS. The position of a 0 in the result names the setting
                                  // that is wrong.
                                  settings = std::to_string(cfgetospeed(&t) == B19200) +
                                             std::to_string((t.c_cflag & CSIZE) == CS8) +
                                             std::to_string((t.c_cflag & PARENB) == 0) +
                                             std::to_string((t.c_cflag & CSTOPB) == 0) +
                                             std::to_string((t.c_iflag & (IXON | IXOFF)) == 0) +
                                             std::to_string((t.c_cflag & CRTSCTS) == 0);
                                  ::close(fd);
                                  return true;
                              }});
    zem::ZemTelefonAnWahl(Value("12"));
    EXPECT_EQ(settings, "111111");
    EXPECT_EQ(modem.received(), "12\r");
}

TEST_F(Dialling, FailuresShowTheirMessageAndLeaveThePortClosed)
{
    // Each row changes one thing in a setting that otherwise works. The last row expects an empty
    // list: a port that cannot be opened brings up no message box.
    struct Case {
        const char* what;
        std::function<void(Modem&)> arrange;
        Value number;
        std::vector<int> shown;
    } cases[] = {
        {"no number", [](Modem&) {}, Value("   "), {zem::msg::NoTelephoneNumber}},
        {"NIL number", [](Modem&) {}, Value(), {zem::msg::NoTelephoneNumber}},
        {"modem never ready", [](Modem& m) { m.cts = false; }, Value("0815"), {zem::msg::ModemNotReady}},
        {"speed the line does not offer",
         [](Modem&) { zem::ZemDef().set(zem::ZD::Telefonspeed, Value(1234)); },
         Value("0815"),
         {zem::msg::PortNotInitialised}},
        {"port without device", [](Modem&) { zem::ZemDef().set(zem::ZD::TelefonPort, Value(2)); }, Value("0815"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        // The readiness, speed and port are set back before arrange(), because an earlier row may
        // have changed them, such as the speed 1234.
        modem.cts = true;
        zem::ZemDef().set(zem::ZD::Telefonspeed, Value(9600));
        zem::ZemDef().set(zem::ZD::TelefonPort, Value(1));
        c.arrange(modem);
        zem::ZemTelefonAnWahl(c.number);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(modem.received(), "") << "nothing is sent";
        // Looks at port 1, also in the row that dialled on port 2.
        EXPECT_TRUE(portClosed());
    }
}

TEST_F(Dialling, StoredTextsReachThePortFunctions)
{
    xb::registerToolsFunctions();
    xb::os::registerSerialFunctions();
    // The vector is a parameter of its own, so the arguments built on it stay valid until the
    // called function has returned.
    auto call = [](const char* fn, std::vector<Value> a) { return xb::callFunction(fn, xb::Args(a)); };
    EXPECT_TRUE(call("COM_OPEN", {Value(1)}).asBool());
    EXPECT_FALSE(call("COM_OPEN", {Value(1)}).asBool()) << "one owner at a time";
    EXPECT_TRUE(call("COM_INIT", {Value(1), Value(9600), Value("N"), Value(8), Value(1)}).asBool());
    EXPECT_TRUE(call("COM_CTS", {Value(1)}).asBool());
    // The result is the number of characters not sent: 0 here, and 4 for the same four characters,
    // ATZ and the carriage return, once the port is closed.
    EXPECT_EQ(call("COM_SEND", {Value(1), Value("ATZ\r")}).asNum(), 0);
    EXPECT_EQ(modem.received(), "ATZ\r");
    EXPECT_TRUE(call("COM_CLOSE", {Value(1)}).asBool());
    EXPECT_EQ(call("COM_SEND", {Value(1), Value("ATZ\r")}).asNum(), 4) << "a closed port sends nothing";
    EXPECT_FALSE(call("COM_INIT", {Value(1), Value(9600)}).asBool());
    // The device map gives port 2 a missing path. The failed open is reported through the log,
    // whose last entry has to name that path.
    EXPECT_FALSE(call("COM_OPEN", {Value(2)}).asBool());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("/nonexistent/tty"), std::string::npos) << log.back();
}

// ---- the labels ----

class LinkLabels : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        zem::registerModalityFunctions();
        zem::registerCalendarFunctions();
        zem::PickdateReset();
        const std::string links = (root / "LINKS.DBF").string();
        ASSERT_TRUE(dbe::DbCreate(links, {{"EMAIL", 'C', 30, 0}, {"WWW", 'C', 30, 0}, {"TEL", 'C', 20, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "", links, "LINKS", false));
        // The three records are a plain address pair, an empty one, and one whose web address has
        // outer blanks and its own scheme.
        for (auto [mail, www] : {std::pair{"info@verlag.de", "www.verlag.de"}, std::pair{"", ""},
                                 std::pair{"vertrieb@verlag.de", "  https://verlag.de/shop  "}}) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("EMAIL", Value(mail));
            dbe::FieldPut("WWW", Value(www));
        }
        dbe::DbCommit();
        // The script writes its arguments, one on each line, to the file args, where opened()
        // finds them. No browser or mail program starts.
        std::ofstream(root / "recorder") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (root / "args").string() << "\"\n";
        ::chmod((root / "recorder").c_str(), 0755);
        xb::os::setDesktopOpener((root / "recorder").string(), true);
        mask = makeMask("551M", {460, 300});
        zem::MaskRegistration reg;
        reg.window = Value(mask);
        zem::MskRegister("551M", reg);
        auto area = mask->drawingArea();
        tel = field(area, "NAME", 200);
        date = field(area, "DATUM", 160);
        ctrl = controllerFor(mask);
        ctrl->Rootmaske = Value("551M");
        ctrl->Screenmaske = Value("551M");
        ctrl->setData();
    }
    void TearDown() override
    {
        // The opener is a global setting, and the script it points to belongs to this test's
        // folder.
        xb::os::setDesktopOpener("xdg-open");
        zem::PickdateReset();
        FormFixture::TearDown();
    }
    std::shared_ptr<xbp::XbpStatic> label(const char* caption, int y)
    {
        auto s = std::make_shared<xbp::XbpStatic>();
        s->caption = Value(caption);
        s->configure(mask->drawingArea(), nullptr, {10, y}, {100, 22}, {}, true);
        EXPECT_TRUE(s->create());
        return s;
    }
    // What the desktop handler got ("" when it did not run), and forget it.
    std::string opened()
    {
        // If the script did not run the file is missing, the stream reads nothing and the result
        // is "".
        std::ifstream in(root / "args");
        std::stringstream ss;
        ss << in.rdbuf();
        // Removed after reading, so that the next call reports only a click made after this one.
        fsys::remove(root / "args");
        std::string s = ss.str();
        // Takes off the line end that printf adds.
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // Calls the click slot directly, so neither a visible window nor a mouse position is needed.
    static void clickOn(const std::shared_ptr<xbp::XbpStatic>& l) { l->callSlot("lbClick"); }
    static void goTo(int rec)
    {
        dbe::DbSelectArea("LINKS");
        dbe::DbGoto(rec);
    }

    std::shared_ptr<TestMask> mask;
    std::shared_ptr<zem::XbpGet> tel, date;
    std::shared_ptr<zem::XbpGetController> ctrl;
};

TEST_F(LinkLabels, MailAndWebLinksOpenTheFieldOfTheRecordShownAtTheClick)
{
    auto mail = label("E-Mail :", 120);
    auto web = label("Internet :", 90);
    // The field is named by a text and read at the click. The labels are set up once, before the
    // record is changed, so a value kept from the set-up would fail in the loop below.
    zem::ZemSetEmaiLLink(Value(mail), Value("LINKS->EMAIL"));
    zem::ZemSetWWWLink(Value(web), Value("LINKS->WWW"));
    EXPECT_EQ(mail->toolTipText(), "E-Mail versenden");
    EXPECT_EQ(web->toolTipText(), "Aufruf Internetbrowser");
    EXPECT_EQ(mail->widget()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(web->widget()->cursor().shape(), Qt::PointingHandCursor);

    struct Case {
        int record;
        std::string mail;
        std::string web;
    } cases[] = {
        {1, xb::os::mailtoLink("info@verlag.de                ").target, "http://www.verlag.de"},
        {2, "mailto:", ""},  // an empty web field opens nothing; the mail program starts without address
        {3, xb::os::mailtoLink("vertrieb@verlag.de            ").target, "https://verlag.de/shop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        goTo(c.record);
        clickOn(mail);
        EXPECT_EQ(opened(), c.mail);
        clickOn(web);
        EXPECT_EQ(opened(), c.web);
    }
}

TEST_F(LinkLabels, HoverColoursTheLabel)
{
    auto mail = label("E-Mail :", 120);
    auto blue = label("blau", 60);
    auto cyan = label("türkis", 30);
    // Two plain labels serve as samples for colours 1 and 5, so the test compares with what the
    // label class makes of these numbers and needs no fixed colour values.
    blue->setColorFG(1);
    cyan->setColorFG(5);
    zem::ZemSetEmaiLLink(Value(mail), Value("LINKS->EMAIL"));
    auto fg = [](const std::shared_ptr<xbp::XbpStatic>& s) { return s->widget()->palette().color(QPalette::WindowText); };
    mail->handleEvent(xbe::M_Enter, Value(), Value());
    EXPECT_EQ(fg(mail), fg(cyan));
    // Leaving gives the label colour 1, the colour of a link at rest.
    mail->handleEvent(xbe::M_Leave, Value(), Value());
    EXPECT_EQ(fg(mail), fg(blue));
}

TEST_F(LinkLabels, CalendarLinkOpensTheCalendarOfTheDateField)
{
    zem::ZemSetCalendarLink(Value(), Value(date), Value(true));  // no label: nothing at all
    auto l = label("Datum :", 160);
    zem::ZemSetCalendarLink(Value(l), Value(date), Value(true));
    EXPECT_EQ(l->toolTipText(), "");
    EXPECT_EQ(l->widget()->cursor().shape(), Qt::PointingHandCursor);
    activate(mask);
    clickOn(l);
    pump();
    // The calendar is registered under the mask number followed by CALGET; a pointer other than 0
    // means it is open.
    EXPECT_NE(zem::ZemMasken::GetPointer(Value("551MCALGET")), 0) << "the calendar of the field is open";
    EXPECT_EQ(int(mask->m(zem::ZM::zemModalCounter).toNum()), 1) << "modal over its mask";
    // Closed again so that no modal window stays over the mask when the fixture is taken down.
    zem::ZemPickdateClose(Value("551MCALGET"));
    pump();
}

TEST_F(LinkLabels, TelephoneLinkDialsTheShownNumberByTheWayChosenAtSetUp)
{
    // Static because the registered function captures nothing and stays registered beyond this
    // scope until it is replaced.
    static std::vector<std::string> tapiCalls;
    xb::registerFunction("tapiRequestMakeCall", [](xb::Args a) {
        // The first argument stands before the bar and the other three are joined after it, so
        // nothing after the bar means that they were empty.
        tapiCalls.push_back(xb::arg(a, 0).toStr() + "|" + xb::arg(a, 1).toStr() + xb::arg(a, 2).toStr() +
                            xb::arg(a, 3).toStr());
        return Value(0);
    });
    Modem modem;
    zem::ZemDef().set(zem::ZD::TelefonDelay, Value(0));
    zem::ZemDef().set(zem::ZD::TelefonWahl, Value("0"));
    auto byModem = label("Telefon :", 200);
    auto byTapi = label("Mobil :", 230);
    // The way of dialling is switched between the two set-ups. At the clicks TAPI is the current
    // setting, which makes the modem label the telling case.
    zem::ZemDef().set(zem::ZD::TelefonUseTapi, Value(false));
    zem::ZemSetTelefonLink(Value(byModem), Value(tel));
    zem::ZemDef().set(zem::ZD::TelefonUseTapi, Value(true));
    zem::ZemSetTelefonLink(Value(byTapi), Value(tel));
    EXPECT_EQ(byModem->toolTipText(), "Anwahl Telefon :");
    EXPECT_EQ(byTapi->toolTipText(), "Anwahl Mobil :");

    // The text is put in the edit buffer only, so a link that read the saved value would dial
    // another number.
    tel->SetEditBuffer(Value("089 / 12 34"));  // typed, not saved
    clickOn(byModem);
    // The digits 0891234 with the prefix 0 in front.
    EXPECT_EQ(modem.received(), "00891234\r") << "the setting at set-up counts, not the one now";
    EXPECT_TRUE(tapiCalls.empty());
    clickOn(byTapi);
    ASSERT_EQ(tapiCalls.size(), 1u);
    EXPECT_EQ(tapiCalls[0], "089 / 12 34|") << "TAPI gets the number as shown";
    EXPECT_EQ(modem.received(), "");
    // Registers the program's own functions again in place of the recorder above.
    zem::registerWinApiFunctions();
}

// Draws the four kinds of link label into one picture for looking at; the test itself does not
// judge their appearance.
TEST_F(LinkLabels, Gallery)
{
    auto mail = label("E-Mail :", 120);
    auto web = label("Internet :", 90);
    auto phone = label("Telefon :", 200);
    auto day = label("Datum :", 160);
    zem::ZemSetEmaiLLink(Value(mail), Value("LINKS->EMAIL"));
    zem::ZemSetWWWLink(Value(web), Value("LINKS->WWW"));
    zem::ZemSetTelefonLink(Value(phone), Value(tel));
    zem::ZemSetCalendarLink(Value(day), Value(date), Value(true));
    // The leave event gives the labels their colour at rest; the web label is then entered, so
    // that the picture shows both states.
    for (auto& l : {mail, web, phone, day})
        l->handleEvent(xbe::M_Leave, Value(), Value());
    web->handleEvent(xbe::M_Enter, Value(), Value());
    mask->widget()->show();
    pump();
    QPixmap shot = mask->widget()->grab();
    const QString path = (QString(SHELL_GALLERY_DIR) + QStringLiteral("/shell_link_labels.png"));
    ASSERT_TRUE(shot.save(path));
    // Guards only against an empty or broken picture file.
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace formtest
