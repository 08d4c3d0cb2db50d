#pragma once

#include <QDialog>

class QLabel;
class WidgetTitleBar;

// Asks the user to plug in the companion scanner and to pick "file
// transfer" in its USB prompt, which the dialog pictures (the pictured
// buttons are only a picture). Frameless and translucent: it paints its own
// shadow ring around a rounded "#474747" body. The main window runs it
// modally when a companion import is asked for while no scanner is open.
class QuendaProjImportUnconnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QuendaProjImportUnconnectDialog(QWidget* parent = nullptr);
    ~QuendaProjImportUnconnectDialog() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    int m_shadowMargin = 6;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_contentLabel = nullptr;
    QLabel* m_promptTitleLabel = nullptr;
    QLabel* m_leftBaseLabel = nullptr;
    QLabel* m_leftTextLabel = nullptr;
    QLabel* m_rightLabel = nullptr;
    QLabel* m_yesLabel = nullptr;
    QLabel* m_noLabel = nullptr;
};
