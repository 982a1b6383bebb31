// Browse columns whose cells are edited in place. An XbpGetColumn owns one hidden cell editor (an
// XbpGet) that it lays over the cell of the current row while a value is edited; it saves a changed
// value whenever the row cursor leaves the cell and turns the navigation keys typed in the editor into
// moves of the browse. At most one editor is open in the process. XbpComboboxColumn edits with a combo
// box, XbpChkboxColumn owns a check box. The write into the table is XbpGetColWriteData, reached through
// the editor's data link. GUI thread only; everything is reachable by name from stored texts.
#pragma once

#include "WFUNX/browse/columns.h"

namespace xb::xbp {
class XbpBrowse;
}

namespace zem {

class XbpGetColumn : public xb::xbp::PartClass<XbpGetColumn, XbpZemColumn> {
public:
    XbpGetColumn();
    ~XbpGetColumn() override;
    std::string className() const override { return "XbpGetColumn"; }
    static const xb::ClassTable<XbpGetColumn>& classTable();

    // The column whose editor is open (or armed), process-wide; null when none.
    static std::shared_ptr<XbpGetColumn> activeColumn();
    // Whether a column of this browse has its editor open.
    static bool editingIn(const xb::xbp::XbpBrowse& browse);

    // Platform column, then the browse found among the parents (a run-time error when there is none),
    // the click and focus callbacks and the default Enter blocks.
    bool create() override;
    // Builds (again) the cell editor over the data area; a column given sets picture and alignment.
    virtual void createXbp(const Value& column = Value());
    // Opens the editor at a row of the page (0: the cursor row); a first key replaces the content.
    void read(int row = 0, const Value& firstKey = Value());
    // Closes the editor without saving.
    void killRead();
    // A navigation key for an open or closed editor; valid is the editor's verdict on its value.
    bool keyBoard(int key, const Value& valid = Value());
    // Enter handed to the browse: opens the editor in the cursor cell. An editor open there already (the
    // Enter a move posts after the cell reopened) only gets the focus back: taken as a key of the editor
    // it would move on once more, and again with each Enter that move posts.
    void enterFromBrowse();
    void hiliteRow(int row, bool on, bool frame, bool repaint) override;
    // Left click in the data area (position in the data viewport's coordinates).
    void lbDown(const Value& pos);
    void resize();
    // After a move of the browse: hides an editor the cursor left, keeps an open one over its cell.
    void settle();
    // Releases the editor and the browse, then the platform column.
    void destroyColumn();
    // A closed browse's column: its editor (which names the column its controller) and its blocks go.
    void release() override;

    std::shared_ptr<xb::xbp::XbpBrowse> browser() const { return browser_.lock(); }
    xb::xbp::PartRef editor() const { return editor_; }
    bool isActive() const { return active_; }
    // The editor is shown over a cell.
    bool isOpen() const;
    // The editor's changed value, written when it passes its check (validate) and the write succeeds;
    // false keeps it in the editor as changed. True when nothing was changed.
    bool saveChanged(bool validate);

    bool setHome = true;
    Value bufferLength;
    Value OrgBuffer;
    Value Postblock;
    Value OrgCode;
    Value Rights;
    Value Orgmaske;
    Value HelpRootMaske;
    Value ReturnActiveBlock;
    Value Return2ActiveBlock;

protected:
    // A key the window has a trap for (Alt+N, Alt+L …), typed in the open editor: the edit saved, the
    // editor closed and the key handed to the window. False when the window has no trap for it.
    bool toWindowTrap(int key, bool valid);
    virtual void setPosAndSize(int row);
    // Places a control on the cell of a row: position {x1, y1 - below}, size {x2 - x1, y2 - y1 + below}.
    void placeOnCell(const xb::xbp::PartRef& control, int row, int below = 0);
    void setEditor(xb::xbp::PartRef e) { editor_ = std::move(e); }

private:
    void findBrowser();
    void post(int key);
    // The cell editor goes (it names this column its controller), and the column is no longer the active one.
    void dropEditor();
    std::weak_ptr<xb::xbp::XbpBrowse> browser_;
    xb::xbp::PartRef editor_;
    bool active_ = false;
    bool hidePending_ = false;
    int openRow_ = 0;
};

class XbpComboboxColumn : public xb::xbp::PartClass<XbpComboboxColumn, XbpGetColumn> {
public:
    XbpComboboxColumn() = default;
    std::string className() const override { return "XbpComboboxColumn"; }
    static const xb::ClassTable<XbpComboboxColumn>& classTable();

    void createXbp(const Value& column = Value()) override;
    void setItems(const Value& items);
    std::vector<std::string> items() const { return items_; }
    int comboType = 2;
    int comboHeight = 150;

protected:
    void setPosAndSize(int row) override;

private:
    std::vector<std::string> items_;
};

class XbpChkboxColumn : public xb::xbp::PartClass<XbpChkboxColumn, XbpZemColumn> {
public:
    XbpChkboxColumn() = default;
    std::string className() const override { return "XbpChkboxColumn"; }
    static const xb::ClassTable<XbpChkboxColumn>& classTable();

    void createXbp();
    void setPosAndSize(int row);
    xb::xbp::PartRef checkbox() const { return checkbox_; }
    // A closed browse's column: its check box (whose controller is the column) and its blocks go.
    void release() override;

    Value Orgcode;
    Value Postblock;
    Value Controller;
    Value Getend;

private:
    xb::xbp::PartRef checkbox_;
};

// Writes an edited cell: the field expression (alias->field) gets the value under a record lock when it
// differs from the stored one, with the CHANGEUSER stamps when the table has them; a text for a numeric
// field is read with a decimal comma. False when the value is NIL, the lock or the write failed (message
// 2052; nothing is left locked or pending in the record buffer).
bool XbpGetColWriteData(const Value& field, const Value& value, const Value& alias = Value(),
                        const Value& browseNr = Value());
// Ends editing in every get column of a browse; redraws its current row unless refresh is .F.
void XbpGetColEnd(const Value& column, const Value& browse, const Value& flag = Value(),
                  const Value& refresh = Value());

void registerGetColumnFunctions();

}  // namespace zem
