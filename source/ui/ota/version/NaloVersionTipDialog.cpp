/*
 * Builds a fixed-width update prompt and opens its download link when the user confirms. The
 * constructor lays out the version text, the description and the two buttons; the setters fill
 * them afterwards, in any order. The link is read at the click on the confirming button, so the
 * value set last counts.
 */
#include "NaloVersionTipDialog.h"

#include "LogRecord.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "VersionCheckRules.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

NaloVersionTipDialog::NaloVersionTipDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("firmwareUpgradeTipTitle"));
    m_versionLabel->setWordWrap(true);

    m_description = new QTextEdit(this);
    m_description->setObjectName(QStringLiteral("OTAUpgradeTipTextEdit"));
    m_description->setFixedSize(392, 120);
    // Besides being read-only, the text takes no focus and allows no selection; it is there for
    // display only.
    m_description->setFocusPolicy(Qt::NoFocus);
    m_description->setReadOnly(true);
    m_description->setTextInteractionFlags(Qt::NoTextInteraction);

    auto* cancel = new NlNormalButton(this);
    cancel->setText(tr("取消"));
    m_okButton = new NlDefaultButton(this);
    m_okButton->setText(tr("确定"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    // The dialog closes even when openDownloadLink refuses the link; the refusal then shows only
    // in the log.
    connect(m_okButton, &QPushButton::clicked, this, [this]() {
        openDownloadLink();
        close();
    });

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addSpacing(12);
    buttons->addWidget(m_okButton);

    auto* content = new QVBoxLayout();
    content->setContentsMargins(24, 12, 24, 20);
    content->setSpacing(0);
    content->addWidget(m_versionLabel);
    content->addSpacing(16);
    content->addWidget(m_description);
    content->addSpacing(20);
    content->addLayout(buttons);
    setContentLayout(content);

    setTitle(tr("版本更新"));
    // 440 less the side margins of 24 each leaves 392, the fixed width of the description; change
    // these numbers together.
    setFixedWidth(440);
    setResizable(false);
}

NaloVersionTipDialog::~NaloVersionTipDialog()
{
    qDebug() << "~NaloVersionTipDialog end";
}

void NaloVersionTipDialog::setVersionText(const QString& text)
{
    m_versionLabel->setText(text);
}

QString NaloVersionTipDialog::offerText(const QString& latestVersion)
{
    // "v5" has no full stop, so shownVersion gives an empty text and the question names no
    // version.
    const QString shown = versioncheck::shownVersion(latestVersion);
    if (shown.isEmpty()) {
        return tr("有可用更新程序，安装该更新程序？");
    }
    return tr("有可用更新程序 Nalo Scan %1，安装该更新程序？").arg(shown);
}

void NaloVersionTipDialog::setDescription(const QString& text)
{
    m_description->setText(text);
}

void NaloVersionTipDialog::setDownloadUrl(const QString& link)
{
    m_downloadUrl = link;
}

void NaloVersionTipDialog::setOkText(const QString& text)
{
    m_okButton->setText(text);
}

void NaloVersionTipDialog::openDownloadLink()
{
    // The link may come from the version service: only https is opened,
    // never a local file or another scheme.
    if (!versioncheck::isHttpsLink(m_downloadUrl)) {
        NL_WARN << "Not opened: the download link is not an https link: " << m_downloadUrl;
        return;
    }
    // Parsed in the same strict mode as in isHttpsLink, so the address opened is read just as the
    // one that was checked.
    NaloUtil::openWebLink(QUrl(m_downloadUrl, QUrl::StrictMode), this);
}
