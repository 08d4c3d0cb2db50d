#pragma once

#include "AlgoParameters.h"
#include "ScanParamThreshold.h"
#include "ScanSceneParam.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

class JsonConfig;

// Typed access to the user configuration file "naloscan.cfg", and the
// readers of the parameter files that lie beside the program.
//
// Every accessor is static and asks the process-wide store at once; nothing
// is cached, and a setter's value is seen by the next getter at once (the
// store writes the file later). Getters that take a default return it for a
// missing key, JSON null or a value of another type; an integer key holding a
// number with a fraction reads as the default too. Getters without a default
// argument supply their own (false, 0, 0.0 or the empty text).
//
// Read-modify-write accessors (recent projects, prompts, per-name and
// per-serial maps) are not atomic as a whole: callers on several threads
// that change the same key must serialise those calls.
class NaloScanConfig : public QObject
{
    Q_OBJECT

public:
    explicit NaloScanConfig(QObject* parent = nullptr);

    // The store of the user configuration file, created on first use.
    static JsonConfig& jsonConfig();

    // ---- Group "common" ----

    static bool getAlgorithmLogSwitch();
    static bool getChoosePrjSavePath();
    static void setChoosePrjSavePath(bool value);
    static QString getCurSelectionGPUName(const QString& defaultValue);
    static void setCurSelectionGPUName(const QString& value);
    static int getDepthSettingsStatus(int defaultValue);
    static void setDepthSettingsStatus(int value);
    static bool getDisplayFullImage();
    static bool getDisplayY8Y8Image();
    static bool getEnvironmentCheckFlag();
    static void setEnvironmentCheckFlag(bool value);
    static int getEnvironmentCheckResult();
    static void setEnvironmentCheckResult(int value);
    static bool getExperienceDialog(bool defaultValue);
    static void setExperienceDialog(bool value);
    static bool getFrameLogSwitch();
    static bool getFullDump();
    static bool getHardWareAcc(bool defaultValue);
    static void setHardWareAcc(bool value);
    static bool getIsFirstFillHoles(bool defaultValue);
    static void setIsFirstFillHoles(bool value);
    // An empty stored text also gives the default.
    static QString getLanguage(const QString& defaultValue);
    static void setLanguage(const QString& value);
    static int getLearnVersion(int defaultValue);
    static void setLearnVersion(int value);
    static QString getLightingDirection();
    static void setLightingDirection(const QString& value);
    static int getLineCalculateMode1(int defaultValue);
    static void setLineCalculateMode1(int value);
    static int getMButtonKey(int defaultValue);
    static void setMButtonKey(int value);
    static QString getOpenPath(const QString& defaultValue);
    static void setOpenPath(const QString& value);
    // Link of the firmware-update service; empty (use the built-in endpoint)
    // unless the stored text is an https link with a host.
    static QString getOtaServerLink();
    static double getPlanarFiltraionRatio(double defaultValue);
    static void setPlanarFiltraionRatio(double value);
    static bool getProjectDemoFlag();
    static void setProjectDemoFlag(bool value);
    // Link of the application version check; same rule as getOtaServerLink.
    static QString getNaloServerLink();
    static QString getNaloscanVersion();
    static void setNaloscanVersion(const QString& value);
    // An empty stored text also gives the default.
    static QString getSavePath(const QString& defaultValue);
    // The folder projects go into: the save path, by default "Projects"
    // under the per-user data folder.
    static QString projectsFolder();
    static void setSavePath(const QString& value);
    static QString getScreenshotPath(const QString& defaultValue);
    static void setScreenshotPath(const QString& value);
    static bool getStartPageMaximun();
    static void setStartPageMaximun(bool value);
    // 1280 by 800 when nothing usable is stored.
    static QSize getStartPageSize();
    static void setStartPageSize(const QSize& size);
    static bool getTurntableColorStatus(bool defaultValue);
    static void setTurntableColorStatus(bool value);
    static QString getVersionDigitalZoom();
    static void setVersionDigitalZoom(const QString& value);
    static QString getVersionLightdirection();
    static void setVersionLightdirection(const QString& value);
    static QString getVersionSmoothPen();
    static void setVersionSmoothPen(const QString& value);
    static bool getVsdkSwitch();

    static QString getCourseUrl(const QString& defaultValue);
    static void setCourseUrl(const QString& value);
    // The example project's download server (common/demoServerLink); empty
    // when none is set: there is no built-in address.
    static QString getDemoServerLink();
    static void setDemoServerLink(const QString& value);
    static QString getEmail(const QString& defaultValue);
    static void setEmail(const QString& value);
    static double getEnvironmentCheckOPS();
    static void setEnvironmentCheckOPS(double value);
    static bool getFeatureMarkerStreamSwitch();
    static bool getGpuCheckFlag(bool defaultValue);
    static void setGpuCheckFlag(bool value);
    static bool getGuide(bool defaultValue);
    static void setGuide(bool value);
    static int getOperatorRecordNum(int defaultValue);
    static void setOperatorRecordNum(int value);
    static QString getPowerTipsVersion();
    static void setPowerTipsVersion(const QString& value);
    static int getShowNaloPalTips(int defaultValue);
    static void setShowNaloPalTips(int value);
    static QString getServerDeploy();
    static bool getSurveyBtn(bool defaultValue);
    static void setSurveyBtn(bool value);
    static int getTemperatureUnitType(int defaultValue);
    static void setTemperatureUnitType(int value);

    // Hotkeys ("common", "hotkeys": name to key sequence text).
    static QString getHotkey(const QString& name);
    static void setHotkey(const QString& name, const QString& sequence);
    static QMap<QString, QString> getHotkeys();

    // Recent projects: paths of project files in native separators, most
    // recent first, without duplicates.
    static QStringList getRecentProjects();
    // Moves the path to the most recent place (adds it when new).
    static void addRecentProject(const QString& path);
    // Removes the first occurrence of the path; writes nothing when absent.
    static void removeRecentProject(const QString& path);
    static void clearRecentProjects();
    // Replaces the whole list in one write; mostRecentFirst as
    // getRecentProjects gives it.
    static void setRecentProjects(const QStringList& mostRecentFirst);

    // One-time prompts already shown.
    static bool isInGuideList(const QString& name);
    static void addToGuideList(const QString& name);
    static void clearGuideList();

    // ---- Groups "firmware", "gyro" and "log" ----

    static QString getFirmwareSkipVersion(const QString& serial);
    static void setFirmwareSkipVersion(const QString& serial, const QString& version);
    static QString getFirmwareVersion(const QString& serial);
    static void setFirmwareVersion(const QString& serial, const QString& version);
    static QString getFirmwarePackageName(const QString& serial);
    static void setFirmwarePackageName(const QString& serial, const QString& name);
    static QString getLastestConnectedfirmware();
    static void setLastestConnectedfirmware(const QString& value);
    static int getIgnoreTimestamp(const QString& serial);
    static void setIgnoreTimestamp(const QString& serial, int timestamp);
    static int getLogLevel(int defaultValue);
    static void setLogLevel(int level);
    static QString getLogFile(const QString& defaultValue);
    static void setLogFile(const QString& value);

    // ---- Group "parts/twoAxisTurntable" ----

    static int getTurntableStepAngle(int defaultValue);
    static void setTurntableStepAngle(int value);
    static int getTurntableTurnSpeed(int defaultValue);
    static void setTurntableTurnSpeed(int value);
    static bool getTurntableClockwise(bool defaultValue);
    static void setTurntableClockwise(bool value);
    static int getTurntableZAxisSpeed(int defaultValue);
    static void setTurntableZAxisSpeed(int value);
    // Angle entries 1 to 5 of the scan plan. Entry 1 reads 0 where the
    // lookup would give -99 (the mark of an entry that is switched off).
    static int getTurntableAngle(int entry, int defaultValue);
    static void setTurntableAngle(int entry, int angle);
    // Stores null under all five entries.
    static void resetTurntableAngles();

    // ---- Per-name maps of the edit pages (names "default", "current") ----

    static double getMeshIsolatedProportion(const QString& name, double defaultValue);
    static void setMeshIsolatedProportion(const QString& name, double value);
    static double getMeshSharpStrength(const QString& name, double defaultValue);
    static void setMeshSharpStrength(const QString& name, double value);
    static int getMeshSmoothIterations(const QString& name, int defaultValue);
    static void setMeshSmoothIterations(const QString& name, int value);
    static double getMeshSmoothLevel(const QString& name, double defaultValue);
    static void setMeshSmoothLevel(const QString& name, double value);
    static double getMeshingLevel(const QString& name, double defaultValue);
    static void setMeshingLevel(const QString& name, double value);
    static int getMeshingProportion(const QString& name, int defaultValue);
    static void setMeshingProportion(const QString& name, int value);
    static double getMeshTriangleEdgeLen(const QString& name, double defaultValue);
    static void setMeshTriangleEdgeLen(const QString& name, double value);
    static double getFuseQuality(const QString& name, double defaultValue);
    static void setFuseQuality(const QString& name, double value);
    static double getFuseSpacing(const QString& name, double defaultValue);
    static void setFuseSpacing(const QString& name, double value);
    static int getPointCloudIsolatedAngle(const QString& name, int defaultValue);
    static void setPointCloudIsolatedAngle(const QString& name, int value);
    static int getPointCloudIsolatedRadius(const QString& name, int defaultValue);
    static void setPointCloudIsolatedRadius(const QString& name, int value);
    static double getPointCloudIsolatedProportion(const QString& name, double defaultValue);
    static void setPointCloudIsolatedProportion(const QString& name, double value);
    static double getOverlapDetectionSpacing(const QString& name, double defaultValue);
    static void setOverlapDetectionSpacing(const QString& name, double value);
    static int getPointCloudSmoothIterations(const QString& name, int defaultValue);
    static void setPointCloudSmoothIterations(const QString& name, int value);
    static int getPointCloudSmoothRadius(const QString& name, int defaultValue);
    static void setPointCloudSmoothRadius(const QString& name, int value);
    static double getSimplifyWeight(const QString& name, double defaultValue);
    static void setSimplifyWeight(const QString& name, double value);

    // Group "edit/common".
    static int getModelBackColor(int defaultValue);
    static void setModelBackColor(int value);
    static int getModelSetting(int defaultValue);
    static void setModelSetting(int value);
    static int getViewSetting(int defaultValue);
    static void setViewSetting(int value);

    // ---- Groups "scan", "scanScene" and "scanner" ----

    static bool getAudioWarn(bool defaultValue);
    static void setAudioWarn(bool value);
    static bool getScanGuide(bool defaultValue);
    static void setScanGuide(bool value);
    static QList<ScanSceneParam> getScanSceneList();
    static void setScanSceneList(const QList<ScanSceneParam>& scenes);
    static ScanSceneParam getLastSceneParam();
    static void setLastSceneParam(const ScanSceneParam& scene);
    // Every member of "scanScene", each value a QVariant holding its
    // QJsonValue unconverted.
    static QMap<QString, QVariant> getScanScenes();
    static void setScanScenes(const QMap<QString, QVariant>& scenes);
    static int getWifiChannel(int defaultValue);
    static void setWifiChannel(int value);
    static int getWifiMode();
    static void setWifiMode(int value);

    // ---- Group "designApp": the separately installed design application ----
    // Each getter gives its default for a missing or unusable value.

    // The vendor key of its installation record (after
    // "SOFTWARE\WOW6432Node\"); blanks around it dropped.
    static QString getDesignAppVendorKey();
    // The executable's file name inside the recorded folder; only a plain
    // file name (no separators, not "." or "..") is taken.
    static QString getDesignAppExecutable();
    // The maker's pages about it, for "zh_CN" and for every other language;
    // only an https link with a host is taken.
    static QString getDesignAppChinesePage();
    static QString getDesignAppInternationalPage();

    // ---- Operations that are not settings of the file ----

    // The global-marker library project below the default project folder.
    static QString getGlobalMarkerLibraryPath();
    // "guideVersion" of "paramCarriedbyPacket.json".
    static int getGuideVersion(int defaultValue);
    static void setGuideVersion(int version);
    // 1.0, 1.5, 2.0, 2.5 or 3.0 for a screen of that many pixels.
    static float scaleFactorForScreen(int width, int height);
    static bool isDeviceFeatureEnabled();
    // Whether the serial belongs to the special production batch that the
    // scan parameters and the calibration treat as model code "3L1".
    static bool isSpecialBatchSerial(const QString& serial);
    // The calibration's name for the same device-batch test (two serial
    // intervals and a list): true for a serial of the special batch.
    static bool isListedSerial(const QString& serial);

    // ---- Parameter files beside the program ----
    // A path "relative to the program" begins with "/" and is appended to
    // QCoreApplication::applicationDirPath(). The readers never throw: on
    // failure they log and give a neutral result.

    // "/config/algoParameters.json" (scrambled); every field 0 on failure.
    static AlgoParameters readAlgoParameters();
    // The per-user copy "<config>/cameraparam/brightnessGainMap.json" that
    // the device layer keeps, else the scrambled file at fallbackPath under
    // the program folder. Members of the file replace the entries of the
    // same name in out; out is unchanged on failure.
    static void readBrightnessGainMap(QString fallbackPath, QMap<QString, QMap<int, int>>& out);
    // The per-user copy "<config>/config/paramCarriedbyPacket.json" when it
    // exists and parses, else "/config/paramCarriedbyPacket.json" under the
    // program folder; an empty object on failure.
    static QJsonObject readParamCarriedbyPacket();
    // Writes the document to the per-user copy (the program folder is
    // read-only). Returns false, with the file unchanged, when it cannot be
    // written.
    static bool writeParamCarriedbyPacket(QJsonDocument document);
    // The unscrambled bytes of the file; out is unchanged on failure.
    static void readSDKconfigData(QString relativePath, QByteArray& out);
    // "supportDeviceSerVector" of "/config/supportedDeviceSerial.json".
    static QStringList readSupportedDeviceSerial();
    // The scanners' access key: setting "device"/"accessKey" when it holds
    // 16 lower-case hexadecimal digits, else the built-in key. Never logged.
    static std::string deviceAccessKey();

    // ---- Outside services: nothing of them is built in ----

    // Group "feedback": the mailbox the feedback form sends to over SMTP
    // with TLS from the first byte. Every value ships empty; the form then
    // reports that mail is not set up. The password is read for the send
    // only and never logged.
    struct FeedbackMail
    {
        QString host;        // "smtpHost"
        int port = 465;      // "smtpPort"
        QString sender;      // "sender", also the login name
        QString password;    // "password"
        QString recipient;   // "recipient"
        QString caFile;      // "caFile": PEM authorities besides the system's
        qint64 attachmentLimit = 20LL * 1024 * 1024;  // "attachmentLimitBytes", all attachments together
        int replyWaitMs = 30000;  // "replyWaitMs": each of the three waits
        bool isSetUp() const { return !host.isEmpty() && !sender.isEmpty() && !recipient.isEmpty(); }
    };
    static FeedbackMail feedbackMail();
    // Group "common", key "surveyUrl": the survey page the rating prompt
    // opens; only an https address is used (empty by default).
    static QString surveyUrl();
    // Group "analytics", keys "endpoint" (an https address, or http on this
    // machine) and "token":
    // empty by default, and then no usage data is sent.
    static QString analyticsEndpoint();
    static QString analyticsToken();
    // Unscrambles (and, applied again, scrambles) data in place with the two
    // keys of the settings group "paramFiles" ("scrambleKey1", 16 hex digits,
    // and "scrambleKey2", 18 hex digits; the built-in keys when absent or
    // malformed). The keys are read once, on first use.
    static void unscrambleParamData(QByteArray& data);

    // Adds to out the records of the serial's model from the scrambled scan
    // parameter file (scan mode, then accuracy, then record name), or the
    // default "000" records when the file has none for the model.
    static void readScanParamThreshold(QString relativePath, QString serial,
        QMap<QString, QMap<QString, QMap<QString, ScanParamThreshold>>>& out);

private:
    // The conversions every plain getter uses (see the class comment).
    static QJsonValue storedValue(const QString& group, const QString& key);
    static bool boolValue(const QString& group, const QString& key, bool defaultValue);
    static int intValue(const QString& group, const QString& key, int defaultValue);
    static double doubleValue(const QString& group, const QString& key, double defaultValue);
    static QString stringValue(const QString& group, const QString& key, const QString& defaultValue);
    static void store(const QString& group, const QString& key, const QJsonValue& value);

    // Per-name and per-serial maps: the object under group and key.
    static QJsonValue mapEntry(const QString& group, const QString& key, const QString& name);
    static void setMapEntry(const QString& group, const QString& key, const QString& name, const QJsonValue& value);

    // The integer rule of the getters: a JSON number without a fraction that
    // fits an int, else the default.
    static int toIntOr(const QJsonValue& value, int defaultValue);
};
