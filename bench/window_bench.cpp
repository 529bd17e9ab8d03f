// The window's start as a user meets it: time until the window is shown and resident memory
// before the browser is first used, each the median of five starts of the program, each in a process of
// its own on the X display named by DISPLAY (an Xvfb), with a home of its own. Once with an empty
// transition table, once with 100,000 links handed over.
// QUORVEX_DOWNLOAD may name another build of the program (an older one, to compare).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <spawn.h>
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

BENCHMARK(BM_WindowStart)->Arg(0)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
