#pragma once

#include "NlDialog.h"

#include <memory>

class QLabel;
class QPushButton;

// The small dark question box of the calibration pages: a message and up to
// three buttons, a left and a right one at the bottom right and an export
// button at the bottom left. A button whose text is empty is not built.
// exec() tells which button ended the box: 1 left, 2 right, 3 export, 0 when
// the box was closed some other way. The box has no close button in its
// title bar and ignores Escape, so a button is the regular way out.
//
// GUI thread only.
class CalibResultTip : public NlDialog
{
    Q_OBJECT

public:
    enum Choice
    {
        ChoiceNone = 0,
        ChoiceLeft = 1,
        ChoiceRight = 2,
        ChoiceExport = 3,
    };

    // leftIsDefault: the left button is the accent-coloured one (otherwise
    // grey); the right button always is.
    CalibResultTip(const QString& title, const QString& text, const QString& rightText,
                   const QString& leftText, const QString& exportText, bool leftIsDefault,
                   QWidget* parent = nullptr);
    ~CalibResultTip() override;

    // A box for one question; the caller runs exec() and lets the pointer
    // delete it.
    static std::unique_ptr<CalibResultTip> create(const QString& title, const QString& text,
                                                  const QString& rightText, const QString& leftText,
                                                  const QString& exportText, bool leftIsDefault,
                                                  QWidget* parent = nullptr);

    // Runs the box modally; the pressed button as a Choice (0 first, so a
    // second exec reports only its own button).
    int exec() override;

private:
    void initUi(const QString& text, const QString& rightText, const QString& leftText,
                const QString& exportText, bool leftIsDefault);
    void choose(int choice);

    QLabel* infoLabel = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* leftButton = nullptr;
    QPushButton* rightButton = nullptr;
    int choice = ChoiceNone;
};
