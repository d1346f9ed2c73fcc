// Scratch arrays on both sides of the sizes from which they are mapped and
// kept when given back, and from which they are aligned to large pages:
// every byte can be written and read back, a grown array keeps its values,
// and each array is given back with the length it was taken with (a wrong
// length would unmap a neighbour, caught when it is read again). Memory
// given back is kept for later arrays: an array taken from it starts as
// asked (zeros), one cut from a larger range of pages leaves its neighbours
// whole, and arrays larger than all that is kept are given back to the
// system. A child forked while another thread uses the kept memory can use
// it too (it does not inherit it locked).
#include <cstdio>
#include <atomic>
#include <thread>
#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <cstdint>
#include <vector>
#include "scratch_memory.h"

int main() {
    const std::size_t large = std::size_t(2) << 20;
    const std::size_t sizes[] = {0, 1, 4096, scratch_keep_from - 1, scratch_keep_from,
                                 scratch_keep_from + 1, scratch_page_from - 1,
                                 scratch_page_from, large + 1, large + large / 3,
                                 2 * large + 123, 5 * large - 7,
                                 scratch_kept_bytes + 5};
    std::vector<scratch_vector<unsigned char>> held;
    bool ok = true;
    for (std::size_t n : sizes) {
        held.emplace_back(n, 0);
        scratch_vector<unsigned char>& a = held.back();
        for (std::size_t i = 0; i < n; ++i) ok &= a[i] == 0;
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<unsigned char>(i * 7 + n);
    }
    for (std::size_t j = 0; j < held.size(); ++j) {
        const std::size_t n = sizes[j];
        for (std::size_t i = 0; i < n; ++i) {
            ok &= held[j][i] == static_cast<unsigned char>(i * 7 + n);
        }
    }
    std::printf("arrays of every size hold their bytes: %s\n", ok ? "yes" : "no");

    scratch_vector<double> grown(10, 1.5);
    for (int round = 0; round < 20; ++round) grown.resize(grown.size() * 2, 2.5);
    bool kept = grown[9] == 1.5 && grown[10] == 2.5 && grown.back() == 2.5;
    // Every other array given back while the rest stay in use.
    for (std::size_t j = 0; j < held.size(); j += 2) held[j] = scratch_vector<unsigned char>();
    for (std::size_t j = 1; j < held.size(); j += 2) {
        for (std::size_t i = 0; i < sizes[j]; ++i) {
            kept &= held[j][i] == static_cast<unsigned char>(i * 7 + sizes[j]);
        }
    }
    std::printf("grown and surviving arrays keep their values: %s\n", kept ? "yes" : "no");

    // Arrays taken again from the mappings just given back, some of them
    // smaller (cut), written over while the survivors are checked.
    bool reused = true;
    for (int round = 0; round < 3; ++round) {
        std::vector<scratch_vector<unsigned char>> again;
        for (std::size_t j = 0; j < held.size(); j += 2) {
            const std::size_t n = sizes[j] - sizes[j] / (round + 2);
            again.emplace_back(n, 0);
            for (std::size_t i = 0; i < n; ++i) reused &= again.back()[i] == 0;
            for (std::size_t i = 0; i < n; ++i) again.back()[i] = 0xa5;
        }
        for (std::size_t j = 1; j < held.size(); j += 2) {
            for (std::size_t i = 0; i < sizes[j]; ++i) {
                reused &= held[j][i] == static_cast<unsigned char>(i * 7 + sizes[j]);
            }
        }
    }
    std::printf("arrays from kept mappings start as asked and leave the others whole: %s\n",
                reused ? "yes" : "no");

    // Arrays of random sizes taken and given back in random order: each
    // holds its own value throughout, so no two ever share memory.
    std::uint64_t state = 12345;
    auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    };
    std::vector<scratch_vector<std::uint32_t>> live(24);
    bool apart = true;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t slot = next(live.size());
        scratch_vector<std::uint32_t>& a = live[slot];
        for (std::uint32_t v : a) apart &= v == static_cast<std::uint32_t>(slot * 7919 + a.size());
        if (next(3) == 0) {
            a = scratch_vector<std::uint32_t>();
        } else {
            const std::size_t bytes = next(2) == 0 ? 60000 + next(2000000) : next(5000000);
            a = scratch_vector<std::uint32_t>(bytes / 4 + 1,
                                              static_cast<std::uint32_t>(slot * 7919 + bytes / 4 + 1));
        }
    }
    for (std::size_t slot = 0; slot < live.size(); ++slot) {
        for (std::uint32_t v : live[slot]) {
            apart &= v == static_cast<std::uint32_t>(slot * 7919 + live[slot].size());
        }
    }
    std::printf("arrays taken and given back in random order never overlap: %s\n",
                apart ? "yes" : "no");

    // A child forked while another thread takes and gives back arrays can
    // take and give back arrays of its own.
    bool forked = true;
#if defined(__linux__)
    std::atomic<bool> done(false);
    std::thread busy([&done] {
        while (!done) scratch_vector<char> a(std::size_t(1) << 17, 1);
    });
    for (int round = 0; round < 300 && forked; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(5);  // a child that blocks ends, and the check fails
            scratch_vector<char> a(std::size_t(3) << 20, 2), b(std::size_t(1) << 17, 3);
            _exit(a.back() == 2 && b.back() == 3 ? 0 : 1);
        }
        int status = 0;
        forked = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
    }
    done = true;
    busy.join();
#endif
    std::printf("a forked child takes and gives back arrays: %s\n", forked ? "yes" : "no");
    return 0;
}
