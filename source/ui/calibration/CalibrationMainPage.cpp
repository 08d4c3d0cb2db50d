#include "CalibrationMainPage.h"

#include "LogRecord.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

CalibrationMainPage::CalibrationMainPage(bool trackerFlow, QWidget* owner, QWidget* parent)
    : QWidget(parent)
    , m_trackerFlow(trackerFlow)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("calibrationMainPage"));
    setWindowFlag(Qt::Window, true);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(640, 400);
    // The program's dark panel, painted from the style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#calibrationMainPage { background-color: #474747; }"
                                 "QLabel { color: #FFFFFF; font-size: 14px; background: transparent; }"
                                 "QLabel#calibrationFlowTitle { font-size: 16px; font-weight: bold; }"));

    m_flowTitle = new QLabel(this);
    m_flowTitle->setObjectName(QStringLiteral("calibrationFlowTitle"));

    auto* firstPage = new QWidget(this);
    firstPage->setObjectName(QStringLiteral("calibrationFirstPage"));
    m_firstPageText = new QLabel(firstPage);
    m_firstPageText->setWordWrap(true);
    m_firstPageText->setAlignment(Qt::AlignCenter);
    auto* pageLayout = new QVBoxLayout(firstPage);
    pageLayout->addStretch();
    pageLayout->addWidget(m_firstPageText);
    pageLayout->addStretch();

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(firstPage);
    m_pages->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(m_flowTitle);
    layout->addWidget(m_pages, 1);
    retranslate();
    NL_INFO << "calibration window for the " << (trackerFlow ? "tracker" : "scanner") << " flow";
}

CalibrationMainPage::~CalibrationMainPage()
{
    NL_INFO << "~CalibrationMainPage end";
}

CalibrationMainPage* CalibrationMainPage::openWindow(bool trackerFlow, QWidget* owner)
{
    auto* window = new CalibrationMainPage(trackerFlow, owner, nullptr);
    window->enterFirstPage();
    window->show();
    return window;
}

void CalibrationMainPage::enterFirstPage()
{
    m_entered = true;
    m_pages->setCurrentIndex(0);
    m_pages->show();
}

int CalibrationMainPage::currentPage() const
{
    return m_entered ? m_pages->currentIndex() : -1;
}

void CalibrationMainPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void CalibrationMainPage::retranslate()
{
    setWindowTitle(tr("标定"));
    m_flowTitle->setText(m_trackerFlow ? tr("跟踪器标定") : tr("扫描仪标定"));
    m_firstPageText->setText(m_trackerFlow ? tr("请将标定板平放在桌面上，保持跟踪器连接，然后按提示开始标定。")
                                           : tr("请将标定板平放在桌面上，保持扫描仪连接，然后按提示开始标定。"));
}
