#pragma once

#include <QVector>

// The rows of the operation tips overlay: for each tip set (0 to 10) the
// operations available in that situation, as untranslated source texts
// (translation context "OperationTipsWidget").
struct OperationTipRow {
    const char* title = nullptr;   // action name, translated, shown with ":" after it
    const char* key = nullptr;     // key text
    bool keyTranslated = false;    // "空格" is translated, Latin key names are not
    const char* action = nullptr;  // mouse action, translated; null for none
    bool picture = false;          // the title is replaced by the exposure picture
};

// Main-window actions whose checked state shapes the selection sets.
constexpr int kRegionSelectActionId = 213;
constexpr int kLocalSmoothingActionId = 214;
constexpr int kOperationTipSets = 11;

// Rows of a tip set; empty for set 0 and for any value outside 0..10.
// localSmoothing and regionSelect are the checked states of the two actions.
QVector<OperationTipRow> operationTipRows(int type, bool localSmoothing, bool regionSelect);

// Where the overlay reads the exposure picture of sets 4 and 5.
constexpr const char* kExposureNoticePicture = ":/res/icon/tip/img_notice_expose.png";
