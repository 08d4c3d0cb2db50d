#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class WidgetTitleBar;

// The program's name and version, a check for a newer version on demand and
// the links to the user agreement, the privacy policy and the licences of
// the components. Callers add Qt::Window and run exec().
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    void retranslate();
    // Asks the version service and shows the answer (GUI stays alive; at
    // most the version manager's wait).
    void checkUpdate();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    WidgetTitleBar* m_titleBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_buttonPage = nullptr;
    QLabel* m_logoLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_legalLabel = nullptr;
    QLabel* m_rightsLabel = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QPushButton* m_agreementButton = nullptr;
    QPushButton* m_privacyButton = nullptr;
    QPushButton* m_licencesButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    QMovie* m_loadingMovie = nullptr;
    int m_shadowWidth = 6;
};
