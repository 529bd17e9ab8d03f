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

    const RuntimeSettings runtime;
    EXPECT_TRUE(runtime.useDownloadMethod);
    EXPECT_TRUE(runtime.showPagePictures);
    EXPECT_EQ(runtime.retryFailedTwice, 0);
}

TEST(SettingsTest, StoredValuesWinAndLiveInTheQuorvexFile)
{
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
    for (const auto& f : flags) {
        settings::write(keys::closeWhenFinished, QString::fromUtf8(f.stored));
        EXPECT_EQ(settings::flag(keys::closeWhenFinished), f.on) << f.stored;
    }
    settings::writeFlag(keys::closeWhenFinished, true);
    EXPECT_EQ(settings::read(keys::closeWhenFinished), QStringLiteral("1"));
    EXPECT_TRUE(RuntimeSettings::atStartUp().closeWhenFinished);
    settings::writeFlag(keys::closeWhenFinished, false);
    EXPECT_EQ(settings::read(keys::closeWhenFinished), QStringLiteral("0"));

    const struct {
        const char* stored;
        int seconds;
    } numbers[] = {{"120", 120}, {"abc", 50}, {"0", 50}, {"2.5", 2}, {" 7", 7}};
    EXPECT_EQ(settings::number(keys::analysisTimeout), 50) << "nothing stored";
    for (const auto& n : numbers) {
        settings::write(keys::analysisTimeout, QString::fromUtf8(n.stored));
        EXPECT_EQ(settings::number(keys::analysisTimeout), n.seconds) << n.stored;
    }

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

TEST(SettingsTest, TimeoutBoxValidation)
{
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
    for (const Case& c : cases)
        EXPECT_EQ(validatedTimeoutText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown))
            << '"' << c.typed << '"';
}

TEST(SettingsTest, OnlyTheDefaultProductFolderCountsAsDefault)
{
    const QString folder = test::dataDir() + QStringLiteral("/Quorvex");
    EXPECT_TRUE(settings::isDefaultProductFolder(settings::productFolder()));
    EXPECT_TRUE(settings::isDefaultProductFolder(folder)) << "a missing trailing slash names the same folder";
    EXPECT_TRUE(settings::isDefaultProductFolder(folder + QStringLiteral("/../Quorvex/")));
    EXPECT_FALSE(settings::isDefaultProductFolder(QStringLiteral("/opt/product/")));
}
