/*
 * Runs the GoogleTest tests under a QCoreApplication, without widget support.
 */
#include "TestHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quorvex::test::setUpTestProcess(argc, argv);
    // Must stay alive until the tests return.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
