/*
 * Checks how stored texts become settings: folders, flags, numbers and times of day, each with the
 * default that applies when nothing usable is stored. Values are kept as text, and the typed reads
 * do the judging, so an odd text can be stored and still reads as something valid. The checks
 * marked "nothing stored" come before the first write of their key, since a later write would hide
 * the default.
 */
#include "TestHome.h"
#include "core/settings/Settings.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvex;

TEST(SettingsTest, DefaultsWithoutAnyStoredValue)
{
    EXPECT_EQ(settings::productFolder(), test::dataDir() + QStringLiteral("/Quorvex/"));
    EXPECT_EQ(settings::saveFolder(), test::homeDir() + QStringLiteral("/Downloads/"));
    EXPECT_EQ(settings::skinPath(), test::dataDir() + QStringLiteral("/Quorvex/quorvex.skn"));
    EXPECT_EQ(settings::programFolder(), test::configDir() + QStringLiteral("/Quorvex/"));
    EXPECT_FALSE(settings::flag(keys::closeWhenFinished));
    EXPECT_EQ(settings::read(keys::analysisTimeout), QStringLiteral("50"));
    EXPECT_EQ(settings::read(keys::databasePassword), QStringLiteral("4BlueCat4"));
    EXPECT_EQ(settings::read(keys::checkOption), QStringLiteral("Option1"));
    EXPECT_EQ(settings::read(keys::checkCloseDialog), QStringLiteral("1"));
    EXPECT_EQ(settings::read(keys::articleType), QString());

    // Built directly, these settings carry their own defaults; the stored ones come in through
    // atStartUp(), as used further down.
    const RuntimeSettings runtime;
    EXPECT_TRUE(runtime.useDownloadMethod);
    EXPECT_TRUE(runtime.showPagePictures);
    EXPECT_EQ(runtime.retryFailedTwice, 0);
}

TEST(SettingsTest, StoredValuesWinAndLiveInTheQuorvexFile)
{
    // The skin path has no stored value of its own here: it follows the product folder, to which
    // the file name is added.
    settings::write(keys::closeWhenFinished, QStringLiteral("1"));
    settings::write(keys::productFolder, QStringLiteral("/opt/product/"));
    settings::write(keys::saveFolder, QStringLiteral("/srv/down/"));
    EXPECT_TRUE(settings::flag(keys::closeWhenFinished));
    EXPECT_EQ(settings::skinPath(), QStringLiteral("/opt/product/quorvex.skn"));
    EXPECT_EQ(settings::saveFolder(), QStringLiteral("/srv/down/"));
    EXPECT_TRUE(QFile::exists(test::configDir() + QStringLiteral("/Quorvex/Quorvex.conf")));
}

TEST(SettingsTest, TypedReads)
{
    const struct {
        const char* stored;
        bool on;
    } flags[] = {{"1", true}, {"0", false}, {"yes", false}, {" 1", false}, {"", false}};
    // The comparison is exact. Even " 1" with a space is off, although the numbers below accept
    // surrounding spaces.
    for (const auto& f : flags) {
        settings::write(keys::closeWhenFinished, QString::fromUtf8(f.stored));
        EXPECT_EQ(settings::flag(keys::closeWhenFinished), f.on) << f.stored;
    }
    settings::writeFlag(keys::closeWhenFinished, true);
    EXPECT_EQ(settings::read(keys::closeWhenFinished), QStringLiteral("1"));
    EXPECT_TRUE(RuntimeSettings::atStartUp().closeWhenFinished);
    settings::writeFlag(keys::closeWhenFinished, false);
    // Switching off stores a "0" and does not remove the value.
    EXPECT_EQ(settings::read(keys::closeWhenFinished), QStringLiteral("0"));

    // A fraction is cut, so "2.5" gives 2, while a 0 or a text that is no number gives the default
    // of 50.
    const struct {
        const char* stored;
        int seconds;
    } numbers[] = {{"120", 120}, {"abc", 50}, {"0", 50}, {"2.5", 2}, {" 7", 7}};
    EXPECT_EQ(settings::number(keys::analysisTimeout), 50) << "nothing stored";
    for (const auto& n : numbers) {
        settings::write(keys::analysisTimeout, QString::fromUtf8(n.stored));
        EXPECT_EQ(settings::number(keys::analysisTimeout), n.seconds) << n.stored;
    }

    // Allowed are whole numbers from 1 to 32. What lies outside is not moved to the nearest limit
    // but falls back to the default: "33" gives 1 and not 32. Unlike the timeout, a fraction is
    // refused and not cut.
    const struct {
        const char* stored;
        int items;
    } atOnce[] = {{"16", 16}, {"1", 1}, {"32", 32}, {" 8 ", 8}, {"0", 1}, {"33", 1}, {"-4", 1}, {"2.5", 1}, {"x", 1}};
    EXPECT_EQ(settings::number(keys::itemsAtOnce), 1) << "nothing stored";
    for (const auto& n : atOnce) {
        settings::write(keys::itemsAtOnce, QString::fromUtf8(n.stored));
        EXPECT_EQ(settings::number(keys::itemsAtOnce), n.items) << n.stored;
    }
}

TEST(SettingsTest, SpeedLimitAndTimesOfDay)
{
    // In KiB per second, up to 1048576. One more than that falls back to 0, which means no limit
    // at all and not the highest one.
    const struct {
        const char* stored;
        int kibPerSecond;
    } limits[] = {{"0", 0},       {"512", 512}, {" 1024 ", 1024}, {"1048576", 1048576},
                  {"1048577", 0}, {"-1", 0},    {"1.5", 0},       {"x", 0}};
    EXPECT_EQ(settings::number(keys::speedLimit), 0) << "nothing stored: no limit";
    for (const auto& l : limits) {
        settings::write(keys::speedLimit, QString::fromUtf8(l.stored));
        EXPECT_EQ(settings::number(keys::speedLimit), l.kibPerSecond) << l.stored;
    }

    // Each key has a default of its own, and a bad text falls back to the one of its key. That is
    // why the refused texts below give 9:00.
    EXPECT_EQ(settings::timeOfDay(keys::speedLimitFrom), QTime(9, 0)) << "nothing stored";
    EXPECT_EQ(settings::timeOfDay(keys::speedLimitTo), QTime(18, 0)) << "nothing stored";
    EXPECT_EQ(settings::timeOfDay(keys::scheduledStartTime), QTime(0, 0)) << "nothing stored";
    // Hours and minutes, with a single digit allowed for the hour and spaces around it ignored. An
    // hour alone, seconds, 24:00 and minute 60 are refused as a whole; no part of them is used.
    const struct {
        const char* stored;
        QTime time;
    } times[] = {{"22:30", QTime(22, 30)}, {"6:05", QTime(6, 5)}, {" 07:00 ", QTime(7, 0)},  {"24:00", QTime(9, 0)},
                 {"07:60", QTime(9, 0)},   {"7", QTime(9, 0)},    {"07:00:30", QTime(9, 0)}, {"", QTime(9, 0)}};
    for (const auto& t : times) {
        settings::write(keys::speedLimitFrom, QString::fromUtf8(t.stored));
        EXPECT_EQ(settings::timeOfDay(keys::speedLimitFrom), t.time) << t.stored;
    }
}

TEST(SettingsTest, TimeoutBoxValidation)
{
    // What the user typed and what the box shows after the check. An accepted text stays as typed,
    // with its space or fraction: " 7" remains " 7" and "1.5" is not rounded.
    struct Case {
        const char* typed;
        const char* shown;
    } const cases[] = {
        {"", "50"},
        {"   ", "50"},
        {"abc", "50"},
        {"0", "50"},
        {"0.4", "50"},
        {"0.5", "50"},
        {"-0.5", "50"},
        {"1.5", "1.5"},
        {"2.5", "2.5"},
        {"-3", "-3"},
        {" 7", " 7"},
        {"120", "120"},
        {"inf", "50"},
        {"nan", "50"},
        {"99999999999", "50"},
        {"2147483647", "2147483647"},
        {"-2147483648", "-2147483648"},
        {"1e400", "50"},
    };
    // A value that comes to 0 as a whole number is replaced by 50, so 0.4, 0.5 and -0.5 go the way
    // of "0". Negative numbers such as -3 are kept. The bounds are those of a 32-bit integer, both
    // included; 1e400 is beyond even a double.
    for (const Case& c : cases)
        EXPECT_EQ(validatedTimeoutText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown))
            << '"' << c.typed << '"';
}

TEST(SettingsTest, OnlyTheDefaultProductFolderCountsAsDefault)
{
    // The folders are compared as places and not as texts: a missing last slash or a detour
    // through ".." still names the default one.
    const QString folder = test::dataDir() + QStringLiteral("/Quorvex");
    EXPECT_TRUE(settings::isDefaultProductFolder(settings::productFolder()));
    EXPECT_TRUE(settings::isDefaultProductFolder(folder)) << "a missing trailing slash names the same folder";
    EXPECT_TRUE(settings::isDefaultProductFolder(folder + QStringLiteral("/../Quorvex/")));
    EXPECT_FALSE(settings::isDefaultProductFolder(QStringLiteral("/opt/product/")));
}
