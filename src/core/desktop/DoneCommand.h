#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvex::desktop {

// The words of a command line as a POSIX shell splits them, without anything else a shell does:
// 'single' and "double" quotes, a backslash before one character; no $, ~, * or operator is
// expanded. nullopt, why set, for an empty line, a quote left open, or a word that is a shell
// operator (|, ;, &&, >...), which only a shell given the line ("sh -c '…'") can run.
std::optional<QStringList> splitCommandLine(const QString& line, QString* why = nullptr);

// What a command run at a run's end is told, in its environment: QUORVEX_RUN, QUORVEX_TOTAL,
// QUORVEX_DOWNLOADED, QUORVEX_FAILED, QUORVEX_NOT_DOWNLOADED and QUORVEX_REPORT (a JSON file).
struct RunFacts {
    qint64 run = 0;
    int total = 0, downloaded = 0, failed = 0, notDownloaded = 0;
    QString reportPath;
    QProcessEnvironment environment(const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
};

// The user's command run when a run has ended: its own program and arguments, never a shell of
// ours, so no fact of the run and no character of the line is read as code.
class DoneCommand : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Wait,    // a child of this process: ended tells how it exited
        Detach,  // lives on after this process; ended comes once it has started
    };
    explicit DoneCommand(QObject* parent = nullptr) : QObject(parent) {}

    // Starts the command; ended follows in every case, from the event loop.
    void start(const QString& commandLine, const RunFacts& facts, Mode mode);
    bool isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

Q_SIGNALS:
    // ok: started (Detach) or exited with 0 (Wait); else why, in Chinese and the system's words.
    void ended(bool ok, const QString& why);

private:
    void endLater(bool ok, const QString& why);

    std::unique_ptr<QProcess> process_;
};

}  // namespace quorvex::desktop
