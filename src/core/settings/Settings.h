#pragma once

#include <QString>
#include <QTime>

namespace quorvex {

// One key of the settings store. A null default means the reader computes it (see the accessors below).
// A number key names the check that turns any stored text into a usable one.
struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultValue;
    QString (*validate)(const QString& text) = nullptr;
};

// The time-out box never holds a text that is not a usable number of seconds: "50" replaces it.
QString validatedTimeoutText(const QString& text);

// The values a whole-number setting may take, and the one that replaces any other; the dialog's
// boxes, the command line and the run all hold to it.
struct CountRange {
    int lowest, highest, fallback;
    bool holds(int value) const { return value >= lowest && value <= highest; }
    int clamp(int value) const { return value < lowest ? lowest : value > highest ? highest : value; }
};

// A user agent without control characters and within 1 KiB, else "" (each request's own).
QString validatedUserAgentText(const QString& text);

// A whole number within range, else its fallback.
template <const CountRange& range> QString validatedCountText(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return QString::number(ok && range.holds(value) ? value : range.fallback);
}

namespace counts {
inline constexpr CountRange itemsAtOnce{1, 32, 1};
// 0: as many as the run asks for (shown as "不限"); a cap is 1 to 16.
inline constexpr CountRange connectionsPerSite{0, 16, 0};
inline constexpr CountRange segmentsPerFile{1, 16, 1};
// With the waits doubling up to a minute, ten retries already hold an item for about five minutes.
inline constexpr CountRange retriesPerItem{0, 10, 0};
inline constexpr CountRange speedLimit{0, 1048576, 0};  // KiB/s
inline constexpr CountRange keepUnfinishedDays{1, 365, 7};
inline constexpr CountRange port{1, 65535, 6800};
inline constexpr CountRange reportRuns{1, 1000, 30};
}  // namespace counts

// A time of day as "HH:mm" (hours 0-23; one digit accepted), else the fallback.
template <int hour, int minute> QString validatedClockText(const QString& text)
{
    const QString trimmed = text.trimmed();
    QTime t = QTime::fromString(trimmed, QStringLiteral("H:mm"));
    if (!t.isValid() || trimmed.size() > 5)
        t = QTime(hour, minute);
    return t.toString(QStringLiteral("HH:mm"));
}

// Every key the program reads or writes, with its section and default.
namespace keys {
inline constexpr SettingKey productFolder{"设置", "文件路径", nullptr};
inline constexpr SettingKey saveFolder{"设置", "文件路径2", ""};
inline constexpr SettingKey skin{"设置", "皮肤", nullptr};
inline constexpr SettingKey databasePassword{"设置", "数据库密码", "4BlueCat4"};
inline constexpr SettingKey closeWhenFinished{"下载选项", "Check2", "0"};
inline constexpr SettingKey itemsAtOnce{"下载选项", "同时下载数", "1", validatedCountText<counts::itemsAtOnce>};
inline constexpr SettingKey connectionsPerSite{"下载选项", "每个网站最多连接数", "0",
                                               validatedCountText<counts::connectionsPerSite>};
inline constexpr SettingKey segmentsPerFile{"下载选项", "每个文件分段数", "1",
                                            validatedCountText<counts::segmentsPerFile>};
// Retries of one item after a failure that may pass; 0 fails it at once.
inline constexpr SettingKey retriesPerItem{"下载选项", "失败重试次数", "0", validatedCountText<counts::retriesPerItem>};
// The run's whole speed in KiB/s, 0 for none; with 限速时段 on only from 限速开始 to 限速结束.
inline constexpr SettingKey speedLimit{"下载选项", "限速", "0", validatedCountText<counts::speedLimit>};
inline constexpr SettingKey speedLimitHours{"下载选项", "限速时段", "0"};
inline constexpr SettingKey speedLimitFrom{"下载选项", "限速开始", "09:00", validatedClockText<9, 0>};
inline constexpr SettingKey speedLimitTo{"下载选项", "限速结束", "18:00", validatedClockText<18, 0>};
// A press of the start button waits for the time of day 定时开始时间.
inline constexpr SettingKey scheduledStart{"下载选项", "定时开始", "0"};
inline constexpr SettingKey scheduledStartTime{"下载选项", "定时开始时间", "00:00", validatedClockText<0, 0>};
// A file left unfinished is kept this long to be continued by a later run.
inline constexpr SettingKey keepUnfinishedDays{"下载选项", "未完成文件保留天数", "7",
                                               validatedCountText<counts::keepUnfinishedDays>};
// The reports of this many runs are kept, the newest.
inline constexpr SettingKey reportRuns{"下载选项", "保留报告次数", "30", validatedCountText<counts::reportRuns>};
// "下载完成后": what follows a run of the window that ended by itself, as desktop::afterRunCode names
// it; any other text does nothing. For "command", the line of 下载完成后命令.
inline constexpr SettingKey afterRun{"下载选项", "下载完成后", "nothing"};
inline constexpr SettingKey afterRunCommand{"下载选项", "下载完成后命令", ""};
inline constexpr SettingKey analysisTimeout{"选项", "分析超时设置", "50", validatedTimeoutText};
inline constexpr SettingKey ftpAnonymousPassword{"选项", "FTP匿名密码", "guest@quorvex.invalid"};
// "1": addresses copied in any program join the list as pasted ones.
inline constexpr SettingKey watchClipboard{"选项", "监视剪贴板", "0"};
// The proxy of the probe and the transfers: "none", "environment" (as curl reads it), "http" or
// "socks5". Its password is kept in the database, never here.
inline constexpr SettingKey proxyMode{"代理服务器", "方式", "environment"};
inline constexpr SettingKey proxyHost{"代理服务器", "主机", ""};
inline constexpr SettingKey proxyPort{"代理服务器", "端口", ""};
inline constexpr SettingKey proxyUser{"代理服务器", "用户名", ""};
// A file of certificates (PEM or DER) trusted beside the system's store, for one user's own servers
// (an intranet, a NAS); empty: the system's store alone.
inline constexpr SettingKey caCertificates{"下载选项", "证书", ""};
// Control from other programs over aria2's JSON-RPC: off until the user turns it on; on 127.0.0.1
// and [::1] unless 所有地址. Its secret is kept in the database, never here.
inline constexpr SettingKey remoteControl{"远程控制", "启用", "0"};
inline constexpr SettingKey remotePort{"远程控制", "端口", "6800", validatedCountText<counts::port>};
inline constexpr SettingKey remoteAllAddresses{"远程控制", "所有地址", "0"};
// Web pages' origins let in, such as "https://ariang.example", separated by blanks.
inline constexpr SettingKey remoteOrigins{"远程控制", "允许的来源", ""};
// "1": pushed items wait in the list for the start button while no run is going.
inline constexpr SettingKey remoteOnlyList{"远程控制", "远程加入的链接只放入列表", "0"};
// The user agent of every request the sites' rules leave alone; "" for each its own as it has always
// been (the probe's "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)", the transfers' "Quorvex/…").
inline constexpr SettingKey userAgent{"下载选项", "浏览器标识", "", validatedUserAgentText};
// The rules per site (route, user agent, referrer, cookies, counts) as net::SiteRules writes them.
inline constexpr SettingKey siteRules{"网站规则", "规则", "[]"};
// "按类型分文件夹": "1" puts each file into the folder of its kind below the save folder; each kind's
// key is its folder's name and holds its extensions, separated by blanks (TypeFolders).
inline constexpr SettingKey foldersByType{"按类型分文件夹", "按类型分文件夹", "0"};
inline constexpr SettingKey typeArchives{"按类型分文件夹", "压缩包", "zip rar 7z tar gz tgz bz2 xz iso cab arj lzh"};
inline constexpr SettingKey typeVideos{"按类型分文件夹", "视频",
                                       "mp4 mkv avi wmv mov flv f4v rmvb rm mpg mpeg m4v webm ts 3gp"};
inline constexpr SettingKey typeMusic{"按类型分文件夹", "音乐", "mp3 wma wav flac ape aac m4a ogg opus mid midi"};
inline constexpr SettingKey typeDocuments{"按类型分文件夹", "文档",
                                          "doc docx xls xlsx ppt pptx pdf txt rtf chm wps epub caj"};
inline constexpr SettingKey typePrograms{"按类型分文件夹", "程序", "exe msi apk dmg deb rpm appimage bat jar"};
inline constexpr SettingKey typePictures{"按类型分文件夹", "图片", "jpg jpeg png gif bmp webp svg ico tif tiff"};
inline constexpr SettingKey articleType{"保存", "保存文章类型", ""};
inline constexpr SettingKey checkOption{"打勾条件", "Option", "Option1"};
inline constexpr SettingKey checkText{"打勾条件", "指定字符", ""};
inline constexpr SettingKey checkCloseDialog{"打勾条件", "Check1", "1"};
inline constexpr SettingKey trimMarker{"修整链接", "字", ""};
inline constexpr SettingKey trimKeepFront{"修整链接", "前后", ""};
// The product's home page and logo image that exported UBB code links to.
inline constexpr SettingKey homePage{"设置", "主页", "http://www.quorvex.example/"};
inline constexpr SettingKey logoImage{"设置", "标志图片", "http://www.quorvex.example/images/logo.gif"};
}  // namespace keys

// The per-user store, application "Quorvex". Reads never fail: an absent value gives the default.
namespace settings {
QString read(const SettingKey& key);
QString read(const SettingKey& key, const QString& defaultValue);
void write(const SettingKey& key, const QString& value);
// Flags are stored as "0" and "1"; any other text reads as off.
bool flag(const SettingKey& key);
void writeFlag(const SettingKey& key, bool on);
// The stored text after the key's check, rounded to a whole number.
int number(const SettingKey& key);
// The stored "HH:mm" after the key's check.
QTime timeOfDay(const SettingKey& key);

// Folders that stand in for the product's fixed ones; each ends with "/".
QString defaultProductFolder();  // the per-user data folder
QString defaultSaveFolder();     // the user's download folder
QString programFolder();         // where SaveList.dat and body.ani live

QString productFolder();  // 设置/文件路径, or the default product folder
QString saveFolder();     // 设置/文件路径2, or the default save folder when empty
QString skinPath();       // 设置/皮肤, default defaultSkinPath(productFolder())
// "quorvex.skn" in the product folder.
QString defaultSkinPath(const QString& productFolder);
QString saveHistoryFile();  // SaveList.dat in the program folder
// True when the folder is the per-user default product folder: the only one this program may set up.
bool isDefaultProductFolder(const QString& folder);
}  // namespace settings

// Choices that live while the program runs; only closeWhenFinished and the article type are kept.
struct RuntimeSettings {
    bool useDownloadMethod = true;
    bool showPagePictures = true;
    bool closeWhenFinished = false;
    int retryFailedTwice = 0;
    // A file an earlier run left unfinished is continued; off, it is dropped and the item starts afresh.
    bool continueKept = true;
    QString currentArticleType;

    // As a session starts: the kept flag from the store, the others at their start values.
    static RuntimeSettings atStartUp();
};

}  // namespace quorvex
