/*
 * Splits a command line into words, runs the first word as the program with the rest as its
 * arguments, and reports the outcome through ended. A line that cannot be split is turned down
 * before a process is made. A detached command reports whether it launched, and a waited-for one
 * reports through the process's own signals. The run's facts travel in the environment, apart from
 * the words.
 */
#include "core/desktop/DoneCommand.h"

#include <QTimer>

namespace quorvex::desktop {

namespace {
// Compares the whole word: a lone | matches, while a|b is an ordinary word.
bool isShellOperator(const QString& word)
{
    static const QStringList operators{"|", "||", "&", "&&", ";", ";;", "<", ">", ">>", "<<", "2>", "2>>", "&>", "|&"};
    return operators.contains(word);
}

std::optional<QStringList> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}
}  // namespace

std::optional<QStringList> splitCommandLine(const QString& line, QString* why)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;  // the word holds a quoted part: '' is a word of its own, though empty
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inWord) {
                // Quoting or escaping makes an operator plain text: '|' and \| both pass on as the
                // argument |.
                if (!quoted && isShellOperator(word))
                    return refuse(why, QStringLiteral("“%1”只有 shell 才懂，请写成 sh -c '…'").arg(word));
                words << word;
                word.clear();
                inWord = quoted = false;
            }
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0)
                return refuse(why, QStringLiteral("命令中的单引号没有结束"));
            // Everything up to the closing quote is taken as it stands, backslashes too. For 'ab'
            // at i = 0, end is 3 and mid(1, 2) gives ab. The word stays open after the quote, so
            // a'b c'd is the one word "ab cd".
            word += QStringView(line).mid(i + 1, end - i - 1);
            quoted = true;
            i = end;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < line.size() && line[j] != u'"'; ++j) {
                // Inside double quotes a backslash escapes only these four characters; before any
                // other it is kept, so "a\n" holds a backslash and an n. Skipping the escaped
                // character here also keeps \" from ending the loop.
                if (line[j] == u'\\' && j + 1 < line.size() && QStringView(u"\"\\$`").contains(line[j + 1]))
                    ++j;
                word += line[j];
            }
            if (j == line.size())
                return refuse(why, QStringLiteral("命令中的双引号没有结束"));
            quoted = true;
            i = j;
        } else if (c == u'\\') {
            if (i + 1 < line.size())
                word += line[++i];
            quoted = true;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to close it, so it gets the same check here.
    if (inWord) {
        if (!quoted && isShellOperator(word))
            return refuse(why, QStringLiteral("“%1”只有 shell 才懂，请写成 sh -c '…'").arg(word));
        words << word;
    }
    // Callers may take front() of a returned list, since an empty one never leaves here.
    if (words.isEmpty())
        return refuse(why, QStringLiteral("没有要运行的命令"));
    return words;
}

QProcessEnvironment RunFacts::environment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("QUORVEX_RUN"), QString::number(run));
    env.insert(QStringLiteral("QUORVEX_TOTAL"), QString::number(total));
    env.insert(QStringLiteral("QUORVEX_DOWNLOADED"), QString::number(downloaded));
    env.insert(QStringLiteral("QUORVEX_FAILED"), QString::number(failed));
    env.insert(QStringLiteral("QUORVEX_NOT_DOWNLOADED"), QString::number(notDownloaded));
    env.insert(QStringLiteral("QUORVEX_REPORT"), reportPath);
    return env;
}

// The zero timer emits on a later pass of the event loop, after start has returned. With this as
// its context, the report is dropped if the object is destroyed first.
void DoneCommand::endLater(bool ok, const QString& why)
{
    QTimer::singleShot(0, this, [this, ok, why] { Q_EMIT ended(ok, why); });
}

void DoneCommand::start(const QString& commandLine, const RunFacts& facts, Mode mode)
{
    QString why;
    const std::optional<QStringList> words = splitCommandLine(commandLine, &why);
    if (!words) {
        endLater(false, why);
        return;
    }
    // Destroys the process of an earlier start, and QProcess kills a child still running when it
    // is destroyed.
    process_ = std::make_unique<QProcess>();
    process_->setProgram(words->front());
    process_->setArguments(words->mid(1));
    process_->setProcessEnvironment(facts.environment());
    // A command that reads its input meets end of file at once instead of waiting for someone to
    // type.
    process_->setStandardInputFile(QProcess::nullDevice());
    const QString cannotStart = QStringLiteral("无法运行命令 ") + words->front() + QStringLiteral("：");
    if (mode == Mode::Detach) {
        const bool started = process_->startDetached();
        endLater(started, started ? QString() : cannotStart + process_->errorString());
        return;
    }
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    // A crash raises errorOccurred too, but finished follows it; a failed start has no finished.
    // Reporting only FailedToStart here keeps one run from ending twice.
    connect(process_.get(), &QProcess::errorOccurred, this, [this, cannotStart](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Q_EMIT ended(false, cannotStart + process_->errorString());
    });
    connect(process_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0)
            Q_EMIT ended(true, {});
        else if (status == QProcess::NormalExit)
            Q_EMIT ended(false, QStringLiteral("命令退出，状态 %1").arg(code));
        else
            Q_EMIT ended(false, QStringLiteral("命令异常结束"));
    });
    process_->start();
}

}  // namespace quorvex::desktop
