/*
 * Builds a dialog from texts, an icon kind and a mask of button values, runs it modally and
 * returns the value of the chosen button. The constructors end in buildLayout(), and each button,
 * made here or supplied by the caller, passes through registerButton(). A click travels through
 * the signal mapper to a slot that stores the value and closes the box; exec() then hands the
 * stored value out. The icon and caption tables are static, shared by all boxes, and must be
 * filled before a name is looked up in them.
 */
#include "NlMessageBox.h"

#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalMapper>
#include <QVBoxLayout>

QMap<int, QString> NlMessageBox::s_iconNames;
QMap<int, QString> NlMessageBox::s_buttonTexts;

namespace {

// Dynamic property marking buttons whose caption comes from the standard
// table, so that a language change can set it again.
const char* const kStandardValueProperty = "nlStandardButtonValue";

} // namespace

// Refilled on each call because tr() resolves in the language active at that moment. An empty
// caption still marks a value as known, so buildLayout() makes a button for it; an empty icon name
// means that no icon is shown.
void NlMessageBox::fillTables()
{
    s_iconNames[0] = QString();
    s_iconNames[1] = QString();
    s_iconNames[2] = QStringLiteral("firmwareUpgradeWarningIcon");
    s_iconNames[3] = QStringLiteral("errorIcon");
    s_iconNames[4] = QString();
    s_iconNames[5] = QStringLiteral("upgradeSuccessLabel");

    s_buttonTexts[QMessageBox::NoButton] = QString();
    s_buttonTexts[0x200] = QObject::tr("更新");
    s_buttonTexts[QMessageBox::Ok] = QObject::tr("确定");
    s_buttonTexts[QMessageBox::Save] = QObject::tr("保存");
    s_buttonTexts[QMessageBox::SaveAll] = QString();
    s_buttonTexts[QMessageBox::Open] = QObject::tr("打开");
    s_buttonTexts[QMessageBox::Yes] = QObject::tr("确定");
    s_buttonTexts[QMessageBox::YesToAll] = QString();
    s_buttonTexts[QMessageBox::No] = QObject::tr("取消");
    s_buttonTexts[QMessageBox::NoToAll] = QString();
    s_buttonTexts[QMessageBox::Abort] = QObject::tr("取消");
    s_buttonTexts[QMessageBox::Retry] = QString();
    s_buttonTexts[QMessageBox::Ignore] = QString();
    s_buttonTexts[QMessageBox::Close] = QObject::tr("关闭");
    s_buttonTexts[QMessageBox::Cancel] = QObject::tr("取消");
    s_buttonTexts[QMessageBox::Discard] = QString();
    s_buttonTexts[QMessageBox::Help] = QObject::tr("帮助");
    s_buttonTexts[QMessageBox::Apply] = QObject::tr("应用");
    s_buttonTexts[QMessageBox::Reset] = QObject::tr("复位");
    s_buttonTexts[QMessageBox::RestoreDefaults] = QString();
}

QString NlMessageBox::iconObjectName(int kind)
{
    // The shorter constructors call this to make an argument, before the target constructor's own
    // fillTables() has run; for the first box the tables would still be empty. Unknown kinds give
    // an empty name.
    fillTables();
    return s_iconNames.value(kind);
}

NlMessageBox::NlMessageBox(const QString& title, const QString& headline, const QString& message,
                           int headlineIcon, const QString& iconName, int buttons, QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    fillTables();
    setTitle(title);
    setFixedWidth(440);
    setResizable(false);
    setFocusPolicy(Qt::ClickFocus);
    buildLayout(headline, message, headlineIcon, iconName, buttons);
}

NlMessageBox::NlMessageBox(const QString& title, const QString& headline, const QString& message,
                           int headlineIcon, int iconKind, int buttons, QWidget* parent)
    : NlMessageBox(title, headline, message, headlineIcon, iconObjectName(iconKind), buttons, parent)
{
}

// Headline and headline kind stay empty here, which leaves only the message row with its small
// icon.
NlMessageBox::NlMessageBox(const QString& title, const QString& message, int iconKind, int buttons,
                           QWidget* parent)
    : NlMessageBox(title, QString(), message, 0, iconObjectName(iconKind), buttons, parent)
{
}

NlMessageBox::NlMessageBox(int iconKind, const QString& title, const QString& message, int buttons,
                           QWidget* parent)
    : NlMessageBox(title, QString(), message, 0, iconObjectName(iconKind), buttons, parent)
{
}

NlMessageBox::NlMessageBox(QWidget* parent)
    : NlMessageBox(QString(), QString(), QString(), 0, QString(), 0, parent)
{
}

NlMessageBox::~NlMessageBox()
{
    NL_DEBUG << "~NlMessageBox end";
}

void NlMessageBox::buildLayout(const QString& headline, const QString& message, int headlineIcon,
                               const QString& iconName, int buttons)
{
    m_signalMapper = new QSignalMapper(this);
    connect(m_signalMapper, &QSignalMapper::mappedInt, this, &NlMessageBox::slotHandleButtonClicked);
    // A title-bar close does not go through the mapper: its slot records Close and then closes the
    // box itself.
    connect(this, &NlDialog::sigClose, this, &NlMessageBox::slotCloseButtonClicked);
    setCloseOnSigClose(false);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(24, 24, 24, 24);
    mainLayout->setSpacing(0);

    // A headline kind alone is enough for this row. It also suppresses the small message icon
    // below, so the box shows one icon at most.
    const bool hasHeadline = headlineIcon != 0 || !headline.isEmpty();
    if (hasHeadline) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->setAlignment(Qt::AlignVCenter);
        const QString headlineIconName = s_iconNames.value(headlineIcon);
        if (!headlineIconName.isEmpty()) {
            auto* icon = new QLabel(this);
            icon->setObjectName(headlineIconName);
            icon->setFixedSize(48, 48);
            row->addWidget(icon);
            row->addSpacing(10);
        }
        if (!headline.isEmpty()) {
            auto* label = new QLabel(headline, this);
            label->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
            label->setWordWrap(true);
            row->addWidget(label);
        }
        mainLayout->addLayout(row);
    }

    if (!iconName.isEmpty() || !message.isEmpty()) {
        if (hasHeadline) {
            mainLayout->addSpacing(20);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->setAlignment(Qt::AlignVCenter);
        if (headlineIcon == 0 && !iconName.isEmpty()) {
            auto* icon = new QLabel(this);
            icon->setObjectName(iconName);
            icon->setFixedSize(24, 24);
            row->addWidget(icon);
            row->addSpacing(10);
        }
        if (!message.isEmpty()) {
            auto* label = new QLabel(this);
            label->setObjectName(QStringLiteral("titleLabel"));
            // 392 is the box width less both side margins: 440 - 2 * 24. The width is fixed before
            // adjustSize() so that the height fits the wrapped text.
            label->setFixedWidth(392);
            label->setWordWrap(true);
            label->setText(message);
            label->adjustSize();
            row->addWidget(label);
        }
        mainLayout->addLayout(row);
    }

    mainLayout->addSpacing(32);

    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays at index 0 and pushes the buttons to the right; registerButton() counts on
    // it when inserting at 1.
    m_buttonLayout->addStretch();
    m_buttonLayout->setSpacing(12);
    // QMap iterates by rising key, which settles the button order. For Ok | Cancel (0x400 |
    // 0x400000) Ok comes first and becomes the NlDefaultButton at the right edge, and Cancel lands
    // to its left. NoButton is 0 and never matches.
    for (auto it = s_buttonTexts.constBegin(); it != s_buttonTexts.constEnd(); ++it) {
        if (it.key() & buttons) {
            addStandardButton(it.key());
        }
    }
    mainLayout->addLayout(m_buttonLayout);
    setContentLayout(mainLayout);
}

int NlMessageBox::information(QWidget* parent, const QString& title, const QString& message, int buttons,
                              int defaultButton)
{
    // defaultButton is not merged into the mask here: it changes what Return records but adds no
    // button.
    NlMessageBox box(1, title, message, buttons, parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

int NlMessageBox::warning(QWidget* parent, const QString& title, const QString& message, int buttons,
                          int defaultButton)
{
    NlMessageBox box(2, title, message, buttons, parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

int NlMessageBox::critical(QWidget* parent, const QString& title, const QString& message, int buttons,
                           int defaultButton)
{
    // Merging the default into the mask gives it a button even when the caller left it out: Ok
    // with default Cancel shows both.
    NlMessageBox box(3, title, message, buttons | defaultButton, parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

int NlMessageBox::question(QWidget* parent, const QString& title, const QString& message, int buttons,
                           int defaultButton)
{
    NlMessageBox box(4, title, message, buttons | defaultButton, parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

int NlMessageBox::success(QWidget* parent, const QString& title, const QString& message, int buttons,
                          int defaultButton)
{
    NlMessageBox box(5, title, message, buttons | defaultButton, parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

QPushButton* NlMessageBox::addButton(const QString& text, int value)
{
    QPushButton* button = nullptr;
    // Buttons registered by the caller count as well: after one of those, a button made here is a
    // normal one.
    if (m_buttonWidgets.isEmpty()) {
        button = new NlDefaultButton(text, this);
    } else {
        button = new NlNormalButton(text, this);
    }
    registerButton(button, value);
    return button;
}

QPushButton* NlMessageBox::addStandardButton(int value)
{
    if (!s_buttonTexts.contains(value)) {
        s_buttonTexts.insert(value, QString());
    }
    QPushButton* button = addButton(s_buttonTexts.value(value), value);
    // Buttons made by addButton() alone lack this mark and keep their text through a language
    // change.
    button->setProperty(kStandardValueProperty, value);
    return button;
}

void NlMessageBox::registerButton(QAbstractButton* button, int value)
{
    if (!button || m_buttonWidgets.contains(button)) {
        return;
    }
    m_signalMapper->setMapping(button, value);
    // removeButton() leaves the connection in place, so without UniqueConnection a button
    // registered again would map each click twice.
    connect(button, &QAbstractButton::clicked, m_signalMapper,
            static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map), Qt::UniqueConnection);
    // Index 1 is just behind the stretch, so each new button goes left of the earlier ones, while
    // m_buttonWidgets keeps the order of adding.
    m_buttonLayout->insertWidget(1, button);
    m_buttonWidgets.append(button);
}

void NlMessageBox::addButtonWidget(QAbstractButton* button, int value)
{
    registerButton(button, value);
}

void NlMessageBox::removeButton(QAbstractButton* button)
{
    if (!button || !m_buttonWidgets.contains(button)) {
        return;
    }
    m_buttonLayout->removeWidget(button);
    m_buttonWidgets.removeAll(button);
    // Without a parent the button is no longer deleted with the box.
    button->setParent(nullptr);
}

void NlMessageBox::setDefaultButton(int value)
{
    m_defaultButton = value;
}

int NlMessageBox::exec()
{
    // The box may be deleted while it runs (its parent went): nothing was
    // chosen then.
    QPointer<NlMessageBox> self(this);
    // The dialog's own result code is ignored; the choice is in m_clickedButton, which stays 0
    // until a slot or the Return key sets it.
    QDialog::exec();
    return self ? m_clickedButton : 0;
}

void NlMessageBox::slotHandleButtonClicked(int value)
{
    m_clickedButton = value;
    close();
}

void NlMessageBox::slotCloseButtonClicked()
{
    m_clickedButton = QMessageBox::Close;
    close();
}

void NlMessageBox::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Key_Enter does not match and goes on to NlDialog.
    if (event->key() == Qt::Key_Return) {
        if (m_defaultButton != 0) {
            m_clickedButton = m_defaultButton;
        } else if (!m_buttonWidgets.isEmpty()) {
            // click() takes the normal path through the mapper, so the box closes with the value
            // of the button added first.
            m_buttonWidgets.first()->click();
        }
        // Consumed here: passed on, the dialog's own Return handling would
        // click the focused button as well and overwrite the value.
        event->accept();
        return;
    }
    NlDialog::keyPressEvent(event);
}

void NlMessageBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The table must hold the new language before the loop reads it. Title, headline and
        // message are left as they were.
        fillTables();
        for (QAbstractButton* button : qAsConst(m_buttonWidgets)) {
            const QVariant value = button->property(kStandardValueProperty);
            if (value.isValid()) {
                button->setText(s_buttonTexts.value(value.toInt()));
            }
        }
    }
    NlDialog::changeEvent(event);
}
