#include <gtest/gtest.h>

#include <vector>

#include "publish/OutQueue.h"

namespace h8::publish {
namespace {

OutMessage Message(int n) {
    return {"t", std::to_string(n), 1, false};
}

// Hands over what the window allows; ids from `mid` on.  The payloads handed.
std::vector<std::string> HandAll(OutQueue& q, std::size_t window, int& mid) {
    std::vector<std::string> handed;
    while (const OutMessage* m = q.NextToHand(window)) {
        handed.push_back(m->payload);
        q.MarkHanded(mid++);
    }
    return handed;
}

TEST(OutQueue, FullQueueDropsTheOldest) {
    OutQueue q(3);
    EXPECT_FALSE(q.Push(Message(1)));
    EXPECT_FALSE(q.Push(Message(2)));
    EXPECT_FALSE(q.Push(Message(3)));
    EXPECT_TRUE(q.Push(Message(4)));
    EXPECT_TRUE(q.Push(Message(5)));
    EXPECT_EQ(q.Size(), 3u);
    EXPECT_EQ(q.DroppedTotal(), 2u);
    int mid = 1;
    EXPECT_EQ(HandAll(q, 10, mid), (std::vector<std::string>{"3", "4", "5"}));
}

TEST(OutQueue, WindowLimitsWhatIsInFlight) {
    OutQueue q(10);
    for (int i = 1; i <= 5; ++i) q.Push(Message(i));
    int mid = 1;
    EXPECT_EQ(HandAll(q, 2, mid), (std::vector<std::string>{"1", "2"}));
    q.Delivered(1);
    EXPECT_EQ(HandAll(q, 2, mid), (std::vector<std::string>{"3"}));
    q.Delivered(3);   // out of order: 2 still waits
    q.Delivered(99);  // unknown: ignored
    EXPECT_EQ(q.InFlight(), 1u);
    EXPECT_EQ(HandAll(q, 2, mid), (std::vector<std::string>{"4"}));
    EXPECT_EQ(q.Size(), 3u);
}

TEST(OutQueue, AfterALostConnectionEverythingUndeliveredGoesAgainInOrder) {
    OutQueue q(10);
    for (int i = 1; i <= 4; ++i) q.Push(Message(i));
    int mid = 1;
    HandAll(q, 10, mid);  // 1..4 in flight as ids 1..4
    q.Delivered(1);
    q.Push(Message(5));
    q.Restart();
    // The new connection numbers from 1 again; the old ids mean nothing.
    mid = 1;
    EXPECT_EQ(HandAll(q, 10, mid), (std::vector<std::string>{"2", "3", "4", "5"}));
    q.Delivered(1);
    q.Delivered(2);
    EXPECT_EQ(q.Size(), 2u);
    EXPECT_EQ(q.InFlight(), 2u);
}

TEST(OutQueue, DroppingAMessageInFlightKeepsTheRestConsistent) {
    OutQueue q(2);
    q.Push(Message(1));
    q.Push(Message(2));
    int mid = 1;
    HandAll(q, 10, mid);  // 1 and 2 in flight
    q.Push(Message(3));   // 1 dropped while in flight
    q.Delivered(1);       // its late acknowledgement finds nothing
    EXPECT_EQ(q.Size(), 2u);
    EXPECT_EQ(q.InFlight(), 1u);
    EXPECT_EQ(HandAll(q, 10, mid), (std::vector<std::string>{"3"}));
    q.Delivered(2);
    q.Delivered(3);
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_EQ(q.NextToHand(10), nullptr);
}

}  // namespace
}  // namespace h8::publish
