#pragma once

// Runs a script in a web engine page and waits (bounded) for its answer.
// Header only: the support library itself does not link the web engine.

#include "TestSupport.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace nltest {

inline QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& answer) {
        result = answer;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&]() { return done; }, 20000)) << script.toStdString();
    return result;
}

} // namespace nltest
