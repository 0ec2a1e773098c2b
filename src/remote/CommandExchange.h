// The post-and-wait between the server's threads and the console's: a phone's
// command waits here while the console is woken (the player posts a window
// message in wake) and answers it on its own thread with Serve. A command
// the console has not taken within the timeout is withdrawn and answered
// Unavailable, so an answer of Unavailable always means "not applied": a
// phone that tries again never doubles a reservation.
#pragma once

#include <condition_variable>  // with the clocks; <chrono> has no CP949 form
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "remote/RemoteServer.h"

namespace remote {

class CommandExchange {
public:
    // wake is called on the submitting thread, without the lock held, once
    // per command; it must not block.
    CommandExchange(std::function<void()> wake, std::chrono::milliseconds timeout);
    ~CommandExchange();

    // The sink to hand to RemoteServer; it refers to this exchange.
    CommandSink Sink();
    // Blocks until the console answers, the timeout passes before it takes
    // the command, or Close.
    Outcome Submit(const Command& command);
    // On the console's thread: answers every waiting command in order with
    // handler. Returns how many it answered.
    int Serve(const std::function<Outcome(const Command&)>& handler);
    // Waiting and later commands are answered Unavailable until Reopen.
    void Close();
    void Reopen();

private:
    struct Pending;
    std::function<void()> m_wake;
    std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::deque<std::shared_ptr<Pending>> m_waiting;
    bool m_closed = false;
};

}  // namespace remote
