#include "net/name_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A name service the test answers by hand: each look-up waits until
// released, then gives one address (or fails for the name "bad").
struct gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> calls{0};

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

tarv_name_resolver gated(std::shared_ptr<gate> g)
{
    return [g](const std::string& host, std::vector<tarv_socket_address>* out, std::string* error) {
        ++g->calls;
        std::unique_lock<std::mutex> lock(g->mutex);
        g->changed.wait(lock, [&] { return g->open; });
        if (host == "bad") {
            *error = "no such name";
            return 0;
        }
        tarv_socket_address a;
        tarv_parse_address_literal("192.0.2.7", &a);
        out->push_back(a);
        return 1;
    };
}

int wait_result(tarv_name_lookup& lookup, std::vector<tarv_socket_address>* out, std::string* error)
{
    int r = 0;
    for (int i = 0; i < 400 && r == 0; ++i) {
        r = lookup.poll(out, error);
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return r;
}

void wait_for_threads(int count)
{
    for (int i = 0; i < 400 && tarv_name_lookup::threads_running() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(NameLookup, LiteralIsDoneAtOnceWithoutTheNameService)
{
    auto g = std::make_shared<gate>();
    tarv_name_lookup lookup(gated(g));
    lookup.start("::1");
    std::vector<tarv_socket_address> out;
    std::string error;
    ASSERT_EQ(lookup.poll(&out, &error), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text(), "::1");
    EXPECT_EQ(g->calls, 0);
}

// The asker never waits: while the name service is busy the look-up is
// pending, and its answer (or failure) arrives later.
TEST(NameLookup, SlowNameServiceLeavesTheAskerFree)
{
    for (const char* host : {"game.example", "bad"}) {
        SCOPED_TRACE(host);
        auto g = std::make_shared<gate>();
        tarv_name_lookup lookup(gated(g));
        lookup.start(host);
        std::vector<tarv_socket_address> out;
        std::string error;
        EXPECT_EQ(lookup.poll(&out, &error), 0);
        EXPECT_TRUE(lookup.running());
        g->release();
        if (std::string(host) == "bad") {
            EXPECT_EQ(wait_result(lookup, &out, &error), -1);
            EXPECT_EQ(error, "no such name");
        } else {
            ASSERT_EQ(wait_result(lookup, &out, &error), 1);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].text(), "192.0.2.7");
        }
        wait_for_threads(0);
    }
}

// Asking again for the same name while the first look-up still hangs takes
// that one up again: repeated connects never pile up threads.
TEST(NameLookup, SameNameAgainReusesTheAbandonedLookup)
{
    auto g = std::make_shared<gate>();
    tarv_name_lookup lookup(gated(g));
    lookup.start("game.example");
    wait_for_threads(1);
    lookup.cancel();
    EXPECT_FALSE(lookup.running());
    std::vector<tarv_socket_address> out;
    std::string error;
    EXPECT_EQ(lookup.poll(&out, &error), -1);
    for (int i = 0; i < 5; ++i) lookup.start("game.example");
    EXPECT_EQ(tarv_name_lookup::threads_running(), 1);
    g->release();
    ASSERT_EQ(wait_result(lookup, &out, &error), 1);
    EXPECT_EQ(g->calls, 1);
    wait_for_threads(0);
}

// An abandoned look-up that has finished is taken up again only when it
// succeeded a short while ago: a failure, or an answer long past, is asked
// for anew (the name service may be back, the addresses may have moved).
TEST(NameLookup, FinishedAbandonedLookupIsReusedOnlyWhileAFreshSuccess)
{
    struct reuse_case {
        const char* name;
        bool fails;
        std::int64_t age_ms;
        bool reused;
    };
    const reuse_case cases[] = {
        {"fresh success", false, 0, true},
        {"success at the age limit", false, tarv_name_lookup::reuse_age_ms, true},
        {"success past the age limit", false, tarv_name_lookup::reuse_age_ms + 1, false},
        {"fresh failure", true, 0, false},
        {"old failure", true, 3600000, false},
    };
    for (const reuse_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_shared<gate>();
        auto clock = std::make_shared<std::atomic<std::int64_t>>(5000);
        auto failing = std::make_shared<std::atomic<bool>>(c.fails);
        tarv_name_lookup lookup([g, failing](const std::string& host, std::vector<tarv_socket_address>* out,
                                             std::string* error) {
            const bool fail = *failing;
            tarv_name_resolver inner = gated(g);
            return inner(fail ? "bad" : host, out, error);
        });
        lookup.set_clock([clock] { return clock->load(); });
        lookup.start("game.example");
        wait_for_threads(1);
        lookup.cancel();
        g->release();
        wait_for_threads(0);
        // The name service answers from now on.
        *failing = false;
        *clock += c.age_ms;
        lookup.start("game.example");
        std::vector<tarv_socket_address> out;
        std::string error;
        EXPECT_EQ(wait_result(lookup, &out, &error), c.fails && c.reused ? -1 : 1) << error;
        EXPECT_EQ(g->calls, c.reused ? 1 : 2);
        wait_for_threads(0);
    }
}

// A name service that hangs for every name: no more than a few threads wait
// on it; further look-ups fail at once instead of adding threads.
TEST(NameLookup, HungNameServiceHoldsOnlyAFewThreads)
{
    auto g = std::make_shared<gate>();
    std::vector<std::unique_ptr<tarv_name_lookup>> lookups;
    for (int i = 0; i < tarv_name_lookup::max_running; ++i) {
        lookups.push_back(std::make_unique<tarv_name_lookup>(gated(g)));
        lookups.back()->start("host" + std::to_string(i) + ".example");
    }
    wait_for_threads(tarv_name_lookup::max_running);
    tarv_name_lookup one_more(gated(g));
    one_more.start("another.example");
    std::vector<tarv_socket_address> out;
    std::string error;
    EXPECT_EQ(one_more.poll(&out, &error), -1);
    EXPECT_EQ(error, "too many look-ups still running");
    EXPECT_EQ(tarv_name_lookup::threads_running(), tarv_name_lookup::max_running);
    g->release();
    for (auto& l : lookups) EXPECT_EQ(wait_result(*l, &out, &error), 1);
    wait_for_threads(0);
}

}  // namespace
