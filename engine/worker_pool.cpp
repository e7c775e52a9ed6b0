#include "engine/worker_pool.h"

namespace kalimora {

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins a while, then gives the core away: on a machine with fewer free cores
// than members, a waiting member must not keep the one it waits for off.
template <class Done>
void WaitUntil(Done done) {
    for (int spins = 0; !done(); ++spins) {
        if (spins < 20000)
            CpuRelax();
        else
            std::this_thread::yield();
    }
}

}  // namespace

WorkerPool::WorkerPool(int size) : size_(size < 1 ? 1 : size) {
    threads_.reserve(static_cast<std::size_t>(size_ - 1));
    for (int member = 1; member < size_; ++member) threads_.emplace_back([this, member] { Work(member); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::Work(int member) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || jobNumber_ != seen; });
            if (stopping_) return;
            seen = jobNumber_;
            job = job_;
        }
        (*job)(member);
        finished_.fetch_add(1, std::memory_order_release);
    }
}

void WorkerPool::Run(const std::function<void(int)>& job) {
    if (size_ == 1) return job(0);
    finished_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        ++jobNumber_;
    }
    wake_.notify_all();
    job(0);
    WaitUntil([this] { return finished_.load(std::memory_order_acquire) == size_ - 1; });
}

bool WorkerPool::Barrier(bool failed) {
    if (size_ == 1) return failed;
    const unsigned round = round_.load(std::memory_order_acquire);
    if (failed) failedSoFar_.store(true, std::memory_order_relaxed);
    // The last to arrive publishes the answer of this round and opens it; the
    // others read it before they can arrive at the next round, so the next
    // answer cannot overwrite it unread.
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) == size_ - 1) {
        arrived_.store(0, std::memory_order_relaxed);
        roundFailed_.store(failedSoFar_.exchange(false, std::memory_order_relaxed), std::memory_order_relaxed);
        round_.store(round + 1, std::memory_order_release);
    } else {
        WaitUntil([&] { return round_.load(std::memory_order_acquire) != round; });
    }
    return roundFailed_.load(std::memory_order_relaxed);
}

}  // namespace kalimora
