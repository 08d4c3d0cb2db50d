#pragma once

#include "NlDialog.h"

#include <atomic>

class QLabel;
class QPushButton;

// The one-time invitation to rate the program in an online survey. One
// prompt at a time: while one shows, exec() of another returns 0 at once.
class ExperienceDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit ExperienceDialog(QWidget* parent = nullptr);
    ~ExperienceDialog() override;

    // True while a prompt shows (run by exec() or opened with open()).
    static bool isShowing() { return s_showing.load(); }

public slots:
    int exec() override;
    void done(int result) override;
    // Opens the survey page of the settings in the web browser (when one
    // is set) and closes the prompt.
    void slotExperienceBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool takeShowing();
    void releaseShowing();

    static std::atomic<bool> s_showing;
    bool m_holdsShowing = false;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_contentLabel = nullptr;
    QPushButton* m_button = nullptr;
};
