#pragma once

#include <QComboBox>

namespace nl {

// The dark drop-down list: a check mark in front of the current item in the
// drop-down (never in the closed box), items that can be shown disabled,
// and a guarded index setter the owner can switch off.
class NlComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit NlComboBox(QWidget* parent = nullptr);

    void addItemWithMark(const QString& text, const QVariant& data = QVariant());
    void addItemWithMark(bool enabled, const QString& text, const QVariant& data = QVariant());
    void disableItem(int row);
    void enableItem(int row);
    QVariant itemDataAt(int index) const;
    void setCurrentIndexIfAllowed(int index);
    void clearStateFlag() { m_indexChangeAllowed = false; }
    void setStateFlag() { m_indexChangeAllowed = true; }

    int markedIndex() const { return m_markedIndex; }

public slots:
    void slotCurrentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_markedIndex = 0;
    bool m_indexChangeAllowed = true;
};

} // namespace nl
