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

// A team of threads for the training run. Run hands one job to the whole
// team, the calling thread included, and returns when every member has
// finished it; between jobs the other threads sleep on a condition variable,
// so an idle window or a run waiting in its once-per-pass yield costs no CPU.
// The team may be made smaller than the threads the pool started, and larger
// again up to them, between jobs: a run that tries another thread count for
// a pass starts no threads for it (a thread that starts takes a while to run
// on a busy machine, and every member waits for it at the first barrier).
// Inside a job the members meet at Barrier, where a waiting member spins,
// then yields its core, then sleeps (why, and for how long: SpinThenSleep
// in worker_pool.cpp).
class WorkerPool {
public:
    // A team of size members on size - 1 threads besides the caller's, all
    // of them running when this returns. Throws std::system_error when the
    // system starts no more threads.
    explicit WorkerPool(int size);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Size() const { return size_; }
    // The most members the team can have: the threads started, and the
    // caller's.
    int Threads() const { return static_cast<int>(threads_.size()) + 1; }
    // The team of the next jobs: 1 to Threads() members. Only between jobs.
    void Resize(int size);

    // job(member) for member = 0 .. Size() - 1, member 0 on this thread.
    void Run(const std::function<void(int)>& job);

    // Waits until every member has arrived; returns true when any of them
    // arrived with failed set, the same answer for all of them. Each member
    // announces its arrival on a cache line of its own and reads everyone
    // else's: one hand-over of a line per barrier, with no member to gather
    // the arrivals and release the others afterwards.
    bool Barrier(int member, bool failed);

    // Test seam: puts every member at barrier `round` as if that many had
    // been crossed, so that a test reaches the counter's wrap in a few
    // crossings. Only between jobs.
    void StartRoundsAtForTest(unsigned round);
    unsigned RoundsForTest(int member) const { return arrivals_[static_cast<std::size_t>(member)].rounds; }

private:
    void Work(int member);
    void Stop();
    void StartRoundsAt(unsigned round);

    int size_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable started_;
    int running_ = 0;              // threads that have started; guarded by mutex_
    std::uint64_t jobNumber_ = 0;  // guarded by mutex_
    int jobSize_ = 0;              // the members of job jobNumber_; guarded by mutex_
    bool stopping_ = false;        // guarded by mutex_
    const std::function<void(int)>* job_ = nullptr;
    std::atomic<unsigned> finished_{0};

    // A member's arrivals at the barriers: at barrier r it writes
    // 2 r + failed into slot r % 2. A member one barrier ahead writes the
    // other slot, and none can be two ahead, so every reader of barrier r
    // still finds r's word there, or r - 2's before it arrives. The round
    // counts on past 2^32 crossings (a pool lives as long as its thread
    // count): r is compared modulo 2^31, the range the word keeps of it,
    // and r and r - 2 never meet there.
    struct alignas(64) Arrival {
        std::atomic<unsigned> slot[2] = {0, 0u - 2u};  // barrier 0's word and barrier -1's
        unsigned rounds = 0;  // barriers this member has passed; its own
    };
    std::vector<Arrival> arrivals_;
};

}  // namespace kalimora
