/*
 * Shows one pickable row and keeps its look in step with its pick, state, name and hover data. A
 * click on an unchosen switch only emits sigChooseChange; the number appears once setPickNumber is
 * called. A click on a chosen switch clears the switch at once and then emits. The full name is
 * kept apart from the label text, so that it can be shortened anew whenever the width changes.
 */
#include "AlignProjectItemWidget.h"

#include "NlBaseResources.h"
#include "SwitchButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QUuid>

namespace {

const QString kRowStyle = QStringLiteral("QWidget{ border: null; border-radius: 4px; background-color: #424242;}");
const QString kRowHoverStyle = QStringLiteral("QWidget{ border: null; border-radius: 4px; background-color: #333333;}");

} // namespace

AlignProjectItemWidget::AlignProjectItemWidget(int state, const QString& name, std::shared_ptr<void> item,
                                               QWidget* parent)
    : QFrame(parent)
    , m_name(name)
    , m_id(QUuid::createUuid().toString())
    , m_item(std::move(item))
    , m_state(state)
{
    nlInitBaseResources();
    setStyleSheet(kRowStyle);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 30, 0);
    layout->setSpacing(2);
    m_switch = new SwitchButton(this);
    m_switch->setFixedSize(32, 32);
    m_switch->setStyleSheet(pickStyle(-1));
    // The slot is looked up by its text at run time, so renaming it without changing this string
    // still compiles but breaks the connection.
    connect(m_switch, SIGNAL(clicked(bool)), this, SLOT(slotSwitchBtnClicked(bool)));
    layout->addWidget(m_switch);
    m_stateLabel = new QLabel(this);
    m_stateLabel->setFixedSize(32, 32);
    m_stateLabel->setStyleSheet(stateStyle(state));
    layout->addWidget(m_stateLabel);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("alignProjectItemName"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setMinimumWidth(115);
    m_nameLabel->setFixedHeight(25);
    m_nameLabel->setToolTip(name);
    m_nameLabel->setStyleSheet(QStringLiteral("QToolTip{ font-size: 11pt; }"));
    layout->addWidget(m_nameLabel);
    layout->addStretch();
    m_colourMark = new QLabel(this);
    m_colourMark->setFixedSize(11, 11);
    m_colourMark->setStyleSheet(QStringLiteral("QLabel{ border: null; border-radius: 0px ; background-color: #00FF00;}"));
    // No row starts out picked, so the mark is hidden until setColor shows it.
    m_colourMark->setVisible(m_picked);
    layout->addWidget(m_colourMark);
    showName();
}

// The number goes straight into the picture name: 3 gives align3.png. There is no range check, so
// a picture must exist for each number used.
QString AlignProjectItemWidget::pickStyle(int n)
{
    if (n == -1) {
        return QStringLiteral("QPushButton{ border: null; border-image: url(:/res/icon/tip/alignItemNoSelect.png);}");
    }
    return QStringLiteral("QPushButton{ border: null; border-image: url(:/res/icon/tip/align%1.png); }").arg(n);
}

QString AlignProjectItemWidget::stateStyle(int state)
{
    if (state == 3) {
        return QStringLiteral("QLabel{ border: null; border-image: url(:/res/icon/tip/projectOver.png);}");
    }
    if (state == 2) {
        return QStringLiteral("QLabel{ border: null; border-image: url(:/res/icon/tip/projectPot.png);}");
    }
    return QString();
}

// Measures the full name against the label's current width, keeping 10 px in reserve: in a label
// 115 px wide, names over 105 px are elided. Needs m_nameLabel, so the constructor calls it last.
void AlignProjectItemWidget::showName()
{
    const QFontMetrics metrics(m_nameLabel->font());
    const int w = m_nameLabel->width();
    if (metrics.boundingRect(m_name).width() > w - 10) {
        m_nameLabel->setText(metrics.elidedText(m_name, Qt::ElideRight, w + 50));
    } else {
        m_nameLabel->setText(m_name);
    }
}

// With -1 only the number and the switch are reset; m_picked and the colour mark stay as they are
// until clearPick.
void AlignProjectItemWidget::setPickNumber(int n)
{
    m_pickNumber = n;
    if (n == -1) {
        m_switch->setChoose(false);
        m_switch->setStyleSheet(pickStyle(-1));
        return;
    }
    m_picked = true;
    m_switch->setChoose(true);
    m_switch->setStyleSheet(pickStyle(n));
}

// Counterpart to setPickNumber(-1): resets the data and hides the mark but leaves the switch's
// look alone, so a full reset takes both calls.
void AlignProjectItemWidget::clearPick()
{
    m_picked = false;
    m_pickNumber = -1;
    m_colourMark->hide();
}

void AlignProjectItemWidget::setColor(const QString& colour)
{
    m_colour = colour;
    m_colourMark->setStyleSheet(
        QStringLiteral("QLabel{ border: null; border-radius: 0px ; background-color: %1;}").arg(colour));
    m_colourMark->show();
}

// Only states 2 and 3 have a picture. For others m_state keeps its old value too, so that state()
// agrees with the icon; the constructor, in contrast, stores whatever it is given.
void AlignProjectItemWidget::setState(int state)
{
    const QString style = stateStyle(state);
    if (style.isEmpty()) {
        return; // states without a picture keep the previous one
    }
    m_state = state;
    m_stateLabel->setStyleSheet(style);
}

void AlignProjectItemWidget::setName(const QString& name)
{
    m_name = name;
    m_nameLabel->setToolTip(name);
    showName();
}

void AlignProjectItemWidget::slotSwitchBtnClicked(bool)
{
    // Nothing changes in the row here, because the pick number to show is not known yet.
    if (!m_switch->choose()) {
        emit sigChooseChange(m_name, m_id, true);
        return;
    }
    // The switch is cleared before the signal, so receivers already find it unchosen; m_pickNumber
    // and m_picked still hold their old values.
    m_switch->setChoose(false);
    m_switch->setStyleSheet(pickStyle(-1));
    emit sigChooseChange(m_name, m_id, false);
}

void AlignProjectItemWidget::enterEvent(QEvent* event)
{
    // The flag avoids setting the same style sheet again, which would restyle the row and its
    // children.
    if (!m_hovered) {
        m_hovered = true;
        setStyleSheet(kRowHoverStyle);
    }
    QFrame::enterEvent(event);
}

void AlignProjectItemWidget::leaveEvent(QEvent* event)
{
    if (m_hovered) {
        m_hovered = false;
        setStyleSheet(kRowStyle);
    }
    QFrame::leaveEvent(event);
}

void AlignProjectItemWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The elision depends on the label's width, so it is worked out again after each resize.
    showName();
}
