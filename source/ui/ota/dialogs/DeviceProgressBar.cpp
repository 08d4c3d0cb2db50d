/*
 * Shows one device reading as an icon, a title, a value text and a coloured bar, in a battery look
 * or a storage look fixed at construction. The text and the bar are fed separately: setValueText
 * changes only the label, while setValue moves the bar and picks its colour. That colour comes
 * from the ranges registered through addColorBand, so they must be added before the setValue call
 * they are meant to affect.
 */
#include "DeviceProgressBar.h"

#include "NlTipButton.h"
#include "OtaDialogStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Every other kind gets the storage look.
constexpr int kBatteryKind = 1;
} // namespace

DeviceProgressBar::DeviceProgressBar(int kind, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_kind(kind)
{
    setStyleSheet(otadialogs::styleSheet());
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(24, 24);
    m_icon->setStyleSheet(kind == kBatteryKind
                              ? QStringLiteral("QLabel{ background-color: transparent; border-image: "
                                               "url(:/res/svg/icon_left_battery.svg);}")
                              : QStringLiteral("QLabel{ background-color: transparent; border-image: "
                                               "url(:/res/svg/icon_left_storage.svg);}"));
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("DeviceAttributeName"));
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName(QStringLiteral("DeviceAttributeValue"));

    // The help button sits inside this holder, so hiding or showing the holder does the same to
    // the button. It stays hidden until setTipText supplies a text.
    m_tipHolder = new QWidget(this);
    m_tipHolder->setObjectName(QStringLiteral("PlaceHolder"));
    m_tipHolder->setFixedSize(14, 14);
    m_tipButton = new nl::NlTipButton(QString(), QString(), QString(), m_tipHolder, 350, 1, 0, 0, true);
    m_tipButton->setObjectName(QStringLiteral("storageHelpBtn"));
    m_tipButton->setFixedSize(14, 14);
    m_tipButton->setTipOffset(pos().x(), pos().y());
    m_tipHolder->hide();

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 4, 0);
    header->setSpacing(4);
    header->addWidget(m_icon);
    header->addWidget(m_titleLabel);
    header->addWidget(m_tipHolder);
    header->addStretch();
    // The battery value shares the title's row, pushed to the right edge by the stretch; the
    // storage value gets a row of its own below.
    if (kind == kBatteryKind) {
        header->addWidget(m_valueLabel);
    }

    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(16);
    m_bar->setValue(0);
    // This look lasts only until the first setValue, which replaces the bar's whole style sheet.
    m_bar->setStyleSheet(initialBarStyle(kind));

    column->addLayout(header);
    if (kind != kBatteryKind) {
        column->addWidget(m_valueLabel);
    }
    column->addWidget(m_bar);
    // 52 pixels hold the battery look; the storage look's own value line
    // needs more, and gets what its rows need rather than overlapping them.
    setFixedHeight(kind == kBatteryKind ? 52 : std::max(52, column->minimumSize().height()));
}

void DeviceProgressBar::setTitle(const QString& text)
{
    m_titleLabel->setText(text);
}

void DeviceProgressBar::setValueText(const QString& text)
{
    m_valueText = text;
    m_valueLabel->setText(text);
}

void DeviceProgressBar::setTipText(const QString& title, const QString& text)
{
    m_tipButton->setTipTitle(title);
    m_tipButton->setTipText(text);
    m_tipHolder->show();
}

// Registers an inclusive range of values for a colour. An empty colour is ignored, so its values
// fall back to the default green. The bar is not recoloured until the next setValue.
void DeviceProgressBar::addColorBand(int from, int to, const QString& colour)
{
    if (colour.isEmpty()) {
        return;
    }
    QMap<int, int> band;
    band.insert(from, to);
    m_bands.insert(colour, band);
}

void DeviceProgressBar::setValue(int value)
{
    m_value = value;
    // QProgressBar ignores a value outside its range, 0 to 100 by default, whereas the colour
    // below is chosen from the number as given.
    m_bar->setValue(value);
    m_bar->setStyleSheet(valueBarStyle(bandColour(m_bands, value)));
}

// Returns the colour of the first range found that contains the value. With a range of 0 to 20,
// the value 20 matches and 21 moves on to the next one.
QString DeviceProgressBar::bandColour(const ColourBands& bands, int value)
{
    for (auto colour = bands.cbegin(); colour != bands.cend(); ++colour) {
        for (auto band = colour->cbegin(); band != colour->cend(); ++band) {
            if (band.key() <= value && value <= band.value()) {
                return colour.key();
            }
        }
    }
    // No range matched, or none was added: opaque green, the same shade as the storage look's
    // initial bar.
    return QStringLiteral("#FF1DCC73");
}

QString DeviceProgressBar::initialBarStyle(int kind)
{
    return QStringLiteral("QProgressBar{ border: 1px solid rgba(255, 255, 255, 0.2);background-color:rgba(255, "
                          "255, 255, 0.1);border-radius:8px;} QProgressBar::chunk{background-color:%1; border: "
                          "null; border-radius:2px;}")
        .arg(kind == kBatteryKind ? QStringLiteral("#FF9D5D") : QStringLiteral("#1DCC73"));
}

// Repeats the frame rules along with the chunk colour, because setting a style sheet discards the
// previous one entirely.
QString DeviceProgressBar::valueBarStyle(const QString& colour)
{
    return QStringLiteral("QProgressBar{ border: 1px solid rgba(255, 255, 255, 0.2);background-color:rgba(255, "
                          "255, 255, 0.1);border-radius:2px;}QProgressBar::chunk{background-color:%1; border: "
                          "null; border-radius:1px;}")
        .arg(colour);
}
