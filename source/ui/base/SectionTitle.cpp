/*
 * Builds the title rows of collapsible sections and changes their pictures afterwards.
 * sectionTitleLook() turns a level into style sheets and picture paths; buildSectionTitle() uses
 * it once to create the labels and returns pointers to them. The two setters take those pointers,
 * look the level up again and replace whole style sheets, so no state is kept here and the caller
 * must pass the level the row was built with.
 */
#include "SectionTitle.h"

#include "NlBaseResources.h"
#include "NlTipButton.h"

#include <QHBoxLayout>
#include <QLabel>

SectionTitleLook sectionTitleLook(int level)
{
    // The members a level leaves alone keep their defaults: an empty gridStyle means no grid mark,
    // and the arrow stays 16 pixels wide.
    SectionTitleLook look;
    const QString second = QStringLiteral(
        "QLabel{border: null; background-color: transparent; color: #FFFFFF; font-size: 16px;}"
        "QLabel:disabled{border: null; background-color: transparent; color: #666666; font-size: 16px;}");
    switch (level) {
    case 1:
        look.titleStyle = QStringLiteral(
            "QLabel{border: null; background-color:transparent; color: #FFFFFF; font-size: 17px; font-weight: 400;}"
            "QLabel:disabled{border: null; background-color: transparent; color: #666666; font-size: 17px; "
            "font-weight: 400;}");
        look.arrowOpen = QStringLiteral(":/res/icon/button/defaultOpen.png");
        look.arrowClosed = QStringLiteral(":/res/icon/button/defaultClose.png");
        look.arrowDisabled = QStringLiteral(":/res/icon/button/disOpen.png");
        look.arrowEnabled = look.arrowOpen;
        break;
    case 2:
        look.titleStyle = second;
        look.arrowOpen = QStringLiteral(":/res/icon/button/secondDisOpen.png");
        look.arrowClosed = QStringLiteral(":/res/icon/button/secondDefaultClose.png");
        look.arrowDisabled = QStringLiteral(":/res/icon/tip/secondDefaultOpen.png");
        look.arrowEnabled = QStringLiteral(":/res/icon/tip/secondDisOpen.png");
        // This sheet follows the label's own enabled state through its :disabled rule. The two
        // sheets below have one fixed picture each, which setSectionArrowDisabled() swaps by hand.
        look.gridStyle = QStringLiteral("QLabel{background-color: transparent; border-image: url(:/res/icon/tip/grid.png);}"
                                        "QLabel:disabled{border-image: url(:/res/icon/tip/disGrid.png);}");
        look.gridDisabledStyle = QStringLiteral("QLabel{border-image: url(:/res/icon/tip/disGrid.png);}");
        look.gridEnabledStyle = QStringLiteral("QLabel{border-image: url(:/res/icon/tip/grid.png);}");
        break;
    // Level 3 and any number other than 1 and 2 end up here.
    default:
        look.titleStyle = second;
        look.arrowOpen = QStringLiteral(":/res/icon/button/thirdDefaultOpen.png");
        look.arrowClosed = QStringLiteral(":/res/icon/button/thirdDefaultClose.png");
        look.arrowDisabled = QStringLiteral(":/res/icon/button/thirdDisOpen.png");
        look.arrowEnabled = look.arrowOpen;
        look.arrowSize = 14;
        break;
    }
    return look;
}

QString sectionArrowStyle(const QString& picture)
{
    // A border-image is stretched to the label's size, so the picture fills the arrow whatever its
    // own dimensions are.
    return QStringLiteral("QLabel{background-color: transparent; border-image: url(%1);}").arg(picture);
}

// Every child gets row as its parent and is deleted with it, so the returned pointers are valid
// only as long as the row lives. Call it once per row: Qt refuses a second layout on the same
// widget.
SectionTitleParts buildSectionTitle(QWidget* row, int level, bool withHelp)
{
    nlInitBaseResources();
    const SectionTitleLook look = sectionTitleLook(level);
    SectionTitleParts parts;
    row->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (!look.gridStyle.isEmpty()) {
        parts.grid = new QLabel(row);
        parts.grid->setFixedSize(4, 16);
        parts.grid->setStyleSheet(look.gridStyle);
        layout->addWidget(parts.grid);
        parts.grid->setVisible(true);
    }
    parts.title = new QLabel(row);
    parts.title->setStyleSheet(look.titleStyle);
    layout->addWidget(parts.title);
    if (withHelp) {
        parts.help = new nl::NlTipButton(QString(), QString(), QString(), row, 350, 1, 0, 0, true);
        parts.help->setObjectName(QStringLiteral("quickTextureHelpBtn"));
        parts.help->setFixedSize(14, 14);
        layout->addWidget(parts.help);
    }
    // The stretch takes the spare width, which keeps the title at the left and pushes the arrow to
    // the right edge.
    layout->addStretch();
    parts.arrow = new QLabel(row);
    parts.arrow->setFixedSize(look.arrowSize, look.arrowSize);
    parts.arrow->setStyleSheet(sectionArrowStyle(look.arrowOpen));
    layout->addWidget(parts.arrow);
    parts.arrow->setVisible(true);
    if (level == 2) {
        parts.title->setAlignment(Qt::AlignVCenter);
        layout->setAlignment(Qt::AlignVCenter);
    }
    return parts;
}

void setSectionArrowChosen(const SectionTitleParts& parts, int level, bool chosen)
{
    // This setter and the next write the same style sheet of the arrow, so the later call decides
    // which picture shows.
    const SectionTitleLook look = sectionTitleLook(level);
    parts.arrow->setStyleSheet(sectionArrowStyle(chosen ? look.arrowClosed : look.arrowOpen));
}

void setSectionArrowDisabled(const SectionTitleParts& parts, int level, bool disabled)
{
    const SectionTitleLook look = sectionTitleLook(level);
    parts.arrow->setStyleSheet(sectionArrowStyle(disabled ? look.arrowDisabled : look.arrowEnabled));
    // Only a level 2 row has a grid mark; for the others the pointer is null.
    if (parts.grid) {
        parts.grid->setStyleSheet(disabled ? look.gridDisabledStyle : look.gridEnabledStyle);
    }
}
