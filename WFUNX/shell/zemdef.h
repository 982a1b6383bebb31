// The application context of the process: who is logged in, which client is open, where the data lies,
// the settings array FS, code lists, per-user switches and a small registry of shared objects.
// Members are process-wide and reached from every thread, so every access goes through one mutex.
#pragma once

#include "platform/value/object.h"

#include <functional>
#include <mutex>

namespace zem {

using xb::Value;

// Members in declaration order; the names are the ones stored texts use (ZemDefClass():User).
#define ZEMDEF_MEMBERS(X)                                                                                   \
    X(ZemThreadContainer) X(User) X(UserNr) X(UserGrps) X(TableUp) X(Negativ) X(ValAlias) X(Zebra)           \
    X(IsAdmin) X(DoTracking) X(DoDbhistorie) X(DoDelhistorie) X(Confirm) X(EnterUp) X(FileDir) X(USrTasks)   \
    X(SysTAsks) X(AutoArr) X(PAth) X(MAndNr) X(Gruppe) X(StationId) X(IsDataServer) X(Direktdruck) X(Zentral) \
    X(Email) X(Mandant) X(Xfinderarr) X(NetDelay) X(Autostart) X(UmsatzPreview) X(Name) X(Zusatz) X(Strasse)  \
    X(plzort) X(XBPID) X(ScreenMaxSize) X(AkSprache) X(AkSub) X(DefFont) X(Version) X(FontB) X(FontH)         \
    X(BackClr) X(FS) X(VersandArten) X(Lieferarten) X(Zahlungsarten) X(LaenderCodes) X(SprachCodes)           \
    X(TelefonDelay) X(TelefonPort) X(Telefonspeed) X(TelefonWahl) X(TelefonUseTapi) X(USerVerNr) X(Izeichen)  \
    X(Iname) X(PrintDummy) X(DacSession) X(DacSessionCounter) X(TBsearchgetHistory) X(ZemTEstWindow)          \
    X(ZemMainDialog) X(ZemMainMenu) X(ZemAutoUSer) X(ZemAutoMandant) X(ZemAutoMandantNr) X(ZemTrefresh)       \
    X(ZemAppArray) X(ZemGfGruppe) X(ZemChartGruppe) X(ZemRootWindowObj) X(ZemRootWindowArr)                   \
    X(ZemAlertmsgopen) X(ZemAlertmsgobj) X(ZemOsversion) X(ZEMVista) X(UserExtDir) X(ZEMAdvicetips) X(ZEMAnsi) \
    X(ZemDummy1)

enum class ZD {
#define ZEMDEF_ENUM(name) name,
    ZEMDEF_MEMBERS(ZEMDEF_ENUM)
#undef ZEMDEF_ENUM
        Count
};

// Indexes of the settings array FS (1-based, as stored texts use them).
namespace fs {
constexpr int FieldHeight = 1;
constexpr int RowHeight = 3;
constexpr int FieldGap = 11;
constexpr int LabelHeight = 14;
constexpr int ButtonOffset = 19;
constexpr int LabelColumn = 21;
constexpr int Margin = 22;
constexpr int SizeAllowance = 23;
constexpr int BrowseButton = 25;
constexpr int PixelsPerChar = 27;
constexpr int DirSystem = 35;
constexpr int DirConfig = 36;
constexpr int DirData = 37;
constexpr int DirGlobal = 38;
constexpr int DirTemp = 39;
constexpr int ExtTable = 40;
constexpr int ExtConfig = 41;
constexpr int ExtParam = 42;
constexpr int ExtProfile = 43;
constexpr int ExtIndex = 45;
constexpr int ExtMemo = 46;
constexpr int ExtMemory = 47;
constexpr int ExtHelp = 48;
constexpr int ExtText = 49;
constexpr int Count = 49;
}  // namespace fs

class ZemDefClass : public xb::Object {
public:
    // The one context of the process, created (and initialised) on first use.
    static ZemDefClass& instance();
    static std::shared_ptr<ZemDefClass> object();

    Value get(ZD member) const;
    void set(ZD member, Value v);
    // Runs fn holding the context's lock (fn may use get and set), so that a read-modify-write of
    // members is not split by another thread.
    void locked(const std::function<void()>& fn);
    static const char* memberName(ZD member);

    // Typed reads of the members read most.
    std::string getStr(ZD member) const;
    double getNum(ZD member) const;
    bool getBool(ZD member) const;
    // Element i (1-based) of FS; NIL when out of range.
    Value fs(int i) const;
    std::string fsText(int i) const;  // trimmed text of an FS element
    void setFs(int i, Value v);

    // Resets every member to its start value (used at creation and by tests).
    void Initclass();

    int GetXbpId();

    // Registry of shared objects: entries are pairs {key, object}, indexes 1-based, 0 = none.
    int GetPointer(const Value& key) const;
    int SetObj(int index, const Value& entry);
    int NewPointer(const Value& entry);
    Value Getobj(int index) const;
    // The object of the pair of that key, found in one locked step (a position is stale as soon as the
    // lock is gone); false when no pair has the key.
    bool objectOf(const Value& key, Value& object) const;
    Value GetThreadArr() const;
    void Delobj(const Value& key);
    // Removes the pair of that key whose object is this one (a job leaves only its own entry).
    void Delobj(const Value& key, const xb::ObjectRef& object);

    // Gives back one use of the SQL connection; disconnects it with the last use.
    void ZemEndDacSession();

    // Wait pointer on a window, its controls and the related mask windows (NIL: the root window).
    void ZemStartWait(const Value& window = Value());
    void ZemEndWait(const Value& window = Value());
    // Removes every pending event of the calling thread, handing each to its window when dispatch is true.
    void ZemClearEvent(bool dispatch = false);
    // Waits at most timeout hundredths for one event and dispatches it: {event, mp1, mp2, window}.
    Value ZemSimpleEvent(const Value& timeout = Value());

    std::string className() const override { return "ZemDefClass"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

    // The mask registry lives in a later subsystem; it tells the wait-pointer walk which mask windows
    // exist: for each open mask its window and its child mask windows.
    struct MaskWindows {
        Value window;
        std::vector<Value> children;
    };
    using MaskWalk = std::function<std::vector<MaskWindows>()>;
    static void setMaskWalk(MaskWalk walk);

private:
    ZemDefClass();
    void walkPointer(const Value& window, bool wait, int depth);

    mutable std::recursive_mutex mutex_;
    Value members_[size_t(ZD::Count)];
};

inline ZemDefClass& ZemDef() { return ZemDefClass::instance(); }

// Registers ZemDefClass() for stored texts.
void registerZemDefFunctions();

}  // namespace zem
