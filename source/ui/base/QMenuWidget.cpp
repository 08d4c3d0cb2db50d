/*
 * Builds one menu row from the constructor's flags and restyles it when its hover, enabled or
 * checked state changes. Which labels exist is settled at construction, so later methods test a
 * pointer or flag before using an optional label. One mark label serves as the icon or as the
 * check mark, and its picture is chosen anew on each state change. enterHover and leaveHover act
 * only on an enabled row and only when the hover state really changes.
 */
#include "QMenuWidget.h"

#include "NlBaseResources.h"
#include "NlTipButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Blanks a mark while the label keeps its fixed size, so the text does not move when the check
// comes and goes.
const QString kNoPicture = QStringLiteral("QLabel{ border-image: null; }");

} // namespace

QMenuWidget::QMenuWidget(const QString& name, const QString& text, const QString& shortcut, QWidget* parent,
                         bool hasIcon, bool checkable, bool hasSubMenu, bool checkOnRight, bool lightTheme, bool hasTip)
    : QWidget(parent)
    , m_name(name)
    , m_text(text)
    , m_checkable(checkable)
    , m_hasSubMenu(hasSubMenu)
    , m_hasIcon(hasIcon)
    , m_light(lightTheme)
    , m_hasTip(hasTip)
{
    nlInitBaseResources();
    setObjectName(name);
    setMouseTracking(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(3, 2, 5, 2);
    setFixedHeight(30);
    m_inner = new QWidget(this);
    m_inner->setMouseTracking(true);
    outer->addWidget(m_inner);
    auto* layout = new QHBoxLayout(m_inner);
    layout->setContentsMargins(10, 0, 5, 0);

    // Icon and left check mark share the same first slot, and the icon takes priority.
    if (hasIcon) {
        m_markLabel = new QLabel(m_inner);
        m_markLabel->setFixedSize(14, 14);
        // An icon row needs three pictures named after it: for the name "open" these are openTip,
        // openHoverTip when hovered and openDisTip when disabled.
        m_markLabel->setStyleSheet(tipPictureStyle(name + QStringLiteral("Tip")));
        layout->addWidget(m_markLabel);
    } else if (checkable && !checkOnRight) {
        m_markLabel = new QLabel(m_inner);
        m_markLabel->setFixedSize(14, 14);
        m_markLabel->setStyleSheet(kNoPicture);
        layout->addWidget(m_markLabel);
    }
    m_nameLabel = new QLabel(m_inner);
    m_nameLabel->setObjectName(name + QStringLiteral("_NameLabel"));
    m_nameLabel->setStyleSheet(QStringLiteral("QLabel{ font-size:14px; }\t\tQToolTip{ font-size: 14px; }"));
    layout->addWidget(m_nameLabel);
    showText();
    if (hasTip) {
        m_tipButton = new nl::NlTipButton(QString(), QString(), QString(), m_inner, 350, 0, 0, 0, true);
        m_tipButton->setObjectName(QStringLiteral("MenuWidgetTipBtn"));
        m_tipButton->setFixedSize(14, 14);
        layout->addWidget(m_tipButton);
    }
    // Pushes whatever is added after it to the right edge of the row.
    layout->addStretch();
    if (checkable && checkOnRight) {
        m_markLabel = new QLabel(m_inner);
        m_markLabel->setFixedSize(14, 14);
        m_markLabel->setStyleSheet(kNoPicture);
        layout->addWidget(m_markLabel);
    }
    // The right end holds an arrow or a shortcut, not both. With a sub-menu the shortcut text
    // passed in is not shown, and without one a check mark on the right takes the shortcut's
    // place.
    if (hasSubMenu) {
        m_arrowLabel = new QLabel(m_inner);
        m_arrowLabel->setFixedSize(14, 14);
        m_arrowLabel->setStyleSheet(tipPictureStyle(lightTheme ? QStringLiteral("menuRigthTip")
                                                               : QStringLiteral("menuRigthHoverTip")));
        layout->addWidget(m_arrowLabel);
    } else if (!(checkable && checkOnRight)) {
        m_shortcutLabel = new QLabel(m_inner);
        m_shortcutLabel->setObjectName(name + QStringLiteral("_ShotKeyLabel"));
        m_shortcutLabel->setStyleSheet(QStringLiteral("QLabel{ font-size:14px; }"));
        m_shortcutLabel->setText(shortcut);
        layout->addWidget(m_shortcutLabel);
    }
    // Mouse tracking is not inherited by child widgets, so each one has to be switched on, and
    // this must come after all of them have been created.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
    }
    setRowStyle(normalRowStyle());
}

QString QMenuWidget::tipPictureStyle(const QString& stem)
{
    return QStringLiteral("QLabel{ border-image: url(:/res/icon/tip/%1.png); }").arg(stem);
}

QString QMenuWidget::normalRowStyle() const
{
    return m_light ? QStringLiteral("QWidget { color: #333333; background-color: #CDCDCD;}")
                   : QStringLiteral("QWidget { color: #FFFFFF; background-color: #555555;}");
}

void QMenuWidget::setRowStyle(const QString& style)
{
    setStyleSheet(style);
}

void QMenuWidget::showText()
{
    const QFontMetrics metrics(m_nameLabel->font());
    // Elides from the full text in m_text, not from the label. A text 200 pixels wide is cut to
    // fit 170 and gets its full form as tool tip; one of 120 is shown whole and any earlier tool
    // tip is cleared.
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, kTextWidth);
    m_nameLabel->setText(shown);
    m_nameLabel->setToolTip(shown != m_text ? m_text : QString());
}

void QMenuWidget::enterHover()
{
    // Makes repeated calls harmless: the style sheets are not set again while the row is already
    // hovered.
    if (m_hovered || !m_enabled) {
        return;
    }
    m_hovered = true;
    setRowStyle(QStringLiteral("QWidget { color: #FFFFFF; background-color: #FF5558; border-radius: 4px;}"));
    // An unchecked mark is left as it is, so it stays blank under the hover colour.
    if (m_checkable && m_checked && m_markLabel) {
        m_markLabel->setStyleSheet(tipPictureStyle(QStringLiteral("menuYesHover")));
    }
    if (m_arrowLabel) {
        m_arrowLabel->setStyleSheet(tipPictureStyle(QStringLiteral("menuRigthHoverTip")));
    }
    // Runs after the check mark step because both use m_markLabel, so on an icon row the icon is
    // what remains. The pointer needs no test, as the constructor creates the label whenever
    // hasIcon is set.
    if (m_hasIcon) {
        m_markLabel->setStyleSheet(tipPictureStyle(m_name + QStringLiteral("HoverTip")));
    }
}

void QMenuWidget::leaveHover()
{
    if (!m_hovered || !m_enabled) {
        return;
    }
    m_hovered = false;
    // Undoes the hover colours; the pictures below go back to their normal forms in the same way.
    setRowStyle(normalRowStyle());
    if (m_checkable && m_checked && m_markLabel) {
        m_markLabel->setStyleSheet(tipPictureStyle(QStringLiteral("menuYes")));
    }
    if (m_arrowLabel) {
        m_arrowLabel->setStyleSheet(
            tipPictureStyle(m_light ? QStringLiteral("menuRigthTip") : QStringLiteral("menuRigthHoverTip")));
    }
    if (m_hasIcon) {
        m_markLabel->setStyleSheet(tipPictureStyle(m_name + QStringLiteral("Tip")));
    }
}

// Restyles the row for the new state even if the value is unchanged. m_checked is left alone:
// disabling blanks the check mark, and enabling brings it back from that flag.
void QMenuWidget::setMenuEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled) {
        setRowStyle(m_light ? QStringLiteral("QWidget { color: #333333; background-color: #CDCDCD;}")
                            : QStringLiteral("QWidget { color: #FFFFFF; background-color: transparent;}"));
        if (m_checkable && m_checked && m_markLabel) {
            m_markLabel->setStyleSheet(tipPictureStyle(QStringLiteral("menuYes")));
        }
        if (m_hasIcon) {
            m_markLabel->setStyleSheet(tipPictureStyle(m_name + QStringLiteral("Tip")));
        }
        if (m_arrowLabel) {
            m_arrowLabel->setStyleSheet(tipPictureStyle(QStringLiteral("menuRigthTip")));
        }
    } else {
        setRowStyle(m_light ? QStringLiteral("QWidget { color: #858585; background-color: #CDCDCD;}")
                            : QStringLiteral("QWidget { color: #858585; background-color: transparent;}"));
        if (m_checkable && m_checked && m_markLabel) {
            m_markLabel->setStyleSheet(kNoPicture);
        }
        if (m_hasIcon) {
            m_markLabel->setStyleSheet(tipPictureStyle(m_name + QStringLiteral("DisTip")));
        }
        if (m_arrowLabel) {
            m_arrowLabel->setStyleSheet(tipPictureStyle(QStringLiteral("menuRigthDisTip")));
        }
    }
}

void QMenuWidget::setMenuText(const QString& text)
{
    if (!m_nameLabel) {
        return;
    }
    // The full text is stored before showText, which reads m_text to elide it and to decide on the
    // tool tip.
    m_text = text;
    showText();
}

void QMenuWidget::setChecked(bool checked)
{
    // Only rows with a check mark have something to show.
    if (!m_checkable || !m_markLabel || checked == m_checked) {
        return;
    }
    // The flag starts false and the mark starts blank, so a first setChecked(false) returns above
    // without touching the style. On a row without a mark isChecked() stays false.
    m_checked = checked;
    m_markLabel->setStyleSheet(checked ? tipPictureStyle(QStringLiteral("menuYes")) : kNoPicture);
}

void QMenuWidget::setCheckHidden(bool hidden)
{
    if (m_markLabel) {
        // Changes visibility only and keeps m_checked. A hidden label gives up its place in the
        // layout, so the text after a left mark moves over. On an icon row this hides the icon.
        m_markLabel->setVisible(!hidden);
    }
}

void QMenuWidget::setTipContent(const QString& title, const QString& text, const QString& linkText, int width,
                                int positionMode, int offsetX, int offsetY)
{
    // A row built without hasTip has no button, so the content is dropped.
    if (!m_tipButton) {
        return;
    }
    // The constructor creates the button with empty texts, so a row with a tip needs this call to
    // have something to show.
    m_tipButton->setTipContent(title, text, linkText, width);
    m_tipButton->setPositionMode(positionMode);
    m_tipButton->setTipOffset(offsetX, offsetY);
}
