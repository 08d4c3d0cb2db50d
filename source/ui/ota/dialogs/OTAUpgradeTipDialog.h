#pragma once

#include "NlDialog.h"

#include <QLabel>
#include <QString>

#include <atomic>

class QTextEdit;

// A label of the update prompt with a grey bullet dot in its 15-pixel left
// margin.
class OTAUpgradeTipLabel : public QLabel
{
    Q_OBJECT

public:
    explicit OTAUpgradeTipLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The prompt that offers newer firmware for the connected scanner: the
// model, the expected duration, the offered version and its release notes,
// and the answers "立即更新" and, by upgrade method
// (otadialogs::promptVariant), "忽略" with the customer-service contact or
// "忽略本次版本" with a warning. The answer is read from choice() after
// exec(); the prompt decides nothing itself. Closing it by the title bar or
// by a scanner disconnection leaves the answer at Ignore. The caller sets
// the title.
class OTAUpgradeTipDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit OTAUpgradeTipDialog(QWidget* parent = nullptr);
    ~OTAUpgradeTipDialog() override;

    // Returns 0 at once, showing nothing, while another prompt or an upgrade
    // progress dialog is alive.
    int exec() override;

    // The version label reads "可更新固件版本号: <version>".
    void setVersion(const QString& version);
    // Plain or rich text, as the text edit detects it.
    void setDescription(const QString& text);
    // otarules::UpgradeTipChoice; Ignore until an answer button is pressed.
    int choice() const { return m_choice; }

    // From the start of a prompt's exec until that prompt is destroyed.
    static bool isShowing() { return s_showing.load(); }

signals:
    // Declared for the three answers; the answer travels through choice().
    void sigIgnoreUpgrade();
    void sigSkipThisVersion();
    void sigStartUpgrade();

public slots:
    // The scanner went: the prompt closes, its answer unchanged.
    void slotDisconnect();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContactRow(QWidget* parent);
    QWidget* buildWarningRow(QWidget* parent);
    void answer(int choice);

    int m_choice = 0;
    bool m_countsAsShowing = false;
    OTAUpgradeTipLabel* m_versionLabel = nullptr;
    QTextEdit* m_description = nullptr;
    static std::atomic<bool> s_showing;
};
