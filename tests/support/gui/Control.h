#pragma once

#include <QWidget>

#include <gtest/gtest.h>

namespace quorvex::test {

// The control of a window or dialog under its design name; a test failure when there is none.
template <typename W> W* control(QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

}  // namespace quorvex::test
