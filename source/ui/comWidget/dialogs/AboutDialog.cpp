/*
 * Builds a fixed-size, frameless window in code and runs the version check from its button. The
 * constructor creates the widgets first and stacks the rows at the end; checkUpdate swaps the
 * button for an animation, waits for the version manager, shows the outcome and swaps the button
 * back. The decisions and addresses come from aboutrules, so this class handles only display and
 * order. Waiting and message boxes let events through, so checkUpdate tests that the dialog still
 * exists before it touches members again.
 */
#include "AboutDialog.h"

#include "AboutRules.h"
#include "BuildInfo.h"
#include "LanguageMgr.h"
#include "NaloVersionManager.h"
#include "NaloVersionTipDialog.h"
#include "NlMessageBox.h"
#include "NlShadowPanel.h"
#include "VersionCheckRules.h"
#include "WidgetTitleBar.h"

#include <QColor>
#include <QDate>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The row has no parent yet; the addLayout call that receives it takes ownership. Equal stretches
// on both sides keep the widget in the middle at its own width.
QHBoxLayout* centredRow(QWidget* widget, int top)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, top, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

QPushButton* linkButton(QWidget* parent, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("aboutBottomBtn"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setFixedSize(400, 490);
    // With a translucent background and no system frame, the body of the window is whatever
    // paintEvent draws.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);

    m_layout = new QVBoxLayout(this);
    // The margin of 10 is wider than m_shadowWidth (6), which leaves the painted edge of the panel
    // free of child widgets.
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QDialog::close);
    m_titleBar->setTitle(tr("关于 Nalo Scan"));
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);

    m_logoLabel = new QLabel(this);
    m_logoLabel->setFixedSize(140, 140);
    m_logoLabel->setObjectName(QStringLiteral("aboutLogoLabel"));

    m_nameLabel = new QLabel(QStringLiteral("Nalo Scan 5 Tovani"), this);
    m_nameLabel->setObjectName(QStringLiteral("aboutTitleTip"));

    // The numbers go in as plain decimals without padding, so 5, 1, 0 and 12 would read V5.1.0.12.
    m_versionLabel = new QLabel(QStringLiteral("V%1.%2.%3.%4")
                                    .arg(nl::kVersionMajor, 0, 10, QLatin1Char(' '))
                                    .arg(nl::kVersionMinor, 0, 10, QLatin1Char(' '))
                                    .arg(nl::kVersionPatch, 0, 10, QLatin1Char(' '))
                                    .arg(nl::kVersionBuild, 0, 10, QLatin1Char(' ')),
                                this);
    m_versionLabel->setObjectName(QStringLiteral("aboutVersionTip"));

    // Button and animation are two pages in one place of the layout, so swapping them does not
    // move the rows below.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("aboutStackedWidget"));
    m_buttonPage = new QWidget(m_stack);
    m_buttonPage->setObjectName(QStringLiteral("aboutDetectionUpdateBtnWidget"));
    auto* buttonRow = new QHBoxLayout(m_buttonPage);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_checkButton = new QPushButton(tr("检测版本更新"), m_buttonPage);
    m_checkButton->setObjectName(QStringLiteral("aboutDetectionUpdateBtn"));
    buttonRow->addStretch();
    buttonRow->addWidget(m_checkButton);
    buttonRow->addStretch();
    m_loadingLabel = new QLabel(m_stack);
    m_loadingLabel->setObjectName(QStringLiteral("aboutMovieLabel"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingMovie = new QMovie(QStringLiteral(":res/gif/icon_dialog_loading.gif"), QByteArray(), this);
    m_loadingLabel->setMovie(m_loadingMovie);
    // The movie runs from here on, even while its page is hidden; checkUpdate only has to change
    // the page.
    m_loadingMovie->start();
    m_stack->addWidget(m_buttonPage);
    m_stack->addWidget(m_loadingLabel);
    m_stack->setCurrentIndex(0);
    connect(m_checkButton, &QPushButton::clicked, this, &AboutDialog::checkUpdate);
    auto* checkRow = new QHBoxLayout();
    checkRow->setContentsMargins(0, 12, 0, 0);
    checkRow->setSpacing(0);
    checkRow->addWidget(m_stack);

    // The year is taken from the computer's clock when the dialog is built.
    m_legalLabel = new QLabel(QStringLiteral("Copyright \u00A9 %1 NaloScan").arg(QDate::currentDate().toString(QStringLiteral("yyyy"))), this);
    m_legalLabel->setObjectName(QStringLiteral("aboutCopyrightTip"));
    m_rightsLabel = new QLabel(QStringLiteral("All rights reserved."), this);
    m_rightsLabel->setObjectName(QStringLiteral("aboutShowTip"));

    m_agreementButton = linkButton(this, tr("用户协议"));
    m_privacyButton = linkButton(this, tr("隐私政策"));
    m_licencesButton = linkButton(this, tr("第三方模块版权信息"));
    connect(m_agreementButton, &QPushButton::clicked, this, []() {
        // The language is read at the click and not captured earlier, so the link follows a
        // language change made while the dialog is open.
        QDesktopServices::openUrl(QUrl(aboutrules::webPage(aboutrules::Page::Agreement, LanguageMgr::currentLanguage())));
    });
    connect(m_privacyButton, &QPushButton::clicked, this, []() {
        QDesktopServices::openUrl(QUrl(aboutrules::webPage(aboutrules::Page::Privacy, LanguageMgr::currentLanguage())));
    });
    connect(m_licencesButton, &QPushButton::clicked, this,
            []() { QDesktopServices::openUrl(QUrl::fromLocalFile(aboutrules::licencePageFile())); });

    auto* separator = new QLabel(this);
    separator->setFixedSize(2, 20);
    separator->setObjectName(QStringLiteral("aboutSeparator"));
    auto* linksRow = new QHBoxLayout();
    linksRow->setContentsMargins(0, 12, 0, 0);
    linksRow->setSpacing(10);
    linksRow->addStretch();
    linksRow->addWidget(m_agreementButton);
    linksRow->addWidget(separator, 0, Qt::AlignCenter);
    linksRow->addWidget(m_privacyButton);
    linksRow->addStretch();

    auto* licencesRow = new QVBoxLayout();
    licencesRow->addStretch();
    licencesRow->addWidget(m_licencesButton, 0, Qt::AlignHCenter);
    licencesRow->addStretch();

    m_layout->addWidget(m_titleBar);
    m_layout->addLayout(centredRow(m_logoLabel, 20));
    m_layout->addLayout(centredRow(m_nameLabel, 12));
    m_layout->addLayout(centredRow(m_versionLabel, 8));
    m_layout->addLayout(checkRow);
    m_layout->addLayout(centredRow(m_legalLabel, 20));
    m_layout->addLayout(centredRow(m_rightsLabel, 0));
    m_layout->addLayout(linksRow);
    m_layout->addLayout(licencesRow);
    m_layout->addStretch();
}

AboutDialog::~AboutDialog()
{
    // Widgets, layouts and the movie belong to the dialog through Qt's parent links, so nothing is
    // deleted by hand.
    qDebug() << "~AboutDialog end";
}

void AboutDialog::retranslate()
{
    if (!m_titleBar) {
        return;
    }
    m_titleBar->setTitle(tr("关于 Nalo Scan"));
    m_agreementButton->setText(tr("用户协议"));
    m_privacyButton->setText(tr("隐私政策"));
    m_licencesButton->setText(tr("第三方模块版权信息"));
    m_checkButton->setText(tr("检测版本更新"));
}

void AboutDialog::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed. It is passed on to QDialog
    // afterwards, so the base class can react too.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

void AboutDialog::checkUpdate()
{
    // Shown before the wait begins, so the animation is what the user sees while the request is
    // pending.
    m_stack->setCurrentWidget(m_loadingLabel);
    // Only this check's answer is read here; the connections other parts of
    // the program made to the manager stay as they are.
    NaloVersionManager* manager = NaloVersionManager::instance();
    // The wait below keeps the GUI alive, so the dialog may be destroyed before the call returns;
    // the guarded pointer then reads null.
    QPointer<AboutDialog> self(this);
    manager->syncCheckLatestVersion();
    if (!self) {
        return;
    }
    bool enabled = true;
    switch (aboutrules::checkOutcome(manager->isReplied(), manager->latestVersion(), manager->isNewest())) {
    case aboutrules::CheckOutcome::UpToDate:
        m_checkButton->setText(tr("当前已是最新版本"));
        // Only this outcome leaves the button disabled. After a failure or a declined update it is
        // enabled again and the check can be repeated.
        enabled = false;
        break;
    case aboutrules::CheckOutcome::NewVersion: {
        NaloVersionTipDialog tip(this);
        tip.setTitle(tr("版本更新"));
        tip.setDownloadUrl(aboutrules::webPage(aboutrules::Page::Download, LanguageMgr::currentLanguage()));
        tip.setDescription(manager->versionDescription());
        tip.setVersionText(tr("最新版本Nalo Scan %1，是否前往官网更新")
                               .arg(versioncheck::shownVersion(manager->latestVersion())));
        tip.exec();
        break;
    }
    case aboutrules::CheckOutcome::Failed:
        // The box gets the dialog's parent as its own parent, so it is not a child of this dialog.
        NlMessageBox::information(parentWidget(), tr("检测失败"), tr("无网络连接，无法检测最新版本"), QMessageBox::Ok, 0);
        break;
    }
    // The prompt and the box run event loops of their own, so the pointer is tested a second time
    // before the members are used.
    if (!self) {
        return;
    }
    m_checkButton->setEnabled(enabled);
    m_stack->setCurrentWidget(m_buttonPage);
}

void AboutDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(QStringLiteral("#474747")), 6.0, 8.0);
}
