// Fetches the given addresses one after another with the transfer engine, as a download run does,
// so bench/transfer.sh can set its time and memory beside curl and wget.
//
//   transfer_bench [--wait-ms N] -o FILE URL        one address into FILE
//   transfer_bench [--wait-ms N] -d DIR URL...      each address into DIR/<last path part>
//   transfer_bench [--wait-ms N] -d DIR -i LIST     the addresses of LIST, one a line
//   transfer_bench --stop-at-end -o FILE URL        stops the transfer once the whole body is shown,
//                                                   as a stop press would, and tells how long that took
//
// Prints the number of fetched and failed items and the seconds spent; exits 1 if any failed.
#include "core/base/Activity.h"
#include "core/download/DownloadUi.h"
#include "core/fetch/Transfer.h"
#include "core/list/DownloadList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

class SilentUi : public quorvex::DownloadUi {
public:
    void setStatusLine(const QString&) override {}
    void setConnectionLine(const QString&) override {}
    void setSizeLine(const QString&) override {}
    void setErrorLine(const QString& text) override { lastError = text; }
    void setCaption(const QString&) override {}
    void setProgressMaximum(qint64 maximum) override { maximum_ = maximum; }
    void setProgressValue(qint64 value) override
    {
        if (value == maximum_ && atEnd)
            atEnd();
    }
    QString lastError;
    std::function<void()> atEnd;  // the whole announced body is shown

private:
    qint64 maximum_ = -1;
};

int usage()
{
    std::fputs("usage: transfer_bench [--wait-ms N] (-o FILE URL | -d DIR (URL... | -i LIST))\n"
               "       transfer_bench --stop-at-end -o FILE URL\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString file, dir, list;
    int waitMs = 0;
    bool stopAtEnd = false;
    QStringList urls;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if ((arg == QLatin1String("-o") || arg == QLatin1String("-d") || arg == QLatin1String("-i") ||
             arg == QLatin1String("--wait-ms")) &&
            args.isEmpty())
            return usage();
        if (arg == QLatin1String("-o"))
            file = args.takeFirst();
        else if (arg == QLatin1String("-d"))
            dir = args.takeFirst();
        else if (arg == QLatin1String("-i"))
            list = args.takeFirst();
        else if (arg == QLatin1String("--wait-ms"))
            waitMs = args.takeFirst().toInt();
        else if (arg == QLatin1String("--stop-at-end"))
            stopAtEnd = true;
        else
            urls << arg;
    }
    if (!list.isEmpty()) {
        QFile in(list);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
            return usage();
        for (const QByteArray& line : in.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                urls << QString::fromUtf8(line.trimmed());
        }
    }
    if (urls.isEmpty() || file.isEmpty() == dir.isEmpty() || (!file.isEmpty() && urls.size() != 1) ||
        (stopAtEnd && file.isEmpty()))
        return usage();

    SilentUi ui;
    quorvex::Activity activity;
    activity.isDownloading = true;
    quorvex::Transfer transfer(ui, activity);
    if (waitMs > 0)
        transfer.setResponseWait(std::chrono::milliseconds(waitMs));

    QElapsedTimer stop;
    if (stopAtEnd) {
        ui.atEnd = [&] {
            stop.start();
            transfer.cancel();
        };
    }

    QElapsedTimer clock;
    clock.start();
    int fetched = 0;
    int failed = 0;
    for (const QString& url : urls) {
        const QString target = file.isEmpty() ? dir + QLatin1Char('/') + QUrl(url).fileName() : file;
        const int out = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (out >= 0 && transfer.LvDownloadFile(url, out)) {
            ++fetched;
        } else {
            ++failed;
            const QString error = out < 0 ? qt_error_string(errno) : ui.lastError;
            std::fprintf(stderr, "%s: %s\n", qPrintable(url), qPrintable(error));
        }
        if (out >= 0)
            ::close(out);
    }
    if (stop.isValid())
        std::printf("stopped in %.3f ms\n", static_cast<double>(stop.nsecsElapsed()) / 1e6);
    std::printf("fetched %d, failed %d, %.3f s\n", fetched, failed, static_cast<double>(clock.elapsed()) / 1000.0);
    return failed == 0 ? 0 : 1;
}
