#pragma once

#include <QString>
#include <QStringList>
#include <QValidator>
#include <QVector>

#include <cstdint>
#include <string>

// What the scanner settings dialog decides, apart from the widgets: the
// Wi-Fi input rules, which rows and controls a scanner gets, the firmware
// offer, when confirming counts as a change and what it writes.
namespace devicesettingrules {

// ---- Wi-Fi input ----

// A network name holds at most 32 bytes (UTF-8); a password 8 to 63
// printable ASCII characters (WPA2 passphrase).
constexpr int kSsidMaxBytes = 32;
constexpr int kPasswordMinLength = 8;
constexpr int kPasswordMaxLength = 63;

// Verdicts on a whole text: false for an empty text and for a space followed
// by nothing but white space.
bool ssidValid(const QString& text);
bool passwordValid(const QString& text);

// Typing rules: the SSID edit refuses a text beyond 32 UTF-8 bytes; the
// password edit refuses characters other than printable ASCII and a 64th
// character, and takes fewer than 8 while typing.
class SsidValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class PasswordValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// ---- what a scanner gets ----

// Series codes whose scanners have no Wi-Fi settings page ("0H3", "0H1",
// "1H4", "0L1"/"3L1").
bool wifiTabDisabled(int series);
// Series whose Wi-Fi radios and edits are disabled and emptied ("0H3", "1H4").
bool wifiControlsLocked(int series);
// The Host role is not offered to the model named "KEV".
bool hostRadioEnabled(const QString& modelName);
// Model indices that may carry a gyro (asked of the scanner).
bool gyroModel(int modelIndex);

// Edits are disabled in Host mode (1) with the password switch off.
bool editsEnabled(int wifiMode, bool switchOn);
// The region row: Host mode over USB (connect mode 0).
bool regionRowShown(int connectMode, int wifiMode);

// The codes of the scanner's region list text: trimmed, split at every
// single space (empty pieces kept).
QVector<QString> parseRegionList(const std::string& text);

// The firmware rows of the basic page.
struct FirmwareOfferView
{
    bool tipShown = false;
    // Tip "already the latest" (true) or "firmware available: target".
    bool upToDate = false;
    QString target;
    bool updateShown = false;
    bool warningShown = false;
};
// recordFound / recordConnectMode: the scanner's online record; hasOffer
// and target: the upgrade manager's offer for its serial and firmware;
// method: the manager's upgrade method.
FirmwareOfferView firmwareOfferView(bool recordFound, int recordConnectMode, bool hasOffer, const QString& target,
                                    const QString& firmware, int method);

// Widths in pixels: the credential edits and tips beside the wider of the
// two labels, and the region combo box beside the region label.
int credentialEditWidth(int widestLabelWidth);
int regionComboWidth(int regionLabelWidth);

// ---- confirming ----

// What the scanner holds; a read that failed leaves its part unknown.
struct DeviceWifi
{
    bool modeRead = false;
    int mode = -1;
    bool paramsRead = false;
    std::string ssid;
    std::string password;
    bool passwordFlag = false;
};

// What the page shows.
struct WifiChoice
{
    int mode = -1;  // 1 Host, 0 Client, -1 neither radio chosen
    QString ssid;
    QString password;
    bool switchOn = false;
    // The region the scanner reported (empty when unknown) and the code at
    // the combo box's current index.
    QString currentRegion;
    QString comboRegion;
};

// Whether confirming writes: any difference, a reported region other than
// the one selected, or a device state that could not be read.
bool settingsChanged(const WifiChoice& choice, const DeviceWifi& device);

// The password flag written: false only in Host mode with the switch off.
bool passwordFlagToWrite(int mode, bool switchOn);

// The results of the writes (0 success); a region that was not written
// counts as success.
struct WriteResults
{
    std::int32_t mode = 0;
    std::int32_t params = 0;
    std::int32_t region = 0;
};
// Source texts (for translation) of the settings that failed, in the order
// written; empty when all succeeded.
QStringList failedWrites(const WriteResults& results);

} // namespace devicesettingrules
