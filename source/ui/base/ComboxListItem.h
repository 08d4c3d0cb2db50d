#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class SwitchButton;

// One row of a drop-down list: a choice mark, the text and, on removable
// rows (key "set"), a close button. A row of width 0 builds nothing and
// stands in for a separator.
class ComboxListItem : public QWidget
{
    Q_OBJECT

public:
    ComboxListItem(int width, const QString& text, const QString& key, QWidget* parent = nullptr);

    void setChoose(bool chosen);
    // Changes the shown text only: text() and lookups keep the first one.
    void setText(const QString& text);
    QString text() const { return m_text; }
    QString key() const { return m_key; }
    bool isChoose() const { return m_chosen; }
    QString shownText() const;

signals:
    void sigClickDeleteBtn(QString text);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    QWidget* m_inner = nullptr;
    SwitchButton* m_mark = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QString m_key;
    QString m_text;
    int m_width = 0;
    bool m_chosen = false;
};
