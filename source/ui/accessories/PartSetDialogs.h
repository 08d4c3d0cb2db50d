#pragma once

#include "NlDialog.h"

class QLabel;
class QPushButton;

// The shared frame of the accessory control windows: a title, a note and a
// button that asks the main window for the connect dialog.
class PartSetDialogBase : public NlDialog
{
    Q_OBJECT

public:
    QPushButton* connectButton() const { return m_connect; }

protected:
    // title and note are source texts, translated in this class's context.
    PartSetDialogBase(QWidget* parent, const char* title, const char* note);
    void changeEvent(QEvent* event) override;
    // The connect button was pressed.
    virtual void requestConnect() = 0;

private:
    void retranslate();

    const char* m_titleText;
    const char* m_noteText;
    QLabel* m_note = nullptr;
    QPushButton* m_connect = nullptr;
};

// Control centre of the dual-axis turntable.
class PartSetDialog : public PartSetDialogBase
{
    Q_OBJECT

public:
    explicit PartSetDialog(QWidget* parent = nullptr);

public slots:
    // The connect dialog was shown or hidden.
    void slotConnectDialogShow(bool shown);

signals:
    void sigShowConnectDialog();

protected:
    void requestConnect() override { emit sigShowConnectDialog(); }
};

// Control centre of the large turntable.
class PartSetDialogForHumantable : public PartSetDialogBase
{
    Q_OBJECT

public:
    explicit PartSetDialogForHumantable(QWidget* parent = nullptr);

public slots:
    void slotConnectDialogShow(bool shown);

signals:
    void sigShowConnectDialog();

protected:
    void requestConnect() override { emit sigShowConnectDialog(); }
};

// Settings of the automatic turntable.
class PartSetAutoDialog : public PartSetDialogBase
{
    Q_OBJECT

public:
    explicit PartSetAutoDialog(QWidget* parent = nullptr);

    // Sets the tilt target back to 0 (the tilt axis moves once the
    // accessory link arrives).
    void resetTilt();
    int tiltTarget() const { return m_tilt; }

signals:
    void sigShowPartConnectDialog();

protected:
    void requestConnect() override { emit sigShowPartConnectDialog(); }

private:
    int m_tilt = 0;
};
