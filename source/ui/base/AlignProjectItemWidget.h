#pragma once

#include <QFrame>
#include <QString>
#include <memory>

class QLabel;
class SwitchButton;

// One row of a list of projects or scans picked, in order, for alignment: a
// pick switch showing the pick number, a state icon, the elided name and a
// colour mark. Clicks are reported; the owner decides the pick number.
class AlignProjectItemWidget : public QFrame
{
    Q_OBJECT

public:
    AlignProjectItemWidget(int state, const QString& name, std::shared_ptr<void> item, QWidget* parent = nullptr);

    void setPickNumber(int n);
    void clearPick();
    void setColor(const QString& colour);
    void setState(int state);
    void setName(const QString& name);
    void setItem(std::shared_ptr<void> item) { m_item = std::move(item); }

    const QString& id() const { return m_id; }
    int pickNumber() const { return m_pickNumber; }
    bool isPicked() const { return m_picked; }
    int state() const { return m_state; }
    std::shared_ptr<void> item() const { return m_item; }
    SwitchButton* switchButton() const { return m_switch; }
    QLabel* stateLabel() const { return m_stateLabel; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* colourMark() const { return m_colourMark; }

    // Style of the pick switch for a pick number (-1: not picked).
    static QString pickStyle(int n);
    // Style of the state icon; empty for states without a picture.
    static QString stateStyle(int state);

signals:
    void sigChooseChange(QString name, QString id, bool chosen);

public slots:
    void slotSwitchBtnClicked(bool checked);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showName();

    SwitchButton* m_switch = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_colourMark = nullptr;
    QString m_name;
    QString m_colour;
    QString m_id;
    std::shared_ptr<void> m_item;
    bool m_hovered = false;
    bool m_picked = false;
    int m_pickNumber = -1;
    int m_state = 0;
};
