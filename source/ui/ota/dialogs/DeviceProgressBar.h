#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace nl {
class NlTipButton;
} // namespace nl

// One level of a device (storage, battery): an icon, a title, a help
// button that appears once it has a tip, a value text and a thin bar whose
// fill colour follows the value through colour bands the owner defines.
// Kind 1 has the battery look (value text at the right of the title);
// any other kind the storage look (value text on its own line).
class DeviceProgressBar : public QWidget
{
    Q_OBJECT

public:
    // Colour text ("#AARRGGBB") -> band start -> band end, both inclusive.
    using ColourBands = QMap<QString, QMap<int, int>>;

    DeviceProgressBar(int kind, const QString& title, QWidget* parent = nullptr);

    // Shows text as the title (a language change calls it again).
    void setTitle(const QString& text);
    void setValueText(const QString& text);
    // Gives the help button its tip and shows it.
    void setTipText(const QString& title, const QString& text);
    // The colour's one band becomes from..to; an empty colour is ignored.
    void addColorBand(int from, int to, const QString& colour);
    // Moves the bar (0 to 100) and colours it by the bands.
    void setValue(int value);

    int value() const { return m_value; }
    QString valueText() const { return m_valueText; }
    int kind() const { return m_kind; }

    // The colour of a value: the first band holding it, colours in text
    // order and bands by start; "#FF1DCC73" when none does.
    static QString bandColour(const ColourBands& bands, int value);
    // The bar's style before the first value and for a fill colour.
    static QString initialBarStyle(int kind);
    static QString valueBarStyle(const QString& colour);

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
    QWidget* m_tipHolder = nullptr;
    nl::NlTipButton* m_tipButton = nullptr;
    QString m_title;
    QString m_valueText;
    int m_value = 0;
    int m_kind = 0;
    ColourBands m_bands;
};
