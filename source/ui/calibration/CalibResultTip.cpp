/*
 * Builds a modal question box from the texts it is given and reports which button ended it. The
 * constructor asks calibdialogs::resultTipLayout() for the shape, creates just the buttons that
 * have a text and wires each to choose(). A click stores its answer in choice and closes the box,
 * after which exec() hands that answer to the caller. The button pointers stay null for buttons
 * not built, so later code has to test them.
 */
#include "CalibResultTip.h"

#include "CalibDialogRules.h"

#include "LogRecord.h"
#include "NlDefaultFixedButton.h"
#include "NlNormalButton.h"
#include "NlNormalFixedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CalibResultTip::CalibResultTip(const QString& title, const QString& text, const QString& rightText,
                               const QString& leftText, const QString& exportText, bool leftIsDefault,
                               QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setTitle(title);
    // No close button: a button of the box is the way out.
    setTitleButtons(titleButtons() & ~Qt::WindowCloseButtonHint);
    initUi(text, rightText, leftText, exportText, leftIsDefault);
}

CalibResultTip::~CalibResultTip()
{
    NL_DEBUG << "~CalibResultTip end";
}

// The returned pointer owns the box even when a parent is given. Let it go before the parent is
// destroyed, because Qt deletes a parent's children as well.
std::unique_ptr<CalibResultTip> CalibResultTip::create(const QString& title, const QString& text,
                                                       const QString& rightText, const QString& leftText,
                                                       const QString& exportText, bool leftIsDefault,
                                                       QWidget* parent)
{
    return std::make_unique<CalibResultTip>(title, text, rightText, leftText, exportText, leftIsDefault,
                                            parent);
}

void CalibResultTip::initUi(const QString& text, const QString& rightText, const QString& leftText,
                            const QString& exportText, bool leftIsDefault)
{
    const calibdialogs::ResultTipLayout shape =
        calibdialogs::resultTipLayout(rightText, leftText, exportText, leftIsDefault);

    // The narrow widths are the starting point; an export button replaces both further down. The
    // box then grows from 440 to 600 and the text from 392 to 552, which keeps 48 pixels for the
    // side margins of 24 each.
    setFixedWidth(calibdialogs::kResultTipWidth);
    setObjectName(QStringLiteral("calibResultWidget"));

    infoLabel = new QLabel(text, this);
    infoLabel->setFixedWidth(calibdialogs::kResultInfoWidth);

    if (shape.hasExport) {
        exportButton = new NlNormalButton(exportText, this);
        exportButton->setFixedHeight(calibdialogs::kResultButtonHeight);
        setFixedWidth(shape.contentWidth);
        infoLabel->setFixedWidth(shape.infoWidth);
    }
    if (shape.hasLeft) {
        if (shape.leftIsAccent) {
            leftButton = new NlDefaultFixedButton(leftText, this);
        } else {
            leftButton = new NlNormalFixedButton(leftText, this);
        }
        leftButton->setFixedHeight(calibdialogs::kResultButtonHeight);
    }
    if (shape.hasRight) {
        rightButton = new NlDefaultFixedButton(rightText, this);
        rightButton->setFixedHeight(calibdialogs::kResultButtonHeight);
    }
    infoLabel->setObjectName(QStringLiteral("calibResultInfoLabel"));

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    if (exportButton) {
        buttonRow->addWidget(exportButton);
    }
    // The stretch separates the export button at the left from the answer buttons at the right. It
    // is added even without an export button, so the answers stay right-aligned.
    buttonRow->addStretch();
    if (leftButton) {
        buttonRow->addWidget(leftButton);
    }
    if (rightButton) {
        buttonRow->addWidget(rightButton);
    }

    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 20, 24, 20);
    content->setSpacing(0);
    content->addWidget(infoLabel, 1);
    content->addSpacing(32);
    content->addLayout(buttonRow, 2);
    setContentLayout(content);

    infoLabel->setWordWrap(true);

    // Connections are made only for buttons that exist, as connecting a null sender would fail
    // with a warning. The box is the context object, so they end with it.
    if (leftButton) {
        connect(leftButton, &QPushButton::clicked, this, [this]() { choose(ChoiceLeft); });
    }
    if (rightButton) {
        connect(rightButton, &QPushButton::clicked, this, [this]() { choose(ChoiceRight); });
    }
    if (exportButton) {
        connect(exportButton, &QPushButton::clicked, this, [this]() { choose(ChoiceExport); });
    }
}

void CalibResultTip::choose(int pressed)
{
    // The answer must be stored before closing, since exec() reads it as soon as the modal run is
    // over.
    choice = pressed;
    close();
}

int CalibResultTip::exec()
{
    // Clearing the previous answer first makes a box closed without a button report ChoiceNone,
    // even when it is run again.
    choice = ChoiceNone;
    NlDialog::exec();
    // The base class result is ignored; the stored choice is what the caller gets.
    return choice;
}
