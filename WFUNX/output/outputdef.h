// The output definition of one print run, ZemOutputDef: what is printed, over which records, to which
// destination, and how far the run has got, with the services the run calls on it (printer-defaults
// directory, progress counting, abort button, e-mail and printer set-up of the print dialog, walking the
// marks, taking over the entered criteria). Every member is public and reached by name without regard to
// case, from stored texts (o:MArkArr) and from code (get/set).
//
// One object lives for one run and is used on the thread that prints (as a rule the GUI thread). The abort
// flag is the one member another thread may write; it is atomic.
#pragma once

#include "platform/value/object.h"

#include <atomic>
#include <memory>

namespace zem {

using xb::Value;

// The members in declaration order, with the names stored texts use.
#define ZEMOUTPUTDEF_MEMBERS(X)                                                                                      \
    X(Job) X(JobTempPath) X(Dialog) X(DbHistorie) X(Designer) X(text) X(Fields) X(Type) X(Len) X(Dec) X(Alias)      \
    X(file) X(Filter) X(Fax) X(FaxNr) X(JobFile) X(JobArt) X(JobEnde) X(INdex) X(Gotop) X(Block) X(IBlock)          \
    X(EBLock) X(selectArr) X(selectArrVorgabe) X(SelectUebergabe) X(SelectUserVorgabe) X(MArkArr) X(MArkOnly)        \
    X(MArkArrWithINdex) X(SyncFunc) X(IsSyncFunc) X(Deffunc) X(Kopien) X(IKopien) X(ICountKopien) X(Window)         \
    X(MAske) X(INdexArr) X(DatumFilter) X(Profil) X(Vorschau) X(ViaEmail) X(ViaEmailAdr) X(ViaEmailBetreff)          \
    X(ViaEmailBody) X(ViaEmailFile) X(ViaPdf) X(ViaPdfName) X(Viapdfpfad) X(MAxseiten) X(Einzel) X(Defeinzel)        \
    X(Aufgabe) X(MainTbnr) X(PrintTbnr) X(Aktuell) X(maximal) X(Gefunden) X(Progress) X(DispProz) X(Dispseite)       \
    X(DispGefunden) X(DispAktuell) X(DispMaximal) X(DispThread) X(Abbruch) X(TAskSort) X(TAskTb) X(TAskFile)         \
    X(TAskAlias) X(TAskResultArr) X(Actsort) X(VonSeite) X(BisSeite) X(printed) X(RootTb) X(EtikettRow)              \
    X(EtikettCol) X(EtikettCount) X(OrdOldfocus) X(OldRecord) X(Beforescope) X(Afterscope) X(DrawingBlock)           \
    X(NoDisp) X(Sprache) X(SprachCode) X(SprachAlias) X(SprachCodeLayout) X(SprachBlocks) X(DefBlock) X(LAstindex)   \
    X(DefIndex) X(ProFileRec) X(DEfAutoFields) X(IsDrawingBlock) X(IsDefBlock) X(IsMarkIblock) X(IsIblock)           \
    X(IsDefFunc) X(IsSelectArr) X(prnOutchannel) X(Chk1box) X(chk1boxtext) X(chk1boxresult) X(LST1box)               \
    X(lst1boxtext) X(lst1boxresult) X(lst1boxarr) X(NoPrintArr)

enum class OD {
#define ZEMOUTPUTDEF_ENUM(name) name,
    ZEMOUTPUTDEF_MEMBERS(ZEMOUTPUTDEF_ENUM)
#undef ZEMOUTPUTDEF_ENUM
        Count
};

class ZemOutputDef;
using ZemOutputDefRef = std::shared_ptr<ZemOutputDef>;

class ZemOutputDef : public xb::Object {
public:
    // init: the defaults; members without one stay NIL; each array member gets an empty array of its own.
    static ZemOutputDefRef create();
    static ZemOutputDefRef of(const Value& v);

    Value get(OD member) const;
    void set(OD member, const Value& v);
    static const char* memberName(OD member);
    // The member of a name (any case); false when the class has none.
    static bool memberOf(std::string_view name, OD& member);

    bool aborted() const { return abbruch_.load(); }
    void setAborted(bool on) { abbruch_.store(on); }

    // SYSTEM/USER/<user>/<client> below the base path as the job's printer-defaults directory, the
    // temporary directory when the layer refuses it; JobTempPath gets the one given last. The layer's
    // last answer (0: taken).
    int PrSetdefaultdir();
    // One record read: Aktuell + 1; with the display at most one waiting event handled and, on even
    // counts, the texts, the page and the bar refreshed. NoDisp only counts.
    void PrProgress();
    // The shown maximum (DispMaximal); maximal itself stays.
    void PrSetMaximal(const Value& value);
    // The abort button "Abbruch" in the drawing area; pressing it sets Abbruch. Returns the button.
    Value PrGenAbbruchDialog(const Value& drawingArea);
    // The print dialog's e-mail box changed: address field and preview box enabled by it, the medium
    // "PDF" or "PRN", the printer text from the layer.
    void PrLLEmailSetup(const Value& emailBox, const Value& address, const Value& printerText,
                        const Value& previewBox);
    // The printer line clicked: the layer's options dialog, then the controls by the chosen destination;
    // message 2203 when the printer cannot be read.
    void PrLLPrinterSetup(const Value& dialog, const Value& printerText, const Value& previewBox,
                          const Value& emailBox, const Value& address);
    // Marks in index order: the current record of Alias is in MArkArr.
    bool PrMarkIBlock();
    // Marks in mark order: goes to the first mark in Alias and removes it; false when none is left.
    bool PrMarkBlock();
    // Takes over the texts of the edit fields into the criteria (profile criteria, or the caller's
    // with user set): field i belongs to criterion i.
    void PrSelektArr(const Value& editFields, const Value& user = Value());

    std::string className() const override { return "ZemOutputDef"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

private:
    ZemOutputDef();
    Value self();

    Value members_[size_t(OD::Count)];
    std::atomic<bool> abbruch_{false};
};

// The printer's name as the layer reports it for the job (without the buffer's ending character 0); false
// when the layer does not answer 0.
bool llPrinterName(const Value& job, std::string& name);
// What the print dialog's "Aktuelle Ausgabe" shows: "Vorschau" while its preview box is ticked and can be
// (the print goes to the screen), else the library's printer; nothing changes when the printer cannot be
// read.
void showCurrentOutput(const Value& job, const Value& printerText, const Value& previewBox);

// The class object, ZemOutputDef() in stored texts: new() and INITCLASS.
Value ZemOutputDefClass();

void registerOutputDefFunctions();

}  // namespace zem
