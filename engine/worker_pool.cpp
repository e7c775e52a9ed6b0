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

WorkerPool::WorkerPool(int size) : size_(size < 1 ? 1 : size), arrivals_(static_cast<std::size_t>(size_)) {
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

bool WorkerPool::Barrier(int member, bool failed) {
    if (size_ == 1) return failed;
    Arrival& mine = arrivals_[static_cast<std::size_t>(member)];
    const unsigned round = ++mine.rounds;
    if (member != 0) {
        mine.failed.store(failed, std::memory_order_relaxed);
        mine.round.store(round, std::memory_order_release);
        WaitUntil([&] { return opened_.load(std::memory_order_acquire) == round; });
        // Read before this member can arrive again, hence before member 0
        // can write the next answer.
        return openedFailed_.load(std::memory_order_relaxed);
    }
    // All the arrivals read in one sweep, so that the lines come over from
    // the other cores at the same time rather than one after the other.
    WaitUntil([&] {
        bool all = true;
        for (int other = 1; other < size_; ++other)
            all &= arrivals_[static_cast<std::size_t>(other)].round.load(std::memory_order_acquire) == round;
        return all;
    });
    bool any = failed;
    for (int other = 1; other < size_; ++other)
        any = any || arrivals_[static_cast<std::size_t>(other)].failed.load(std::memory_order_relaxed);
    openedFailed_.store(any, std::memory_order_relaxed);
    opened_.store(round, std::memory_order_release);
    return any;
}

}  // namespace kalimora
