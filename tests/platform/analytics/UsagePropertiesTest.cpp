/*
 * Checks the JSON text that a UsageProperties object writes, by filling one through its setters
 * and reading the result back. Where values matter, the text goes through parsed() and Qt's JSON
 * reader; where exact digits, member order or left-out members matter, the raw bytes are compared
 * instead. No test depends on another having run.
 */
#include "UsageProperties.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nl::usage::UsageProperties;

namespace {

// A parse error is recorded as a failure but does not stop the test; the object returned is then
// empty, so lookups of set values fail as well.
QJsonObject parsed(const UsageProperties& properties)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(properties.toJson(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << properties.toJson().constData();
    return document.object();
}

} // namespace

// Every kind of value reads back as what was set; texts that need escaping
// survive, and integers beyond a double's exact range stay exact.
TEST(UsagePropertiesTest, ValuesReadBackAsSet)
{
    const QString awkward = QStringLiteral("quote \" backslash \\ newline \n tab \t bell \x07 del \x7f 中文 é");
    UsageProperties properties;
    properties.setBool(QStringLiteral("yes"), true);
    properties.setBool(QStringLiteral("no"), false);
    properties.setInt(QStringLiteral("int"), -2147483647 - 1);
    // This is 2^53 + 1, the first positive integer a double cannot hold: read as a double it
    // becomes 9007199254740992, so this member is compared as text further down.
    properties.setInt64(QStringLiteral("big"), 9007199254740993LL);
    properties.setDouble(QStringLiteral("half"), 0.5);
    properties.setDouble(QStringLiteral("tenth"), 0.1);
    properties.setDouble(QStringLiteral("tiny"), -2.5e-7);
    properties.setString(QStringLiteral("text"), awkward);
    properties.setString(QStringLiteral("key \"odd\""), QString());
    properties.setStringList(QStringLiteral("list"), {QStringLiteral("a"), awkward});
    properties.setStringList(QStringLiteral("none"), {});

    const QJsonObject object = parsed(properties);
    EXPECT_EQ(object.size(), 11);
    EXPECT_EQ(object.value("yes"), QJsonValue(true));
    EXPECT_EQ(object.value("no"), QJsonValue(false));
    EXPECT_EQ(object.value("int").toDouble(), -2147483648.0);
    EXPECT_EQ(object.value("half").toDouble(), 0.5);
    EXPECT_EQ(object.value("tenth").toDouble(), 0.1);
    EXPECT_EQ(object.value("tiny").toDouble(), -2.5e-7);
    EXPECT_EQ(object.value("text").toString(), awkward);
    EXPECT_TRUE(object.contains(QStringLiteral("key \"odd\"")));
    EXPECT_EQ(object.value("list").toArray(), QJsonArray({QStringLiteral("a"), awkward}));
    EXPECT_EQ(object.value("none").toArray(), QJsonArray());
    // QJsonDocument reads numbers as doubles, so exactness shows in the text.
    const QByteArray text = properties.toJson();
    EXPECT_TRUE(text.contains("\"big\":9007199254740993")) << text.constData();
    EXPECT_TRUE(text.contains("\"half\":0.5,")) << text.constData();
    // The comma pins the end of the digits: 0.1 written with 17 digits, as 0.10000000000000001,
    // would not match.
    EXPECT_TRUE(text.contains("\"tenth\":0.1,")) << text.constData();
}

// Numbers JSON cannot write are left out rather than breaking the object.
TEST(UsagePropertiesTest, UnwritableNumbersAreLeftOut)
{
    UsageProperties properties;
    properties.setDouble(QStringLiteral("nan"), std::nan(""));
    properties.setInt(QStringLiteral("kept"), 1);
    // The unwritable values stand first and last, so a comma left behind at either end of the
    // object would show in the exact comparison.
    properties.setDouble(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(properties.toJson(), QByteArray("{\"kept\":1}"));
    EXPECT_EQ(UsageProperties().toJson(), QByteArray("{}"));
}

// A name set again, directly or by merging, keeps its place and takes the
// later value.
TEST(UsagePropertiesTest, LaterValuesWin)
{
    UsageProperties base;
    base.setString(QStringLiteral("a"), QStringLiteral("base"));
    base.setInt(QStringLiteral("b"), 1);
    base.setInt(QStringLiteral("b"), 2);
    UsageProperties event;
    // The same name holds a bool here and a string in base, so the merge has to replace the type
    // along with the value.
    event.setBool(QStringLiteral("a"), true);
    event.setString(QStringLiteral("c"), QStringLiteral("event"));
    base.merge(event);
    EXPECT_EQ(base.size(), 3);
    EXPECT_EQ(base.toJson(), QByteArray("{\"a\":true,\"b\":2,\"c\":\"event\"}"));
}
