#pragma once

#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QWidget;

// What the list tools' dialogs share: the captions of their common buttons and the row that holds
// their buttons at its right end.
namespace quorvex::dialogparts {

inline const QString ok = QStringLiteral("确定");
inline const QString cancel = QStringLiteral("取消");
inline const QString close = QStringLiteral("关闭");

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons);

}  // namespace quorvex::dialogparts
