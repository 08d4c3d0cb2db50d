#pragma once

// The calibration settings file of a scanner model and the classes that read
// and write it.
//
// IniCfg owns the IniFile; CustomCfg holds every value of the file and reads
// and writes them through the key table (CalibSettings.h); one class per
// scanner model derives from CustomCfg and differs only in its defaults and
// in how its high-resolution mode is decided, both given by the model table
// of this file. Use: construct the model's object, load, read the values,
// save, delete (CalibConfig does this once per calibration run).
//
// Every value holds the model's default from construction on.

#include "CalibSettings.h"
#include "IniFile.h"

#include <array>
#include <memory>
#include <string>

namespace nl {

// The configuration classes, one per scanner model family.
enum class CalibModelClass : int
{
    CustomCfg,
    CfgKev2,
    CfgTosk,
    CfgVelta,
    CfgKev3,
    CfgCorbalt,
    CfgVeltaMax,
    Cfgtosk2,
    CfgQuendaN,
    CfgQuendaF,
    CfgKev3_2A8,
    CfgBolterwyn2Pro,
    CfgGlimtPlus,
    CfgKev3_Plus,
    CfgTovan,
};
constexpr int kCalibModelClassCount = static_cast<int>(CalibModelClass::CfgTovan) + 1;

// The class name ("CfgKev3").
const char* calibModelClassName(CalibModelClass model);

// Minimum firmware of a model's high-resolution mode: null when the model
// has none; CfgTovan is always high resolution (alwaysHighResolution).
const char* calibMinimumFirmware(CalibModelClass model);
bool calibAlwaysHighResolution(CalibModelClass model);
// The high-resolution rule: always for CfgTovan; for a model with a minimum
// firmware when info's comparison of (firmware, minimum) gives 0 or 1 (a
// missing comparison counts as no); never for the others.
bool calibHighResolution(CalibModelClass model, const CalibModelInfo& info);

// The model's default of a key as a number (ints, doubles, bools as 0 or 1;
// 0 for string keys) in the given resolution mode.
double calibModelDefault(CalibModelClass model, bool highResolution, CalibKey key);
// The model's default text of a key as the file writes it; WorkDir is
// calibDir + "/default".
std::string calibModelDefaultText(CalibModelClass model, bool highResolution, CalibKey key,
                                  const std::string& calibDir);

class IniCfg
{
public:
    IniCfg();
    virtual ~IniCfg();
    IniCfg(const IniCfg&) = delete;
    IniCfg& operator=(const IniCfg&) = delete;

    // Here: nothing.
    virtual void loadAll();
    virtual void saveAll();
    // The number default of a key name; here 0 for every name.
    virtual int defaultValue(std::string key);

    IniFile& iniFile() { return m_iniFile; }
    const IniFile& iniFile() const { return m_iniFile; }

protected:
    IniFile m_iniFile;
};

class CustomCfg : public IniCfg
{
public:
    CustomCfg(const std::string& calibDir, const CalibModelInfo& info);
    ~CustomCfg() override;

    // coverCfg from the file (20 when missing); when it is not 20 every
    // other key takes the model's default, else each key is read from the
    // file with the model's default for a missing section or key.
    void loadAll() override;
    // coverCfg = 20, then every key into the IniFile in key-table order.
    void saveAll() override;
    // The model's default of an int or bool key (bools 0 or 1) in the
    // object's resolution mode; 0 for any other name.
    int defaultValue(std::string key) override;

    // The getter of a key: with useDefault the model's default is stored and
    // returned (the file is not read), else the file's value (or the default
    // when the section or key is missing). A bool whose text is none of the
    // accepted words keeps the field's value. The key's type must match.
    std::int32_t getInt(CalibKey key, bool useDefault);
    double getDouble(CalibKey key, bool useDefault);
    bool getBool(CalibKey key, bool useDefault);
    std::string getString(CalibKey key, bool useDefault);
    // Any type: reads the key into its field.
    void get(CalibKey key, bool useDefault);
    // The setter of a key: the field's value into the IniFile, in the key's
    // text form (nothing is written to disk).
    void set(CalibKey key);

    // IniFile::load of path, then loadAll. Returns the load's code: 0, 6 (no
    // file: every value is the default) or 2..5 (a malformed line: the values
    // before it were read, the others are defaults).
    int load(const std::string& path);
    // The IniFile's error text right after the last load (the getters of
    // loadAll overwrite the IniFile's own with their lookups).
    const std::string& loadErrorMessage() const { return m_loadError; }
    // saveAll, then IniFile::saveAs of path (IniFile::save when path is
    // empty). Returns the IniFile's code (10 when the file was not written).
    int save(const std::string& path);

    // Stores the model's default in every field.
    void resetToDefaults();

    const CalibFileValues& values() const { return m_values; }
    CalibFileValues& values() { return m_values; }
    CalibModelClass modelClass() const { return m_model; }
    bool isHighResolution() const { return m_highResolution; }
    const std::string& firmwareVersion() const { return m_info.firmwareVersion; }
    const std::string& calibrationFolder() const { return m_calibDir; }
    // The model's default of a key in the object's resolution mode.
    double defaultNumber(CalibKey key) const;
    std::string defaultText(CalibKey key) const;

protected:
    CustomCfg(CalibModelClass model, const std::string& calibDir, const CalibModelInfo& info);

private:
    CalibModelClass m_model;
    CalibFileValues m_values;
    CalibModelInfo m_info;
    bool m_highResolution = false;
    std::string m_calibDir;
    std::string m_loadError;
};

// The model classes: constructed with the settings folder and the model
// information; each sets its high-resolution flag by the model table.
#define NL_CALIB_MODEL_CLASS(Name)                                                                                    \
    class Name : public CustomCfg                                                                                     \
    {                                                                                                                 \
    public:                                                                                                           \
        Name(const std::string& calibDir, const CalibModelInfo& info)                                                 \
            : CustomCfg(CalibModelClass::Name, calibDir, info)                                                        \
        {                                                                                                             \
        }                                                                                                             \
    };
NL_CALIB_MODEL_CLASS(CfgKev2)
NL_CALIB_MODEL_CLASS(CfgTosk)
NL_CALIB_MODEL_CLASS(CfgVelta)
NL_CALIB_MODEL_CLASS(CfgKev3)
NL_CALIB_MODEL_CLASS(CfgCorbalt)
NL_CALIB_MODEL_CLASS(CfgVeltaMax)
NL_CALIB_MODEL_CLASS(Cfgtosk2)
NL_CALIB_MODEL_CLASS(CfgQuendaN)
NL_CALIB_MODEL_CLASS(CfgQuendaF)
NL_CALIB_MODEL_CLASS(CfgKev3_2A8)
NL_CALIB_MODEL_CLASS(CfgBolterwyn2Pro)
NL_CALIB_MODEL_CLASS(CfgGlimtPlus)
NL_CALIB_MODEL_CLASS(CfgKev3_Plus)
NL_CALIB_MODEL_CLASS(CfgTovan)
#undef NL_CALIB_MODEL_CLASS

// A new object of the model's class.
std::unique_ptr<CustomCfg> makeCalibModelCfg(CalibModelClass model, const std::string& calibDir,
                                             const CalibModelInfo& info);

} // namespace nl
