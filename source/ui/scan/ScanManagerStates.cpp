// The five scan states the manager makes and relays.

#include "ScanManager.h"

#include "IScan.h"
#include "ScanStateFinish.h"
#include "ScanStateNone.h"
#include "ScanStatePause.h"
#include "ScanStatePreview.h"
#include "ScanStateScanning.h"

// The states are built on m_scan as it stands now, so an engine set later does not reach them
// through this call.
void ScanManager::createStates()
{
    m_curState.store(kStateNone);
    m_states.insert(kStateNone, std::make_shared<ScanStateNone>(m_scan, this));
    m_states.insert(kStatePreview, std::make_shared<ScanStatePreview>(m_scan, this, m_notifyCallback));
    m_states.insert(kStateScanning, std::make_shared<ScanStateScanning>(m_scan, this));
    m_states.insert(kStatePause, std::make_shared<ScanStatePause>(m_scan, this));
    m_states.insert(kStateFinish, std::make_shared<ScanStateFinish>(m_scan, this));
    // Must come after the inserts, because the relay skips any id it does not find in the map.
    connectStates();
}
