// The hidden names of temporary files, which a later rewrite of the same
// page recognises when a killed one left its file behind.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "fs.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace inst::fs {

namespace {

// Keeps ".<page>.<token>.tmp" under the usual 255-byte limit of a name.
constexpr size_t kBaseBytes = 100;
constexpr size_t kTokenDigits = 12;
constexpr char kSuffix[] = ".tmp";
// The folder's own separator, so that a path in a message has one form.
#ifdef _WIN32
constexpr char kSeparator[] = "\\";
#else
constexpr char kSeparator[] = "/";
#endif

// ".<page>." with the page's name cut to kBaseBytes at a character boundary.
std::string stem(const std::string& base) {
    size_t n = base.size() < kBaseBytes ? base.size() : kBaseBytes;
    while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) {
        --n;
    }
    return "." + base.substr(0, n) + ".";
}

// Twelve hex digits, different for every call in every process; exclusive
// creation makes a repeat harmless anyway. The counter is the module's one
// piece of process-wide state, on purpose: the names must differ across all
// the interpreters of a process, and an atomic needs no GIL.
std::string token() {
    static std::atomic<std::uint64_t> counter{0};
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t x = (static_cast<std::uint64_t>(getpid()) << 40) ^
                      static_cast<std::uint64_t>(
                          std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
                      (counter++ << 52);
    // splitmix64's finaliser spreads every input bit over the digits.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    char digits[kTokenDigits + 1];
    snprintf(digits, sizeof digits, "%012llx",
             static_cast<unsigned long long>(x & 0xffffffffffffULL));
    return digits;
}

}  // namespace

std::string temp_path(const std::string& folder, const std::string& base,
                      const std::string& fixed) {
    std::string name = stem(base) + (fixed.empty() ? token() : fixed) + kSuffix;
    bool ends_in_separator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return ends_in_separator ? folder + name : folder + kSeparator + name;
}

std::string version_token(const Stat& locked) {
    char digits[kTokenDigits + 1];
    snprintf(digits, sizeof digits, "%012llx",
             static_cast<unsigned long long>(locked.st_ino) & 0xffffffffffffULL);
    return digits;
}

bool is_temp_name(const char* name, const std::string& base) {
    std::string prefix = stem(base);
    size_t suffix = sizeof kSuffix - 1;
    if (strlen(name) != prefix.size() + kTokenDigits + suffix) return false;
    if (prefix.compare(0, prefix.size(), name, prefix.size()) != 0) return false;
    const char* digits = name + prefix.size();
    for (size_t i = 0; i < kTokenDigits; ++i) {
        char c = digits[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return strcmp(digits + kTokenDigits, kSuffix) == 0;
}

}  // namespace inst::fs
