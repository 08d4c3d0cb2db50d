#pragma once

#include "NlDialog.h"
#include "SavePrjRules.h"

#include <QString>
#include <QVector>

#include <functional>

class NlDefaultButton;
class NlNormalButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace nl {
class NlComboBox;
}

// Asks for the name and the folder of a new project before it is made; with
// common/vsdkSwitch on it also chooses the scan mode and the scan pattern.
// Create stays disabled while the name cannot be used (empty, refused
// characters, or a folder of that name in the location), the proposed name
// included. "Set as default save path" stores the location as
// common/savePath when create is pressed; its state is remembered for the
// next dialog of the same run.
class SavePrjDialog : public NlDialog
{
    Q_OBJECT

public:
    // What the scan-mode and pattern combos change. The default reaches the
    // application's camera and scan managers; a missing hook does nothing.
    struct ScanHooks
    {
        std::function<void(int)> setScanType;
        std::function<int()> scanType;
        // Pattern ids with parameter maps for the connected device.
        std::function<QVector<int>()> availablePatterns;
        std::function<void(int)> setScanPattern;
        // ScanManager::setScanParam("scan_pattern", value, 0x40000, 0).
        std::function<void(const QString&)> setScanPatternParam;

        static ScanHooks fromAppContext(std::function<int()> scanType, std::function<void(int)> setScanType);
    };

    explicit SavePrjDialog(const QString& name, QWidget* parent = nullptr, ScanHooks hooks = ScanHooks());
    ~SavePrjDialog() override;

    // The name as typed, trimmed.
    QString prjName() const;
    // "<location>/<name>".
    QString prjPath() const;

    // The looks of the name and location rows.
    static QString styleSheetFragment();

    // The remembered state of the default-path box (false at start).
    static bool defaultPathChecked();

    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* locationEdit() const { return m_locationEdit; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QCheckBox* defaultPathBox() const { return m_defaultPathBox; }
    QPushButton* folderButton() const { return m_folderButton; }
    NlNormalButton* cancelButton() const { return m_cancelButton; }
    NlDefaultButton* createButton() const { return m_createButton; }
    // Null unless common/vsdkSwitch is on.
    nl::NlComboBox* scanModeCombo() const { return m_scanModeCombo; }
    nl::NlComboBox* scanPatternCombo() const { return m_scanPatternCombo; }
    prjdialog::NameProblem nameProblem() const { return m_problem; }

public slots:
    void slotScanModeComboBoxChanged(int index);
    void slotScanPatternComboBoxChanged(int index);
    // Validates name and location and shows the result.
    void updateErrorTip();
    // The result of the folder choice: an empty folder changes nothing.
    void setLocation(const QString& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void chooseFolder();
    void onCreate();
    void retranslateUi();
    void fillPatterns(const QList<int>& ids);

    ScanHooks m_hooks;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_locationLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_locationEdit = nullptr;
    QPushButton* m_folderButton = nullptr;
    QCheckBox* m_defaultPathBox = nullptr;
    NlNormalButton* m_cancelButton = nullptr;
    NlDefaultButton* m_createButton = nullptr;
    nl::NlComboBox* m_scanModeCombo = nullptr;
    nl::NlComboBox* m_scanPatternCombo = nullptr;
    prjdialog::NameProblem m_problem = prjdialog::NameProblem::None;
};
