// The text templates of the parameter record: header and footer texts of account statements, the four
// dunning levels, cash-discount dunning letters and purchase orders, each pair edited in two memo
// dialogs of the root window over the client's parameter record. GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace zem {

// One pair: the header and footer memo fields, the dialogs' name suffixes and captions.
struct TextTemplate {
    const char* function;
    const char* headerField;
    const char* footerField;
    const char* headerSuffix;
    const char* footerSuffix;
    const char* headerCaption;
    const char* footerCaption;
    bool editFlag;  // passes the edit flag explicitly (the same as the dialog's default)
};
const std::vector<TextTemplate>& textTemplates();

// Opens the header dialog, then the footer dialog of the pair; a dialog of the same name that is open
// already is fronted instead.
void openTextTemplate(const TextTemplate& t);

// The seven functions of the menu: account statement, dunning levels 1 to 4, cash-discount dunning letter,
// purchase order.
void WParaMkTxStd();
void WParaM1TxStd();
void WParaM2TxStd();
void WParaM3TxStd();
void WParaM4TxStd();
void WParaMSTxStd();
void WParaBEstTxStd();

// The seven functions for stored texts.
void registerTextTemplateFunctions();

}  // namespace zem
