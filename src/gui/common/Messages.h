#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's message boxes: modal over their parent, each with one of the four icons, and all
// titled with the program's name.
namespace quorvex::messages {

inline const QString title = QStringLiteral("Quorvex－Vantro外部下载");

void error(QWidget* parent, const QString& text);
void warning(QWidget* parent, const QString& text);
void information(QWidget* parent, const QString& text);
// A yes/no question; true for "是".
bool ask(QWidget* parent, const QString& question);
// A yes/no question whose "是" loses data: "否" is the default, so Enter keeps what is there.
bool askDestructive(QWidget* parent, const QString& question);
// The links that were not added, one a line ("address：why"), as one warning; the first few only
// when there are many.
void refusedLinks(QWidget* parent, const QStringList& lines);

}  // namespace quorvex::messages
