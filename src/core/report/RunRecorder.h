#pragma once

#include "core/base/Failure.h"
#include "core/desktop/DoneCommand.h"
#include "core/download/RunStatus.h"
#include "core/store/RunReports.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <unordered_map>
#include <vector>

namespace quorvex {

// The database a report is written to, by a connection of the writer's own.
struct ReportPlace {
    QString productFolder;
    QString password;
    int keep = 30;  // runs kept
};

// How a report's write ended: the run's number, or why nothing of it was written.
struct ReportWritten {
    qint64 run = 0;
    std::optional<Failure> failure;
    store::ReportRun report;  // counted as the store counted it
};

// What a command at a run's end is told of it: its counts and, from the database, a report file of
// the user's own. fileFailure: why that file is missing while the counts still hold.
desktop::RunFacts runFacts(const ReportWritten& written, std::optional<Failure>* fileFailure);

// Keeps how each item of a run ended and writes the run's report once it has ended, on a thread
// of its own with a connection of its own, so that the window stays free while 100,000 rows are
// encrypted.
class RunRecorder : public QObject, private RunObserver {
    Q_OBJECT
public:
    RunRecorder(RunControl& run, ReportPlace place, QObject* parent = nullptr);
    // Waits for a write on its way: a run's report is never cut off by the exit.
    ~RunRecorder() override;

    // Waits until the last ended run's report is written (quorvexctl, before it prints its end);
    // nullopt when no run ended since the last wait.
    std::optional<ReportWritten> waitForWrite();

Q_SIGNALS:
    // A run's report is in the database, or could not be written (failure).
    void written(const quorvex::ReportWritten& result);

private:
    void runChanged(const RunStatus& status) override;
    void itemChanged(const ItemStatus& item) override;
    void runEnded(const RunStatus& status, bool stoppedByUser) override;
    void begin();

    RunControl& run_;
    const ReportPlace place_;
    bool recording_ = false;
    store::ReportRun report_;
    std::vector<store::ReportItem> items_;  // as they first moved
    std::unordered_map<QString, size_t> index_;
    std::unordered_map<QString, qint64> startedMs_;  // when each began, on clock_
    QElapsedTimer clock_;
    QFutureWatcher<ReportWritten> writing_;
    bool told_ = true;  // the last write has been handed to written() or waitForWrite()
};

}  // namespace quorvex
