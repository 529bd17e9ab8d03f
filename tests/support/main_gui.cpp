#include "TestHome.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quorvex::test::setUpTestProcess(argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
