/*
 * Builds a small name prompt whose buttons depend on buttonMode and reports how it was left
 * through resultCode. The handlers for the buttons and the title bar set the code and then close
 * the dialog, which ends exec(). Each edit of the text runs updateRightButton, so the confirm
 * button follows the validator. The text stays readable after closing, as the edit lives as long
 * as the dialog.
 */
#include "CommonSetNameDialog.h"

#include "NlShadowPanel.h"
#include "ProjectNameValidator.h"
#include "WidgetTitleBar.h"

#include <QColor>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CommonSetNameDialog::CommonSetNameDialog(int buttonMode, const QString& title, const QString& tip,
                                         const QString& rightText, const QString& leftText, QWidget* parent)
    : QDialog(parent)
    , m_title(title)
    , m_tip(tip)
    , m_rightText(rightText)
    , m_leftText(leftText)
    , m_buttonMode(buttonMode)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(366, 173);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, [this]() {
        // Set before close(), so the code is in place when exec() returns. Escape does not come
        // through here and leaves the code as it was.
        resultCode = 3;
        close();
    });
    m_titleBar->setTitle(m_title);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_layout->addWidget(m_titleBar);

    auto* editRow = new QHBoxLayout();
    editRow->setContentsMargins(0, 10, 0, 0);
    editRow->setSpacing(0);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("comlineEdit"));
    m_nameEdit->setFixedSize(293, 32);
    // The limit also cuts text set by the program: of 40 characters, 32 stay. The validator is a
    // child of the edit and is deleted with it.
    m_nameEdit->setMaxLength(32);
    m_nameEdit->setAlignment(Qt::AlignLeft);
    m_nameEdit->setValidator(new ProjectNameValidator(m_nameEdit));
    editRow->addStretch();
    editRow->addWidget(m_nameEdit);
    editRow->addStretch();
    m_layout->addStretch();
    m_layout->addLayout(editRow);
    m_layout->addStretch();

    auto* tipRow = new QHBoxLayout();
    tipRow->setContentsMargins(0, 0, 0, 0);
    m_tipLabel = new QLabel(m_tip, this);
    m_tipLabel->setObjectName(QStringLiteral("comProcessBarTip"));
    m_tipLabel->setFixedSize(273, 18);
    m_tipLabel->setAlignment(Qt::AlignLeft);
    tipRow->addStretch();
    tipRow->addWidget(m_tipLabel);
    tipRow->addStretch();
    m_layout->addLayout(tipRow);

    // Both button pointers stay null in this mode, which is why updateRightButton tests its
    // pointer.
    if (m_buttonMode == 2) {
        return;
    }
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(40, 10, 22, 15);
    buttonRow->setSpacing(10);
    buttonRow->addStretch();
    // Values other than 1 and 2 act like 0: the right button stands alone.
    if (m_buttonMode == 1) {
        m_leftButton = new QPushButton(m_leftText, this);
        m_leftButton->setObjectName(QStringLiteral("comSetNameLeftBtn"));
        m_leftButton->setFixedSize(88, 32);
        connect(m_leftButton, &QPushButton::clicked, this, [this]() {
            // The signal goes out first, so a directly connected slot runs while the dialog is
            // still open and resultCode still has its earlier value.
            emit sigLeftBtnClick();
            resultCode = 2;
            close();
        });
        buttonRow->addWidget(m_leftButton);
    }
    m_rightButton = new QPushButton(m_rightText, this);
    m_rightButton->setObjectName(QStringLiteral("comSetNameRigthBtn"));
    m_rightButton->setFixedSize(88, 32);
    connect(m_rightButton, &QPushButton::clicked, this, [this]() {
        emit sigRightBtnClick();
        resultCode = 1;
        close();
    });
    buttonRow->addWidget(m_rightButton);
    m_layout->addLayout(buttonRow);

    // The right button confirms the name, so it waits for a usable one.
    connect(m_nameEdit, &QLineEdit::textChanged, this, &CommonSetNameDialog::updateRightButton);
    // textChanged has not fired yet, so the first state is set by hand.
    updateRightButton();
}

CommonSetNameDialog::~CommonSetNameDialog()
{
    qDebug() << "~CommonSetNameDialog end";
}

QString CommonSetNameDialog::text() const
{
    return m_nameEdit->text();
}

void CommonSetNameDialog::setText(const QString& text)
{
    // Text set by the program is not filtered by the validator. An unusable name therefore appears
    // in the edit, but textChanged fires and the right button is disabled.
    m_nameEdit->setText(text);
}

void CommonSetNameDialog::selectAll()
{
    m_nameEdit->selectAll();
}

void CommonSetNameDialog::updateRightButton()
{
    if (m_rightButton) {
        m_rightButton->setEnabled(m_nameEdit->hasAcceptableInput());
    }
}

void CommonSetNameDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(QStringLiteral("#474747")), 6.0, 8.0);
}
