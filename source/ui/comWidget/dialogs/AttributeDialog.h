#pragma once

#include <QDialog>
#include <QString>

class ClickLabel;
class QLabel;
class QVBoxLayout;
class WidgetTitleBar;

// The details of a project: the number of models, the folder it is saved in
// (a click opens it in the file manager when it is a folder) and its preview
// picture with rounded corners. Callers add Qt::Window and run exec().
class AttributeDialog : public QDialog
{
    Q_OBJECT

public:
    AttributeDialog(const QString& savePath, const QString& picturePath, int modelCount, QWidget* parent = nullptr);
    ~AttributeDialog() override;

    // Opens the location when it is an existing folder; false otherwise.
    static bool openLocation(const QString& savePath);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    QString m_savePath;
    QString m_picturePath;
    int m_modelCount = 0;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_pathCaption = nullptr;
    QLabel* m_countCaption = nullptr;
    ClickLabel* m_pathLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_pictureLabel = nullptr;
    int m_shadowWidth = 6;
};
