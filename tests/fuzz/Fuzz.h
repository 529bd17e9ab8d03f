#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

// What every target shares: its entry point, and a check that stops the run with the broken rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quorvex::fuzz {

inline void check(bool holds, const char* rule)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        std::abort();
    }
}

inline QString text(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input as the content of a file in memory, for routines that read files: its descriptor
// (one per target, rewritten for every input) and the name it opens by.
inline int memoryFile(const std::uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("input", 0);
    check(fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size), "the input is in memory");
    return fd;
}

inline QString nameOf(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

}  // namespace quorvex::fuzz
