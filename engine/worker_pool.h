#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kalimora {

// A fixed team of threads for the training run. Run hands one job to the
// whole team, the calling thread included, and returns when every member has
// finished it; between jobs the other threads sleep on a condition variable,
// so an idle window or a run waiting in its once-per-pass yield costs no CPU.
// Inside a job the members meet at Barrier, which spins: a pattern of the
// run takes a few microseconds, too short to sleep and wake in.
class WorkerPool {
public:
    explicit WorkerPool(int size);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Size() const { return size_; }

    // job(member) for member = 0 .. Size() - 1, member 0 on this thread.
    void Run(const std::function<void(int)>& job);

    // Waits until every member has arrived; returns true when any of them
    // arrived with failed set, the same answer for all of them. Member 0
    // gathers the arrivals, each from a cache line of its own, and opens
    // the barrier with one write that the others all watch: two hand-overs
    // of a line per barrier, where a shared counter would take one per
    // member in turn.
    bool Barrier(int member, bool failed);

private:
    void Work(int member);

    const int size_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t jobNumber_ = 0;  // guarded by mutex_
    bool stopping_ = false;        // guarded by mutex_
    const std::function<void(int)>* job_ = nullptr;
    std::atomic<int> finished_{0};

    struct alignas(64) Arrival {
        std::atomic<unsigned> round{0};
        std::atomic<bool> failed{false};
        unsigned rounds = 0;  // barriers this member has passed; its own
    };
    std::vector<Arrival> arrivals_;
    alignas(64) std::atomic<unsigned> opened_{0};
    std::atomic<bool> openedFailed_{false};
};

}  // namespace kalimora
