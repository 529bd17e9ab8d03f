/*
 * Checks that download links wrapped by other programs' schemes are turned into the address they
 * hold, or refused with a reason. The first test runs unwrapAddress over a table; the second goes
 * through pasteUrl and addCopiedAddresses, which put the unwrapped address into the list. Pasting
 * reports a refusal, while the clipboard watch skips it silently.
 */
#include "QtPrint.h"
#include "core/list/DownloadList.h"
#include "core/list/Paste.h"
#include "core/list/WrappedLinks.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(WrappedLinksTest, EachWrapperGivesTheAddressItHolds)
{
    const struct {
        const char* given;
        const char* url;      // "" when refused
        const char* refusal;  // "" when taken
    } cases[] = {
        {"thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa", "http://h.example/a.zip", ""},
        {"THUNDER://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa/", "http://h.example/a.zip", ""},
        {"thunder://QUFodHRwOi8vaC5leGFtcGxlL9bQzsQuemlwWlo=", "http://h.example/中文.zip", ""},
        {"thunder://QUFodHRwOi8vaC5leGFtcGxlL+S4reaWhy56aXBaWg==", "http://h.example/中文.zip", ""},
        {"thunder://QUFodHRwOi8vaC5leGFtcGxlL34_PmEuemlwWlo", "http://h.example/~?>a.zip", ""},
        {"thunder://QUFodHRwOi8vaC5leGFtcGxlL34%2FPmEuemlwWlo%3D", "http://h.example/~?>a.zip", ""},
        {"flashget://W0ZMQVNIR0VUXWZ0cDovL2guZXhhbXBsZS9iLnJhcltGTEFTSEdFVF0=&abc", "ftp://h.example/b.rar", ""},
        {"qqdl://aHR0cHM6Ly9oLmV4YW1wbGUvYy5leGU=", "https://h.example/c.exe", ""},
        {"  http://h.example/plain.zip", "  http://h.example/plain.zip", ""},
        {"thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo=", "", "迅雷链接里不是 http、https 或 ftp 网址"},
        {"thunder://QUFtYWduZXQ6P3h0PXVybjpidGloOmFiY1pa", "", "迅雷链接里不是 http、https 或 ftp 网址"},
        {"thunder://QUFaWg==", "", "迅雷链接里不是 http、https 或 ftp 网址"},
        {"thunder://QUFodHRwOi8vaC5leGFtcGxlL2ENCmIuemlwWlo=", "", "迅雷链接里不是 http、https 或 ftp 网址"},
        {"thunder://aHR0cDovL2guZXhhbXBsZS9hLnppcA==", "", "迅雷链接无法解码"},
        {"thunder://QUFodHRw!!!", "", "迅雷链接无法解码"},
        {"thunder://", "", "迅雷链接无法解码"},
        {"flashget://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa", "", "快车链接无法解码"},
        {"qqdl://5Lit5paH", "", "旋风链接里不是 http、https 或 ftp 网址"},
        {"ed2k://|file|a.iso|1|ABC|/", "", "不支持的链接类型"},
        {"magnet:?xt=urn:btih:abc", "", "不支持的链接类型"},
    };
    for (const auto& c : cases) {
        const IncomingAddress a = unwrapAddress(QString::fromUtf8(c.given));
        EXPECT_EQ(a.url, QString::fromUtf8(c.url)) << c.given;
        EXPECT_EQ(a.refusal, QString::fromUtf8(c.refusal)) << c.given;
        // Both languages go together: an English reason is there exactly when the address is
        // refused.
        EXPECT_EQ(a.refused(), a.refusalInEnglish.size() > 0) << c.given;
    }
    // The letter A is valid base64, so the reason told has to be the length and not the content.
    const QString tooLong = QStringLiteral("qqdl://") + QString(16 * 1024, u'A');
    EXPECT_EQ(unwrapAddress(tooLong).refusal, QStringLiteral("旋风链接超过 16 KiB"));
}

TEST(WrappedLinksTest, PastingAndTheClipboardTakeTheAddressAWrapperHolds)
{
    DownloadList list;
    QString refusal;
    // The line end that often comes along with a copied link is no part of it.
    EXPECT_EQ(pasteUrl(list, QStringLiteral("thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa\n"), &refusal), 1);
    EXPECT_EQ(refusal, QString());
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(1).url(), QStringLiteral("http://h.example/a.zip"));
    EXPECT_EQ(list.item(1).fileType(), QStringLiteral("zip"));
    // A refusal returns 0, leaves the list as it was and fills in the reason.
    EXPECT_EQ(pasteUrl(list, QStringLiteral("magnet:?xt=urn:btih:abc"), &refusal), 0);
    EXPECT_EQ(refusal, unsupportedLinkKind);
    EXPECT_EQ(list.count(), 1);

    // The watch passes over what it cannot take, and takes an address once however it was wrapped.
    const QString copied = QStringLiteral("迅雷：thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa，"
                                          "快车：flashget://W0ZMQVNIR0VUXWZ0cDovL2guZXhhbXBsZS9iLnJhcltGTEFTSEdFVF0=&x "
                                          "坏的：thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo= ed2k://|file|a|1|B|/");
    // Of the four links, the first unwraps to the address pasted above, the third is refused and
    // ed2k is not supported, so only b.rar is new and the count goes from 1 to 2.
    EXPECT_EQ(addCopiedAddresses(list, copied), 1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(2).url(), QStringLiteral("ftp://h.example/b.rar"));
}
