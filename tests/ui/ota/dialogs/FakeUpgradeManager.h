#pragma once

#include "OTAManager.h"
#include "UpgradeManagerQueries.h"

#include <QTimer>

// Answers in place of the upgrade manager's for as long as it lives. The
// dialogs still follow the manager's signals: tests emit them on
// OTAManager::instance().
class FakeUpgradeManager : public otadialogs::UpgradeManagerQueries
{
public:
    FakeUpgradeManager() { otadialogs::setUpgradeManagerQueries(this); }
    ~FakeUpgradeManager() override { otadialogs::setUpgradeManagerQueries(nullptr); }
    FakeUpgradeManager(const FakeUpgradeManager&) = delete;
    FakeUpgradeManager& operator=(const FakeUpgradeManager&) = delete;

    bool startDownload(const QString& url) override
    {
        downloads << url;
        return acceptDownload;
    }
    QString otaUrl() const override { return offeredUrl; }
    int upgradeMethod() const override { return method; }
    bool isInRecoveryMode() const override { return inRecovery; }
    bool isRecoveryEntered() const override { return recoveryEntered; }
    // Answers as the manager does, by signal once the event loop runs.
    int leaveRecoveryMode() override
    {
        ++leaveCalls;
        if (!leaveAnswers) {
            return 0;
        }
        const bool ok = leaveSucceeds;
        QTimer::singleShot(0, [ok]() { emit OTAManager::instance()->sigExitRecoveryResult(ok); });
        return 0;
    }

    bool acceptDownload = true;
    QString offeredUrl = QStringLiteral("https://updates.example/offered.nl");
    int method = 3;
    bool inRecovery = false;
    bool recoveryEntered = false;
    bool leaveSucceeds = false;
    bool leaveAnswers = true; // false: the manager never answers
    QStringList downloads;
    int leaveCalls = 0;
};
