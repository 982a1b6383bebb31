// An installation with the code and user tables of the login (AKondVor, AlCodes, UserGrps, ParamUsr),
// built from the repository's dictionary files or from texts a test gives, and a process of its own that
// holds a table or a record the way another workstation would.
#pragma once

#include "WFUNX/dictionary/tests/dictfixture.h"
#include "WFUNX/shell/tableaccess.h"

#include <signal.h>
#include <sys/wait.h>

namespace shelltest {

namespace fsys = std::filesystem;
using xb::Value;

// Another workstation: a child process opens the table (exclusively, or shared with record recno
// locked) and holds it until the object goes. ready() is false when the child could not take it.
class OtherStation {
public:
    OtherStation(const std::string& table, bool exclusive, uint32_t recno = 0)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            bool ok = xb::dbe::DbUseArea(true, "", table, "HOLD", !exclusive) &&
                      (recno == 0 || (xb::dbe::DbGoto(recno) && xb::dbe::DbRLock(recno)));
            char c = ok ? '1' : '0';
            (void)!write(fds[1], &c, 1);
            pause();
            _exit(0);
        }
        close(fds[1]);
        char c = '0';
        ready_ = pid_ > 0 && read(fds[0], &c, 1) == 1 && c == '1';
        close(fds[0]);
    }
    ~OtherStation()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    OtherStation(const OtherStation&) = delete;
    OtherStation& operator=(const OtherStation&) = delete;
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

class UserDataTest : public dicttest::DictRuntimeTest {
protected:
    // Dictionary texts by file name that replace (or add to) the repository's files.
    virtual std::map<std::string, std::string> ownFiles() const { return {}; }
    // The repository's dictionary files the installation is built from; empty: all of them.
    virtual std::vector<std::string> repositoryFiles() const
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "AKONDVOR.txt", "ALCODES.txt", "USERGRPS.txt",
                "PARAMUSR.txt"};
    }

    void SetUp() override
    {
        DictRuntimeTest::SetUp();
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        std::string error;
        ASSERT_TRUE(oxa::test::installation(root, {repositoryFiles(), ownFiles(), std::nullopt}, &error)) << error;
        // Another station's hold gives up after a few tries, not after the default's twenty.
        zem::ZemDef().set(zem::ZD::NetDelay, Value(1));
    }
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        DictRuntimeTest::TearDown();
    }

    static std::string paramUsrPath() { return dicttest::path("PARAMUSR", "C", "P"); }

    // Empties a table of the installation and gives it these rows.
    static void replaceRows(const std::string& table, const std::vector<std::map<std::string, Value>>& rows)
    {
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", table, "ZAP", false));
        xb::dbe::__dbZap();
        xb::dbe::DbCloseArea();
        dicttest::fill(table, rows);
    }

    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

}  // namespace shelltest
