#include "core/base/LocalTimeAlarm.h"
#include "core/base/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvex;
using namespace std::chrono_literals;

namespace {
// A signal to wait for.
class Sender : public QObject {
    Q_OBJECT
signals:
    void done();
};
}  // namespace

TEST(WaitTest, EachEndIsToldApart)
{
    {
        Sender sender;
        Wait wait(&sender);
        QTimer::singleShot(0, &sender, &Sender::done);
        EXPECT_EQ(wait.until(&sender, &Sender::done).timeout(10s).exec(), WaitEnd::Finished);
    }
    {
        Sender sender;
        Wait wait(&sender);
        EXPECT_EQ(wait.until(&sender, &Sender::done).timeout(20ms).exec(), WaitEnd::TimedOut);
    }
    {
        Sender sender;
        bool stop = false;
        QTimer::singleShot(0, [&] { stop = true; });
        Wait wait(&sender);
        EXPECT_EQ(wait.until(&sender, &Sender::done).timeout(10s).stopWhen([&] { return stop; }).exec(),
                  WaitEnd::Stopped);
    }
    {
        auto* owner = new QObject;
        QTimer::singleShot(0, [owner] { delete owner; });
        // No signal is named here, so the owner's deletion has to end the wait before the limit
        // does.
        Wait wait(owner);
        EXPECT_EQ(wait.timeout(10s).exec(), WaitEnd::Destroyed);
    }
}

TEST(WaitTest, AnOwnerThatFinishesTheWaitAsItGoesIsStillGone)
{
    // A transfer cancels its job in its destructor, which finishes the wait it is in.
    class Owner : public QObject {
    public:
        Wait* wait = nullptr;
        // This body runs before ~QObject emits destroyed(), so finish() reaches the wait first,
        // and Destroyed must still be the result.
        ~Owner() override { wait->finish(); }
    };
    auto* owner = new Owner;
    Wait wait(owner);
    owner->wait = &wait;
    QTimer::singleShot(0, [owner] { delete owner; });
    EXPECT_EQ(wait.timeout(10s).exec(), WaitEnd::Destroyed);
}

TEST(WaitTest, AnEndBeforeTheWaitReturnsAtOnce)
{
    // No limit is set, so if exec() forgot the earlier finish(), nothing here would end it.
    Wait finished(nullptr);
    finished.finish();
    EXPECT_EQ(finished.exec(), WaitEnd::Finished);

    Wait stopped(nullptr);
    EXPECT_EQ(stopped.timeout(10s).stopWhen([] { return true; }).exec(), WaitEnd::Stopped);
}

TEST(WaitTest, TheApplicationQuittingEndsTheWaitAsAStop)
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    Wait wait(nullptr);
    EXPECT_EQ(wait.timeout(10s).exec(), WaitEnd::Stopped);
}

#include "wait_test.moc"

// The alarm rings when the clock it reads reaches its moment, not when a count of milliseconds
// taken at the start has run out: a clock set back meanwhile (or a day of summer time's change)
// moves the ring with it. A moment gone by rings at once.
TEST(LocalTimeAlarmTest, RingsWhenTheClockReachesItsMoment)
{
    QElapsedTimer running;
    running.start();
    const QDateTime start(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    qint64 setBack = 0;
    const auto clock = [&] { return start.addMSecs(running.elapsed() - setBack); };
    const QDateTime at = start.addMSecs(200);
    QDateTime rang;
    Wait wait(nullptr);
    LocalTimeAlarm alarm([&] {
        rang = clock();
        wait.finish();
    });
    alarm.setClock(clock);
    alarm.start(at);
    EXPECT_TRUE(alarm.isActive());
    QTimer::singleShot(50ms, [&] { setBack = 300; });
    EXPECT_EQ(wait.timeout(20s).exec(), WaitEnd::Finished);
    EXPECT_GE(rang, at) << "rang at " << rang.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_FALSE(alarm.isActive());

    Wait past(nullptr);
    LocalTimeAlarm late([&past] { past.finish(); });
    late.setClock(clock);
    late.start(start.addSecs(-60));
    EXPECT_EQ(past.timeout(20s).exec(), WaitEnd::Finished);
}
