#pragma once

#include "NlDialog.h"

#include <QString>

class NlDefaultButton;
class QLabel;
class QTextEdit;

// The update prompt: a version text, a description and the buttons
// "取消" and "确定"; confirming opens the download link (https links only)
// with the desktop's handler.
class NaloVersionTipDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit NaloVersionTipDialog(QWidget* parent = nullptr);
    ~NaloVersionTipDialog() override;

    void setVersionText(const QString& text);
    // The version text that names the offered version (the service's
    // "v5.7.0.230" shown as "5.7.0"); the plain question when the version
    // shows nothing.
    static QString offerText(const QString& latestVersion);
    void setDescription(const QString& text);
    void setDownloadUrl(const QString& link);
    void setOkText(const QString& text);

    QString downloadUrl() const { return m_downloadUrl; }

private:
    void openDownloadLink();

    QTextEdit* m_description = nullptr;
    QLabel* m_versionLabel = nullptr;
    NlDefaultButton* m_okButton = nullptr;
    QString m_downloadUrl;
};
