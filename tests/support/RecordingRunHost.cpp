/*
 * Answers questions from queues, one entry for each question, and records or counts the calls;
 * optional hooks let a test act during a refresh or a verification. An empty queue means "no" in
 * askYesNo().
 */
#include "RecordingRunHost.h"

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
    // Only leaveUnmoved is ever replaced; without a queued answer the current choice comes back as
    // it was.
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

}  // namespace quorvex::test
