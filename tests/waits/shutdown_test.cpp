// Closing with waits pending, as a real process: it must end promptly with
// exit code 0 and without a word from the sanitizers.

#include <QProcess>

#include <gtest/gtest.h>

class ShutdownTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShutdownTest, ProcessEndsCleanlyWithWaitsPending)
{
    QProcess child;
    child.start(QStringLiteral(WAIT_SHUTDOWN_CHILD), {QString::fromLatin1(GetParam())});
    ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    const bool finished = child.waitForFinished(30000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray errors = child.readAllStandardError();
    ASSERT_TRUE(finished) << "the process hung at exit";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, ShutdownTest,
                         ::testing::Values("pending", "queued", "racing", "exiting"));
