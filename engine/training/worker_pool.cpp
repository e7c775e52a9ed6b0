#include "engine/training/worker_pool.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <thread>

#include "engine/index.h"

namespace kalimora {

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until done(word) for a few microseconds, then yields the core while
// it waits for up to 2 ms, then sleeps on the word until it changes, and
// looks again.
// - On a quiet machine a barrier's wait is a microsecond or two: the spin.
// - A sleeper takes tens of microseconds to wake, and in a virtual machine
//   whose idle processors the host takes back, hundreds: members that sleep
//   at every barrier then keep one another waiting at every barrier, and 8
//   members took 0.15 to 0.85 ms a barrier where yielding kept 1.3 to 6 us
//   (bench/barrier_bench). A yielding member's processor stays awake.
// - Where the members share cores with other work, the yield hands the core
//   to whatever is ready, perhaps the member being waited for.
// - A wait of milliseconds is another program holding the core: sleep.
// The clock is read only every so many spins: it costs more than a spin.
// Returns the word that was done.
template <class Done>
unsigned SpinThenSleep(const std::atomic<unsigned>& word, Done done) {
    constexpr auto kSpinFor = std::chrono::microseconds(16), kYieldFor = std::chrono::microseconds(2000);
    constexpr int kSpinsPerLook = 64;
    unsigned seen = word.load(std::memory_order_acquire);
    if (done(seen)) return seen;
    const auto start = std::chrono::steady_clock::now();
    for (int spins = 1;; ++spins) {
        CpuRelax();
        seen = word.load(std::memory_order_acquire);
        if (done(seen)) return seen;
        if (spins % kSpinsPerLook == 0 && std::chrono::steady_clock::now() >= start + kSpinFor) break;
    }
    while (std::chrono::steady_clock::now() < start + kYieldFor) {
        std::this_thread::yield();
        seen = word.load(std::memory_order_acquire);
        if (done(seen)) return seen;
    }
    // Sequentially consistent from here on, as every store that wakes a
    // sleeper is: the sleeper announces itself before it looks at the word
    // a last time, and the waker stores the word before it looks for
    // sleepers, so one of the two always sees the other. With a weaker order
    // the waker could miss a sleeper that missed its store, and both would
    // wait for ever.
    while (!done(seen)) {
        word.wait(seen, std::memory_order_seq_cst);
        seen = word.load(std::memory_order_seq_cst);
    }
    return seen;
}

}  // namespace

WorkerPool::WorkerPool(int size) : size_(size < 1 ? 1 : size), arrivals_(ToIndex(size_)) {
    threads_.reserve(ToIndex(size_ - 1));
    try {
        for (int member = 1; member < size_; ++member) threads_.emplace_back([this, member] { Work(member); });
    } catch (...) {
        // The system would start no more threads: the ones already started
        // end before the failure goes on to the caller.
        Stop();
        throw;
    }
    // A first job handed to threads that have not run yet would keep the
    // members that have waiting at its first barrier for as long as the
    // system takes to start the others, milliseconds on a busy machine:
    // longer than a barrier spins and yields.
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return running_ == size_ - 1; });
}

void WorkerPool::Resize(int size) {
    size = std::clamp(size, 1, Threads());
    if (size == size_) return;
    size_ = size;
    // The members that sat the last jobs out have crossed fewer barriers:
    // every member goes on from the same round. The next job's hand-over
    // under the mutex makes these stores seen before its first barrier.
    StartRoundsAt(arrivals_[0].rounds);
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void WorkerPool::Work(int member) {
    std::uint64_t seen = 0;
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    started_.notify_one();
    for (;;) {
        const std::function<void(int)>* job;
        int team;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || jobNumber_ != seen; });
            if (stopping_) return;
            seen = jobNumber_;
            job = job_;
            team = jobSize_;
        }
        if (member >= team) continue;  // not in this job's team
        (*job)(member);
        if (finished_.fetch_add(1, std::memory_order_seq_cst) + 1 == static_cast<unsigned>(team - 1))
            finished_.notify_one();
    }
}

void WorkerPool::Run(const std::function<void(int)>& job) {
    if (size_ == 1) return job(0);
    finished_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        jobSize_ = size_;
        ++jobNumber_;
    }
    wake_.notify_all();
    job(0);
    const auto others = static_cast<unsigned>(size_ - 1);
    SpinThenSleep(finished_, [others](unsigned finished) { return finished == others; });
}

namespace {

// The part of a round that an arrival's word keeps: its 31 low bits.
constexpr unsigned kRoundMask = UINT_MAX >> 1;

constexpr unsigned ArrivalWord(unsigned round, bool failed) { return 2 * round + (failed ? 1u : 0u); }

constexpr bool IsArrivalAt(unsigned word, unsigned round) { return word / 2 == (round & kRoundMask); }

}  // namespace

bool WorkerPool::Barrier(int member, bool failed) {
    if (size_ == 1) return failed;
    Arrival& mine = arrivals_[ToIndex(member)];
    const unsigned round = ++mine.rounds;  // wraps at 2^32, an even number: the parity goes on alternating
    const unsigned parity = round % 2;
    mine.slot[parity].store(ArrivalWord(round, failed), std::memory_order_seq_cst);
    mine.slot[parity].notify_all();
    bool any = failed;
    for (int other = 0; other < size_; ++other) {
        if (other == member) continue;
        const unsigned word = SpinThenSleep(arrivals_[ToIndex(other)].slot[parity],
                                            [round](unsigned w) {
                                                // No member is two barriers ahead of another.
                                                assert(IsArrivalAt(w, round) || IsArrivalAt(w, round - 2));
                                                return IsArrivalAt(w, round);
                                            });
        any = any || (word % 2) != 0;
    }
    return any;
}

void WorkerPool::StartRoundsAtForTest(unsigned round) { StartRoundsAt(round); }

void WorkerPool::StartRoundsAt(unsigned round) {
    for (Arrival& arrival : arrivals_) {
        arrival.rounds = round;
        arrival.slot[round % 2].store(ArrivalWord(round, false), std::memory_order_relaxed);
        arrival.slot[(round - 1) % 2].store(ArrivalWord(round - 1, false), std::memory_order_relaxed);
    }
}

// The two words a slot can hold while barrier r is waited for, r's and
// r - 2's, differ at every r, across the wrap too.
static_assert(!IsArrivalAt(ArrivalWord(0u - 2u, false), 0u));
static_assert(!IsArrivalAt(ArrivalWord(UINT_MAX - 1, true), UINT_MAX + 1u));
static_assert(IsArrivalAt(ArrivalWord(UINT_MAX, true), UINT_MAX));
static_assert(IsArrivalAt(ArrivalWord(kRoundMask + 1, false), kRoundMask + 1));

}  // namespace kalimora
