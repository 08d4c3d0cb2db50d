/*
 * Shows the scanner connection, the accessories and a trailing note in a fixed row of labels
 * indexed by the Label enum. Public setters write into these labels. The last scanner state and
 * the kind of the trailing note are remembered as values, not only as text, so that a language
 * change can build both again through the same setters. Accessory texts and free notes are shown
 * as the caller passed them and are not translated here.
 */
#include "NlStatusBar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPixmap>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stays at global scope,
// outside the unnamed namespace below.
static void initStatusBarResources()
{
    Q_INIT_RESOURCE(statusbar);
}

namespace {

const char* const kUsbIcon = ":/res/svg/icon_bottom_connect.svg";
const char* const kWifiIcon = ":/res/svg/icon_connect_wifi.svg";

QString prefixed(const QString& text)
{
    return text.isEmpty() ? QString() : QStringLiteral("| ") + text;
}

} // namespace

NlStatusBar::NlStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    initStatusBarResources();
    setAttribute(Qt::WA_TranslucentBackground);
    for (int i = 0; i < LabelCount; ++i) {
        auto* label = new QLabel(this);
        // The object name lets a style sheet address the icon apart from the text labels.
        label->setObjectName(i == ConnectIcon ? QStringLiteral("statusScannerConnected") : QStringLiteral("statusTip"));
        m_labels[i] = label;
    }
    m_labels[Indent]->setFixedWidth(0);
    m_labels[ConnectIcon]->setFixedSize(26, 24);
    m_labels[ConnectIcon]->setPixmap(QPixmap(QString::fromLatin1(kUsbIcon)));
    for (int i = 0; i < LabelCount; ++i) {
        // The order of adding is the order on the bar, so it follows the enum; stretch 0 keeps
        // each label from claiming spare width.
        addWidget(m_labels[i], 0);
    }
    // ConnectText and Suffix are not in this list: they stay visible even while empty.
    for (const Label hidden : {ConnectIcon, DualAxisTurntable, HumanTurntable, Stabilizer}) {
        m_labels[hidden]->hide();
    }
}

NlStatusBar::~NlStatusBar()
{
    qDebug() << "~NlStatusBar end";
}

QString NlStatusBar::styleSheetFragment()
{
    // This function is static and can run before any bar exists, so it registers the resources
    // itself. A file that cannot be opened yields an empty string.
    initStatusBarResources();
    QFile file(QStringLiteral(":/naloscan5/res/skin/statusbar.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QLabel* NlStatusBar::label(Label which) const
{
    // LabelCount is itself a value of the enum but has no label, hence the upper bound.
    return which >= 0 && which < LabelCount ? m_labels[which] : nullptr;
}

void NlStatusBar::setIndentWidth(int width)
{
    m_labels[Indent]->setFixedWidth(width);
}

void NlStatusBar::setConnectIconVisible(bool visible)
{
    m_labels[ConnectIcon]->setVisible(visible);
}

QString NlStatusBar::connectIconPath(int type)
{
    return QString::fromLatin1(type == 1 ? kWifiIcon : kUsbIcon);
}

void NlStatusBar::setConnectType(int type)
{
    m_labels[ConnectIcon]->setPixmap(QPixmap(connectIconPath(type)));
}

void NlStatusBar::setConnectText(const QString& text)
{
    m_labels[ConnectText]->setText(text);
}

void NlStatusBar::setAccessoryText(Label which, const QString& text)
{
    // "abc" appears as "| abc". An empty text gets no bar, and hiding the label also frees its
    // place in the row.
    m_labels[which]->setText(prefixed(text));
    m_labels[which]->setVisible(!text.isEmpty());
}

void NlStatusBar::setDualAxisTurntableText(const QString& text)
{
    setAccessoryText(DualAxisTurntable, text);
}

void NlStatusBar::setHumanTurntableText(const QString& text)
{
    setAccessoryText(HumanTurntable, text);
}

void NlStatusBar::setStabilizerText(const QString& text)
{
    setAccessoryText(Stabilizer, text);
}

void NlStatusBar::setSuffixText(const QString& text)
{
    // Marking the note as plain text stops changeEvent from replacing it with an acceleration
    // text.
    m_suffixKind = SuffixKind::Text;
    m_labels[Suffix]->setText(prefixed(text));
}

QString NlStatusBar::accelerationText(bool gpu)
{
    return gpu ? QCoreApplication::translate("NlStatusBar", "GPU加速")
               : QCoreApplication::translate("NlStatusBar", "CPU加速");
}

void NlStatusBar::setAcceleration(bool gpu)
{
    setSuffixText(accelerationText(gpu));
    // This must come after setSuffixText, which resets the kind to Text; in the other order the
    // note would no longer follow the language.
    m_suffixKind = gpu ? SuffixKind::Gpu : SuffixKind::Cpu;
}

QString NlStatusBar::scannerText(ScannerLinkState state, int connectMode, const QString& link)
{
    // A given link name wins over the connect mode: mode 1 with "USB3.0" still reads "USB3.0",
    // while mode 1 with an empty link reads "Wi-Fi".
    const QString kind = !link.isEmpty() ? link : (connectMode == 1 ? QStringLiteral("Wi-Fi") : QStringLiteral("USB"));
    switch (state) {
    case ScannerLinkState::Connecting:
        // One arg call fills all places in a single pass, so a percent sign in the link name is
        // not taken for a place marker. Mode 0 without a link gives "扫描仪连接中 | 连接方式 USB" in the
        // source language.
        return QStringLiteral("%1 | %2 %3")
            .arg(QCoreApplication::translate("NlStatusBar", "扫描仪连接中"),
                 QCoreApplication::translate("NlStatusBar", "连接方式"), kind);
    case ScannerLinkState::Connected:
        return kind + QLatin1Char(' ') + QCoreApplication::translate("NlStatusBar", "已连接");
    case ScannerLinkState::Absent:
        break;
    }
    return QCoreApplication::translate("NlStatusBar", "未找到可用扫描仪...");
}

void NlStatusBar::setScanner(ScannerLinkState state, int connectMode, const QString& link)
{
    // The arguments are kept because changeEvent needs them to build the text again in another
    // language.
    m_scannerSet = true;
    m_scannerState = state;
    m_connectMode = connectMode;
    m_link = link;
    // The link kind stays after a disconnect; only the icon goes.
    setConnectType(connectMode);
    setConnectIconVisible(state == ScannerLinkState::Connected);
    setConnectText(scannerText(state, connectMode, link));
}

void NlStatusBar::changeEvent(QEvent* event)
{
    // Until setScanner has run, the connection text belongs to whoever called setConnectText and
    // is left alone. Afterwards a language change writes the text of the last setScanner call.
    if (event->type() == QEvent::LanguageChange && m_scannerSet) {
        setConnectText(scannerText(m_scannerState, m_connectMode, m_link));
    }
    if (event->type() == QEvent::LanguageChange && m_suffixKind != SuffixKind::Text) {
        // The kind passes through Text inside this call and ends at the same value, so the next
        // language change works too.
        setAcceleration(m_suffixKind == SuffixKind::Gpu);
    }
    QStatusBar::changeEvent(event);
}
