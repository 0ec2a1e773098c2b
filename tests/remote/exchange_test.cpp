// The post-and-wait between the server's threads and the console's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "remote/CommandExchange.h"

namespace {

TEST(CommandExchange, ConsoleAnswersOnItsOwnThread) {
    std::atomic<int> woken{0};
    // The first argument is called to wake the console when a command is posted; the hour-long
    // wait keeps Submit from timing out.
    remote::CommandExchange exchange([&] { ++woken; }, std::chrono::hours(1));
    remote::Outcome outcome = remote::Outcome::Unavailable;
    std::thread phone([&] {
        remote::Command c;
        c.number = 7;
        // Submit blocks the phone thread until the console answers.
        outcome = exchange.Submit(c);
    });
    int served = 0;
    std::thread::id handlerThread;
    while (served == 0) {
        if (woken == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Serve runs the handler on the calling thread and returns how many commands it served;
        // the loop polls until the wake has fired and one is served.
        served = exchange.Serve([&](const remote::Command& c) {
            handlerThread = std::this_thread::get_id();
            return c.number == 7 ? remote::Outcome::QueueFull : remote::Outcome::Accepted;
        });
    }
    phone.join();
    EXPECT_EQ(outcome, remote::Outcome::QueueFull);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    // One posted command woke the console once.
    EXPECT_EQ(woken, 1);
}

TEST(CommandExchange, CommandNotTakenInTimeIsWithdrawnNotApplied) {
    // No wake callback, and 20 ms before an untaken command is withdrawn.
    remote::CommandExchange exchange(nullptr, std::chrono::milliseconds(20));
    EXPECT_EQ(exchange.Submit(remote::Command()), remote::Outcome::Unavailable);
    int applied = 0;
    // The withdrawn command is gone, so Serve finds nothing and the handler never runs.
    EXPECT_EQ(exchange.Serve([&](const remote::Command&) {
        ++applied;
        return remote::Outcome::Accepted;
    }), 0);
    EXPECT_EQ(applied, 0);
}

TEST(CommandExchange, CloseLetsWaitersGoAndRefusesNewOnes) {
    std::atomic<int> woken{0};
    remote::CommandExchange exchange([&] { ++woken; }, std::chrono::hours(1));
    remote::Outcome outcome = remote::Outcome::Accepted;
    std::thread phone([&] { outcome = exchange.Submit(remote::Command()); });
    while (woken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Close frees the waiting phone with Unavailable.
    exchange.Close();
    phone.join();
    EXPECT_EQ(outcome, remote::Outcome::Unavailable);
    EXPECT_EQ(exchange.Submit(remote::Command()), remote::Outcome::Unavailable);
    // Reopen lets Submit post and wait again.
    exchange.Reopen();
    std::thread again([&] { outcome = exchange.Submit(remote::Command()); });
    while (woken < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Serve is retried until the posted command is taken.
    while (exchange.Serve([](const remote::Command&) { return remote::Outcome::Accepted; }) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    again.join();
    EXPECT_EQ(outcome, remote::Outcome::Accepted);
}

}  // namespace
