#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace nl {
class NlTipButton;
}

// What the three levels of section titles look like (1 top, 2 second,
// 3 third): the title's style, the arrow picture for each state and the
// grid mark of the second level.
struct SectionTitleLook {
    QString titleStyle;
    QString arrowOpen;      // choose false, and at construction
    QString arrowClosed;    // choose true
    QString arrowDisabled;  // setArrowDisabled(true)
    QString arrowEnabled;   // setArrowDisabled(false)
    QString gridStyle;      // empty: no grid mark
    QString gridDisabledStyle;
    QString gridEnabledStyle;
    int arrowSize = 16;
};

SectionTitleLook sectionTitleLook(int level);
// The arrow label's whole style sheet for a picture.
QString sectionArrowStyle(const QString& picture);

// The children of one section title row, built by buildSectionTitle.
struct SectionTitleParts {
    QLabel* grid = nullptr;
    QLabel* title = nullptr;
    QLabel* arrow = nullptr;
    nl::NlTipButton* help = nullptr;
};

SectionTitleParts buildSectionTitle(QWidget* row, int level, bool withHelp);
// The arrow of a title row for the choose property (true: closed picture).
void setSectionArrowChosen(const SectionTitleParts& parts, int level, bool chosen);
// The arrow and the grid mark of a title row for the disabled state.
void setSectionArrowDisabled(const SectionTitleParts& parts, int level, bool disabled);
