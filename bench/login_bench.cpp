// Login cost on one core: how many password verifications a second the
// verifier's cost settings allow, and, for comparison, what the rest of a
// login's account work and a large listing cost.
#include "accounts/AccountStore.h"
#include "accounts/PasswordVerification.h"

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

void BM_VerifyPassword(benchmark::State& state)
{
    CUser user;
    user.SetPassword("correct horse battery staple");
    for (auto _ : state)
        benchmark::DoNotOptimize(user.CheckPassword("correct horse battery staple"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerifyPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefusePassword(benchmark::State& state)
{
    CUser user;
    user.SetPassword("correct horse battery staple");
    for (auto _ : state)
        benchmark::DoNotOptimize(user.CheckPassword("wrong guess"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefusePassword)->Unit(benchmark::kMillisecond)->UseRealTime();

// Verifications on every core at once, for Argon2id profiles of equal
// strength (memory in KiB, passes): what a burst of logins can reach with
// each, through the server's own verification (libsodium 0) and, for
// comparison, through libsodium's, which maps and unmaps its memory for
// every verification (libsodium 1). The figure that counts is
// items_per_second.
void BM_VerifyProfileOnEveryCore(benchmark::State& state)
{
    const size_t nMemory = static_cast<size_t>(state.range(0)) * 1024;
    const auto nPasses = static_cast<unsigned long long>(state.range(1));
    const std::string strPassword = "correct horse battery staple";
    char szVerifier[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(szVerifier, strPassword.data(), strPassword.size(), nPasses, nMemory) != 0) {
        state.SkipWithError("no verifier");
        return;
    }
    const std::string strVerifier = szVerifier;
    const bool bThroughLibsodium = state.range(2) != 0;
    for (auto _ : state) {
        if (bThroughLibsodium)
            benchmark::DoNotOptimize(crypto_pwhash_str_verify(szVerifier, strPassword.data(), strPassword.size()));
        else
            benchmark::DoNotOptimize(VerifyPassword(strVerifier, strPassword));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerifyProfileOnEveryCore)
    ->ArgNames({"KiB", "passes", "libsodium"})
    ->ArgsProduct({{65536}, {2}, {0, 1}})
    ->ArgsProduct({{19456}, {2}, {0, 1}})
    ->ArgsProduct({{12288}, {3}, {0, 1}})
    ->ArgsProduct({{9216}, {4}, {0, 1}})
    ->ArgsProduct({{7168}, {5}, {0, 1}})
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A LIST of a folder of 10,000 files, the whole text built in memory.
void BM_ListTenThousandEntries(benchmark::State& state)
{
    namespace fs = std::filesystem;
    std::string strTemplate = (fs::temp_directory_path() / "quorix-bench-XXXXXX").string();
    if (!::mkdtemp(strTemplate.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string strFolder = strTemplate + "/home";
    fs::create_directory(strFolder);
    for (int i = 0; i < 10000; ++i)
        std::ofstream(strFolder + "/file-" + std::to_string(i) + ".txt") << i;

    CDirectory home;
    home.m_strDir = strFolder;
    home.m_bAllowDownload = true;
    home.m_bIsHomeDir = true;
    CUser user;
    user.m_strName = "bench";
    user.m_DirectoryArray = {home};
    CAccountStore store;
    store.SetFileName(strTemplate + "/users.dat");
    store.ReplaceUsers({user});

    std::string strText;
    for (auto _ : state) {
        store.GetDirectoryList("bench", "/", "", strText);
        benchmark::DoNotOptimize(strText.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    fs::remove_all(strTemplate);
}
BENCHMARK(BM_ListTenThousandEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
