#pragma once

#include <QLabel>

// A label whose property statusNormal lets the style rules grey out its value.
class PropertyLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool statusNormal MEMBER m_statusNormal)

public:
    PropertyLabel(const QString& text, QWidget* parent = nullptr);
    explicit PropertyLabel(QWidget* parent = nullptr);

private:
    bool m_statusNormal = false;
};
