#include "StartPageWidget.h"

#include "NaloScanConfig.h"
#include "StartPageRules.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

StartPageWidget::StartPageWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StartPageWidget"));
    // The application style sheet paints its ground.
    setAttribute(Qt::WA_StyledBackground);
    setMinimumSize(960, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 40, 48, 40);
    layout->setSpacing(16);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    layout->addWidget(m_title);

    auto* buttons = new QHBoxLayout;
    m_newButton = new QPushButton(this);
    m_newButton->setObjectName(QStringLiteral("newProjectButton"));
    m_openButton = new QPushButton(this);
    m_openButton->setObjectName(QStringLiteral("openProjectButton"));
    for (QPushButton* b : {m_newButton, m_openButton}) {
        b->setMinimumSize(160, 40);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_recentTitle = new QLabel(this);
    m_recentTitle->setObjectName(QStringLiteral("panelNote"));
    layout->addWidget(m_recentTitle);
    m_recent = new QListWidget(this);
    m_recent->setObjectName(QStringLiteral("recentProjectList"));
    layout->addWidget(m_recent, 1);

    connect(m_newButton, &QPushButton::clicked, this, &StartPageWidget::sigNewProject);
    connect(m_openButton, &QPushButton::clicked, this, &StartPageWidget::sigOpenProject);
    connect(m_recent, &QListWidget::itemActivated, this, &StartPageWidget::onRecentActivated);
    retranslate();
    refreshRecentProjects();
}

StartPageWidget::~StartPageWidget() = default;

bool StartPageWidget::openDocument(const QString& path)
{
    if (!isVisible() || QApplication::activeModalWidget()) {
        return false;
    }
    if (!m_host.checkProjectOpenable) {
        qDebug() << "StartPageWidget::openDocument: no main window to open" << path;
        return false;
    }
    if (!m_host.checkProjectOpenable(path)) {
        if (!path.isEmpty()) {
            NaloScanConfig::setRecentProjects(startpage::moveToEnd(NaloScanConfig::getRecentProjects(), path));
            refreshRecentProjects();
        }
        return false;
    }
    if (path.isEmpty()) {
        return false;
    }
    if (m_host.showMainWindow) {
        m_host.showMainWindow();
    }
    hide();
    // The page is the timer's context: a page destroyed meanwhile opens nothing.
    QTimer::singleShot(100, this, [this, path] {
        if (!m_host.openProject || !m_host.openProject(path)) {
            if (m_host.hideMainWindow) {
                m_host.hideMainWindow();
            }
            show();
        }
    });
    return false;
}

void StartPageWidget::refreshRecentProjects()
{
    m_recent->clear();
    for (const QString& path : NaloScanConfig::getRecentProjects()) {
        auto* item = new QListWidgetItem(QFileInfo(path).completeBaseName(), m_recent);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
}

void StartPageWidget::slotReturnStartHome(bool flag)
{
    Q_UNUSED(flag);
    refreshRecentProjects();
    show();
}

void StartPageWidget::slotCloseUsbToast()
{
    // The start page shows no USB notice of its own yet.
}

void StartPageWidget::onRecentActivated(QListWidgetItem* item)
{
    if (item) {
        openDocument(item->data(Qt::UserRole).toString());
    }
}

void StartPageWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void StartPageWidget::retranslate()
{
    setWindowTitle(tr("Nalo Scan"));
    m_title->setText(tr("欢迎使用"));
    m_newButton->setText(tr("新建工程"));
    m_openButton->setText(tr("打开工程"));
    m_recentTitle->setText(tr("最近工程"));
}
