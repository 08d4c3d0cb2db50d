#pragma once

#include "NlDialog.h"

#include <QString>

#include <atomic>

class QLabel;
class QTextEdit;

// The prompt that offers newer firmware for the connected scanner: the
// model, the expected duration, the offered version and its release notes,
// and the answers "立即更新" and, by upgrade method, "忽略" (with the
// customer-service contact) or "忽略本次版本" (with a warning). The answer
// is read from choice() after exec(); the prompt decides nothing itself.
// Closing it by the title bar or by a scanner disconnection leaves the
// answer at Ignore.
class OTAUpgradeTipDialog : public NlDialog
{
    Q_OBJECT

public:
    // upgradeMethod: OTAManager::upgradeMethod, chooses the second button.
    explicit OTAUpgradeTipDialog(QWidget* parent = nullptr, int upgradeMethod = -1);
    ~OTAUpgradeTipDialog() override;

    // Returns 0 at once, showing nothing, while another prompt or an upgrade
    // progress dialog is alive.
    int exec() override;

    void setVersion(const QString& version);
    void setDescription(const QString& text);
    // otarules::UpgradeTipChoice
    int choice() const { return m_choice; }

    static bool isShowing() { return s_showing.load(); }

public slots:
    void slotDisconnect();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContactRow(QWidget* parent);

    int m_choice = 0;
    bool m_countsAsShowing = false;
    QLabel* m_versionLabel = nullptr;
    QTextEdit* m_description = nullptr;
    static std::atomic<bool> s_showing;
};
