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

SameFileOption RecordingRunHost::sameFileOption()
{
    sameFileLoaded = true;
    return sameFile;
}

bool RecordingRunHost::askSameFile()
{
    ++sameFileQuestions;
    if (sameFileAnswers.empty())
        return false;
    const bool leave = sameFileAnswers.front();
    sameFileAnswers.pop_front();
    return leave;
}

void RecordingRunHost::closeSameFileDialog()
{
    if (sameFileLoaded)
        ++sameFileDialogCloses;
    sameFileLoaded = false;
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
