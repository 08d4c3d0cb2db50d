/*
 * Shows a clickable tile with an icon, an optional extra widget and a caption, and paints its own
 * background from the checked, hovered and enabled flags. Mouse handlers change those flags and
 * ask for a repaint. In normal mode a press checks the tile and it stays checked until
 * setChecked(false); in push mode it is checked only while held, and the click comes on release.
 * The full caption is kept in m_text, since the label may hold a shortened copy.
 */
#include "NlFunctionItem.h"

#include "NlBaseResources.h"
#include "SwitchButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

NlFunctionItem::NlFunctionItem(const QString& name, const QString& text, const QString& tipTitle,
                               const QString& tipText, QWidget* parent, int spacing, int iconSize)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_iconSize(iconSize)
{
    build(name, text, tipTitle, tipText);
    setMouseTracking(true);
}

NlFunctionItem::NlFunctionItem(QWidget* extra, const QString& name, const QString& text, const QString& tipTitle,
                               const QString& tipText, QWidget* parent, int spacing, int iconSize)
    : QWidget(parent)
    , m_extra(extra)
    , m_spacing(spacing)
    , m_iconSize(iconSize)
{
    build(name, text, tipTitle, tipText);
}

// Reads m_extra, m_spacing and m_iconSize, so the constructors must have set them before calling
// it.
void NlFunctionItem::build(const QString& name, const QString& text, const QString& tipTitle,
                           const QString& tipText)
{
    nlInitBaseResources();
    m_text = text;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    setObjectName(name);
    m_icon = new SwitchButton(this);
    // Lets presses on the picture reach the tile, whose handlers decide about checking and
    // clicking.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setObjectName(name);
    m_icon->setFixedSize(m_iconSize, m_iconSize);
    m_icon->setContentsMargins(0, 0, 0, 0);
    m_topSpacer = new QSpacerItem(0, m_spacing, QSizePolicy::Minimum, QSizePolicy::Minimum);
    layout->addItem(m_topSpacer);
    if (!m_extra) {
        layout->addWidget(m_icon, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    } else {
        auto* container = new QWidget(this);
        container->setFixedHeight(m_iconSize);
        container->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* row = new QHBoxLayout(container);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // Expanding spacers at both ends of the row keep the icon and the extra widget centred as
        // a pair.
        row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
        m_icon->setParent(container);
        row->addWidget(m_icon);
        // The container becomes the parent, so the extra widget is deleted together with the tile.
        m_extra->setParent(container);
        row->addWidget(m_extra);
        row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
        layout->addWidget(container);
    }
    layout->addStretch(0);
    m_caption = new QLabel(this);
    // Uses the width the tile has at construction; setItemWidth shortens the text again from
    // m_text once the real width is given.
    m_caption->setText(QFontMetrics(m_caption->font()).elidedText(text, Qt::ElideRight, width() - 4));
    m_caption->setFixedHeight(18);
    m_caption->setWordWrap(true);
    m_caption->setMargin(0);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_bottomSpacer = new QSpacerItem(0, m_spacing, QSizePolicy::Minimum, QSizePolicy::Minimum);
    layout->addWidget(m_caption);
    layout->addItem(m_bottomSpacer);
    setToolTip(toolTipText(tipTitle, tipText));
}

QString NlFunctionItem::toolTipText(const QString& tipTitle, const QString& tipText)
{
    return QStringLiteral("<b>%1</b><p style='line-height:10px; width:100% ; white-space: pre-wrap; '>%2</p>")
        .arg(tipTitle, tipText);
}

// Disabled wins over checked and checked over hovered, so a checked tile does not change colour
// under the cursor.
QColor NlFunctionItem::fillColour(bool checked, bool hovered, bool enabled)
{
    if (!enabled) {
        return QColor(0x3D, 0x3D, 0x3D);
    }
    if (checked) {
        return QColor(0x44, 0x34, 0x34);
    }
    return hovered ? QColor(29, 29, 29) : QColor(0x3D, 0x3D, 0x3D);
}

// The tile itself stays enabled for Qt and keeps getting mouse events, which is why the handlers
// test m_enabled. QWidget::setEnabled is not virtual, so a call through a QWidget pointer bypasses
// this method.
void NlFunctionItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled) {
        return;
    }
    m_icon->setEnabled(enabled);
    m_caption->setEnabled(enabled);
    if (m_extra) {
        m_extra->setEnabled(enabled);
    }
    m_enabled = enabled;
    update();
}

// Emits no clicked, so a click handler can call it on tiles without starting another round. Push
// mode ignores it because there the mouse alone drives the flag.
void NlFunctionItem::setChecked(bool checked)
{
    if (m_pushMode || checked == m_checked) {
        return;
    }
    m_icon->setChoose(checked);
    m_checked = checked;
    update();
}

void NlFunctionItem::setPushMode(bool push)
{
    if (push == m_pushMode) {
        return;
    }
    // Cleared directly, since setChecked does nothing once push mode is on.
    m_checked = false;
    m_pushMode = push;
    update();
}

void NlFunctionItem::setIconSize(int spacing, int iconSize)
{
    m_spacing = spacing;
    m_iconSize = iconSize;
    m_icon->setFixedSize(iconSize, iconSize);
    m_topSpacer->changeSize(0, spacing, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_bottomSpacer->changeSize(0, spacing, QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (layout()) {
        // A spacer's changed size takes effect only after its layout is invalidated.
        layout()->invalidate();
    }
}

void NlFunctionItem::setItemWidth(int width)
{
    setFixedWidth(width);
    m_caption->setFixedWidth(width);
    // Starts from m_text, so a wider tile gets back letters cut earlier. A width of 80 leaves 76
    // px for the text.
    m_caption->setText(QFontMetrics(m_caption->font()).elidedText(m_text, Qt::ElideRight, width - 4));
}

void NlFunctionItem::setTextVisible(bool visible)
{
    m_caption->setVisible(visible);
}

void NlFunctionItem::setTextWithTip(const QString& text, const QString& tipTitle, const QString& tipText)
{
    m_text = text;
    setToolTip(toolTipText(tipTitle, tipText));
    m_caption->setText(QFontMetrics(m_caption->font()).elidedText(text, Qt::ElideRight, width() - 4));
}

bool NlFunctionItem::isTextOverflowing() const
{
    if (!m_caption) {
        return false;
    }
    return QFontMetrics(m_caption->font()).boundingRect(m_caption->text()).width() > m_caption->width();
}

void NlFunctionItem::mousePressEvent(QMouseEvent* event)
{
    if (m_enabled && event->button() == Qt::LeftButton) {
        if (m_pushMode) {
            m_checked = true;
            update();
        } else if (!m_checked) {
            // Set before the signal, so a handler can take the choice back with setChecked(false).
            // A press on a checked tile emits nothing.
            m_checked = true;
            emit clicked();
            update();
        }
    }
    QWidget::mousePressEvent(event);
}

void NlFunctionItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_enabled && m_pushMode) {
        // Qt sends the release to the pressed widget even when the cursor has left it, so dragging
        // off the tile before letting go cancels the click.
        if (m_checked && rect().contains(event->pos())) {
            emit clicked();
        }
        m_checked = false;
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void NlFunctionItem::enterEvent(QEvent* event)
{
    if (m_enabled) {
        m_hovered = true;
        update();
    }
    QWidget::enterEvent(event);
}

void NlFunctionItem::leaveEvent(QEvent* event)
{
    if (m_enabled) {
        m_hovered = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void NlFunctionItem::paintEvent(QPaintEvent*)
{
    // Drops a stale hover, for example when the cursor left while the tile was disabled and
    // leaveEvent kept the flag. geometry() is in parent coordinates, so the cursor is mapped to
    // the parent.
    if (parentWidget() && !geometry().contains(parentWidget()->mapFromGlobal(QCursor::pos()))) {
        m_hovered = false;
    }
    QPainter painter(this);
    painter.setBrush(fillColour(m_checked, m_hovered, m_enabled));
    // Starts outside the tile and reaches past its far sides, so the outline is clipped and only
    // the fill shows.
    painter.drawRect(-1, -1, width() + 10, height() + 10);
    if (m_checked && m_enabled) {
        const int w = width();
        const int h = height();
        painter.setPen(QPen(QColor(0xB2, 0x47, 0x48), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(1, 0, 1, h - 1);
        painter.drawLine(1, h - 1, w - 1, h - 1);
        painter.drawLine(w - 1, h - 1, w - 1, 0);
        painter.drawLine(w - 1, 0, 1, 0);
    }
}

// Compares the event position with pos(), so it suits a filter installed on the parent. A tile at
// x 100, 80 wide, loses its hover at x 190 in the same row; moves above or below leave the flag
// alone. The event is not consumed.
bool NlFunctionItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent*>(event)->pos();
        const bool withinY = pos().y() < p.y() && p.y() < pos().y() + height();
        const bool withinX = pos().x() < p.x() && p.x() < pos().x() + width();
        if (withinY && !withinX) {
            m_hovered = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Breaks after the character that reaches maxWidth, even inside a word, so a line can be wider
// than the limit: at 10 px a character and a limit of 35, each full line holds four. Text ending
// exactly at a break keeps the trailing newline, and empty text stays empty.
QString wrapTextByWidth(const QString& text, const QFont& font, int maxWidth)
{
    const QFontMetrics metrics(font);
    QString result;
    QString line;
    for (const QChar c : text) {
        line += c;
        if (metrics.horizontalAdvance(line) >= maxWidth) {
            result += line + QLatin1Char('\n');
            line.clear();
        }
    }
    return result + line;
}
