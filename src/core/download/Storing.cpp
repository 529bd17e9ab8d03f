#include "download/Storing.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace quorvex {

namespace {
// Lowers ASCII letters only: the other bytes of a page in any encoding stay as they are.
// (A plain loop: QByteArray::toLower is several times slower on whole pages.)
QByteArray asciiLower(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    const char* from = bytes.constData();
    char* to = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = from[i];
        to[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    }
    return out;
}

// Every title in the byte forms a page may carry it in, lowered for the comparison.
const std::vector<QByteArray>& errorTitleForms()
{
    static const std::vector<QByteArray> forms = [] {
        const QStringList titles{
            QStringLiteral("<title>找不到服务器</title>"),
            QStringLiteral("<TITLE>403 Forbidden</TITLE>"),
            QStringLiteral("<title>HTTP 404 未找到</title>"),
            QStringLiteral("<TITLE>404 Not Found</TITLE>"),
            QStringLiteral("<title>HTTP 500 内部服务器错误</title>"),
            QStringLiteral("<title>网页无法显示</title>"),
            QStringLiteral("<TITLE>无法找到网页</TITLE>"),
        };
        QStringEncoder gbk("GBK");
        std::vector<QByteArray> out;
        for (const QString& title : titles) {
            out.push_back(asciiLower(title.toUtf8()));
            const QByteArray inGbk = asciiLower(gbk.encode(title));
            if (inGbk != out.back())
                out.push_back(inGbk);
        }
        return out;
    }();
    return forms;
}

// The address goes in as ASCII: readable in a page of any encoding, and nothing in it can end
// the attribute or the tag.
QByteArray baseReference(const QString& url)
{
    const QByteArray address = QUrl::toPercentEncoding(url, "!#$%&()*+,-./:;=?@[]_~");
    return " <Base href='" + address + "' target='_blank'> ";
}
}  // namespace

bool isErrorPage(const QByteArray& bytes)
{
    const QByteArray lowered = asciiLower(bytes);
    for (const QByteArray& form : errorTitleForms()) {
        if (lowered.contains(form))
            return true;
    }
    return false;
}

bool addBaseHref(const QString& path, const QString& url)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() >= baseHrefLimit)
        return false;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray page = in.readAll();
    in.close();

    const QByteArray lowered = asciiLower(page);
    const qsizetype html = lowered.indexOf("<html>");
    if (html < 0 || lowered.contains("<base href="))
        return false;
    qsizetype at = lowered.indexOf("<head>");
    if (at >= 0) {
        at += 6;
    } else {
        at = lowered.indexOf("<body");
        if (at < 0)
            at = html + 6;
    }
    page.insert(at, baseReference(url));

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size())
        return false;
    return out.commit();
}

QString pageText(const QByteArray& bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::System);
    return decoder.decode(bytes);
}

}  // namespace quorvex
