// The per-user definitions window "059" over table UserDef and its three actions, on a new installation.
#include "WFUNX/browsetools/tests/profiletest.h"
#include "WFUNX/browsetools/userdefs.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <QTimer>

#include <map>

namespace {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::Value;
using zem::TB;

constexpr const char* kUserDefDictionary = R"(@ UDTEST | Probe
F NAME C 10 | Name | Pickname=Name
)";

class UserDefs : public proftest::ProfileTest {
protected:
    UserDefs() : ProfileTest("oxa-userdefs", "UDTEST.txt", kUserDefDictionary) {}

    void SetUp() override
    {
        ProfileTest::SetUp();
        if (HasFatalFailure())
            return;
        // Definitions of two users: three of ANNA, two of BERT, in mixed record order.
        EXPECT_TRUE(zem::NeUse(Value("UserDef"), Value("UDFILL"), Value("C")));
        const std::pair<const char*, const char*> rows[] = {
            {"ANNA", "A1"}, {"BERT", "B1"}, {"ANNA", "A2"}, {"BERT", "B2"}, {"ANNA", "A3"}};
        for (auto [user, mask] : rows) {
            EXPECT_TRUE(zem::NeAppend(Value("UDFILL")));
            dbe::FieldPut("USER", Value(user));
            dbe::FieldPut("PROFIL", Value(mask));
            dbe::FieldPut("TBPROFIL", Value(7));
            dbe::FieldPut("TBPROFILM", Value(zem::AtoMemo(Value::array({Value::array({Value("NAME"), Value(""), Value("Name")})}))));
            EXPECT_TRUE(zem::NeCommit(Value("UDFILL")));
            zem::NeUnlock(Value("UDFILL"));
        }
        zem::NeUse(Value(), Value("UDFILL"));
    }

    // "USER:PROFIL" of the live UserDef records of the test's users, by user then mask.
    static std::multimap<std::string, std::string> definitions()
    {
        std::multimap<std::string, std::string> out;
        const int keep = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value("UserDef"), Value("UDREAD"), Value("C")));
        dbe::WorkArea* wa = dbe::areaByAlias("UDREAD");
        for (uint32_t n = 1; wa && n <= wa->lastRec(); ++n) {
            wa->goTo(n);
            const std::string user = xb::trimBlanks(dbe::FieldGet("USER").toStr());
            if (!wa->deleted() && user != "DEMO")
                out.emplace(user, xb::trimBlanks(dbe::FieldGet("PROFIL").toStr()) +
                                      (xb::trimBlanks(dbe::FieldGet("TBPROFILM").toStr()).empty() ? "" : "+"));
        }
        zem::NeUse(Value(), Value("UDREAD"));
        dbe::DbSelectArea(keep);
        return out;
    }

    std::shared_ptr<zem::XbpZemDialog> window() { return zem::XbpZemDialog::of(zem::MskGet(Value("059"))); }
    dbe::WorkArea* area() { return dbe::areaByAlias(window()->cargo[2].toStr()); }
    // Puts the window's table on the first record of that user and mask.
    void stand(const std::string& user, const std::string& mask)
    {
        dbe::WorkArea* wa = area();
        for (uint32_t n = 1; n <= wa->lastRec(); ++n) {
            wa->goTo(n);
            if (!wa->deleted() && xb::trimBlanks(wa->fieldGet(wa->fieldPos("USER")).toStr()) == user &&
                xb::trimBlanks(wa->fieldGet(wa->fieldPos("PROFIL")).toStr()) == mask)
                return;
        }
        ADD_FAILURE() << "no record " << user << " " << mask;
    }

    static std::shared_ptr<zem::XbpGet> firstGet(const xbp::PartRef& part)
    {
        for (const auto& c : part->childList()) {
            if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c))
                return g;
            if (auto g = firstGet(c))
                return g;
        }
        return nullptr;
    }

    // Answers the copy dialog once it is open: types the name and presses Enter or Esc, or closes it.
    enum class Answer { Enter, Esc, Close };
    void answerCopy(const std::string& name, Answer how)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(5);
        QTimer* self = timer.get();
        auto typed = std::make_shared<bool>(false);
        QObject::connect(self, &QTimer::timeout, [this, self, name, how, typed] {
            auto dialog = zem::XbpZemDialog::of(zem::MskGet(Value("059_COPY")));
            if (!dialog || !dialog->isVisible())
                return;
            copyTitle = dialog->title;
            if (how == Answer::Close) {
                self->stop();
                dialog->callSlot("close", Value(), Value());
                return;
            }
            auto field = firstGet(dialog);
            ASSERT_TRUE(field);
            if (*typed) {
                self->stop();
                xbp::postAppEvent(xb::xbe::P_Keyboard, Value(how == Answer::Enter ? 13 : 27), Value(), field);
                return;
            }
            *typed = true;
            if (!savedCopyPicture) {
                savedCopyPicture = true;
                savePicture(dialog, "userdefs_059_copy");
            }
            // The name goes into the field as its edit does (typing needs an active window, which
            // offscreen windows never are).
            field->SetData(Value(name));
        });
        timer->start();
        timers.push_back(timer);
    }
    std::vector<std::shared_ptr<QTimer>> timers;
    std::string copyTitle;
    bool savedCopyPicture = false;
};

using Defs = std::multimap<std::string, std::string>;

TEST_F(UserDefs, WindowFromTheMenuWithItsMenuBar)
{
    // The actions do nothing without the window.
    zem::UtUserDefDel();
    zem::UtUserDefCopy();
    zem::UtUserDefTbReset();
    EXPECT_TRUE(shown.empty());

    xb::callFunction("UtUserDef", {});
    auto w = window();
    ASSERT_TRUE(w);
    auto b = zem::XbpZemBrowse::find(Value(59));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->alias(), w->cargo[2].toStr());
    std::vector<std::string> headings;
    for (int i = 1; i <= b->colCount(); ++i)
        headings.push_back(b->getColumn(i)->heading()->caption());
    EXPECT_EQ(headings, (std::vector<std::string>{"Benutzer", "Maske", "Spaltenprofil", "Liste", "Schrift", "Größe",
                                                  "absteigend", "Sortierung"}));
    auto bar = w->menuBar();
    ASSERT_TRUE(bar);
    ASSERT_GE(bar->numItems(), 1);
    // The bar's "Bearbeiten" holds the three actions.
    auto edit = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(bar->getItem(1)[0]));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title, "~Bearbeiten");
    std::vector<std::string> entries;
    for (int i = 1; i <= edit->numItems(); ++i)
        entries.push_back(edit->getItem(i)[0].toStr());
    EXPECT_EQ(entries, (std::vector<std::string>{"Profile ~löschen", "Profile ~kopieren", "~Spaltenprofil zurücksetzen"}));
    // A second call brings the open window forward.
    zem::UtUserDef();
    EXPECT_EQ(window(), w);
    savePicture(w, "userdefs_059");
}

TEST_F(UserDefs, DeleteAUsersDefinitions)
{
    zem::UtUserDef();
    ASSERT_TRUE(window());
    const Defs all = definitions();
    // No: nothing changes, the browse stays where it was.
    stand("ANNA", "A2");
    const uint32_t at = area()->recNo();
    answer = 2;
    zem::UtUserDefDel();
    EXPECT_EQ(shown, std::vector<int>{zem::userdefs::DeleteQuestion});
    EXPECT_EQ(definitions(), all);
    EXPECT_EQ(area()->recNo(), at);
    // Yes: every record of the user, wherever it stands.
    answer = 1;
    shown.clear();
    zem::UtUserDefDel();
    EXPECT_EQ(shown, std::vector<int>{zem::userdefs::DeleteQuestion});
    EXPECT_EQ(definitions(), (Defs{{"BERT", "B1+"}, {"BERT", "B2+"}}));
    // A record locked elsewhere: the ones before it are deleted, message 86, the rest stay.
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("OTHER"), Value("C")));
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            if (xb::trimBlanks(dbe::FieldGet("PROFIL").toStr()) == "B2")
                break;
        ASSERT_TRUE(dbe::DbRLock());
        dbe::DbSelectArea(keep);
    }
    stand("BERT", "B1");
    shown.clear();
    zem::UtUserDefDel();
    EXPECT_EQ(shown, (std::vector<int>{zem::userdefs::DeleteQuestion, zem::userdefs::NotDone}));
    EXPECT_EQ(definitions(), (Defs{{"BERT", "B2+"}}));
    zem::NeUse(Value(), Value("OTHER"));
}

TEST_F(UserDefs, CopyAUsersDefinitions)
{
    zem::UtUserDef();
    ASSERT_TRUE(window());
    stand("BERT", "B2");
    // Typed in lower case: stored in upper case, every field taken over.
    answerCopy("neu", Answer::Enter);
    zem::UtUserDefCopy();
    EXPECT_EQ(copyTitle, "Kopieren ...");
    EXPECT_FALSE(zem::ZemMasken::find(Value("059_COPY"))) << "the dialog is removed";
    Defs want = definitions();
    EXPECT_EQ(want.count("NEU"), 2u);
    EXPECT_EQ(want.find("NEU")->second, "B1+");
    EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    // A name longer than the field is cut to its 25 characters.
    stand("ANNA", "A3");
    answerCopy(std::string(26, 'x') + "y", Answer::Enter);
    zem::UtUserDefCopy();
    EXPECT_EQ(definitions().count(std::string(25, 'X')), 3u);

    // Refused: an empty name and the source's own (in any case); Esc and the close box cancel.
    const Defs before = definitions();
    struct Case {
        const char* what;
        std::string name;
        Answer how;
        std::vector<int> messages;
    };
    const Case cases[] = {{"empty", "", Answer::Enter, {zem::userdefs::CopyRefused}},
                          {"the source", " anna", Answer::Enter, {zem::userdefs::CopyRefused}},
                          {"Esc", "ZIEL", Answer::Esc, {}},
                          {"close box", "ZIEL", Answer::Close, {}}};
    for (const Case& c : cases) {
        stand("ANNA", "A1");
        shown.clear();
        answerCopy(c.name, c.how);
        zem::UtUserDefCopy();
        EXPECT_EQ(shown, c.messages) << c.what;
        EXPECT_EQ(definitions(), before) << c.what;
        EXPECT_FALSE(zem::ZemMasken::find(Value("059_COPY"))) << c.what;
    }
}

TEST_F(UserDefs, ResetThePersonalColumnLayout)
{
    zem::UtUserDef();
    ASSERT_TRUE(window());
    stand("ANNA", "A2");
    zem::UtUserDefTbReset();
    EXPECT_EQ(definitions(), (Defs{{"ANNA", "A1+"}, {"ANNA", "A2"}, {"ANNA", "A3+"}, {"BERT", "B1+"}, {"BERT", "B2+"}}));
    // Again on the reset record: succeeds and stays empty.
    zem::UtUserDefTbReset();
    EXPECT_TRUE(shown.empty());
    // Locked elsewhere: unchanged, the lock failure reported.
    stand("BERT", "B1");
    const uint32_t target = area()->recNo();
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("OTHER"), Value("C")));
        dbe::DbGoto(target);
        ASSERT_TRUE(dbe::DbRLock());
        dbe::DbSelectArea(keep);
    }
    zem::UtUserDefTbReset();
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_EQ(definitions().find("BERT")->second, "B1+");
    zem::NeUse(Value(), Value("OTHER"));
}

}  // namespace
