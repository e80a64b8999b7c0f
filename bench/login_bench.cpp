// Login cost on one core: how many password verifications a second the
// verifier's cost settings allow, and, for comparison, what the rest of a
// login's account work and a large listing cost.
#include "accounts/AccountStore.h"
#include "accounts/Argon2id.h"
#include "accounts/PasswordVerification.h"
#include "platform/MappedMemory.h"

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

// One Argon2id hash at the login's cost (7 MiB, 5 passes) in memory kept
// from one hash to the next, with each build of the fill this processor runs
// (0 generic, 1 AVX2, 2 AVX-512), beside libsodium's hash, which
// maps, faults in and unmaps its memory every time (build -1).
void BM_Argon2idBuild(benchmark::State& state)
{
    const SArgon2Cost cost{7168, 5};
    const auto build = static_cast<EArgon2Build>(state.range(0));
    std::vector<EArgon2Build> builds = RunnableArgon2Builds();
    if (sodium_init() < 0 || (state.range(0) >= 0 && std::find(builds.begin(), builds.end(), build) == builds.end())) {
        state.SkipWithError("not runnable here");
        return;
    }
    CMappedMemory memory;
    memory.Allocate(Argon2idWorkingBytes(cost));
    const unsigned char salt[16] = {1, 2, 3};
    unsigned char hash[32];
    for (auto _ : state) {
        if (state.range(0) < 0)
            benchmark::DoNotOptimize(crypto_pwhash(hash, sizeof hash, "password", 8, salt, cost.nPasses,
                                                   size_t{cost.nMemoryKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13));
        else
            benchmark::DoNotOptimize(HashArgon2id(cost, "password", salt, sizeof salt, hash, sizeof hash,
                                                  reinterpret_cast<uint64_t*>(memory.Data()), build));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Argon2idBuild)->ArgName("build")->DenseRange(-1, 2)->Unit(benchmark::kMillisecond);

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
