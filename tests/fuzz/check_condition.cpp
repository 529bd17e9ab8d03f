// Check by condition: it ends on any list and any text, and the list's counts agree with its marks.
#include "Fuzz.h"
#include "core/list/CheckCondition.h"
#include "core/list/DownloadList.h"

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const CheckField field = CheckField(1 + data[0] % 5);
    const bool on = data[1] & 1;
    // The condition's text, then items "name \x01 address \x01 type \x01 size \x01 state", split by \x02.
    const QStringList parts = text(data + 2, size - 2).split(QChar(2));
    DownloadList list;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringList f = parts[i].split(QChar(1));
        const int index = list.add(QString::number(i), f.value(0), f.value(1), f.value(2));
        list.setSubItem(index, SizeColumn, f.value(3));
        list.setSubItem(index, StateColumn, f.value(4));
        list.setChecked(index, i % 2 == 0);
    }
    checkByCondition(list, {field, parts.value(0)}, on);
    int checked = 0;
    for (int i = 1; i <= list.count(); ++i) {
        checked += list.item(i).checked ? 1 : 0;
        if ((i % 2 == 0) == on)
            check(list.item(i).checked == on, "an item the rule does not set keeps its mark");
    }
    check(list.counts().checked == checked && list.counts().total == list.count(), "the counts agree with the marks");
    return 0;
}
