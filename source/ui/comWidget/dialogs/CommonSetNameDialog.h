#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class WidgetTitleBar;

// Asks for one name: a title bar, a single-line edit (at most 32
// characters, no path characters, not "." or ".."), a hint and up to two
// buttons. Callers add Qt::Window, run exec() and read resultCode: 1 the
// right button, 2 the left button, 3 the title-bar close, 0 otherwise.
class CommonSetNameDialog : public QDialog
{
    Q_OBJECT

public:
    // buttonMode: 0 right button only, 1 left and right, 2 no buttons.
    CommonSetNameDialog(int buttonMode, const QString& title, const QString& tip, const QString& rightText,
                        const QString& leftText, QWidget* parent = nullptr);
    ~CommonSetNameDialog() override;

    QString text() const;
    void setText(const QString& text);
    void selectAll();

    int resultCode = 0;

signals:
    void sigCloseClick();
    void sigLeftBtnClick();
    void sigRightBtnClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateRightButton();

    QVBoxLayout* m_layout = nullptr;
    QString m_title;
    QString m_tip;
    QString m_rightText;
    QString m_leftText;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_tipLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_rightButton = nullptr;
    QPushButton* m_leftButton = nullptr;
    int m_buttonMode = 0;
    int m_shadowWidth = 6;
};
