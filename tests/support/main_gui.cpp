#include "TestHome.h"
#include "gui/app/Translation.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quorvex::test::setUpTestProcess(argc, argv);
    QApplication app(argc, argv);
    // The tests see what users see: Qt's own texts in Chinese.
    quorvex::loadQtTranslation(app);
    return RUN_ALL_TESTS();
}
