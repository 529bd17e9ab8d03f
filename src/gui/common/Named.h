#pragma once

#include <QString>

namespace quorvex {

// A control under its design name, so tests and automation find it with findChild.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

}  // namespace quorvex
