/*
 * Joins two push buttons into one control. Clicks on the main button are passed on as
 * sigCtrlBtnClicked, while releases on the arrow are caught by an event filter, which works out
 * where a drop-down belongs and sends that point with sigArrowBtnClicked. The look depends on
 * dynamic properties that style sheets can select on.
 */
#include "ComboBoxButton.h"

#include "NlBaseResources.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

namespace {

// Style-sheet rules that test a dynamic property are not evaluated again when it changes;
// unpolishing and polishing forces that.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

ComboBoxButton::ComboBoxButton(int orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    nlInitBaseResources();
    // Only 1 stacks the buttons; any other value puts them side by side.
    QBoxLayout* layout = orientation == 1 ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                          : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ctrl = new QPushButton(this);
    m_ctrl->setObjectName(QStringLiteral("ComboBoxButtonCtrl"));
    m_ctrl->setProperty("isHorizontal", orientation == 0);
    m_ctrl->setProperty("isCombination", true);
    m_ctrl->setIconSize(QSize(20, 20));
    layout->addWidget(m_ctrl);
    m_holder = new QWidget(this);
    m_holder->setObjectName(QStringLiteral("PlaceHolder"));
    layout->addWidget(m_holder);
    // The arrow sits in the holder without a layout, so setComboSize has to size both alike.
    m_combo = new QPushButton(m_holder);
    m_combo->setObjectName(QStringLiteral("ComboBoxButtonCombo"));
    m_combo->setProperty("isHorizontal", orientation == 0);
    m_combo->setProperty("isEnable", true);
    connect(m_ctrl, &QPushButton::clicked, this, &ComboBoxButton::sigCtrlBtnClicked);
    // A filter is used instead of clicked() because the drop-down point needs the mouse position.
    m_combo->installEventFilter(this);
}

void ComboBoxButton::setCombination(bool combined)
{
    m_holder->setVisible(combined);
    m_combination = combined;
    m_ctrl->setProperty("isCombination", combined);
    repolish(m_ctrl);
    update();
}

void ComboBoxButton::setEnable(bool enabled)
{
    setEnabled(enabled);
    m_ctrl->setIcon(enabled ? m_enabledIcon : m_disabledIcon);
    m_combo->setProperty("isEnable", enabled);
    repolish(m_combo);
    update();
}

// Acts on the arrow alone: without the filter its releases no longer emit sigArrowBtnClicked.
// Enabling twice does no harm, since Qt keeps a filter object installed only once.
void ComboBoxButton::setComboEnable(bool enabled)
{
    m_combo->setProperty("isEnable", enabled);
    if (enabled) {
        m_combo->installEventFilter(this);
    } else {
        m_combo->removeEventFilter(this);
    }
    update();
}

void ComboBoxButton::setCtrlIcons(const QIcon& enabled, const QIcon& disabled)
{
    m_enabledIcon = enabled;
    m_disabledIcon = disabled;
    m_ctrl->setIcon(isEnabled() ? enabled : disabled);
}

void ComboBoxButton::setCtrlIconSize(const QSize& size)
{
    m_ctrl->setIconSize(size);
}

void ComboBoxButton::setCtrlSize(int w, int h)
{
    m_ctrl->setFixedSize(w, h);
}

void ComboBoxButton::setComboSize(int w, int h)
{
    m_holder->setFixedSize(w, h);
    m_combo->setFixedSize(w, h);
}

void ComboBoxButton::setComboToolTip(const QString& tip)
{
    m_combo->setToolTip(tip);
}

// cursor - pos is the arrow's global top-left corner, and adding its size gives the bottom-right
// one. With pos (5,5), cursor (105,205), a 20 x 20 arrow and width 60 that is (120,220);
// orientation 0 yields (90,228) and orientation 1 yields (52,228). On false, *point is left
// untouched.
bool ComboBoxButton::dropDownPoint(int orientation, const QPoint& pos, const QPoint& cursor, const QSize& arrow,
                                   int widgetWidth, QPoint* point)
{
    QPoint corner(cursor.x() + arrow.width() - pos.x(), cursor.y() + arrow.height() - pos.y());
    if (orientation == 0) {
        corner.rx() -= widgetWidth / 2;
    } else if (orientation == 1) {
        corner.rx() -= widgetWidth + 8;
    } else {
        return false;
    }
    corner.ry() += 8;
    *point = corner;
    return true;
}

bool ComboBoxButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_combo && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QPoint point;
        if (dropDownPoint(m_orientation, mouse->pos(), mouse->globalPos(), m_combo->size(), width(), &point)) {
            emit sigArrowBtnClicked(point);
        }
    }
    // The base filter returns false, so the arrow still gets the release and can finish its own
    // click.
    return QWidget::eventFilter(watched, event);
}
