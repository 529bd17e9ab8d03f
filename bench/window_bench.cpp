// The window's start as a user meets it: time until the window is shown and resident memory
// before the browser is first used, each the median of five starts of the program, each in a process of
// its own on the X display named by DISPLAY (an Xvfb), with a home of its own. Once with an empty
// transition table, once with 100,000 links handed over.
// QUORVEX_DOWNLOAD may name another build of the program (an older one, to compare).
//
// Then the window of this process, driven as a user drives it (menu entry, dialog, buttons):
// a confirmed range of 2,000,000 links from "批量定制一", with the longest time the window did not
// answer (the longest gap between ticks of a 5 ms timer), the time until the dialog closed and the
// growth of resident memory, peak and after; and "查看保存内容" and "保存" of the format dialog
// with 100,000 checked items, each from the click until the viewer has painted its text or the
// saved message shows.
//
// With QUORVEX_BENCH_BASE set to a loopback server's address (bench/scale.sh sets it), the window's
// run of QUORVEX_BENCH_ITEMS links (default 10,000) BASE/f/1.bin, BASE/f/2.bin, ... at "同时下载数" 16: from the
// press of "开始下载" until the run ended, with the CPU time the process spent meanwhile.
#include "core/base/Wait.h"
#include "core/download/DownloadRun.h"
#include "core/settings/Settings.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/WindowState.h"
#include "gui/viewer/FramesCode.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

QByteArray program()
{
    const QByteArray chosen = qgetenv("QUORVEX_DOWNLOAD");
    return chosen.isEmpty() ? QByteArray(QUORVEX_DOWNLOAD) : chosen;
}

// A home with its own settings and database, made by a first start of the program.
struct Home {
    QTemporaryDir dir;
    std::vector<QByteArray> environment;

    explicit Home(int handedOver)
    {
        for (QByteArray entry : inheritedEnvironment())
            environment.push_back(entry);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOWNLOAD_DIR", "XDG_RUNTIME_DIR"})
            environment.push_back(QByteArray(name) + '=' + dir.path().toUtf8());
        if (handedOver > 0) {
            QFile links(dir.filePath(QStringLiteral("links.txt")));
            links.open(QIODevice::WriteOnly);
            for (int i = 0; i < handedOver; ++i)
                links.write(QStringLiteral("http://example.com/files/%1.zip\tlink %1\tzip\n").arg(i).toUtf8());
        }
    }

    // The window takes the links it is handed: each start gets them afresh, outside the time measured.
    void handOver() const
    {
        const QString links = dir.filePath(QStringLiteral("links.txt"));
        if (QFile::exists(links))
            run({QByteArray(QUORVEXCTL), "handover", "--file", links.toUtf8()});
    }

    // The variables of this process but the home ones.
    static std::vector<QByteArray> inheritedEnvironment()
    {
        std::vector<QByteArray> out;
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            if (!entry.startsWith("HOME=") && !entry.startsWith("XDG_"))
                out.push_back(entry);
        }
        return out;
    }

    pid_t spawn(std::vector<QByteArray> args) const
    {
        std::vector<char*> argv, envp;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> env = environment;
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return 0;
        return pid;
    }

    void run(std::vector<QByteArray> args) const
    {
        const pid_t pid = spawn(std::move(args));
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

// Watches the X display for top-level windows being mapped.
class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        pidAtom_ = atom ? atom->atom : XCB_NONE;
        free(atom);
        xcb_flush(connection_);
    }
    ~Display() { xcb_disconnect(connection_); }

    bool ok() const { return !xcb_connection_has_error(connection_); }

    // Waits until a window of the process is mapped; false when the process ends first.
    bool waitForWindow(pid_t pid)
    {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect &&
                                ownerOf(reinterpret_cast<xcb_map_notify_event_t*>(event)->window) == pid;
            free(event);
            if (mapped)
                return true;
        }
        return false;
    }

private:
    pid_t ownerOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_NONE;
};

double residentMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Resident memory once the started window has settled: unchanged for a second.
double settledResidentMiB(pid_t pid)
{
    double last = residentMiB(pid);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    for (auto steadySince = Clock::now(); Clock::now() < deadline;) {
        QThread::msleep(100);
        const double now = residentMiB(pid);
        if (now != last)
            steadySince = Clock::now();
        else if (Clock::now() - steadySince >= std::chrono::seconds(1))
            break;
        last = now;
    }
    return last;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each figure is the median of this many starts.
constexpr int starts = 5;

void BM_WindowStart(benchmark::State& state)
{
    static std::unique_ptr<Home> homes[2];
    const int handedOver = int(state.range(0));
    std::unique_ptr<Home>& home = homes[handedOver > 0];
    static Display display;
    if (!display.ok())
        return state.SkipWithError("no X display: run under Xvfb with DISPLAY set");
    if (!home) {
        home = std::make_unique<Home>(handedOver);
        const pid_t first = home->spawn({program()});  // sets up the database and the skin
        display.waitForWindow(first);
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
    }
    for (auto _ : state) {
        std::vector<double> shown, resident;
        for (int start = 0; start < starts; ++start) {
            home->handOver();
            const auto begin = Clock::now();
            const pid_t pid = home->spawn({program()});
            if (pid == 0 || !display.waitForWindow(pid))
                return state.SkipWithError("the window was not shown");
            shown.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
            resident.push_back(settledResidentMiB(pid));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        state.SetIterationTime(median(shown));
        state.counters["resident_MiB"] = median(resident);
    }
}
}  // namespace

// The window of this process and the answers to the dialogs it opens.
namespace inprocess {
using namespace quorvex;

quorvex::DownLoadWebFiles& window()
{
    static DownLoadWebFiles* w = [] {
        auto* made = new DownLoadWebFiles(*new WindowState);
        made->show();
        return made;
    }();
    return *w;
}

// Lets the window lay out and paint what changed.
void settle()
{
    Wait(nullptr).timeout(std::chrono::milliseconds(200)).exec();
}

// Hands each modal dialog to onShow as it shows, then to onDialog once its own event loop runs.
class Driver : public QObject {
public:
    Driver() { qApp->installEventFilter(this); }
    ~Driver() override { qApp->removeEventFilter(this); }
    std::function<void(QDialog*)> onShow;
    std::function<void(QDialog*)> onDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
            if (onShow)
                onShow(dialog);
            QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded && guarded->isVisible() && onDialog)
                    onDialog(guarded);
            });
        }
        return false;
    }
};

// The longest time between two ticks of a 5 ms timer: how long the window did not answer.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    double stopMs()
    {
        timer_.stop();
        return double(std::max(longest_, clock_.elapsed()));
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void clearList()
{
    window().state().list.clear();
    window().数据显示();
    settle();
}

void BM_ConfirmedRange(benchmark::State& state)
{
    DownLoadWebFiles& w = window();
    for (auto _ : state) {
        clearList();
        resetPeak();
        const double before = statusMiB("VmRSS:");
        Driver driver;
        StallMeter stalls;
        QElapsedTimer clock;
        qint64 closedAfter = 0;
        driver.onDialog = [&](QDialog* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d)) {
                box->button(QMessageBox::Yes)->click();
            } else if (d->objectName() == QLatin1String("MakeLinks")) {
                QObject::connect(d, &QDialog::finished, [&] { closedAfter = clock.elapsed(); });
                d->findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QString::number(state.range(0)));
                stalls.start();
                clock.start();
                d->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            }
        };
        w.findChild<QAction*>(QStringLiteral("menuBatchOne"))->trigger();
        const double freeze = stalls.stopMs();
        if (w.state().list.count() != state.range(0))
            return state.SkipWithError("the range was not added");
        state.SetIterationTime(double(closedAfter) / 1000);
        state.counters["longest_freeze_ms"] = freeze;
        state.counters["peak_growth_MiB"] = statusMiB("VmHWM:") - before;
        state.counters["resident_growth_MiB"] = statusMiB("VmRSS:") - before;
    }
    clearList();
}

void fillChecked(int n)
{
    clearList();
    std::vector<NewItem> items;
    items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("link %1").arg(i);
        const QString url = QStringLiteral("http://example.com/files/%1.zip").arg(i);
        items.push_back({url + name, name, url, QStringLiteral("zip")});
    }
    window().state().list.addMany(items);
    window().state().list.setAllChecks(true);
    window().数据显示();
    settle();
}

// From the press of the button that opens the viewer.
QElapsedTimer loadClock;

// Opens the format dialog through its menu entry, presses button and answers what follows with
// answer; the time runs from the press until done() is called.
double formatDialogMs(const char* button, const std::function<void(QDialog*, const std::function<void()>&)>& answer)
{
    Driver driver;
    QElapsedTimer clock;
    double ms = -1;
    auto done = [&] { ms = double(clock.nsecsElapsed()) / 1e6; };
    driver.onShow = [&](QDialog* d) { answer(d, done); };
    driver.onDialog = [&](QDialog* d) {
        if (d->objectName() != QLatin1String("SaveStyle2"))
            return;
        clock.start();
        loadClock.start();
        d->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        d->reject();
    };
    window().findChild<QAction*>(QStringLiteral("menuExportList"))->trigger();
    return ms;
}

void BM_ViewSaved(benchmark::State& state)
{
    fillChecked(int(state.range(0)));
    std::vector<double> wholeTimes;
    for (auto _ : state) {
        double whole = -1;
        const double ms = formatDialogMs("Command3", [&whole](QDialog* d, const std::function<void()>& done) {
            auto* viewer = qobject_cast<FramesCode*>(d);
            if (!viewer)
                return;
            // Shown means painted: the time ends with the text box's first paint.
            QWidget* port = viewer->findChild<QPlainTextEdit*>(QStringLiteral("RichTextBox1"))->viewport();
            auto* painted = new QObject(viewer);
            struct Filter : QObject {
                std::function<void()> then;
                bool eventFilter(QObject*, QEvent* e) override
                {
                    if (e->type() == QEvent::Paint && then) {
                        std::exchange(then, nullptr)();
                    }
                    return false;
                }
            };
            auto* filter = new Filter;
            filter->setParent(painted);
            QPointer<FramesCode> guarded(viewer);
            // Then the viewer is closed once the whole text is in its box.
            filter->then = [done, guarded, &whole] {
                done();
                auto* poll = new QTimer(guarded);
                QObject::connect(poll, &QTimer::timeout, [guarded, &whole] {
                    if (guarded->isLoading())
                        return;
                    whole = double(loadClock.nsecsElapsed()) / 1e6;
                    guarded->accept();
                });
                poll->start(1);
            };
            port->installEventFilter(filter);
        });
        if (ms < 0 || whole < 0)
            return state.SkipWithError("the viewer did not paint");
        state.SetIterationTime(ms / 1000);
        wholeTimes.push_back(whole);
    }
    state.counters["whole_text_in_ms"] = median(wholeTimes);
    clearList();
}

void BM_SaveSame(benchmark::State& state)
{
    fillChecked(int(state.range(0)));
    QTemporaryDir dir;
    for (auto _ : state) {
        const double ms = formatDialogMs("Command1", [&](QDialog* d, const std::function<void()>& done) {
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                QTimer::singleShot(0, files, [files, &dir] {
                    files->selectFile(dir.filePath(QStringLiteral("list.txt")));
                    static_cast<QDialog*>(files)->accept();
                });
            } else if (auto* box = qobject_cast<QMessageBox*>(d)) {
                done();
                QTimer::singleShot(0, box, [box] { box->accept(); });
            }
        });
        if (ms < 0)
            return state.SkipWithError("the save did not finish");
        state.SetIterationTime(ms / 1000);
    }
    clearList();
}
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_WindowRun(benchmark::State& state)
{
    const QString base = qEnvironmentVariable("QUORVEX_BENCH_BASE");
    if (base.isEmpty())
        return state.SkipWithError("QUORVEX_BENCH_BASE names no server (bench/scale.sh sets it)");
    const int n =
        qEnvironmentVariableIsSet("QUORVEX_BENCH_ITEMS") ? qEnvironmentVariableIntValue("QUORVEX_BENCH_ITEMS") : 10000;
    DownLoadWebFiles& w = window();
    settings::write(keys::itemsAtOnce, QStringLiteral("16"));
    for (auto _ : state) {
        state.PauseTiming();
        clearList();
        QTemporaryDir out;
        std::vector<NewItem> items;
        items.reserve(size_t(n));
        for (int i = 1; i <= n; ++i) {
            const QString name = QString::number(i);
            const QString url = base + QStringLiteral("/f/") + name + QStringLiteral(".bin");
            items.push_back({url + name, name, url, QStringLiteral("bin")});
        }
        w.state().list.addMany(items);
        w.state().list.setAllChecks(true);
        w.数据显示();
        w.controls().Combo1->setEditText(out.path());
        settle();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuSeconds();
        // The press returns at once: the run tells its end.
        struct Ending : RunObserver {
            Wait* wait = nullptr;
            void runEnded(const RunStatus&, bool) override { wait->finish(); }
        } ending;
        Wait wait(&w);
        ending.wait = &wait;
        w.run().addObserver(&ending);
        w.controls().Command1->click();
        wait.exec();
        w.run().removeObserver(&ending);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["cpu_s"] = cpuSeconds() - cpuBefore;
        int downloaded = 0;
        for (int i = 1; i <= w.state().list.count(); ++i)
            downloaded += w.state().list.item(i).state() == QStringLiteral("已经下载");
        if (downloaded != n)
            return state.SkipWithError("not every item was downloaded");
    }
    clearList();
}
}  // namespace inprocess

BENCHMARK(BM_WindowStart)->Arg(0)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(inprocess::BM_ConfirmedRange)->Arg(2000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(inprocess::BM_ViewSaved)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(inprocess::BM_SaveSame)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(inprocess::BM_WindowRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The window of this process has a home of its own, as each started program has.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOWNLOAD_DIR"})
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
