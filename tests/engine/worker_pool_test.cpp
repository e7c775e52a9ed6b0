// The training threads' team: every member runs every job, the barriers give
// every member the same answer, and no member sleeps for ever, however late
// the others come to a barrier.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "engine/index.h"
#include "engine/training/worker_pool.h"

namespace kalimora {
namespace {

// Members that come late by more than the barrier spins make the others
// sleep on the word they wait for; a wake-up lost there would hang the test
// (and fail it by the test's time limit).
TEST(WorkerPoolTest, LateMembersWakeTheSleepersAtEveryBarrier) {
    for (int members : {2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << members << " members");
        WorkerPool pool(members);
        constexpr int kBarriers = 400;
        std::vector<int> passed(ToIndex(members), 0);
        const std::function<void(int)> job = [&](int member) {
            std::mt19937 random(static_cast<unsigned>(member) * 7919u + 1u);
            for (int b = 0; b < kBarriers; ++b) {
                // About one arrival in eight is late by 20 to 200 us.
                if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20 + random() % 180));
                pool.Barrier(member, false);
                ++passed[ToIndex(member)];
            }
        };
        for (int run = 0; run < 3; ++run) pool.Run(job);
        for (int count : passed) EXPECT_EQ(count, 3 * kBarriers);
    }
}

// A member that meets a failure tells every member at the same barrier, and
// the next barrier starts clean; jobs after a failed one run normally.
TEST(WorkerPoolTest, EveryMemberHearsOfAFailureAtTheSameBarrier) {
    constexpr int kMembers = 4, kBarriers = 50;
    WorkerPool pool(kMembers);
    for (int failing = 0; failing < kMembers; ++failing) {
        std::vector<std::vector<bool>> heard(kMembers, std::vector<bool>(kBarriers));
        const std::function<void(int)> job = [&](int member) {
            for (int b = 0; b < kBarriers; ++b)
                heard[ToIndex(member)][ToIndex(b)] = pool.Barrier(member, member == failing && b % 7 == 3);
        };
        pool.Run(job);
        for (int member = 0; member < kMembers; ++member)
            for (int b = 0; b < kBarriers; ++b)
                EXPECT_EQ(heard[ToIndex(member)][ToIndex(b)], b % 7 == 3) << "member " << member << ", barrier " << b;
    }
}

// The round counter lives as long as the pool; crossings go on past its
// wrap at 2^32 and past the 2^31 that an arrival's word keeps of it, and a
// failure is still heard by every member at its own barrier.
TEST(WorkerPoolTest, CrossingsGoOnPastTheRoundCountersWrap) {
    constexpr int kBarriers = 40;
    for (unsigned start : {(1u << 31) - 20u, 0u - 20u}) {
        for (int members : {2, 5}) {
            SCOPED_TRACE(::testing::Message() << members << " members from round " << start);
            WorkerPool pool(members);
            pool.StartRoundsAtForTest(start);
            std::vector<std::vector<bool>> heard(ToIndex(members), std::vector<bool>(kBarriers));
            const std::function<void(int)> job = [&](int member) {
                for (int b = 0; b < kBarriers; ++b)
                    heard[ToIndex(member)][ToIndex(b)] = pool.Barrier(member, member == 1 && b % 3 == 0);
            };
            for (int run = 0; run < 2; ++run) {
                pool.Run(job);
                for (int member = 0; member < members; ++member)
                    for (int b = 0; b < kBarriers; ++b)
                        ASSERT_EQ(heard[ToIndex(member)][ToIndex(b)], b % 3 == 0) << "member " << member << ", barrier " << b;
            }
        }
    }
}

// A team made smaller keeps its threads for a later larger one. Members that
// sat some jobs out have crossed fewer barriers than the others: after every
// change the whole team still meets at the same barriers, hears each failure
// at its own, and none runs a job it is not in. From near the round
// counter's wrap, so that the crossings of the smaller teams carry it past.
TEST(WorkerPoolTest, ATeamResizedBetweenJobsMeetsAtTheSameBarriers) {
    constexpr int kBarriers = 30;
    for (unsigned start : {0u, 0u - 40u}) {
        SCOPED_TRACE(::testing::Message() << "from round " << start);
        WorkerPool pool(6);
        pool.StartRoundsAtForTest(start);
        for (int size : {6, 3, 6, 1, 5, 2, 6, 4, 4, 6}) {
            SCOPED_TRACE(::testing::Message() << size << " members");
            pool.Resize(size);
            ASSERT_EQ(pool.Size(), size);
            std::vector<int> runs(6, 0);
            std::vector<std::vector<bool>> heard(6, std::vector<bool>(kBarriers));
            const std::function<void(int)> job = [&](int member) {
                ++runs[ToIndex(member)];
                for (int b = 0; b < kBarriers; ++b)
                    heard[ToIndex(member)][ToIndex(b)] = pool.Barrier(member, member == size - 1 && b % 4 == 1);
            };
            pool.Run(job);
            for (int member = 0; member < 6; ++member) {
                ASSERT_EQ(runs[ToIndex(member)], member < size ? 1 : 0) << "member " << member;
                for (int b = 0; b < kBarriers && member < size; ++b)
                    ASSERT_EQ(heard[ToIndex(member)][ToIndex(b)], b % 4 == 1)
                        << "member " << member << ", barrier " << b;
            }
            for (int member = 1; member < size; ++member)
                EXPECT_EQ(pool.RoundsForTest(member), pool.RoundsForTest(0)) << "member " << member;
        }
    }
}

TEST(WorkerPoolTest, ATeamIsNeverLargerThanItsThreadsNorSmallerThanOne) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.Threads(), 3);
    for (const auto& [asked, size] : {std::pair{8, 3}, std::pair{0, 1}, std::pair{-2, 1}, std::pair{2, 2}}) {
        pool.Resize(asked);
        EXPECT_EQ(pool.Size(), size) << "asked for " << asked;
        EXPECT_EQ(pool.Threads(), 3);
    }
}

TEST(WorkerPoolTest, EveryMemberRunsEveryJobOnce) {
    WorkerPool pool(5);
    std::vector<std::atomic<int>> runs(5);
    const std::function<void(int)> job = [&](int member) { runs[ToIndex(member)].fetch_add(1); };
    for (int k = 0; k < 100; ++k) pool.Run(job);
    for (const auto& count : runs) EXPECT_EQ(count.load(), 100);
}

}  // namespace
}  // namespace kalimora
