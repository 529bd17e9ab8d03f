/*
 * Plays the window's part in a run with no user present. Questions take the next answer queued by
 * the test, notices from the run are counted or handed to a hook, and the option fields are
 * gathered into one RunOptions. A question is recorded before the queue is looked at, so one that
 * found no answer still shows.
 */
#include "RecordingRunHost.h"

#include "core/download/Retries.h"
#include "core/settings/Settings.h"

namespace quorvex::test {

bool RecordingRunHost::askYesNo(const QString& q)
{
    questions << q;
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

SameFileChoice RecordingRunHost::askSameFile(const SameFileChoice& current)
{
    ++sameFileQuestions;
    // The current choice is the fallback: an empty queue returns it unchanged, a queued answer
    // replaces leaveUnmoved alone.
    SameFileChoice answer = current;
    if (!sameFileAnswers.empty()) {
        answer.leaveUnmoved = sameFileAnswers.front();
        sameFileAnswers.pop_front();
    }
    return answer;
}

void RecordingRunHost::refreshCounts()
{
    ++countRefreshes;
    if (onRefresh)
        onRefresh();
}

void RecordingRunHost::verifyLink(int index)
{
    if (onVerify)
        onVerify(index);
}

RunOptions RecordingRunHost::runOptions() const
{
    RunOptions o;
    o.storeInFolder = check1;
    o.storeInInfoLibrary = check2;
    o.analyseFirst = check3;
    o.removeAfterDownload = check4;
    o.createTree = check5;
    o.clash = clash;
    o.names = names;
    o.limits = limits;
    o.trust = net::Trust::withFile(caCertificates);
    o.proxy = net::ProxySetup::read();
    o.keptDays = settings::number(keys::keepUnfinishedDays);
    o.firstRetryWait = firstRetryWait();
    // Without runtime settings these six options keep the defaults of RunOptions.
    if (runtime) {
        o.articleType = runtime->currentArticleType;
        o.useDownloadMethod = runtime->useDownloadMethod;
        o.showPagePictures = runtime->showPagePictures;
        o.continueKept = runtime->continueKept;
        o.closeWhenFinished = runtime->closeWhenFinished;
        o.retryFailedTwice = runtime->retryFailedTwice == 1;
    }
    return o;
}

}  // namespace quorvex::test
