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
#include "core/base/Wait.h"
#include "core/download/FetchLines.h"
#include "core/fetch/Transfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Waits for one fetch as an item of a run does, hearing it in numbers.
class OneFetch : public quorvex::FetchListener {
public:
    bool run(quorvex::Transfer& transfer, const quorvex::FetchRequest& request)
    {
        result_.reset();
        quorvex::Wait wait(nullptr);
        wait_ = &wait;
        transfer.start(request, *this);
        wait.exec();
        wait_ = nullptr;
        if (result_ && !result_->whole())
            lastError = quorvex::fetchErrorText(*result_, request.trust);
        return result_ && result_->whole();
    }
    void fetchProgress(qint64 received, qint64 length) override
    {
        if (received == length && atEnd)
            atEnd();
    }
    void fetchEnded(const quorvex::FetchResult& result) override
    {
        result_ = result;
        if (wait_)
            wait_->finish();
    }
    QString lastError;
    std::function<void()> atEnd;  // the whole announced body is in

private:
    std::optional<quorvex::FetchResult> result_;
    quorvex::Wait* wait_ = nullptr;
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

    OneFetch ui;
    quorvex::Transfer transfer;
    quorvex::FetchRequest request;
    if (waitMs > 0)
        request.responseWait = std::chrono::milliseconds(waitMs);

    QElapsedTimer stop;
    if (stopAtEnd) {
        ui.atEnd = [&] {
            stop.start();
            transfer.cancelAll();
        };
    }

    QElapsedTimer clock;
    clock.start();
    int fetched = 0;
    int failed = 0;
    for (const QString& url : urls) {
        const QString target = file.isEmpty() ? dir + QLatin1Char('/') + QUrl(url).fileName() : file;
        const int out = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        request.url = url;
        request.protocol = &quorvex::Protocol::of(url);
        request.file = out;
        if (out >= 0 && ui.run(transfer, request)) {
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
