/*
 * Forwards the dialogs' questions to OTAManager::instance(), or to a replacement when one is set.
 * The choice is made on each call of upgradeManager(), so a reference kept from earlier does not
 * follow a later switch.
 */
#include "UpgradeManagerQueries.h"

#include "OTAManager.h"

namespace otadialogs {

namespace {
class ManagerAnswers : public UpgradeManagerQueries
{
public:
    bool startDownload(const QString& url) override { return OTAManager::instance()->startDownload(url); }
    QString otaUrl() const override { return OTAManager::instance()->otaUrl(); }
    int upgradeMethod() const override { return OTAManager::instance()->upgradeMethod(); }
    bool isInRecoveryMode() const override { return OTAManager::instance()->isInRecoveryMode(); }
    bool isRecoveryEntered() const override { return OTAManager::instance()->isRecoveryEntered(); }
    int leaveRecoveryMode() override { return OTAManager::instance()->leaveRecoveryMode(); }
};

// Not owned: reset it to nullptr before the object it points to is destroyed.
UpgradeManagerQueries* g_replacement = nullptr;
} // namespace

UpgradeManagerQueries& upgradeManager()
{
    static ManagerAnswers manager;
    return g_replacement ? *g_replacement : manager;
}

void setUpgradeManagerQueries(UpgradeManagerQueries* queries)
{
    g_replacement = queries;
}

} // namespace otadialogs
