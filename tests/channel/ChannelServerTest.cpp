#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "channel/ChannelClient.h"
#include "channel/ChannelName.h"
#include "channel/ChannelServer.h"
#include "support/Pty.h"

namespace h8::channel {
namespace {

// Runs `client` on a thread of its own (its calls block) while the server's
// events run here, until it returns.
bool WithClient(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        client();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    t.join();
    return done;
}

class ChannelServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Listen(dir.Path())); }

    test::TempDir dir;
    std::vector<RequestKind> handled;
    std::vector<int> gone;
    ChannelServer server{[this](int, const Request& r) {
                             handled.push_back(r.kind);
                             Reply reply;
                             reply.ok = r.kind == RequestKind::Status;
                             return reply;
                         },
                         [this](int id) { gone.push_back(id); }};
};

TEST_F(ChannelServerTest, RepliesLineByLineAndAMalformedLineHarmsNothing) {
    std::optional<Reply> status, malformed, after;
    ASSERT_TRUE(WithClient([&] {
        ChannelClient client;
        if (!client.Connect(dir.Path())) return;
        Request r;
        status = client.Send(r);
        malformed = client.SendLine("{\"request\":\"set\",\"values\":[1,2]}\n");
        after = client.Send(r);
    }));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->reply, "status");
    EXPECT_TRUE(status->ok);
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->reply, "error");
    EXPECT_EQ(malformed->refused, "malformed");
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->ok);
    // The malformed line reached no handler.
    EXPECT_EQ(handled, (std::vector{RequestKind::Status, RequestKind::Status}));
    // The client's end closing is told once.
    QElapsedTimer t;
    t.start();
    while (gone.empty() && t.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_EQ(gone.size(), 1u);
}

TEST_F(ChannelServerTest, AnOverlongMessageClosesOnlyItsConnection) {
    std::optional<Reply> tooLong, otherStatus, afterwards;
    bool stillConnected = true;
    ASSERT_TRUE(WithClient([&] {
        ChannelClient other;
        ChannelClient spoiler;
        if (!other.Connect(dir.Path()) || !spoiler.Connect(dir.Path())) return;
        // A megabyte without a line end.
        tooLong = spoiler.SendLine(std::string(1 << 20, '{'));
        // Whatever came with the reply, the connection goes.
        for (int i = 0; i < 100 && spoiler.Connected(); ++i) spoiler.TakeEvent(50);
        stillConnected = spoiler.Connected();
        otherStatus = other.Send(Request{});
        ChannelClient again;
        if (again.Connect(dir.Path())) afterwards = again.Send(Request{});
    }));
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->refused, "too_long");
    EXPECT_FALSE(stillConnected);
    ASSERT_TRUE(otherStatus);
    EXPECT_TRUE(otherStatus->ok);
    ASSERT_TRUE(afterwards);
    EXPECT_TRUE(afterwards->ok);
    EXPECT_EQ(handled.size(), 2u);
}

TEST_F(ChannelServerTest, EventsReachTheirConnectionOnly) {
    std::optional<Reply> first, second;
    std::atomic<int> stage{0};
    std::thread clients([&] {
        ChannelClient a, b;
        if (a.Connect(dir.Path()) && a.Send(Request{}) && b.Connect(dir.Path()) &&
            b.Send(Request{})) {
            stage = 1;
            first = a.TakeEvent(10000);
            // An event for b would have come before the reply to its next
            // request.
            if (b.Send(Request{})) second = b.TakeEvent(0);
        }
        stage = 2;
    });
    const auto runUntil = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    runUntil([&] { return stage >= 1; });
    Reply event;
    event.event = "test_finished";
    event.reason = "completed";
    // The first connection is the first id.
    server.Tell(1, event);
    runUntil([&] { return stage == 2; });
    clients.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reason, "completed");
    EXPECT_FALSE(second);
}

TEST(ChannelName, OneNamePerFolderAndUser) {
    test::TempDir a, b;
    EXPECT_EQ(ChannelName(a.Path()), ChannelName(std::filesystem::path(a.Path()) / "."));
    EXPECT_NE(ChannelName(a.Path()), ChannelName(b.Path()));
    EXPECT_TRUE(ChannelName(a.Path()).contains(ChannelKey(a.Path())));
}

TEST(ChannelClient, NoMonitorNoConnection) {
    test::TempDir dir;
    ChannelClient client;
    EXPECT_FALSE(client.Connect(dir.Path(), 200));
    EXPECT_FALSE(client.Send(Request{}));
}

}  // namespace
}  // namespace h8::channel
