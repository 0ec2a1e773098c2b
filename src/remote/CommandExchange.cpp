/*
 * Hands each command from a submitting thread to the console's thread and back. Submit queues a
 * shared Pending, calls wake and sleeps on one condition variable. Serve, on the console's thread,
 * pops the Pending, marks it taken, runs the handler without the lock and stores the answer. One
 * mutex guards the deque and every Pending's flags, and each notify wakes all waiters, each of
 * which checks only its own Pending. Close answers whatever is still queued with the default
 * Unavailable.
 */
#include "remote/CommandExchange.h"

#include <algorithm>
#include <utility>

namespace remote {

struct CommandExchange::Pending {
    Command command;
    bool taken = false;     // the console is applying it: its answer will come
    bool answered = false;
    Outcome outcome = Outcome::Unavailable;
};

CommandExchange::CommandExchange(std::function<void()> wake, std::chrono::milliseconds timeout)
    : m_wake(std::move(wake)), m_timeout(timeout) {}

CommandExchange::~CommandExchange() { Close(); }

CommandSink CommandExchange::Sink() {
    // The lambda holds this, so the exchange must outlive every copy of the sink.
    return [this](const Command& command) { return Submit(command); };
}

Outcome CommandExchange::Submit(const Command& command) {
    auto pending = std::make_shared<Pending>();
    pending->command = command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return Outcome::Unavailable;
        m_waiting.push_back(pending);
    }
    // Called after the lock is released, so a wake that makes the console Serve at once cannot
    // deadlock on m_mutex.
    if (m_wake) m_wake();
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    while (!pending->answered) {
        // Once taken, the deadline no longer applies, so an Unavailable answer always means the
        // command was not applied.
        if (pending->taken) {
            // Being applied on the console's thread, which answers at once.
            m_answered.wait(lock);
            continue;
        }
        // Serve may have taken the command while this thread waited for the lock, so both flags
        // are read again before withdrawing it.
        if (m_answered.wait_until(lock, deadline) == std::cv_status::timeout && !pending->taken &&
            !pending->answered) {
            m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), pending), m_waiting.end());
            return Outcome::Unavailable;
        }
    }
    return pending->outcome;
}

int CommandExchange::Serve(const std::function<Outcome(const Command&)>& handler) {
    int served = 0;
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_waiting.empty()) break;
            next = m_waiting.front();
            m_waiting.pop_front();
            next->taken = true;
        }
        const Outcome outcome = handler(next->command);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            next->outcome = outcome;
            next->answered = true;
        }
        m_answered.notify_all();
        ++served;
    }
    return served;
}

void CommandExchange::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        for (const auto& p : m_waiting) p->answered = true;  // Unavailable
        m_waiting.clear();
    }
    m_answered.notify_all();
}

void CommandExchange::Reopen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}

}  // namespace remote
