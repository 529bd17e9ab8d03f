#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvex {

class DownloadList;

// The column a condition looks at, numbered as the dialog's options Option1 to Option5.
enum class CheckField { LinkName = 1, Url, FileType, Size, State };

struct CheckCondition {
    CheckField field = CheckField::LinkName;
    QString text;  // exactly as typed
};

// What the dialog keeps for its next opening: "Option1".."Option5" and the text that rule read, or
// two empty texts when no rule applied.
struct KeptCondition {
    QString option;
    QString text;
};

// Sets (on) or clears the mark of every item that meets the condition; other items keep theirs.
// Link name and URL match when they contain the text in any case, an empty text matching nothing.
// The other three match exactly, without case, the text trimmed of blanks; an empty text matches the
// items whose column is blank. Returns nullopt on an empty list: nothing is to be kept then.
std::optional<KeptCondition> checkByCondition(DownloadList& list, const CheckCondition& condition, bool on);

// The field a kept option names; nullopt for any other text.
std::optional<CheckField> fieldOfOption(const QString& option);

// Each non-empty file type of the list once, without regard to case, as first written, in order.
QStringList distinctFileTypes(const DownloadList& list);

}  // namespace quorvex
