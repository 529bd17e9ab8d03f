// The save history file: read, it holds at most 100 distinct folders; written back, it reads the same.
#include "Fuzz.h"
#include "core/settings/SaveHistory.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folders = loadSaveHistory(nameOf(memoryFile(data, size)));
    check(folders.has_value(), "a file that is there is read");
    check(folders->size() <= 100, "at most 100 folders");
    for (qsizetype i = 0; i < folders->size(); ++i) {
        check(!folders->at(i).isEmpty(), "no empty folder");
        for (qsizetype j = 0; j < i; ++j)
            check(folders->at(i).compare(folders->at(j), Qt::CaseInsensitive) != 0, "no folder twice");
    }
    static QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("SaveList.dat"));
    check(storeSaveHistory(*folders, copy), "the history is written");
    // A lone surrogate (from a file read as UTF-16 by its byte-order mark) has no UTF-8 form, and a
    // byte-order mark that starts the written file is read as the file's, not as the folder's.
    const bool valid = std::all_of(folders->begin(), folders->end(),
                                   [](const QString& folder) { return QStringView(folder).isValidUtf16(); }) &&
                       (folders->isEmpty() || !folders->first().startsWith(QChar(0xFEFF)));
    check(!valid || loadSaveHistory(copy) == folders, "what is written reads the same");
    return 0;
}
