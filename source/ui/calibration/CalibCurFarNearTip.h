#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// The caption in the top left corner of the capture page that tells which
// camera of the two-camera companion scanner is being worked on: near
// caption, arrow, far caption; the current one white, the other grey. The
// page decides when it shows and which parts are visible.
class CalibCurFarNearTip : public QWidget
{
    Q_OBJECT

public:
    explicit CalibCurFarNearTip(QWidget* parent = nullptr);
    ~CalibCurFarNearTip() override;

    void setFarText(const QString& text);
    void setNearText(const QString& text);
    void setArrowPicture(const QString& path);

    // far true: the far caption is current; false: the near one.
    void setCurrentMode(bool far);

    void setPartsVisible(bool far, bool near, bool arrow);

private:
    void initUi();

    QVBoxLayout* mainLayout = nullptr;
    QLabel* farLabel = nullptr;
    QLabel* arrowLabel = nullptr;
    QLabel* nearLabel = nullptr;
};
