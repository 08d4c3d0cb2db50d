/*
 * Holds the settings dialog's decisions as functions without state, so each result depends only on
 * the arguments. The validators judge a text while it is typed, and ssidValid and passwordValid
 * judge the whole text more strictly. The rest turn series codes, modes and read results into what
 * is shown, enabled or written.
 */
#include "DeviceSettingRules.h"

#include <QRegularExpression>

namespace devicesettingrules {

namespace {

// A space followed by nothing but white space.
bool onlyLeadingSpace(const QString& text)
{
    static const QRegularExpression blank(QStringLiteral("^ [\\s]*$"));
    return blank.match(text).hasMatch();
}

bool printableAscii(const QString& text)
{
    // Characters outside the BMP fail too, as their surrogates lie above 0x7e. An empty text
    // passes, so callers check the length.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ssidValid(const QString& text)
{
    // The limit counts bytes: ten Chinese characters of 3 bytes each make 30 and pass, eleven make
    // 33 and fail.
    return !text.isEmpty() && text.toUtf8().size() <= kSsidMaxBytes && !onlyLeadingSpace(text);
}

bool passwordValid(const QString& text)
{
    return text.size() >= kPasswordMinLength && text.size() <= kPasswordMaxLength && printableAscii(text) &&
           !onlyLeadingSpace(text);
}

QValidator::State SsidValidator::validate(QString& input, int&) const
{
    if (input.toUtf8().size() > kSsidMaxBytes) {
        return Invalid;
    }
    // Empty is Intermediate so that the field can be cleared while editing. A text of blanks is
    // Acceptable here and fails only in ssidValid.
    return input.isEmpty() ? Intermediate : Acceptable;
}

QValidator::State PasswordValidator::validate(QString& input, int&) const
{
    if (input.size() > kPasswordMaxLength || !printableAscii(input)) {
        return Invalid;
    }
    return input.size() < kPasswordMinLength ? Intermediate : Acceptable;
}

bool wifiTabDisabled(int series)
{
    return series == 0x50000 || series == 0x60000 || series == 0xf0000 || series == 0x200000;
}

bool wifiControlsLocked(int series)
{
    return series == 0x50000 || series == 0xf0000;
}

bool hostRadioEnabled(const QString& modelName)
{
    return modelName != QLatin1String("KEV");
}

bool gyroModel(int modelIndex)
{
    switch (modelIndex) {
    case 3:
    case 15:
    case 16:
    case 19:
    case 21:
    case 22:
        return true;
    default:
        return false;
    }
}

bool editsEnabled(int wifiMode, bool switchOn)
{
    return !(wifiMode == 1 && !switchOn);
}

bool regionRowShown(int connectMode, int wifiMode)
{
    return connectMode == 0 && wifiMode == 1;
}

QVector<QString> parseRegionList(const std::string& text)
{
    QVector<QString> codes;
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty()) {
        return codes;
    }
    // "CN  US" with two spaces gives "CN", "" and "US". The empty text returned earlier because
    // split would turn it into one empty piece.
    for (const QString& piece : trimmed.split(QLatin1Char(' '))) {
        codes.append(piece);
    }
    return codes;
}

FirmwareOfferView firmwareOfferView(bool recordFound, int recordConnectMode, bool hasOffer, const QString& target,
                                    const QString& firmware, int method)
{
    FirmwareOfferView view;
    // Without a usable offer the default view goes back, with every row hidden.
    if (!recordFound || recordConnectMode != 0 || !hasOffer) {
        return view;
    }
    view.tipShown = true;
    view.target = target;
    view.upToDate = target == firmware;
    view.updateShown = !view.upToDate;
    // With target "2.0", firmware "1.0" and method 0, the tip, update button and warning all show;
    // equal versions leave only the tip.
    view.warningShown = !view.upToDate && method == 0;
    return view;
}

int credentialEditWidth(int widestLabelWidth)
{
    return 440 - 107 - widestLabelWidth;
}

int regionComboWidth(int regionLabelWidth)
{
    // A label 60 pixels wide leaves 440 - 106 - 60 - 12 - 14 = 248.
    return 440 - 106 - regionLabelWidth - 12 - 14;
}

bool settingsChanged(const WifiChoice& choice, const DeviceWifi& device)
{
    // With an unknown device state there is nothing to compare against, so confirming must write.
    if (!device.modeRead || !device.paramsRead) {
        return true;
    }
    // Texts are compared as UTF-8 bytes, the form the device values have. An empty currentRegion
    // leaves the region out of the comparison.
    return choice.mode != device.mode || choice.ssid.toUtf8().toStdString() != device.ssid ||
           choice.password.toUtf8().toStdString() != device.password || choice.switchOn != device.passwordFlag ||
           (!choice.currentRegion.isEmpty() && choice.currentRegion != choice.comboRegion);
}

bool passwordFlagToWrite(int mode, bool switchOn)
{
    return !(mode == 1 && !switchOn);
}

QStringList failedWrites(const WriteResults& results)
{
    QStringList failed;
    if (results.mode != 0) {
        failed << QStringLiteral("Wi-Fi模式");
    }
    if (results.params != 0) {
        failed << QStringLiteral("Wi-Fi名称及密码");
    }
    if (results.region != 0) {
        failed << QStringLiteral("地区");
    }
    return failed;
}

} // namespace devicesettingrules
