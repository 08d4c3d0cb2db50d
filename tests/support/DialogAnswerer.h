#pragma once

// An answerer for the modal questions and notices of widget tests: every
// CommonDialog and NlMessageBox that opens is answered and recorded with its
// texts.

#include "CommonDialog.h"
#include "NlMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <vector>

namespace nltest {

// Answers every modal common dialog and message box that opens, in order:
// the next queued answer (a CommonDialog's click result, a message box's
// button value), else 1 (a dialog's right-hand button, a box's first
// value). Progress dialogs are left to end by themselves.
class DialogAnswerer
{
public:
    struct Seen
    {
        QString kind;  // "dialog" or "box"
        QString texts; // the label texts, joined by "|"
        int answer = 0;
    };

    // shotPrefix: the start of the pictures' file names.
    explicit DialogAnswerer(const QString& shotPrefix = QStringLiteral("dialog"))
        : m_shotPrefix(shotPrefix)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenDialog(); });
        m_timer.start();
    }

    void queue(std::initializer_list<int> answers) { m_answers.insert(m_answers.end(), answers); }
    const std::vector<Seen>& seen() const { return m_seen; }
    void clear()
    {
        m_seen.clear();
        m_answers.clear();
    }
    // The texts of every dialog seen, one entry each.
    QStringList texts() const
    {
        QStringList all;
        for (const Seen& s : m_seen) {
            all << s.texts;
        }
        return all;
    }

private:
    static QString labelTexts(QWidget* w)
    {
        QStringList texts;
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                texts << l->text();
            }
        }
        return texts.join(QLatin1Char('|'));
    }

    // With NALOSCAN_SHOT_DIR set, a picture of every dialog answered.
    void shoot(QWidget* dialog)
    {
        const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
        if (!shots.isEmpty()) {
            static int count = 0;
            dialog->grab().save(
                QStringLiteral("%1/%2_%3.png").arg(shots, m_shotPrefix).arg(++count, 3, 10, QLatin1Char('0')));
        }
    }

    int nextAnswer()
    {
        if (m_answers.empty()) {
            return 1;
        }
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

    void answerOpenDialog()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<CommonDialog*>(modal)) {
            shoot(d);
            const int a = nextAnswer();
            m_seen.push_back({QStringLiteral("dialog"), labelTexts(d), a});
            d->clickResult = a;
            d->done(a);
        } else if (auto* b = qobject_cast<NlMessageBox*>(modal)) {
            shoot(b);
            const int a = nextAnswer();
            m_seen.push_back({QStringLiteral("box"), labelTexts(b), a});
            b->slotHandleButtonClicked(a);
        }
    }

    QString m_shotPrefix;
    QTimer m_timer;
    std::deque<int> m_answers;
    std::vector<Seen> m_seen;
};

} // namespace nltest
