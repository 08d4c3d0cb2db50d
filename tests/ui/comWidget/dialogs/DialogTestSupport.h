#pragma once

// Helpers of the dialog tests: answering modal dialogs that open inside
// exec(), reading what a dialog shows, catching desktop links and saving
// pictures of the dialogs.

#include "UiLanguage.h"
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace dialogtest {

using nltest::hasHan;
using nltest::useEnglish;

// Calls act for every modal widget that becomes active (not the ones in
// ignore), once each, until act returns true for it.
class ModalWatch
{
public:
    explicit ModalWatch(std::function<bool(QWidget*)> act)
        : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }
    int handled() const { return m_handled; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_done.contains(QPointer<QWidget>(modal))) {
            return;
        }
        if (m_act(modal)) {
            m_done.append(QPointer<QWidget>(modal));
            ++m_handled;
        }
    }

    std::function<bool(QWidget*)> m_act;
    QTimer m_timer;
    // Guarded: a later dialog may reuse a destroyed one's address.
    QList<QPointer<QWidget>> m_done;
    int m_handled = 0;
};

// Every label text of the widget and its children.
inline QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

inline QPushButton* buttonWithText(const QWidget* widget, const QString& text)
{
    for (QPushButton* button : widget->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Receives the links handed to the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    LinkCatcher()
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~LinkCatcher() override
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    static QStringList schemes() { return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file")}; }
};

} // namespace dialogtest
