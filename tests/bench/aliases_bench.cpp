// What a typed line costs with a thousand aliases: the look-up of its first
// word, and the whole expansion of a line that is no alias, one that is, and
// one of two commands.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "aliases/alias_expand.h"
#include "aliases/alias_set.h"

namespace {

// Names like the ones players make (short words, function keys) and texts
// that take their words.
const tarv_alias_set& thousand_aliases()
{
    static const tarv_alias_set set = [] {
        tarv_alias_set s;
        std::vector<tarv_alias> aliases;
        for (int i = 0; i < 1000; ++i)
            aliases.push_back({"a" + std::to_string(i), "cast 'spell " + std::to_string(i) + "' $*"});
        aliases.push_back({"k", "kill $*"});
        aliases.push_back({"sf01", "cast heal"});
        s.assign(std::move(aliases));
        return s;
    }();
    return set;
}

void BM_AliasLookUp(benchmark::State& state)
{
    const tarv_alias_set& set = thousand_aliases();
    const char* const words[] = {"k", "look", "A517", "sf01", "northwest"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.find(words[i]));
        i = (i + 1) % 5;
    }
}
BENCHMARK(BM_AliasLookUp);

void BM_TypedLine(benchmark::State& state, const char* line)
{
    const tarv_alias_set& set = thousand_aliases();
    for (auto _ : state) benchmark::DoNotOptimize(tarv_expand_aliases(set, line, ";;"));
}
BENCHMARK_CAPTURE(BM_TypedLine, no_alias, "say Meet me at the north gate at midnight");
BENCHMARK_CAPTURE(BM_TypedLine, alias, "k rat");
BENCHMARK_CAPTURE(BM_TypedLine, alias_of_a_thousand, "a517 the big goblin");
BENCHMARK_CAPTURE(BM_TypedLine, two_commands, "look;;k rat");

}  // namespace
