// Whether a limit on the address space (RLIMIT_AS) binds this process. Under qemu's user-mode
// emulation it does not: qemu answers setrlimit(RLIMIT_AS) with success and leaves the limit
// unset (it would bind the emulator's own memory too), so every allocation still succeeds. A
// test of what a limited address space does has nothing to show there and is skipped.
#pragma once

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

// Limits the address space to what the process takes now and 64 MB more, asks for a mapping
// (address space only) larger than that whole limit, and lifts the limit again: a binding limit
// refuses the mapping, however much other threads give back meanwhile. True also when the
// limit cannot be set (the caller's own setrlimit then says so).
inline bool AddressSpaceLimitBinds() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit before{};
  if (pages <= 0 || getrlimit(RLIMIT_AS, &before) != 0) return true;
  rlimit limited = before;
  limited.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                     rlim_t{64} * 1024 * 1024;
  if (setrlimit(RLIMIT_AS, &limited) != 0) return true;
  const auto size = static_cast<std::size_t>(limited.rlim_cur) + std::size_t{64} * 1024 * 1024;
  void* probe = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  setrlimit(RLIMIT_AS, &before);
  if (probe == MAP_FAILED) return true;
  munmap(probe, size);
  return false;
}
