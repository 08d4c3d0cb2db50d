/*
 * Lays out a title on the left and a changeable row of buttons on the right. setButtons throws
 * away the old row and builds a new one from the window flags; clicks leave the bar as signals, so
 * the owner does the actual minimising or closing. The button list is shared by the rebuild and
 * setButtonSize.
 */
#include "NlTitleBar.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NlTitleBar::NlTitleBar(QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    setFixedHeight(48);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("framesTipLabel"));
    m_layout = new QHBoxLayout;
    m_layout->setSpacing(10);
    m_layout->setContentsMargins(24, 16, 16, 0);
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignBottom);
    // The stretch takes up the free width, which pushes the buttons added after it to the right
    // end.
    m_layout->addStretch();
    setLayout(m_layout);
}

NlTitleBar::~NlTitleBar()
{
    NL_DEBUG << "~NlTitleBar end";
}

void NlTitleBar::setButtons(Qt::WindowFlags buttons)
{
    m_buttons = buttons;
    // Cleared at once so that toggleMaximizeButton cannot reach a button that is waiting for
    // deletion.
    m_maxButton = nullptr;
    // Deferred: a rebuild may be triggered from a slot of one of these
    // buttons' own clicked signal.
    for (QWidget* button : qAsConst(m_buttonList)) {
        m_layout->removeWidget(button);
        // Deletion waits for the event loop, so the old button is hidden now to keep it from
        // showing beside the new ones.
        button->hide();
        button->deleteLater();
    }
    m_buttonList.clear();

    if (!buttons || buttons.testFlag(Qt::FramelessWindowHint)) {
        hide();
        return;
    }
    show();

    // Buttons stand in the order of these calls, and each one enters the list that the next
    // rebuild clears.
    auto place = [this](QPushButton* button, const char* objectName) {
        button->setObjectName(QString::fromLatin1(objectName));
        button->setContentsMargins(0, 0, 0, 0);
        button->setFixedSize(24, 24);
        button->setFocusPolicy(Qt::NoFocus);
        m_layout->addWidget(button, 0, Qt::AlignTop);
        m_buttonList.append(button);
    };

    if (buttons.testFlag(Qt::WindowContextHelpButtonHint)) {
        auto* help = new QPushButton(this);
        place(help, "NlDialogTabHelpBtn");
        connect(help, &QPushButton::clicked, this, &NlTitleBar::sigHelp);
    }
    if (buttons.testFlag(Qt::WindowMinimizeButtonHint)) {
        auto* minimize = new QPushButton(this);
        place(minimize, "titleHideBtn");
        connect(minimize, &QPushButton::clicked, this, &NlTitleBar::sigMinimize);
    }
    if (buttons.testFlag(Qt::WindowMaximizeButtonHint)) {
        auto* maximize = new SwitchButton(this);
        place(maximize, "titleBigBtn");
        m_maxButton = maximize;
        connect(maximize, &QPushButton::clicked, this, [this, maximize]() {
            // Flipped before the signal, so slots of sigMaximize already see the new state.
            maximize->setChoose(!maximize->choose());
            emit sigMaximize();
        });
    }
    if (buttons.testFlag(Qt::WindowCloseButtonHint)) {
        auto* close = new QPushButton(this);
        place(close, "dialogCloseBtn");
        connect(close, &QPushButton::clicked, this, &NlTitleBar::sigClose);
    }
}

Qt::WindowFlags NlTitleBar::buttons() const
{
    return m_buttons;
}

void NlTitleBar::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void NlTitleBar::setButtonSize(int w, int h)
{
    // Applies to the present buttons only; the next rebuild returns to 24 by 24.
    for (QWidget* button : qAsConst(m_buttonList)) {
        button->setFixedSize(w, h);
    }
}

void NlTitleBar::toggleMaximizeButton()
{
    if (m_maxButton) {
        m_maxButton->setChoose(!m_maxButton->choose());
    }
}
