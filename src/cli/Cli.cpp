/*
 * Gives the subcommands their shared ground: the two output streams, text made fit for a terminal,
 * help, and the loading of links. Functions that check or load something print their own reason on
 * failure and return false or nullopt, so a caller only has to choose the exit status. Standard
 * output is buffered, and finish() belongs after the last write, as it flushes and turns lost
 * output into a failure.
 */
#include "cli/Cli.h"

#include "cli/CliTexts.h"
#include "core/base/Characters.h"
#include "core/base/TextFile.h"
#include "core/list/Paste.h"
#include "core/list/WrappedLinks.h"
#include "core/net/Cookies.h"
#include "core/net/Tls.h"
#include "core/store/DownloadLibrary.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace quorvex::cli {

// One buffered stream for the whole process; a second one on stdout would hold its own buffer and
// could mix up the order of the output.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usageError(const QString& message)
{
    err() << "quorvexctl: " << message << Qt::endl;
    return BadUsage;
}

namespace {
// At least two digits, padded with zero: U+0007 becomes \x07 and U+001B becomes \x1b.
void appendHex(QString& out, char16_t c)
{
    out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0'));
}
}  // namespace

// Makes a field fit for one column of one line. The backslash is doubled so that a backslash
// followed by the letter t in the input is not mistaken for an escaped tab. The named escapes are
// tested before the general control character case, which would write a tab as \x09.
QString escaped(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar ch : field) {
        const char16_t c = ch.unicode();
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (isControlCharacter(c))
            appendHex(out, c);
        else
            out += ch;
    }
    return out;
}

// For text meant to keep its lines: tabs, newlines and the carriage return of a CR LF pair stay. A
// lone carriage return is written out, as it would let later text overwrite the line, so "ab\rcd"
// shows as ab\x0dcd. Backslashes are not doubled, so unlike escaped() the result cannot be read
// back exactly.
QString printable(const QString& text)
{
    const auto harmless = [&](qsizetype i) {
        const char16_t c = text[i].unicode();
        return !isControlCharacter(c) || c == u'\t' || c == u'\n' ||
               (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
    };
    qsizetype i = 0;
    while (i < text.size() && harmless(i))
        ++i;
    // Text with nothing to replace is returned as it is; otherwise the second loop goes on from
    // the first character that needs replacing.
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        if (harmless(i))
            out += text[i];
        else
            appendHex(out, text[i].unicode());
    }
    return out;
}

int finish(int status)
{
    out().flush();
    // QTextStream hands its buffer to stdio, and stdio hands its own to the system, so an error
    // such as a full disk may show only at fflush(). ferror() also catches a write that failed
    // earlier.
    const bool written = out().status() == QTextStream::Ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return status;
    err() << QStringLiteral("quorvexctl: 无法写入标准输出 cannot write to standard output: ")
          << QString::fromLocal8Bit(std::strerror(errno)) << Qt::endl;
    // Lost output spoils only a success; a status that already tells of a failure is kept.
    return status == Success ? SomeFailed : status;
}

int help(const QString& subcommand)
{
    static const std::map<QString, QString> helps{
        {QStringLiteral("handover"), texts::handoverUsage},
        {QStringLiteral("list"), texts::listUsage},
        {QStringLiteral("run"), texts::runUsage},
        {QStringLiteral("report"), texts::reportUsage},
        {QStringLiteral("types"), texts::typesUsage},
        {QStringLiteral("analyse"), texts::analyseUsage},
        {QStringLiteral("export"), texts::exportUsage},
        {QStringLiteral("generate"), texts::generateUsage},
        {QStringLiteral("browser"), texts::browserUsage},
        {QStringLiteral("native-host"), texts::nativeHostUsage},
        {QStringLiteral("rpc"), texts::rpcUsage},
        {QStringLiteral("serve"), texts::serveUsage},
        {QStringLiteral("sites"), texts::sitesUsage},
    };
    const auto found = helps.find(subcommand);
    out() << (found == helps.end() ? texts::usage : found->second);
    // Flushed before the error below, so that on a shared terminal the usage text comes first. An
    // empty subcommand gets the general usage and Success, an unknown one the same text and
    // BadUsage.
    out().flush();
    return subcommand.isEmpty() || found != helps.end()
               ? Success
               : usageError(QStringLiteral("未知命令 unknown command: ") + subcommand);
}

void warnRefused(const QString& where, const QString& url, const IncomingAddress& why)
{
    err() << QStringLiteral("quorvexctl: ") << escaped(where) << QStringLiteral(": ") << escaped(url)
          << QStringLiteral(": ") << why.bothLanguages() << Qt::endl;
}

// Each line holds an address and up to two more fields, separated by tabs. nullopt means the file
// could not be read; a file without a usable link gives an empty vector.
std::optional<std::vector<NewItem>> readLinks(const QString& file)
{
    QFile input;
    const bool opened = file == QLatin1String("-") ? input.open(stdin, QIODevice::ReadOnly)
                                                   : (input.setFileName(file), input.open(QIODevice::ReadOnly));
    if (!opened) {
        usageError(QStringLiteral("无法读取 cannot read ") + file + QStringLiteral(": ") + input.errorString());
        return std::nullopt;
    }
    // Whole, as its encoding is known only once every byte has been seen.
    const QString text = decodedText(input.readAll());
    std::vector<NewItem> links;
    int number = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Blank lines are counted too, so the number in a warning is the line's number in the
        // file.
        ++number;
        // Has to come before the split, or the carriage return of a CR LF file would end up in the
        // last field.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QList<QStringView> fields = line.split(u'\t');
        const QString url = fields[0].trimmed().toString();
        if (url.isEmpty())
            continue;
        // A refused line is told and passed over: the file's other links are still the user's.
        const IncomingAddress address = unwrapAddress(url);
        if (address.refused()) {
            warnRefused(QStringLiteral("%1:%2").arg(file).arg(number), url, address);
            continue;
        }
        // value() gives an empty view for a field the line does not have, so an address alone is
        // enough.
        links.push_back(linkFor(address.url, fields.value(1).toString(), fields.value(2).toString()));
    }
    return links;
}

// Returns whether the argument is one of the source options; ok tells whether it was used rightly.
// For --links, i is left on the file name, so the caller's loop steps past it.
bool LinkSource::take(const QStringList& args, qsizetype& i, bool& ok)
{
    const bool links = args[i] == QLatin1String("--links");
    if (!links && args[i] != QLatin1String("--transition"))
        return false;
    // A second source option of either kind is bad use, and so is --links as the last argument. In
    // that case value() below yields an empty string instead of reading past the end.
    ok = !given && (!links || i + 1 < args.size());
    given = true;
    if (links) {
        fromTransition = false;
        linksFile = args.value(++i);
    }
    return true;
}

bool loadLinks(store::Database& db, const LinkSource& source, DownloadList& list)
{
    if (source.fromTransition) {
        const auto loaded = store::AddData1ToLv(db, store::tables::transition, list);
        if (!loaded) {
            usageError(QStringLiteral("无法读取过渡表 cannot read the transition table: ") + db.lastError().text());
            return false;
        }
        // Refused links are only warned about, as in readLinks(); loading fails only when the
        // source itself cannot be read.
        for (const store::RefusedLink& link : loaded->refused)
            warnRefused(link.linkName, link.url, link.why);
    } else {
        const auto links = readLinks(source.linksFile);
        if (!links)
            return false;
        list.addMany(*links);
    }
    list.setAllChecks(true);
    return true;
}

// Places count from 1. Inserting a key again replaces its earlier place, so the size equals the
// number of items only while keys are distinct; analyse() compares its count with that size.
QHash<QString, int> ordinals(const DownloadList& list)
{
    QHash<QString, int> ordinal;
    for (int i = 1; i <= list.count(); ++i)
        ordinal.insert(list.item(i).key, i);
    return ordinal;
}

// Reads the certificates only to learn whether that works and drops the result, so a bad file ends
// the command before any work starts. The caller keeps the path.
bool usableCaCertificates(const QString& file)
{
    QString why;
    if (net::readCertificates(file, &why))
        return true;
    usageError(QStringLiteral("--ca-certificate: ") + why);
    return false;
}

bool usableCookieFile(const QString& file)
{
    QString why;
    if (net::CookieJar::read(file, &why))
        return true;
    // The option's name is part of the message because callers add nothing of their own.
    usageError(QStringLiteral("--load-cookies: ") + why);
    return false;
}

bool openDatabase(store::Database& db)
{
    if (db.openFromSettings())
        return true;
    usageError(texts::cannotOpenDatabase + db.lastError().text());
    return false;
}

}  // namespace quorvex::cli
