#pragma once

#include "NaloScanGlobal.h"
#include "SettingRules.h"

#include <QDialog>
#include <QList>

#include <functional>

class NlDefaultButton;
class NlNormalButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;
class SwitchButton;
class WidgetTitleBar;

namespace nl {
class NlComboBox;
class NlTipButton;
} // namespace nl

// The program's settings: interface language, the scanner's M key, naming
// a new project first, compute acceleration, hardware rendering, the project
// and screenshot folders and the performance check, on three pages. Values
// are read from the configuration when the dialog is built and written at
// Save; the language and the project folder change at once and Cancel puts
// them back. A change of the acceleration mode restarts the program.
class SettingDialog : public QDialog
{
    Q_OBJECT

public:
    // The questions the dialog asks; the defaults show the program's
    // dialogs, tests put their own in.
    struct Prompts
    {
        // start folder -> chosen folder (empty: cancelled)
        std::function<QString(QWidget*, const QString&)> chooseFolder;
        // true when the user chose "立即重启"
        std::function<bool()> confirmRestart;
        // title, text
        std::function<void(const QString&, const QString&)> showError;
        // the graphics processors offered for GPU computation
        std::function<QList<GpuInfo>()> gpuList;
    };
    static Prompts defaultPrompts();

    explicit SettingDialog(QWidget* parent = nullptr, Prompts prompts = defaultPrompts());
    ~SettingDialog() override;

    // The main window's save-before-restart step (save prompt for a modified
    // project); without it nothing is asked. The restart goes on only for
    // an answer settingrules::restartProceeds accepts.
    void setSaveBeforeRestart(std::function<settingrules::SaveAnswer()> step);
    // Runs the performance check over this dialog (passed as the parent),
    // which stays open; true when the test reached a grade. Without it the
    // dialog only emits sigPerformanceCheck.
    void setPerformanceCheck(std::function<bool(QWidget*)> check);

    int currentPage() const { return m_currentPage; }
    bool accelerationTouched() const { return m_accelerationTouched; }

signals:
    // Save decided on a restart and the save-before-restart step agreed; the
    // program restarts 500 ms later.
    void sigRestartScheduled();
    // Save decided on a restart but the project was not saved (the save
    // failed or its prompt was closed): the program keeps running.
    void sigRestartCancelled();
    // The performance check was asked for (the dialog has hidden itself).
    void sigPerformanceCheck();

public slots:
    void slotSavaAlterBtnClicked();
    void slotScreenshotBrowseClicked();
    void slotLangComboBoxChanged(int index);
    void slotBenchmarkBtnClicked();
    void slotSetCurrentPage(int page);
    void slotSave();
    // Cancel and the title bar's close: the language and the project folder
    // of the opening come back, then the dialog closes.
    void slotRestoreAndClose();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUi();
    void initConnections();
    QWidget* initCommonWidget();
    QWidget* initSavePathWidget();
    QWidget* initBenchmarkWidget();
    void initAcceleration();
    void updateBenchmarkTexts();
    void retranslateUi();
    void onGpuToggled(bool checked);
    QString gpuRadioText() const;
    void switchLanguage(const QString& code);
    void fillLanguages();

    Prompts m_prompts;
    std::function<settingrules::SaveAnswer()> m_saveBeforeRestart;
    std::function<bool(QWidget*)> m_performanceCheck;

    QString m_originalLanguage;
    QString m_originalSavePath;
    bool m_accelerationTouched = false;
    // The graphics processors offered, asked for once when the dialog is
    // built (the list is read from the driver).
    QList<GpuInfo> m_gpus;
    int m_currentPage = 0;

    WidgetTitleBar* m_titleBar = nullptr;
    QList<SwitchButton*> m_tabs;
    QList<QWidget*> m_pages;
    NlNormalButton* m_cancelBtn = nullptr;
    NlDefaultButton* m_saveBtn = nullptr;

    QLabel* m_langLabel = nullptr;
    nl::NlComboBox* m_langCombo = nullptr;
    QLabel* m_mKeyLabel = nullptr;
    nl::NlTipButton* m_mKeyTip = nullptr;
    nl::NlComboBox* m_mKeyCombo = nullptr;
    QCheckBox* m_nameFirstCheck = nullptr;
    nl::NlTipButton* m_nameFirstTip = nullptr;
    QLabel* m_accLabel = nullptr;
    nl::NlTipButton* m_accTip = nullptr;
    QRadioButton* m_cpuRadio = nullptr;
    QRadioButton* m_gpuRadio = nullptr;
    QButtonGroup* m_accGroup = nullptr;
    QWidget* m_gpuContainer = nullptr;
    nl::NlComboBox* m_gpuCombo = nullptr;
    QCheckBox* m_hwCheck = nullptr;
    QLabel* m_hwExplain = nullptr;

    QLabel* m_saveLabel = nullptr;
    QLineEdit* m_saveEdit = nullptr;
    NlNormalButton* m_saveChangeBtn = nullptr;
    QLabel* m_shotLabel = nullptr;
    QLineEdit* m_shotEdit = nullptr;
    NlNormalButton* m_shotChangeBtn = nullptr;

    QLabel* m_requirementsLabel = nullptr;
    NlNormalButton* m_benchmarkBtn = nullptr;
    QLabel* m_resultLabel = nullptr;
};
