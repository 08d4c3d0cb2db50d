#pragma once

#include "SectionTitle.h"

#include <QWidget>

// Header row of a collapsible section, third level (16 px title). A press emits
// widgetTriggered() and nothing else; the arrow follows the choose property
// that the owner sets.
class ThirdTitleWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool choose READ choose WRITE setChoose NOTIFY chooseChanged)

public:
    explicit ThirdTitleWidget(QWidget* parent = nullptr, bool withHelp = false);

    bool choose() const { return m_choose; }
    void setChoose(bool value);
    void setArrowDisabled(bool disabled);
    void setTitle(const QString& title);
    void setHelpTip(const QString& title, const QString& text, const QString& linkText, int width);
    const SectionTitleParts& parts() const { return m_parts; }

signals:
    void chooseChanged();
    void widgetTriggered();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SectionTitleParts m_parts;
    bool m_choose = false;
};
