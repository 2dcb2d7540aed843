#include "CpuInfo.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QZJOB_X86 1
#endif

namespace qzjob {

namespace {

const char kUnavailable[] = "Unavailable";

std::string measureSpeed()
{
    const std::string unavailable = std::string(kUnavailable) + " \n";
#ifdef QZJOB_X86
    // A process may have the time-stamp counter switched off (PR_SET_TSC);
    // reading it would then end the host with a fault.
    int tscState = 0;
    if (prctl(PR_GET_TSC, &tscState, 0, 0, 0) == 0 && tscState != PR_TSC_ENABLE)
        return unavailable;

    timespec resolution{};
    timespec start{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0 ||
        clock_gettime(CLOCK_MONOTONIC, &start) != 0)
        return unavailable;

    // The thread runs at the highest priority it may take while it counts,
    // and goes back to its own afterwards.
    const pid_t tid = pid_t(syscall(SYS_gettid));
    errno = 0;
    const int ownNice = getpriority(PRIO_PROCESS, id_t(tid));
    const bool knowsNice = errno == 0;
    if (knowsNice)
        setpriority(PRIO_PROCESS, id_t(tid), -20);

    clock_gettime(CLOCK_MONOTONIC, &start);
    const uint64_t t0 = __rdtsc();
    const int64_t startNs = int64_t(start.tv_sec) * 1000000000 + start.tv_nsec;
    timespec now{};
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - startNs < 1000000000);
    const uint64_t t1 = __rdtsc();

    if (knowsNice)
        setpriority(PRIO_PROCESS, id_t(tid), ownNice);

    // Always a decimal point, whatever the host's locale (a Turkish desktop
    // would print a comma through printf).
    char text[64];
    const auto printed = std::to_chars(text, text + sizeof text - 8, double(t1 - t0) * 0.000001,
                                       std::chars_format::fixed, 4);
    if (printed.ec != std::errc())
        return unavailable;
    return std::string(text, printed.ptr) + " MHz";
#else
    return unavailable;
#endif
}

}  // namespace

const std::string& cpuSpeedText()
{
    static const std::string text = measureSpeed();
    return text;
}

std::string cpuVendorText()
{
#ifdef QZJOB_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return kUnavailable;
    char vendor[13];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    vendor[12] = '\0';
    return std::string(vendor, 12);
#else
    return kUnavailable;
#endif
}

std::string cpuBrandText()
{
#ifdef QZJOB_X86
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004)
        return kUnavailable;
    char brand[49] = {};
    for (unsigned i = 0; i < 3; ++i) {
        unsigned regs[4] = {};
        __cpuid(0x80000002 + i, regs[0], regs[1], regs[2], regs[3]);
        std::memcpy(brand + 16 * i, regs, 16);
    }
    return std::string(brand);  // up to the first NUL
#else
    return kUnavailable;
#endif
}

}  // namespace qzjob
