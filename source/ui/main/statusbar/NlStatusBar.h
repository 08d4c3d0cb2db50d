#pragma once

#include <QStatusBar>

class QLabel;

// Where the scanner connection stands, as the main window hands it on from
// the camera manager.
enum class ScannerLinkState
{
    Absent,      // no usable scanner (none found, or disconnected)
    Connecting,  // a scanner is being connected
    Connected,
};

// The main window's status bar: a leading indent, the scanner connection
// (icon and text), the three scanning accessories and a trailing note.
class NlStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    // The labels in their order on the bar.
    enum Label
    {
        Indent,
        ConnectIcon,
        ConnectText,
        DualAxisTurntable,
        HumanTurntable,
        Stabilizer,
        Suffix,
        LabelCount,
    };

    explicit NlStatusBar(QWidget* parent = nullptr);
    ~NlStatusBar() override;

    void setIndentWidth(int width);
    void setConnectIconVisible(bool visible);
    // 0 USB, 1 Wi-Fi; any other value shows the USB icon.
    void setConnectType(int type);
    void setConnectText(const QString& text);
    // An empty text clears and hides the label; another shows "| " + text.
    void setDualAxisTurntableText(const QString& text);
    void setHumanTurntableText(const QString& text);
    void setStabilizerText(const QString& text);
    // An empty text clears the label; another sets "| " + text. The label
    // always stays visible.
    void setSuffixText(const QString& text);
    // The trailing note names where scan data are processed: "GPU加速" on
    // the graphics processor, else "CPU加速"; it follows a change of
    // language until setSuffixText replaces it.
    void setAcceleration(bool gpu);
    static QString accelerationText(bool gpu);

    // The scanner connection in one call: the icon (shown while connected,
    // USB or Wi-Fi after the connect mode, 0 USB or 1 network) and the text.
    // link names the link ("USB", "USB2.0", "USB3.0", "Wi-Fi"); empty takes
    // it from the connect mode. The text follows a change of language.
    void setScanner(ScannerLinkState state, int connectMode, const QString& link = QString());

    // The connection text for a state, in the current language.
    static QString scannerText(ScannerLinkState state, int connectMode, const QString& link);
    // The icon resource for a connect type.
    static QString connectIconPath(int type);

    QLabel* label(Label which) const;

    // The looks of the status bar and the docks; the application adds it
    // to its style sheet.
    static QString styleSheetFragment();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setAccessoryText(Label which, const QString& text);

    QLabel* m_labels[LabelCount] = {};
    bool m_scannerSet = false;
    ScannerLinkState m_scannerState = ScannerLinkState::Absent;
    int m_connectMode = 0;
    QString m_link;
    enum class SuffixKind
    {
        Text,
        Cpu,
        Gpu,
    };
    SuffixKind m_suffixKind = SuffixKind::Text;
};
