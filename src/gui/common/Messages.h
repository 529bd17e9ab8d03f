#pragma once

#include <QString>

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

}  // namespace quorvex::messages
