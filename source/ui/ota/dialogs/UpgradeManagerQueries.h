#pragma once

#include <QString>

// What the firmware dialogs ask of the firmware upgrade manager, so that
// they can be driven without a scanner. By default the answers are those of
// OTAManager::instance(); the dialogs follow the manager's signals either
// way.
namespace otadialogs {

class UpgradeManagerQueries
{
public:
    virtual ~UpgradeManagerQueries() = default;
    // False when the download did not start.
    virtual bool startDownload(const QString& url) = 0;
    // The package link of the last offer.
    virtual QString otaUrl() const = 0;
    // 0 or 2 direct transfer, 1 through recovery mode, 3 undecided.
    virtual int upgradeMethod() const = 0;
    virtual bool isInRecoveryMode() const = 0;
    virtual bool isRecoveryEntered() const = 0;
    // Starts leaving recovery mode; the result comes as the manager's
    // sigExitRecoveryResult.
    virtual int leaveRecoveryMode() = 0;
};

// The queries in use.
UpgradeManagerQueries& upgradeManager();
// Puts other answers in place of the manager's (nullptr: the manager's
// again). The caller keeps ownership. GUI thread only.
void setUpgradeManagerQueries(UpgradeManagerQueries* queries);

} // namespace otadialogs
