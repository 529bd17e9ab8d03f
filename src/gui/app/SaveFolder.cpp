#include "app/SaveFolder.h"

#include "download/Paths.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QStyle>

namespace quorvex {

QString browseForFolder(QWidget* owner, const QString& startPath, const QString& prompt)
{
    QString result =
        QFileDialog::getExistingDirectory(owner, prompt, browseStartFolder(startPath), QFileDialog::ShowDirsOnly);
    return withSlash(result.isEmpty() ? startPath : result);
}

int fitDropDownWidth(QComboBox* box)
{
    QString longest;
    for (int i = 0; i < box->count(); ++i) {
        const QString entry = box->itemText(i);
        if (entry.size() > longest.size())
            longest = entry;
    }
    int width = box->fontMetrics().horizontalAdvance(longest) + 7;
    if (box->count() >= 9)
        width += box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    box->view()->setMinimumWidth(width);
    return width;
}

}  // namespace quorvex
