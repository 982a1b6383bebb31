// A throw-away installation built from a small install folder: the repository's two dictionaries,
// RunError, a message file, and three fixture tables (a data table with memo and two tags, a data table
// listing a DATAREFNR-like field, a parameter table of the configuration directory).
#pragma once

#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/check.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace dicttest {

namespace fsys = std::filesystem;
using xb::Value;

inline const char* kKunden = R"(@ KUNDEN | Kunden
F KUNR   C  6 | Kundennummer
F NAME   C 20 | Name
F BETRAG N  8 2 | Betrag
F NOTIZ  M 10 | Notiz
I KUNR | UPPER(KUNR) | Nummer
I NAME | UPPER(NAME)+KUNR | Name
)";
inline const char* kPosten = R"(@ POSTEN | Posten | Dir=D
F ARTNR      C 10 | Artikel
F DATAREFNRK C 10 | Kunde
F MENGE      N  5 | Menge
I ARTNR | ARTNR | Artikel
)";
inline const char* kParams = R"(@ PARAMS | Parameter | Dir=C | Typ=P
F WERT C 10 | Wert
)";
inline const char* kMessages = "M 2068 | ohne | fehlt\nM 2071 | ohne | nicht ersetzt\n";

// The source tree's install folder.
inline fsys::path repoInstall() { return oxa::test::repositoryInstall(); }

inline std::string path(const char* name, const char* dir = "M", const char* typ = "D", bool deleted = false)
{
    return zem::GenFname(name, Value(dir), Value(typ), deleted);
}

// "NAME C 20 0" per field.
inline std::vector<std::string> fields(const std::string& table)
{
    std::vector<std::string> out;
    xb::ErrorRef err;
    auto wa = xb::dbe::WorkArea::open({table, "", true, true}, err);
    if (!wa)
        return {"cannot open " + table};
    for (const auto& f : wa->structure())
        out.push_back(f.name + " " + f.type + " " + std::to_string(f.len) + " " + std::to_string(f.dec));
    return out;
}

// Tag names of the table's structural index, in order; every tag verified against the table.
inline std::vector<std::string> tags(const std::string& table)
{
    std::vector<std::string> out;
    int previous = xb::dbe::Select();
    if (!xb::dbe::DbUseArea(true, "", table, "TAGCHECK", true, true))
        return {"cannot open"};
    xb::dbe::WorkArea* wa = xb::dbe::current();
    if (auto* layer = xb::dbe::OrderLayer::of(*wa)) {
        for (int i = 1; i <= layer->orderCount(); ++i)
            out.push_back(layer->orderName(i));
        std::vector<std::string> faults;
        if (!layer->verify(*wa, faults))
            out.push_back("FAULTS: " + (faults.empty() ? std::string("?") : faults[0]));
    }
    xb::dbe::DbCloseArea();
    xb::dbe::DbSelectArea(previous);
    return out;
}

// Appends rows (values by field name) with the engine; each row may be marked deleted.
inline void fill(const std::string& table, const std::vector<std::map<std::string, Value>>& rows,
                 const std::vector<bool>& deleted = {})
{
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", table, "FILL", false));
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(xb::dbe::DbAppend());
        for (const auto& [k, v] : rows[i])
            xb::dbe::FieldPut(k, v);
        if (i < deleted.size() && deleted[i])
            xb::dbe::DbDelete();
    }
    xb::dbe::DbCloseArea();
}

// Every record (deleted ones marked "*"), the named fields trimmed and joined by "|".
inline std::vector<std::string> records(const std::string& table, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    xb::ErrorRef err;
    auto wa = xb::dbe::WorkArea::open({table, "", true, true}, err);
    if (!wa)
        return {"cannot open"};
    for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
        wa->goTo(r);
        std::string line;
        for (const std::string& n : names) {
            Value v = wa->fieldGet(wa->fieldPos(n));
            std::string s = v.toStr();
            if (v.isNumeric()) {
                char b[32];
                std::snprintf(b, sizeof b, "%.2f", v.asNum());
                s = b;
            }
            line += (line.empty() ? "" : "|") + std::string(xb::rtrim(s));
        }
        out.push_back((wa->deleted() ? "*" : "") + line);
    }
    return out;
}

// Bytes of every file of a folder, by name (to show that a failed run changed nothing).
inline std::map<std::string, std::string> snapshot(const fsys::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            out[fsys::relative(e.path(), dir).string()] = s.str();
        }
    return out;
}

// Another process (another station's run) that does what and then lives on until the object goes.
class LiveProcess {
public:
    explicit LiveProcess(const std::function<bool()>& what)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            {
                const char ok = what() ? '1' : '0';
                (void)!::write(ready[1], &ok, 1);
                char c;
                (void)!::read(release_[0], &c, 1);  // until the parent closes its end
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = '0';
        ok_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~LiveProcess() { end(); }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }
    // Lets it end (what it holds goes with it) and waits for that.
    void end()
    {
        if (pid_ <= 0)
            return;
        ::close(release_[1]);
        ::close(release_[0]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int release_[2] = {-1, -1};
    bool ok_ = false;
};

// Functions registered, a fresh application context of user TESTER (number 7), and a temporary folder
// root removed again afterwards.
class DictRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oxa::test::registerRuntime();
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::User, "TESTER");
        zem::ZemDef().set(zem::ZD::UserNr, "7");
    }
    void TearDown() override
    {
        xb::dbe::DbCloseAll();
        zem::ZemDef().Initclass();
    }
    oxa::test::TempDir tmp_{"oxa-dict"};
    fsys::path root = tmp_.path();
};

class DictFixture : public DictRuntimeTest {
protected:
    void SetUp() override
    {
        DictRuntimeTest::SetUp();
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        std::string error;
        ASSERT_TRUE(oxa::test::installation(
            root,
            {{"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt"},
             {{"KUNDEN.txt", kKunden}, {"POSTEN.txt", kPosten}, {"PARAMS.txt", kParams}},
             kMessages},
            &error))
            << error;
    }
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        DictRuntimeTest::TearDown();
    }

    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

}  // namespace dicttest
