#pragma once

#include <QString>
#include <QWidget>

#include <map>

class CalibShowImg;
class CalibSlider;
class CalibVLabel;
class PropertyLabel;
class QLabel;

// The pose indicator: one or two square camera views with three pose bars
// around them (tilt above, pitch left, height right), their name and scale
// labels and a move-hint strip over the lower edge of the views. It only lays
// out and labels; the owner fills the views, the bars and the hint.
class ShowFrameInfo : public QWidget
{
    Q_OBJECT

public:
    // barGap: between a vertical bar group and its view; tiltGap: between the
    // tilt group and the views; labelGap: between a bar and its labels;
    // nameSize: size of the name labels; testNames: the practice's name style.
    ShowFrameInfo(int barGap, int tiltGap, int labelGap, int nameSize, bool testNames,
                  QWidget* parent = nullptr);
    ~ShowFrameInfo() override;

    void updateLayout();
    void setSingleView(bool single);
    bool isSingleView() const { return m_singleView; }
    // Shown when not empty, hidden when empty.
    void setMoveHint(const QString& text);
    QString moveHint() const;
    // Height labels of visible zones not yet done are shown as normal.
    void refreshHeightLabels();

    CalibSlider* tiltSlider() const { return m_tiltSlider; }
    CalibSlider* pitchSlider() const { return m_pitchSlider; }
    CalibSlider* heightSlider() const { return m_heightSlider; }
    CalibShowImg* leftView() const { return m_leftView; }
    CalibShowImg* rightView() const { return m_rightView; }

    QWidget* tiltGroup() const { return m_tiltGroup; }
    QWidget* pitchGroup() const { return m_pitchGroup; }
    QWidget* heightGroup() const { return m_heightGroup; }
    QWidget* hintStrip() const { return m_hintStrip; }
    QLabel* hintLabel() const { return m_hintLabel; }
    const std::map<int, PropertyLabel*>& tiltLabels() const { return m_tiltLabels; }
    const std::map<int, PropertyLabel*>& pitchLabels() const { return m_pitchLabels; }
    const std::map<int, PropertyLabel*>& heightLabels() const { return m_heightLabels; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void slotValidPosAdd(int key, float value);
    void slotValidPosErase(int key);
    void slotValidPosClear();
    void slotValidUpdate();

private:
    void initUi();
    void styleBar(CalibSlider* bar);
    void addScaleLabel(std::map<int, PropertyLabel*>& labels, int value, const QString& text);
    void layoutOneView();
    void layoutTwoViews();
    void placeScaleLabels();
    void placeHintStrip();
    void retranslate();

    CalibSlider* m_tiltSlider = nullptr;
    QWidget* m_tiltGroup = nullptr;
    CalibSlider* m_pitchSlider = nullptr;
    QWidget* m_pitchGroup = nullptr;
    CalibSlider* m_heightSlider = nullptr;
    QWidget* m_heightGroup = nullptr;
    CalibShowImg* m_leftView = nullptr;
    CalibShowImg* m_rightView = nullptr;
    QWidget* m_leftHolder = nullptr;
    QWidget* m_rightHolder = nullptr;
    QWidget* m_hintStrip = nullptr;
    QLabel* m_hintLabel = nullptr;
    QLabel* m_tiltName = nullptr;
    CalibVLabel* m_pitchName = nullptr;
    CalibVLabel* m_heightName = nullptr;
    bool m_singleView = false;
    std::map<int, PropertyLabel*> m_tiltLabels;
    std::map<int, PropertyLabel*> m_pitchLabels;
    std::map<int, PropertyLabel*> m_heightLabels;
    int m_barGap = 0;
    int m_tiltGap = 0;
    int m_labelGap = 0;
    int m_nameSize = 0;
    bool m_testNames = false;
};
