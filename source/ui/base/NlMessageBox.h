#pragma once

#include "NlDialog.h"

#include <QList>
#include <QMap>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QSignalMapper;

// The application's message box: a 440-pixel panel on NlDialog with an
// optional headline row, a message row with a small icon and a right-aligned
// button row. exec() returns the value of the chosen button
// (QMessageBox::Close, 0x200000, after the title-bar close; 0 when nothing
// was chosen). Buttons stand right to left in the order they were added.
//
// Icon kinds: 0 and 1 none, 2 warning, 3 error, 4 none, 5 success.
class NlMessageBox : public NlDialog
{
    Q_OBJECT

public:
    NlMessageBox(const QString& title, const QString& headline, const QString& message, int headlineIcon,
                 const QString& iconName, int buttons, QWidget* parent = nullptr);
    NlMessageBox(const QString& title, const QString& headline, const QString& message, int headlineIcon,
                 int iconKind, int buttons, QWidget* parent = nullptr);
    NlMessageBox(const QString& title, const QString& message, int iconKind, int buttons,
                 QWidget* parent = nullptr);
    NlMessageBox(int iconKind, const QString& title, const QString& message, int buttons,
                 QWidget* parent = nullptr);
    explicit NlMessageBox(QWidget* parent = nullptr);
    ~NlMessageBox() override;

    // One-call boxes without headline; they return exec()'s result.
    static int information(QWidget* parent, const QString& title, const QString& message,
                           int buttons = 0x400, int defaultButton = 0);
    static int warning(QWidget* parent, const QString& title, const QString& message,
                       int buttons = 0x400, int defaultButton = 0);
    static int critical(QWidget* parent, const QString& title, const QString& message,
                        int buttons = 0x400, int defaultButton = 0);
    static int question(QWidget* parent, const QString& title, const QString& message,
                        int buttons = 0x400, int defaultButton = 0);
    static int success(QWidget* parent, const QString& title, const QString& message,
                       int buttons = 0x400, int defaultButton = 0);

    // The first button of a box is an NlDefaultButton, every later one an
    // NlNormalButton.
    QPushButton* addButton(const QString& text, int value);
    // Caption from the standard-button table (empty for other values).
    QPushButton* addStandardButton(int value);
    // Adds a button the caller made; a button already added is ignored.
    void registerButton(QAbstractButton* button, int value);
    // Same as registerButton.
    void addButtonWidget(QAbstractButton* button, int value);
    // Takes the button out of the box; the caller owns it afterwards.
    void removeButton(QAbstractButton* button);
    // Return records this value (without closing) instead of clicking the
    // first button; 0 means none.
    void setDefaultButton(int value);

public slots:
    int exec() override;
    void slotHandleButtonClicked(int value);
    void slotCloseButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static void fillTables();
    static QString iconObjectName(int kind);
    void buildLayout(const QString& headline, const QString& message, int headlineIcon,
                     const QString& iconName, int buttons);

    QHBoxLayout* m_buttonLayout = nullptr;
    QSignalMapper* m_signalMapper = nullptr;
    int m_defaultButton = 0;
    int m_clickedButton = 0;
    QList<QAbstractButton*> m_buttonWidgets;

    static QMap<int, QString> s_iconNames;
    static QMap<int, QString> s_buttonTexts;
};
