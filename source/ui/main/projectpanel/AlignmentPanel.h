#pragma once

#include <QWidget>

class QLabel;

// The alignment panel in the right dock, shown in the align work mode.
class AlignmentPanel : public QWidget
{
    Q_OBJECT

public:
    explicit AlignmentPanel(QWidget* frame);
    ~AlignmentPanel() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
};
