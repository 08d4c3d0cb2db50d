/*
 * Shows an invitation to an online survey and lets one prompt at a time run through exec(). The
 * static s_showing is the claim shared by all prompts, and m_holdsShowing records whether this
 * object owns it; takeShowing and releaseShowing change the two together. The claim is taken in
 * exec() or when the prompt is shown, and given back in done(), after exec() or in the destructor.
 */
#include "ExperienceDialog.h"

#include "GuideStyle.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

std::atomic<bool> ExperienceDialog::s_showing{false};

ExperienceDialog::ExperienceDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ExperienceDialog"));
    setStyleSheet(guidestyle::styleSheet());
    setFixedWidth(440);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("questionIconLabel"));
    m_iconLabel->setFixedSize(364, 194);
    m_titleLabel = new QLabel(tr("帮助我们改进使用体验"), this);
    m_titleLabel->setObjectName(QStringLiteral("questionTitleLabel"));
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_titleLabel->setMinimumWidth(364);
    m_contentLabel = new QLabel(tr("欢迎您为我们提出宝贵的建议和意见，您留下的任何信息都将用来改善我们的软件"), this);
    m_contentLabel->setObjectName(QStringLiteral("questionContentLabel"));
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setAlignment(Qt::AlignHCenter);
    m_contentLabel->setMinimumWidth(364);
    m_button = new QPushButton(tr("立即评价"), this);
    m_button->setObjectName(QStringLiteral("questionButton"));
    m_button->setFixedHeight(52);
    m_button->setMinimumWidth(204);

    layout->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(m_contentLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(40);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addSpacing(42);
    setContentLayout(layout);

    connect(m_button, &QPushButton::clicked, this, &ExperienceDialog::slotExperienceBtnClicked);
}

ExperienceDialog::~ExperienceDialog()
{
    releaseShowing();
}

bool ExperienceDialog::takeShowing()
{
    // exec() takes the claim and showEvent then asks again. Without this test the exchange would
    // fail against the prompt's own claim and set m_holdsShowing to false, so the claim would
    // never be released.
    if (m_holdsShowing) {
        return true;
    }
    bool expected = false;
    // Test and set happen in one atomic step, so two prompts cannot both win the claim.
    m_holdsShowing = s_showing.compare_exchange_strong(expected, true);
    return m_holdsShowing;
}

void ExperienceDialog::releaseShowing()
{
    // Only the holder may clear the shared flag; otherwise destroying a refused prompt would free
    // the claim of the one on screen. A second release does nothing.
    if (m_holdsShowing) {
        m_holdsShowing = false;
        s_showing = false;
    }
}

int ExperienceDialog::exec()
{
    // Also this prompt itself, already shown by open().
    if (m_holdsShowing || !takeShowing()) {
        return QDialog::Rejected;
    }
    const int result = NlDialog::exec();
    releaseShowing();
    return result;
}

void ExperienceDialog::showEvent(QShowEvent* event)
{
    // A prompt opened without exec() (open(), show()) holds the flag too.
    takeShowing();
    NlDialog::showEvent(event);
}

void ExperienceDialog::done(int result)
{
    // The base class finishes the dialog first, so the claim is held until that is over.
    NlDialog::done(result);
    releaseShowing();
}

void ExperienceDialog::slotExperienceBtnClicked()
{
    const QString url = NaloScanConfig::surveyUrl();
    if (url.isEmpty()) {
        NL_INFO << "ExperienceDialog: no survey page is set";
    } else if (!QDesktopServices::openUrl(QUrl(url))) {
        NL_WARN << "ExperienceDialog: the survey page could not be opened";
    }
    close();
}
