/*
 * Keeps a table of per-model defaults and moves calibration values between memory and an ini file,
 * one key at a time. Construction decides the resolution mode first and then fills the fields with
 * the defaults of that mode. A load parses the file, reads coverCfg, and from it decides whether
 * the other keys come from the file or go back to their defaults. A save stamps coverCfg and
 * copies the fields into the IniFile before anything is written. The getters and set share
 * m_values and m_iniFile, so a changed field reaches the IniFile only through set or saveAll.
 */
#include "CalibSettingsFile.h"

#include <cmath>

namespace nl {

namespace {

// The keys whose defaults differ between the models, in the columns of the
// model table.
constexpr std::array<CalibKey, 11> kSettingsModelKeys = {
    CalibKey::frameWidth, CalibKey::frameHeight, CalibKey::distance,  CalibKey::angleMin,
    CalibKey::angleMax,   CalibKey::picNum,      CalibKey::pixelDiff, CalibKey::validLC,
    CalibKey::UserDefalutMarkConfig, CalibKey::rgbExposure, CalibKey::luminance,
};

// A model default: the value in high resolution and the value without.
struct SettingsModelDefault
{
    double high;
    double low;
};

// One model's row. settingsModelRow finds rows by position, so the rows must stand in the order of
// the CalibModelClass values; a new enum value needs its row at the same place.
struct SettingsModelRow
{
    CalibModelClass model;
    const char* name;
    const char* minimumFirmware; // null: no high-resolution mode by firmware
    // Tested before minimumFirmware, so a row with true here needs neither a minimum nor a
    // comparison.
    bool alwaysHighResolution;
    // Matched to the keys by position alone. A key inserted in kSettingsModelKeys needs a value at
    // the same place in every row, and both array sizes must grow together; a row with too few
    // values still compiles and gets zeros at its end.
    std::array<SettingsModelDefault, 11> defaults; // the columns of kSettingsModelKeys
};

// For a default that does not depend on the resolution: anyRes(48) puts 48 in both members, so
// calibModelDefault can pick by mode without a special case.
constexpr SettingsModelDefault anyRes(double value)
{
    return {value, value};
}

// The high-resolution value comes first: hiLo(1280, 640) means 1280 with the mode on and 640 with
// it off. Swapped arguments would compile just as well.
constexpr SettingsModelDefault hiLo(double high, double low)
{
    return {high, low};
}

using SettingsModel = CalibModelClass;

// Every model's defaults of the keys that differ; bools as 1 and 0.
//                    frameWidth              frameHeight              distance  angleMin  angleMax
//                    picNum   pixelDiff  validLC    UserDefalutMarkConfig  rgbExposure luminance
const std::array<SettingsModelRow, kCalibModelClassCount> kSettingsModelRows = {{
    {SettingsModel::CustomCfg, "CustomCfg", nullptr, false,
     {anyRes(640), anyRes(400), anyRes(10), anyRes(10), anyRes(10), anyRes(4), anyRes(4), anyRes(3.0), anyRes(1), anyRes(8), anyRes(48)}},
    {SettingsModel::CfgKev2, "CfgKev2", nullptr, false,
     {anyRes(640), anyRes(400), anyRes(10), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(3.0), anyRes(1), anyRes(8), anyRes(48)}},
    {SettingsModel::CfgTosk, "CfgTosk", nullptr, false,
     {anyRes(640), anyRes(400), anyRes(10), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(3.0), anyRes(1), anyRes(8), anyRes(48)}},
    {SettingsModel::CfgVelta, "CfgVelta", nullptr, false,
     {anyRes(640), anyRes(400), anyRes(20), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(3.0), anyRes(1), anyRes(8), anyRes(48)}},
    {SettingsModel::CfgKev3, "CfgKev3", "v3.2.22.0", false,
     {hiLo(1280, 640), hiLo(800, 400), anyRes(10), anyRes(10), anyRes(10), anyRes(4), anyRes(4), anyRes(3.0),
      hiLo(0, 1), anyRes(2), anyRes(48)}},
    {SettingsModel::CfgCorbalt, "CfgCorbalt", nullptr, false,
     {anyRes(640), anyRes(400), anyRes(10), anyRes(10), anyRes(10), anyRes(4), anyRes(4), anyRes(3.0), anyRes(1), anyRes(2), anyRes(48)}},
    {SettingsModel::CfgVeltaMax, "CfgVeltaMax", "v4.1.28.0", false,
     {hiLo(1600, 800), hiLo(1200, 600), anyRes(20), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(3.0),
      hiLo(0, 1), anyRes(8), anyRes(48)}},
    {SettingsModel::Cfgtosk2, "Cfgtosk2", "v4.1.28.0", false,
     {hiLo(1600, 800), hiLo(1200, 600), anyRes(10), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(3.0),
      hiLo(0, 1), anyRes(2), anyRes(48)}},
    {SettingsModel::CfgQuendaN, "CfgQuendaN", "v2.5.25.0", false,
     {hiLo(1600, 800), hiLo(1200, 600), anyRes(10), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(5.0),
      hiLo(0, 1), anyRes(0), anyRes(120)}},
    {SettingsModel::CfgQuendaF, "CfgQuendaF", "v2.5.25.0", false,
     {hiLo(1600, 800), hiLo(1200, 600), anyRes(20), anyRes(10), anyRes(5), anyRes(4), anyRes(4), anyRes(5.0),
      hiLo(0, 1), anyRes(0), anyRes(48)}},
    {SettingsModel::CfgKev3_2A8, "CfgKev3_2A8", "v3.2.22.0", false,
     {hiLo(1280, 640), hiLo(800, 400), anyRes(10), anyRes(10), anyRes(10), anyRes(4), anyRes(4), anyRes(3.0),
      hiLo(0, 1), anyRes(2), anyRes(48)}},
    {SettingsModel::CfgBolterwyn2Pro, "CfgBolterwyn2Pro", "v4.1.28.0", false,
     {hiLo(1600, 800), hiLo(1200, 600), anyRes(20), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(4.4),
      anyRes(0), anyRes(0), anyRes(48)}},
    {SettingsModel::CfgGlimtPlus, "CfgGlimtPlus", nullptr, false,
     {anyRes(640), anyRes(400), anyRes(10), anyRes(5), anyRes(15), anyRes(4), anyRes(4), anyRes(3.0), anyRes(1), anyRes(8), anyRes(48)}},
    {SettingsModel::CfgKev3_Plus, "CfgKev3_Plus", "v3.2.22.0", false,
     {hiLo(1280, 640), hiLo(800, 400), anyRes(10), anyRes(10), anyRes(10), anyRes(4), anyRes(4), anyRes(3.0),
      anyRes(1), anyRes(2), anyRes(48)}},
    {SettingsModel::CfgTovan, "CfgTovan", nullptr, true,
     {anyRes(1600), anyRes(1200), anyRes(10), anyRes(10), anyRes(10), anyRes(2), anyRes(6), anyRes(30.0), anyRes(0), anyRes(8),
      anyRes(48)}},
}};

// The row lives in a constant table, so the reference stays valid for the whole run.
const SettingsModelRow& settingsModelRow(CalibModelClass model)
{
    const int index = static_cast<int>(model);
    // CfgKev3 has the value 4 and gets the fifth row. A number cast from outside the enum, such as
    // -1 or 15, gets row 0 (CustomCfg) and does not index past the table.
    return kSettingsModelRows[index >= 0 && index < kCalibModelClassCount ? index : 0];
}

// Searches the key list for the column: distance gives 2. A result of -1 is no error; it tells
// calibModelDefault that the key has one default for all models.
int settingsModelColumn(CalibKey key)
{
    for (std::size_t i = 0; i < kSettingsModelKeys.size(); ++i) {
        if (kSettingsModelKeys[i] == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

// A value outside the enum gives "CustomCfg", the name of the fallback row.
const char* calibModelClassName(CalibModelClass model)
{
    return settingsModelRow(model).name;
}

// Null alone does not mean low resolution: the CfgTovan row has no minimum either, yet its mode is
// always on.
const char* calibMinimumFirmware(CalibModelClass model)
{
    return settingsModelRow(model).minimumFirmware;
}

bool calibAlwaysHighResolution(CalibModelClass model)
{
    return settingsModelRow(model).alwaysHighResolution;
}

bool calibHighResolution(CalibModelClass model, const CalibModelInfo& info)
{
    const SettingsModelRow& row = settingsModelRow(model);
    if (row.alwaysHighResolution) {
        return true;
    }
    // Both conditions must hold before the call below, which needs a minimum to compare with and a
    // comparison that is set.
    if (row.minimumFirmware == nullptr || !info.compareVersion) {
        return false;
    }
    const int order = info.compareVersion(info.firmwareVersion, row.minimumFirmware);
    // Only 0 and 1 turn the mode on. Any other result, including one greater than 1, leaves it
    // off, so a comparison function has to keep to these two values for an accepted firmware.
    return order == 0 || order == 1;
}

// Looks in the model table first and falls back to the key table. For frameWidth of CfgKev3 the
// column is 0 and the result 1280 or 640, depending on highResolution.
double calibModelDefault(CalibModelClass model, bool highResolution, CalibKey key)
{
    const int column = settingsModelColumn(key);
    if (column >= 0) {
        const SettingsModelDefault& value = settingsModelRow(model).defaults[static_cast<std::size_t>(column)];
        return highResolution ? value.high : value.low;
    }
    // Neither the model nor the resolution matters from here on, as the key has no column in the
    // model table.
    return calibKeyInfo(key).number;
}

// Formats a default by storing it in a temporary set of values and passing that to calibValueText,
// so a default gets the same text form as a value held in the fields.
std::string calibModelDefaultText(CalibModelClass model, bool highResolution, CalibKey key,
                                  const std::string& calibDir)
{
    const CalibKeyInfo& info = calibKeyInfo(key);
    if (info.type == CalibValueType::String) {
        // A null text in the key table marks the one kind of default that depends on the folder: a
        // calibDir of "calib" gives "calib/default".
        return info.text != nullptr ? std::string(info.text) : calibDir + "/default";
    }
    // A scratch copy; the fields of a CustomCfg object are not touched.
    CalibFileValues values;
    const double number = calibModelDefault(model, highResolution, key);
    // The field pointers are used without a null check. That holds as long as the type in the key
    // table agrees with the field lookup of that type.
    switch (info.type) {
    case CalibValueType::Int:
        *calibIntField(values, key) = static_cast<std::int32_t>(std::lround(number));
        break;
    case CalibValueType::Double:
        *calibDoubleField(values, key) = number;
        break;
    case CalibValueType::Bool:
        *calibBoolField(values, key) = number != 0.0;
        break;
    case CalibValueType::String:
        break;
    }
    return calibValueText(values, key);
}

IniCfg::IniCfg() = default;

IniCfg::~IniCfg() = default;

void IniCfg::loadAll() {}

void IniCfg::saveAll() {}

int IniCfg::defaultValue(std::string /*key*/)
{
    return 0;
}

// Fixes the model to CustomCfg. The derived model classes use the protected constructor below with
// their own value, which selects their row of the table.
CustomCfg::CustomCfg(const std::string& calibDir, const CalibModelInfo& info)
    : CustomCfg(CalibModelClass::CustomCfg, calibDir, info)
{
}

CustomCfg::CustomCfg(CalibModelClass model, const std::string& calibDir, const CalibModelInfo& info)
    : m_model(model), m_info(info), m_highResolution(calibHighResolution(model, info)), m_calibDir(calibDir)
{
    // Must come after the initializers: the defaults depend on m_model, m_highResolution and
    // m_calibDir.
    resetToDefaults();
}

CustomCfg::~CustomCfg() = default;

double CustomCfg::defaultNumber(CalibKey key) const
{
    return calibModelDefault(m_model, m_highResolution, key);
}

std::string CustomCfg::defaultText(CalibKey key) const
{
    return calibModelDefaultText(m_model, m_highResolution, key, m_calibDir);
}

// Runs the getters in default mode, which changes the fields, coverCfg among them, but neither
// reads nor changes the IniFile.
void CustomCfg::resetToDefaults()
{
    for (const CalibKeyInfo& info : calibKeyTable()) {
        get(info.key, true);
    }
}

int CustomCfg::defaultValue(std::string key)
{
    const CalibKeyInfo* info = findCalibKey(key);
    // Double and string keys are turned away along with unknown names, so a result of 0 can also
    // mean that the key is not of a fitting type; use defaultNumber for doubles.
    if (info == nullptr || (info->type != CalibValueType::Int && info->type != CalibValueType::Bool)) {
        return 0;
    }
    return static_cast<int>(std::lround(defaultNumber(info->key)));
}

std::int32_t CustomCfg::getInt(CalibKey key, bool useDefault)
{
    std::int32_t* field = calibIntField(m_values, key);
    // A key of another type has no int field: the call returns 0 and stores nothing. The other
    // typed getters do the same with their own empty value.
    if (field == nullptr) {
        return 0;
    }
    const int fallback = static_cast<int>(std::lround(defaultNumber(key)));
    if (useDefault) {
        *field = fallback;
    } else {
        const CalibKeyInfo& info = calibKeyInfo(key);
        // The IniFile call works on a plain int while the field is a std::int32_t, so the value
        // goes through a local. It starts as the field's value, so a call that leaves it alone
        // changes nothing.
        int value = *field;
        m_iniFile.getIntValueOrDefault(info.section, info.name, &value, fallback);
        *field = value;
    }
    return *field;
}

double CustomCfg::getDouble(CalibKey key, bool useDefault)
{
    double* field = calibDoubleField(m_values, key);
    if (field == nullptr) {
        return 0.0;
    }
    // Not rounded, unlike in getInt: a table value such as 4.4 has to reach the field whole.
    const double fallback = defaultNumber(key);
    if (useDefault) {
        *field = fallback;
    } else {
        const CalibKeyInfo& info = calibKeyInfo(key);
        m_iniFile.getDoubleValueOrDefault(info.section, info.name, field, fallback);
    }
    return *field;
}

bool CustomCfg::getBool(CalibKey key, bool useDefault)
{
    bool* field = calibBoolField(m_values, key);
    if (field == nullptr) {
        return false;
    }
    // Numbers stand for bools in the default tables, and any value other than 0 counts as true.
    const bool fallback = defaultNumber(key) != 0.0;
    if (useDefault) {
        *field = fallback;
    } else {
        // A text that is no bool word leaves the field (its default) as it is.
        const CalibKeyInfo& info = calibKeyInfo(key);
        m_iniFile.getBoolValueOrDefault(info.section, info.name, field, fallback);
    }
    return *field;
}

std::string CustomCfg::getString(CalibKey key, bool useDefault)
{
    std::string* field = calibStringField(m_values, key);
    if (field == nullptr) {
        return std::string();
    }
    const std::string fallback = defaultText(key);
    if (useDefault) {
        *field = fallback;
    } else {
        const CalibKeyInfo& info = calibKeyInfo(key);
        m_iniFile.getStringValueOrDefault(info.section, info.name, field, fallback);
    }
    return *field;
}

// Takes the type from the key table and so calls the getter that fits the key. The returned values
// are dropped because each getter has already stored its result in m_values.
void CustomCfg::get(CalibKey key, bool useDefault)
{
    switch (calibKeyInfo(key).type) {
    case CalibValueType::Int:
        getInt(key, useDefault);
        break;
    case CalibValueType::Double:
        getDouble(key, useDefault);
        break;
    case CalibValueType::Bool:
        getBool(key, useDefault);
        break;
    case CalibValueType::String:
        getString(key, useDefault);
        break;
    }
}

// Uses the field pointers unchecked, relying on the same agreement between key type and field as
// calibModelDefaultText.
void CustomCfg::set(CalibKey key)
{
    const CalibKeyInfo& info = calibKeyInfo(key);
    switch (info.type) {
    case CalibValueType::Int:
        m_iniFile.setIntValue(info.section, info.name, *calibIntField(m_values, key));
        break;
    case CalibValueType::Double:
        m_iniFile.setDoubleValue(info.section, info.name, *calibDoubleField(m_values, key));
        break;
    case CalibValueType::Bool:
        m_iniFile.setBoolValue(info.section, info.name, *calibBoolField(m_values, key));
        break;
    case CalibValueType::String:
        m_iniFile.setStringValue(info.section, info.name, *calibStringField(m_values, key));
        break;
    }
}

void CustomCfg::loadAll()
{
    // Read before all other keys because it decides how they are filled. As a missing coverCfg
    // counts as 20, a file without it still has its other keys looked up one by one.
    const bool useDefault = getInt(CalibKey::coverCfg, false) != 20;
    for (const CalibKeyInfo& info : calibKeyTable()) {
        // Keeps the value just read. With a coverCfg of 5 in the file, useDefault is true, and
        // another get would replace the 5 with the default.
        if (info.key != CalibKey::coverCfg) {
            get(info.key, useDefault);
        }
    }
}

void CustomCfg::saveAll()
{
    // Has to precede the loop, which writes this field too. If a 5 from an earlier load went back
    // into the file, the next loadAll would ignore every saved value and take the defaults.
    m_values.coverCfg = 20;
    for (const CalibKeyInfo& info : calibKeyTable()) {
        set(info.key);
    }
}

int CustomCfg::load(const std::string& path)
{
    const int code = m_iniFile.load(path);
    m_loadError = code == IniFile::kOk ? std::string() : m_iniFile.getErrorMessage();
    // Runs after a failed load as well, so the fields are filled in any case and only the returned
    // code tells the caller of the failure.
    loadAll();
    return code;
}

int CustomCfg::save(const std::string& path)
{
    // Brings the IniFile up to date before it is written. The fields' coverCfg is 20 afterwards
    // even if the write fails.
    saveAll();
    return path.empty() ? m_iniFile.save() : m_iniFile.saveAs(path);
}

std::unique_ptr<CustomCfg> makeCalibModelCfg(CalibModelClass model, const std::string& calibDir,
                                             const CalibModelInfo& info)
{
    // Has no default label, so compilers that check enum switches can report a missing model. A
    // new model needs a case here, a class in the header and a table row.
    switch (model) {
    case SettingsModel::CustomCfg: return std::make_unique<CustomCfg>(calibDir, info);
    case SettingsModel::CfgKev2: return std::make_unique<CfgKev2>(calibDir, info);
    case SettingsModel::CfgTosk: return std::make_unique<CfgTosk>(calibDir, info);
    case SettingsModel::CfgVelta: return std::make_unique<CfgVelta>(calibDir, info);
    case SettingsModel::CfgKev3: return std::make_unique<CfgKev3>(calibDir, info);
    case SettingsModel::CfgCorbalt: return std::make_unique<CfgCorbalt>(calibDir, info);
    case SettingsModel::CfgVeltaMax: return std::make_unique<CfgVeltaMax>(calibDir, info);
    case SettingsModel::Cfgtosk2: return std::make_unique<Cfgtosk2>(calibDir, info);
    case SettingsModel::CfgQuendaN: return std::make_unique<CfgQuendaN>(calibDir, info);
    case SettingsModel::CfgQuendaF: return std::make_unique<CfgQuendaF>(calibDir, info);
    case SettingsModel::CfgKev3_2A8: return std::make_unique<CfgKev3_2A8>(calibDir, info);
    case SettingsModel::CfgBolterwyn2Pro: return std::make_unique<CfgBolterwyn2Pro>(calibDir, info);
    case SettingsModel::CfgGlimtPlus: return std::make_unique<CfgGlimtPlus>(calibDir, info);
    case SettingsModel::CfgKev3_Plus: return std::make_unique<CfgKev3_Plus>(calibDir, info);
    case SettingsModel::CfgTovan: return std::make_unique<CfgTovan>(calibDir, info);
    }
    // Reached only with a number outside the enum; it gives the same CustomCfg fallback as
    // settingsModelRow.
    return std::make_unique<CustomCfg>(calibDir, info);
}

} // namespace nl
