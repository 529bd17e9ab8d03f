/*
 * Turns the options a client sends into checked, typed values, and turns an item's stored row into
 * what it is fetched with. readItemOptions stops at the first value it refuses and returns the
 * message in place of the options. Rate, split and connections share one JSON text in the row:
 * extraOptionsText writes it, and readExtraOptions reads it back through readItemOptions, so
 * stored values meet the same checks as sent ones. A dir is only carried along as text there;
 * itemFolder resolves it, as that takes the setup.
 */
#include "core/remote/RemoteOptions.h"

#include "core/download/Paths.h"
#include "core/download/SpeedLimit.h"
#include "core/settings/Settings.h"
#include "core/store/ItemHeaders.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorvex::remote {

namespace {
QString badOption(const QString& name, const char* chinese)
{
    return QString::fromUtf8(chinese) + QStringLiteral(" We encountered a problem while processing the option '--") +
           name + QStringLiteral("'.");
}

// aria2 takes every option value as a string; clients also send numbers and booleans.
std::optional<QString> textOf(const QJsonValue& value)
{
    // Strings, numbers and booleans come out as one form, so a JSON 4 and "4" go through the same
    // checks later.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects have no text. readItemOptions refuses them for an option it knows
    // and passes over them for one it does not.
    return std::nullopt;
}

// Blanks around the number are dropped and the rest must be a whole decimal number within range: "
// 4 " gives 4, while "4x" and an empty text give nullopt.
std::optional<int> countIn(const QString& text, const CountRange& range)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || !range.holds(n))
        return std::nullopt;
    return n;
}

// The root is compared with its closing slash, so "/data/ab/" does not pass as lying below
// "/data/a". The folder must come cleaned and with its own closing slash, or the root itself would
// not match.
bool isBelow(const QString& folder, const QString& root)
{
    const QString base = withSlash(QDir::cleanPath(root));
    return folder.startsWith(base);
}
}  // namespace

std::optional<qint64> readRate(const QString& text)
{
    // "0" means no limit and is answered here, before parseRate sees the text.
    if (text.trimmed() == QLatin1String("0"))
        return 0;
    return speed::parseRate(text.trimmed());
}

// A name that cleanFileName would alter is refused, not mended, so the name a client gave is the
// name that is used. "." and ".." are tested apart because they name folders.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name.size() <= store::itemLimits::nameLength && cleanFileName(name) == name &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

std::variant<ItemOptions, QString> readItemOptions(const QJsonObject& options)
{
    ItemOptions read;
    // QJsonObject walks its keys in sorted order, so with two bad options the one reported is the
    // first by name, not the first the client wrote.
    for (auto it = options.begin(); it != options.end(); ++it) {
        const QString name = it.key();
        // Handled before textOf, because header alone may be an array; a single string counts as a
        // list of one line.
        if (name == QLatin1String("header")) {
            QStringList lines;
            if (it.value().isString()) {
                lines << it.value().toString();
            } else if (it.value().isArray()) {
                for (const QJsonValue& line : it.value().toArray()) {
                    if (!line.isString())
                        return badOption(name, "请求头应为文字");
                    lines << line.toString();
                }
            } else {
                return badOption(name, "请求头应为文字");
            }
            for (const QString& line : lines) {
                QString why;
                if (!store::isHeaderLine(line, &why))
                    return why + QStringLiteral(" We encountered a problem while processing the option '--header'.");
            }
            read.headers = lines;
            continue;
        }
        const std::optional<QString> value = textOf(it.value());
        // Each option read below must also stand in this list: the branches dereference value
        // without a test of their own.
        if (name == QLatin1String("dir") || name == QLatin1String("out") || name == QLatin1String("referer") ||
            name == QLatin1String("user-agent") || name == QLatin1String("max-download-limit") ||
            name == QLatin1String("split") || name == QLatin1String("max-connection-per-server") ||
            name == QLatin1String("pause")) {
            if (!value)
                return badOption(name, "选项值应为文字");
        }
        if (name == QLatin1String("dir")) {
            read.dir = *value;
        } else if (name == QLatin1String("out")) {
            if (!isPlainFileName(*value))
                return badOption(name, "out 应为不含文件夹的有效文件名");
            read.out = *value;
        } else if (name == QLatin1String("referer") || name == QLatin1String("user-agent")) {
            QString why;
            // The value is tested behind a made-up header name, so whatever cannot stand in a
            // header line is refused here as well.
            if (!store::isHeaderLine(QStringLiteral("X: ") + *value, &why))
                return why + QStringLiteral(" We encountered a problem while processing the option '--") + name +
                       QStringLiteral("'.");
            (name == QLatin1String("referer") ? read.referer : read.userAgent) = *value;
        } else if (name == QLatin1String("max-download-limit")) {
            read.maxDownloadLimit = readRate(*value);
            if (!read.maxDownloadLimit)
                return badOption(name, "限速应为字节数，可加 K 或 M");
        } else if (name == QLatin1String("split")) {
            read.split = countIn(*value, counts::segmentsPerFile);
            if (!read.split)
                return badOption(name, "分段数应为 1 到 16");
        } else if (name == QLatin1String("max-connection-per-server")) {
            read.connections = countIn(*value, counts::connectionsPerSite);
            if (!read.connections)
                return badOption(name, "每个网站最多连接数应为 1 到 16");
        } else if (name == QLatin1String("pause")) {
            // A JSON true has become the text "true" in textOf, so both ways of writing it are
            // accepted.
            if (*value != QLatin1String("true") && *value != QLatin1String("false"))
                return badOption(name, "pause 应为 true 或 false");
            read.pause = *value == QLatin1String("true");
        }
    }
    return read;
}

// Only options that are set are written, as text: a limit of 0 and a split of 4 give
// {"max-download-limit":"0","split":"4"}. With none set the result is an empty text, not "{}".
QString extraOptionsText(const ItemOptions& options)
{
    QJsonObject object;
    if (options.maxDownloadLimit)
        object.insert(QStringLiteral("max-download-limit"), QString::number(*options.maxDownloadLimit));
    if (options.split)
        object.insert(QStringLiteral("split"), QString::number(*options.split));
    if (options.connections)
        object.insert(QStringLiteral("max-connection-per-server"), QString::number(*options.connections));
    return object.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An empty text leaves options as they were. Otherwise all three fields are overwritten, with
// nullopt where the text lacks them; a text holding a refused value changes nothing.
void readExtraOptions(const QString& text, ItemOptions& options)
{
    if (text.isEmpty())
        return;
    const auto read = readItemOptions(QJsonDocument::fromJson(text.toUtf8()).object());
    if (const ItemOptions* kept = std::get_if<ItemOptions>(&read)) {
        options.maxDownloadLimit = kept->maxDownloadLimit;
        options.split = kept->split;
        options.connections = kept->connections;
    }
}

// With "/home/u/Downloads/" as the global dir, "a/b" gives "/home/u/Downloads/a/b/", and an empty
// dir gives the global dir itself.
std::optional<QString> itemFolder(const QString& dir, const RemoteSetup& setup, QString* why)
{
    const auto refuse = [&](const char* chinese) -> std::optional<QString> {
        if (why)
            *why = QString::fromUtf8(chinese) +
                   QStringLiteral(" We encountered a problem while processing the option '--dir'.");
        return std::nullopt;
    };
    if (dir.size() > store::itemLimits::nameLength)
        return refuse("dir 太长");
    if (dir.isEmpty())
        return setup.dir;
    const bool absolute = dir.startsWith(QLatin1Char('/'));
    // Every name along the way is a plain file name: no "..", no ".", nothing hidden in a control character.
    QString below;
    QString root;
    if (absolute) {
        const QString clean = withSlash(QDir::cleanPath(dir));
        // It does not matter which root matches first: root and below together make up the same
        // folder again.
        const QStringList roots = QStringList(setup.folders) << setup.dir;
        for (const QString& folder : roots) {
            // Empty and relative entries are passed over, so neither can serve as a root.
            if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && isBelow(clean, folder)) {
                root = withSlash(QDir::cleanPath(folder));
                break;
            }
        }
        if (root.isEmpty())
            return refuse("dir 应在保存文件夹或窗口中选过的文件夹之内");
        // What is left after the root: "/data/films/new/" under "/data/films/" leaves "new/".
        below = clean.mid(root.size());
        // The names as given, not as cleanPath folded them: "a/../../x" must not pass as "x".
        for (const QString& name : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (name == QLatin1String("..") || name == QLatin1String("."))
                return refuse("dir 不能含有 . 或 ..");
        }
    } else {
        // Taken as given, not cleaned, so that a ".." in it reaches the name check below and is
        // refused there.
        root = setup.dir;
        below = dir;
    }
    for (const QString& name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!isPlainFileName(name))
            return refuse("dir 中的文件夹名称无效");
    }
    const QString folder = withSlash(root + below);
    return folder.startsWith(withSlash(root)) ? std::optional<QString>(folder) : refuse("dir 无效");
}

// Each part of the row is judged by itself: a bad header line is left out alone, and a bad folder
// or name leaves that field unset without spoiling the others.
PerItemOptions perItemOptions(const store::ItemExtras& row)
{
    PerItemOptions o;
    for (const QByteArray& line : store::requestHeaderLines(row)) {
        if (store::isHeaderLine(QString::fromUtf8(line)))
            o.headers.append(line);
    }
    // Only an absolute path already in its clean form counts. "/a/../b/" cleans to "/b", which
    // with a slash differs from the row's text, so the folder stays unset.
    if (row.dir.startsWith(QLatin1Char('/')) && QDir::cleanPath(row.dir) + QLatin1Char('/') == withSlash(row.dir))
        o.folder = withSlash(row.dir);
    if (isPlainFileName(row.out))
        o.fileName = row.out;
    ItemOptions extra;
    readExtraOptions(row.options, extra);
    o.speedLimit = extra.maxDownloadLimit;
    o.segments = extra.split;
    o.perSite = extra.connections;
    return o;
}

// The returned function holds a reference to db, so db must outlive it. It reads the row anew at
// each call and so sees what has been written since.
PerItemOptionsSource keptItemOptions(store::Database& db)
{
    return [&db](const QString& key) -> std::optional<PerItemOptions> {
        const std::optional<store::ItemExtras> row = store::readItemExtras(db, key);
        if (!row)
            return std::nullopt;
        return perItemOptions(*row);
    };
}

}  // namespace quorvex::remote
