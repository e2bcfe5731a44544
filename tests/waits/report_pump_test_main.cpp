#include <wait_threads.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Message boxes stand in for the error report; they need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    cardbench::ShutdownWaits();
    return result;
}
