// The run model: construction and teardown, the start of a run, the walk
// through the step plan of a calibration type, and the queries of the pages.

#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CalibModelConfig.h"
#include "CalibSharedTables.h"
#include "CalibrationQR.h"
#include "CameraManager.h"
#include "ICalibrationDevice.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NLCalibrationMgr.h"
#include "NaloScanGlobal.h"
#include "PropertyValue.h"
#include "QrCodeReader.h"
#include "ScannerInfo.h"
#include "UtilDirectory.h"
#include "UtilFile.h"
#include "UtilNumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaType>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace {

// Names of the frame files a capture leaves in a frame folder.
bool isFrameFileName(const QString& name)
{
    // Matches "dataL12.bin" and "syncData-3.bin" but neither "dataL.bin" nor "code", so emptying a
    // folder leaves files of other names in place.
    static const QRegularExpression pattern(QStringLiteral("^(data|syncData)[LR-][0-9]+\\.bin$"));
    return pattern.match(name).hasMatch();
}

} // namespace

CalibrationScannerModel::CalibrationScannerModel(QObject* parent, std::shared_ptr<nl::ICalibrationMgr> manager)
    : QThread(parent), logger(nl::Logger::get("CalibrationScannerModel"))
{
    // The model's queued events run on its own thread. A parented object
    // cannot change threads; it stays with its parent's.
    if (!parent)
        moveToThread(this);
    start(QThread::InheritPriority);

    nl::registerFrameCheckResultMetaType();
    nl::registerCalibMarkConfigMetaType();
    // Queued connections find an argument type by its name as written in the signature, so the
    // short and the qualified spelling of CalibType are both registered.
    qRegisterMetaType<nl::CalibMarkConfig>("CalibMarkConfig");
    qRegisterMetaType<const nl::CalibMarkConfig*>("const nl::CalibMarkConfig*");
    qRegisterMetaType<nl::CalibType>("CalibType");
    qRegisterMetaType<nl::CalibType>("nl::CalibType");

    boardDecoder = std::make_unique<wdalgo::calibrationqr::CalibrationQR>(17, 10, 20.0f);
    boardReader = std::make_unique<QrCodeReader>();

    calibMgr = manager ? std::move(manager) : nl::NLCalibrationMgr::create();
    calibMgr->setAlgorithmCallback([this](bool useNew) { return saveCalibrationJsonHook(useNew); });
    // adjustRGBExposure takes the brightness by reference; the lambda gives it a local copy, so a
    // value written back does not reach the manager.
    calibMgr->setExposureCallback([this](int brightness, int unused) {
        int measured = brightness;
        return adjustRGBExposure(measured, unused);
    });
    calibMgr->setNewAlgorithmCallback([this](bool chosen) { return onNewAlgorithm(chosen); });

    pauseFrames();
    currentIndex = -1;
    stepIndexes.clear();
    checkType = nl::CalibTypeNone;
    progressCallback = [this](int percent, int second) { emit sigCheckProgress(percent, second); };
    practiceMode = false;
    nearCamera = true;
    initialised = false;
}

CalibrationScannerModel::~CalibrationScannerModel()
{
    // quit only asks the event loop to end, and wait blocks until the thread has finished; Qt does
    // not allow a running QThread to be destroyed. A thread cannot wait for itself, so the
    // destructor must not run on the model's own thread.
    quit();
    wait();
    // Every worker ends while the model is whole.
    if (calibTask.valid())
        calibTask.wait();
    joinWorkers();
    checkFrameSaver.stopAndFlush();
    // The manager may outlive the model (the caller handed it in): it must
    // not call into a model that is gone.
    calibMgr->setAlgorithmCallback(nullptr);
    calibMgr->setExposureCallback(nullptr);
    calibMgr->setNewAlgorithmCallback(nullptr);
    boardDecoder.reset();
    boardReader.reset();
}

void CalibrationScannerModel::setCalibrationDevice(ICalibrationDevice* calibrationDevice)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    device = calibrationDevice;
}

ICalibrationDevice* CalibrationScannerModel::calibrationDevice() const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    return device;
}

void CalibrationScannerModel::setCameraManager(CameraManager* manager)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    cameraManagerOverride = manager;
}

void CalibrationScannerModel::setConnectedSerial(const std::string& serial)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    serialOverride = serial;
}

CameraManager* CalibrationScannerModel::camera() const
{
    // The lock covers the choice of the pointer, not its use: callers work with the manager after
    // the lock is released.
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    return cameraManagerOverride ? cameraManagerOverride : appctx::cameraManager();
}

std::string CalibrationScannerModel::applicationFolder()
{
    return QCoreApplication::applicationDirPath().toStdString();
}

std::string CalibrationScannerModel::calibBackupRoot()
{
    return CalibSharedTables::calibUserFolder();
}

// ---- lifecycle ----

bool CalibrationScannerModel::init()
{
    std::string serial;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        serial = serialOverride;
    }
    CameraManager* cameraManager = camera();
    if (serial.empty() && cameraManager)
        serial = cameraManager->getConnectedSerial(0);

    const QString serialText = QString::fromStdString(serial);
    // The near or far choice enters the device type here. A later setNearCamera changes the flag
    // but not deviceType or serialDir, so it has to come before init to take effect.
    const int type =
        CalibSharedTables::calibDeviceTypeFromCode(NaloScanGlobal::deviceTypeFromSerial(serialText), isNearCamera());
    // The serial names the run's folders: only a well-formed one does.
    if (type == nl::kCalibDeviceTypeNone || !nl::isValidCalibSerial(serial)) {
        // The logged code names the stage that refused: 0 the serial or its type, 1 the
        // configuration, 2 the start of the manager, 3 the missing check plan. initialised is set
        // at the very end, after all four have passed.
        logger->error("CalibrationScannerModel::init error, code = {}, serial = {}", 0, nl::calibSerialForLog(serial));
        return false;
    }
    QString dir = serialText;
    if (type == CalibSharedTables::kCompanionNearType)
        dir += QStringLiteral("/Near");
    else if (type == CalibSharedTables::kCompanionFarType)
        dir += QStringLiteral("/Far");
    {
        // Both values must be in place before initConfig: it passes serialDir to the manager, and
        // loadMarkConfigs asks for the plans of deviceType. For a companion scanner serialDir is
        // the serial followed by "/Near" or "/Far", which keeps the two cameras' frames apart.
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        serialDir = dir;
        deviceType = type;
    }

    if (!initConfig()) {
        logger->error("CalibrationScannerModel::init error, code = {}", 1);
        return false;
    }
    if (ICalibrationDevice* calibration = calibrationDevice())
        calibration->backupDeviceParams();
    if (!initCalibrationMgr()) {
        logger->error("CalibrationScannerModel::init error, code = {}", 2);
        return false;
    }
    // The plans as the started manager holds them. A scanner without an
    // accuracy check plan could never be led through a pose: refuse it
    // here rather than leave the pages waiting for a step.
    loadMarkConfigs();
    const nl::CalibStepPlan* checkPlan = planOfType(nl::CalibTypeCheck);
    if (!checkPlan || checkPlan->empty()) {
        logger->error("CalibrationScannerModel::init error, code = {}, no step plan for device type {}", 3, type);
        return false;
    }

    const bool known = loadStoredBoardData();
    setCheckType(nl::CalibTypeNone, false);
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    boardDataKnown = known;
    initialised = true;
    currentIndex = -1;
    return true;
}

void CalibrationScannerModel::uninit()
{
    // The workers are waited for before initialised is cleared and the manager reset, so none of
    // them is still computing when that state goes.
    if (calibTask.valid())
        calibTask.wait();
    joinWorkers();
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        initialised = false;
    }
    calibMgr->resetState();
    setCheckType(nl::CalibTypeNone, false);
    pauseFrames();
    {
        // Frames that still arrive find no type to store under and no
        // folder to write to.
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        checkType = nl::CalibTypeNone;
        currentIndex = -1;
        stepIndexes.clear();
        frameGroups.clear();
        laserGroups.clear();
        deviceType = nl::kCalibDeviceTypeNone;
        serialDir.clear();
    }
    checkFrameSaver.stopAndFlush();
    emit sigUninit();
}

bool CalibrationScannerModel::initConfig()
{
    const std::string appDir = applicationFolder();
    const std::string calibDir = calibBackupRoot();

    // With no camera manager or no online device, firmwareVersion keeps its default and the
    // configuration still goes ahead; the firmware is not a condition for success.
    nl::CalibModelInfo info;
    if (CameraManager* cameraManager = camera()) {
        nl::ScannerInfo record;
        if (cameraManager->getOnlineDeviceInfo(record, 0))
            info.firmwareVersion = nl::ScannerInfo::text(record.firmware);
    }
    info.compareVersion = [](const std::string& a, const std::string& b) {
        return util::compareFirmwareVersion(a, b);
    };

    const std::string dir = getSerialDir().toStdString();
    if (calibMgr->initConfig(appDir, calibDir, dir, info, std::string()) != 0) {
        logger->error("CalibrationScannerModel::initConfig error, Serial = {}, OrginalPath = {}, CalibPath = {}",
                      nl::calibSerialForLog(dir), appDir, calibDir);
        return false;
    }
    loadMarkConfigs();
    return true;
}

bool CalibrationScannerModel::initCalibrationMgr()
{
    const int code = calibMgr->startCalibration();
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        // Two codes count as success: 0, and 0x30a0001, which also marks the algorithm as new. Any
        // other code clears the mark and fails.
        newAlgorithm = code == 0x30a0001;
    }
    if (code != 0 && code != 0x30a0001) {
        logger->error("CalibrationScannerModel::initCalibrationMgr error");
        return false;
    }
    return true;
}

bool CalibrationScannerModel::setWorkInfo(int kind)
{
    if (calibMgr->setWorkInfo(kind) != 0) {
        logger->error("CalibrationScannerModel::setWorkInfo error");
        return false;
    }
    return true;
}

void CalibrationScannerModel::loadMarkConfigs()
{
    nl::CalibConfigValues values;
    calibMgr->getCalibConfig(values);
    int type = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        type = deviceType;
    }
    // The plans are gathered in a local map without the lock and put in place together with the
    // settings under one lock, so a reader never meets settings of one load beside plans of
    // another.
    std::map<int, nl::CalibStepPlan> plans;
    // plans[kind] creates an entry for each kind from 0 to 4 even when the manager fills in
    // nothing. A kind without steps is therefore an empty plan, not a missing one, and callers
    // have to test for both.
    for (int kind = 0; kind <= 4; ++kind)
        calibMgr->getMarkConfigs(type, kind, plans[kind]);
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    settings = values;
    // The step signal and the pages hand on pointers into the plans (a
    // pose's, a group's) and read them on the GUI thread, while a new
    // algorithm chosen on the frame thread reloads the plans. The plans a
    // reload replaces are kept, unchanged (a moved map keeps its nodes), for
    // as long as the model lives, so that no such pointer dangles; a reload
    // is rare and a set of plans small.
    replacedMarkConfigs.push_back(std::move(markConfigs));
    markConfigs = std::move(plans);
}

// ---- type and pose control ----

void CalibrationScannerModel::setCheckType(int type, bool flag)
{
    (void)flag;
    int current = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        if (!initialised)
            return;
        // A value outside 1 to 3 becomes type 0, so 4 or -1 ends the capture instead of selecting
        // a plan.
        checkType = (type >= nl::CalibTypeCheck && type <= nl::CalibTypeCalibration) ? type : nl::CalibTypeNone;
        current = checkType;
    }
    // Runs after the lock is released, because it waits for the saver and empties folders on disk;
    // delivery threads that need the lock would stall for that long. Type 0 passes through here
    // too, and resetCapture then stops the saver this call has started.
    prepareCapture();
    if (current != nl::CalibTypeNone)
        beginStep();
    else
        resetCapture();
}

QStringList CalibrationScannerModel::frameFolders(int type) const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    QStringList folders;
    if (type < nl::CalibTypeCheck || type > nl::CalibTypeCalibration || serialDir.isEmpty())
        return folders;
    // For a laser scanner, type 1 gives "check" and "laserPlane/chkD0" to "chkD2" under the unit's
    // folder; types 2 and 3 give "image" and "laserPlane/imgD0" to "imgD2". Since 2 and 3 share
    // their folders, starting one removes the frame files of the other.
    const QString unit = serialFolder();
    const bool check = type == nl::CalibTypeCheck;
    folders << QStringLiteral("%1/%2").arg(unit, check ? QStringLiteral("check") : QStringLiteral("image"));
    if (deviceType == nl::kCalibDeviceTypeLaser) {
        const QString laser = unit + QStringLiteral("/laserPlane");
        const QString prefix = check ? QStringLiteral("chkD") : QStringLiteral("imgD");
        for (int direction = 0; direction < 3; ++direction)
            folders << QStringLiteral("%1/%2%3").arg(laser, prefix).arg(direction);
    }
    return folders;
}

void CalibrationScannerModel::prepareCapture()
{
    // Frames still queued belong to the folders about to be emptied.
    checkFrameSaver.stopAndFlush();
    int type = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        stepIndexes.clear();
        currentIndex = -1;
        imageIndex = 0;
        laserCaptureCount = 0;
        savedNumberOfStep.clear();
        frameGroups.clear();
        laserGroups.clear();
        // The index operator adds an empty plan for a type that has none; stepIndexes then stays
        // empty and currentIndex stays -1.
        const nl::CalibStepPlan& plan = markConfigs[checkType];
        // The set sorts the pose indexes, and nextStep walks them in ascending order. markConfigAt
        // looks a pose up by its plan key, so the key and the index of an entry have to agree.
        for (const auto& entry : plan)
            stepIndexes.insert(entry.second.index);
        if (!stepIndexes.empty())
            currentIndex = *stepIndexes.begin();
        gateErrorCount = 0;
        type = checkType;
    }
    // A type starts from empty folders: frames of an earlier run must not
    // pass for this run's (the checks read every file of the folder).
    emptyFrameFolders(type);
    // Started only after the folders are emptied, so the removal cannot catch a file written for
    // the new run.
    checkFrameSaver.start(QThread::InheritPriority);
}

bool CalibrationScannerModel::emptyFrameFolders(int type)
{
    // A folder that cannot be created makes the result false, but the remaining folders are still
    // handled. A file that cannot be removed is logged and leaves the result as it is.
    bool made = true;
    for (const QString& folder : frameFolders(type)) {
        QDir dir(folder);
        if (!dir.exists() && !QDir().mkpath(folder)) {
            logger->error("CalibrationScannerModel: cannot create the frame folder {}", folder.toStdString());
            made = false;
            continue;
        }
        const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : files) {
            if (isFrameFileName(name) && !dir.remove(name))
                logger->error("CalibrationScannerModel: cannot remove {}", dir.filePath(name).toStdString());
        }
    }
    return made;
}

void CalibrationScannerModel::beginStep()
{
    // The first pose is announced with frames paused, until resumeFrames or resumeFramesForCapture
    // is called. nextStep goes straight to startStep and leaves the pause state alone.
    pauseFrames();
    startStep();
}

void CalibrationScannerModel::startStep()
{
    nl::CalibMarkConfig config;
    const nl::CalibMarkConfig* configPointer = nullptr;
    int type = 0;
    int index = -1;
    int unitType = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        configPointer = currentMarkConfig();
        // The values are copied under the lock because the camera calls below run without it. The
        // signal carries the pointer into the plan, which stays valid after a reload because
        // replaced plans are kept.
        if (configPointer)
            config = *configPointer;
        type = checkType;
        index = currentIndex;
        unitType = deviceType;
    }
    // Without a pose at currentIndex no camera property is written, and the signal goes out with a
    // null pointer, which receivers have to expect.
    if (configPointer) {
        if (CameraManager* cameraManager = camera()) {
            cameraManager->setProperty(0, 1, nl::PropertyValue::fromFloat(static_cast<float>(config.gain)), 0);
            cameraManager->setProperty(0, 0, nl::PropertyValue::fromFloat(static_cast<float>(config.exposure)), 0);
        }
        NL_INFO << "[calibration] start step: " << index << ", IR Exposure: " << config.exposure
                << ", Gain: " << config.gain;
        // A pose that does not ask for automatic colour exposure leaves the property untouched, so
        // the setting of an earlier pose stays in force.
        if (config.rgbAutoExposure) {
            if (CameraManager* cameraManager = camera())
                cameraManager->setProperty(1, 2, nl::PropertyValue::fromFloat(1.0f), 0);
            NL_INFO << "[calibration] start step: " << index << ", RGB Auto Exposure: " << 1;
        }
        if (unitType == nl::kCalibDeviceTypeLaser) {
            if (CameraManager* cameraManager = camera())
                cameraManager->setProperty(1, 38, nl::PropertyValue::fromInt32(4000), 0);
        }
    }
    emit sigStepStart(static_cast<nl::CalibType>(type), index, configPointer);
}

void CalibrationScannerModel::nextStep()
{
    int type = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        // After the last pose currentIndex is -1, which is never in the set for a finished walk,
        // so a further call returns here and sigScanEnd is not sent twice.
        if (checkType == nl::CalibTypeNone || stepIndexes.count(currentIndex) == 0)
            return;
        // With the indexes 0, 2 and 5, a call at 2 moves to 5; a call at 5 finds nothing higher,
        // sets -1 and ends the scan. Gaps in the numbering therefore do no harm.
        const auto next = stepIndexes.upper_bound(currentIndex);
        if (next != stepIndexes.end()) {
            currentIndex = *next;
            type = nl::CalibTypeNone;
        } else {
            currentIndex = -1;
            type = checkType;
        }
    }
    // type doubles as the outcome: 0 means another pose follows, any other value is the type whose
    // scan has ended. The signals go out after the lock is released, so directly connected slots
    // do not run under it.
    if (type == nl::CalibTypeNone)
        startStep();
    else
        emit sigScanEnd(static_cast<nl::CalibType>(type));
}

void CalibrationScannerModel::resetCapture()
{
    // Pausing comes before the flush, so that fewer frames can still be queued behind it.
    // checkType and savedNumberOfStep keep their values.
    pauseFrames();
    checkFrameSaver.stopAndFlush();
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    currentIndex = -1;
    imageIndex = 0;
    laserCaptureCount = 0;
    stepIndexes.clear();
    frameGroups.clear();
    laserGroups.clear();
}

void CalibrationScannerModel::pauseFrames()
{
    // Sets a flag and returns at once: it neither stops the camera stream nor waits for a delivery
    // already in progress.
    framesPaused.store(true);
}

void CalibrationScannerModel::resumeFrames()
{
    framesPaused.store(false);
}

void CalibrationScannerModel::resumeFramesForCapture()
{
    // The laser property gets the same value as in startStep, and gets it before the frames are
    // let through, so the capture does not begin on another setting.
    if (getDeviceType() == nl::kCalibDeviceTypeLaser) {
        if (CameraManager* cameraManager = camera())
            cameraManager->setProperty(1, 38, nl::PropertyValue::fromInt32(4000), 0);
    }
    resumeFrames();
}

void CalibrationScannerModel::setStepOption(bool option)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    stepOption = option ? 1 : 0;
}

void CalibrationScannerModel::setNearCamera(bool nearSelected)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    nearCamera = nearSelected;
}

void CalibrationScannerModel::setPracticeMode(bool practice)
{
    practiceMode.store(practice);
}

// ---- queries ----

int CalibrationScannerModel::getStateCode()
{
    return calibMgr->getBoardCode();
}

std::string CalibrationScannerModel::getConfigPath()
{
    return calibMgr->getConfigPath();
}

int CalibrationScannerModel::getTargetCircleInfo(std::vector<std::pair<int, int>>& circles)
{
    return calibMgr->getTargetCircleInfo(circles);
}

const nl::CalibStepPlan* CalibrationScannerModel::planOfType(int type) const
{
    // The lock ends on return, yet the pointer stays usable: a reload moves the old plans aside
    // instead of changing them. A pointer held across a reload shows the old plan, so callers
    // should fetch it again to see the new one.
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    const auto it = markConfigs.find(type);
    return it == markConfigs.end() ? nullptr : &it->second;
}

const nl::CalibMarkConfig* CalibrationScannerModel::markConfigAt(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    const nl::CalibStepPlan* plan = planOfType(checkType);
    if (!plan)
        return nullptr;
    const auto it = plan->find(index);
    return it == plan->end() ? nullptr : &it->second;
}

const nl::CalibMarkConfig* CalibrationScannerModel::currentMarkConfig() const
{
    // The lookups nest: currentStep calls this method, which calls markConfigAt, which calls
    // planOfType, and each takes captureMutex. That works because the mutex is recursive; a plain
    // one would deadlock. Holding it across the chain also keeps type, index and plan consistent.
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    return markConfigAt(currentIndex);
}

int CalibrationScannerModel::currentStep() const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    const nl::CalibMarkConfig* config = currentMarkConfig();
    return config ? config->step : -1;
}

const nl::CalibMarkConfig* CalibrationScannerModel::firstMarkConfig() const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    // Reads the accuracy check plan whatever type is current, and takes its entry with the lowest
    // key.
    const nl::CalibStepPlan* plan = planOfType(nl::CalibTypeCheck);
    if (!plan || plan->empty())
        return nullptr;
    return &plan->begin()->second;
}

std::vector<int> CalibrationScannerModel::stepsOfType(int type) const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    std::vector<int> steps;
    const nl::CalibStepPlan* plan = planOfType(type);
    if (!plan)
        return steps;
    // Keeps each step once, in the order of its first pose. Poses with the steps 0, 0, 1, 0, 2
    // give 0, 1, 2; the search through the whole list is needed because a step may return after
    // another one.
    for (const auto& entry : *plan) {
        if (std::find(steps.begin(), steps.end(), entry.second.step) == steps.end())
            steps.push_back(entry.second.step);
    }
    return steps;
}

int CalibrationScannerModel::nextStepOf(int type, int step) const
{
    if (step < 0 || !planOfType(type))
        return 0;
    const std::vector<int> steps = stepsOfType(type);
    const auto it = std::find(steps.begin(), steps.end(), step);
    if (it == steps.end())
        return 0;
    // With the steps 0, 1 and 3, step 1 leads to 3, and the last step 3 leads to 4, a number
    // outside the plan that tells the caller the steps are used up. A negative or unknown step,
    // such as 2, gives 0.
    return it + 1 == steps.end() ? step + 1 : *(it + 1);
}

std::map<int, const nl::CalibMarkConfig*> CalibrationScannerModel::getMarkConfigMap(int step) const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    std::map<int, const nl::CalibMarkConfig*> configs;
    const nl::CalibStepPlan* plan = planOfType(checkType);
    if (!plan)
        return configs;
    // Collects the poses of one step in the current type, keyed by pose index. The pointers lead
    // into the plan, so they follow the same lifetime rule as those of planOfType.
    for (const auto& entry : *plan) {
        if (entry.second.step == step)
            configs[entry.second.index] = &entry.second;
    }
    return configs;
}

int CalibrationScannerModel::getCalibSetting()
{
    // Asks the manager afresh instead of reading the stored settings, so the width can be newer
    // than the one in settingsSnapshot.
    nl::CalibConfigValues values;
    calibMgr->getCalibConfig(values);
    return values.frameWidth;
}

nl::CalibConfigValues CalibrationScannerModel::settingsSnapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    return settings;
}

QString CalibrationScannerModel::serialFolder() const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    // With an empty serialDir the result is the work folder itself plus "/". frameFolders returns
    // early in that case, which keeps the emptying of frame folders away from the work folder.
    return QString::fromStdString(settings.WorkDir) + QStringLiteral("/") + serialDir;
}

// ---- callbacks of the manager ----

bool CalibrationScannerModel::saveCalibrationJsonHook(bool useNew)
{
    int type = 0;
    std::string dir;
    {
        // Type and folder are copied so that the manager copies its files without captureMutex
        // being held.
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        type = deviceType;
        dir = serialDir.toStdString();
    }
    return calibMgr->copyAlgorithmConfig(type, applicationFolder(), dir, useNew);
}

bool CalibrationScannerModel::onNewAlgorithm(bool chosen)
{
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        // Cleared for either answer, so that the flag does not carry over from an earlier choice;
        // below it is set again only for the near camera of the companion scanner.
        nearPropertyApplied = false;
    }
    if (!chosen)
        return true;
    // The order counts: the manager loads the new steps, loadMarkConfigs takes them over, and
    // beginStep then announces the current pose. Announcing it earlier would send the exposure and
    // gain of the old plan.
    calibMgr->loadNewStepConfig(applicationFolder());
    loadMarkConfigs();
    beginStep();
    int type = 0;
    int luminance = 48;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        type = deviceType;
        luminance = settings.luminance;
    }
    if (type == CalibSharedTables::kCompanionNearType) {
        if (CameraManager* cameraManager = camera()) {
            nl::PropertyValue value;
            value.setInt32(0, 0);
            value.setInt32(4, 4);
            value.setInt32(8, luminance);
            cameraManager->setProperty(0, 15, value, 0);
        }
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        nearPropertyApplied = true;
    }
    // Sent last, so a directly connected receiver finds the new plans loaded, the pose announced
    // and nearPropertyApplied up to date.
    emit sigAutoCheckClibFinished(true);
    return true;
}
