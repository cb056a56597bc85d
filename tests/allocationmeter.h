// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_ALLOCATIONMETER_H
#define VORLIX_ALLOCATIONMETER_H

// The allocation meter: every malloc, calloc, realloc, free and aligned allocation of
// the process, Qt's included (QImage allocates with malloc, not operator new), passes
// through these wrappers while a meter lives. Include this header in exactly one
// source file of a program: it defines the C library's allocation functions.
// Sanitizers bring allocators of their own, so there the meter is left out and
// available() says so.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLIX_NO_ALLOCATION_METER
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)                            \
    || __has_feature(memory_sanitizer)
#define VORLIX_NO_ALLOCATION_METER
#endif
#endif

namespace AllocationMeterDetail {

inline std::atomic<bool> metering { false };
inline std::atomic<size_t> largestRequest { 0 };
inline std::atomic<size_t> totalRequested { 0 };
// Bytes held by blocks made minus bytes of blocks given back since the meter started,
// by the allocator's usable sizes, and the highest that ever got.
inline std::atomic<std::int64_t> live { 0 };
inline std::atomic<std::int64_t> peak { 0 };

inline void noteRequest(size_t size)
{
    if (!metering.load(std::memory_order_relaxed))
        return;
    totalRequested.fetch_add(size, std::memory_order_relaxed);
    size_t largest = largestRequest.load(std::memory_order_relaxed);
    while (size > largest && !largestRequest.compare_exchange_weak(largest, size)) { }
}

inline void noteBlock(void *pointer, int sign)
{
    if (!pointer || !metering.load(std::memory_order_relaxed))
        return;
    const std::int64_t now = live.fetch_add(sign * std::int64_t(malloc_usable_size(pointer)),
                                 std::memory_order_relaxed)
        + sign * std::int64_t(malloc_usable_size(pointer));
    std::int64_t highest = peak.load(std::memory_order_relaxed);
    while (now > highest && !peak.compare_exchange_weak(highest, now)) { }
}

} // namespace AllocationMeterDetail

// Measures what is requested while it lives: the largest single request, the sum of
// all requests (frees are not subtracted, so the sum bounds the peak from above) and
// the peak of the bytes held at once beyond what was held when it started.
class AllocationMeter
{
public:
    AllocationMeter()
    {
        AllocationMeterDetail::largestRequest = 0;
        AllocationMeterDetail::totalRequested = 0;
        AllocationMeterDetail::live = 0;
        AllocationMeterDetail::peak = 0;
        AllocationMeterDetail::metering = true;
    }
    ~AllocationMeter() { AllocationMeterDetail::metering = false; }
    AllocationMeter(const AllocationMeter &) = delete;
    AllocationMeter &operator=(const AllocationMeter &) = delete;

    static bool available()
    {
#ifdef VORLIX_NO_ALLOCATION_METER
        return false;
#else
        return true;
#endif
    }
    size_t largest() const
    {
        return AllocationMeterDetail::largestRequest;
    }
    size_t total() const
    {
        return AllocationMeterDetail::totalRequested;
    }
    size_t peak() const
    {
        return size_t(AllocationMeterDetail::peak.load());
    }
};

#ifndef VORLIX_NO_ALLOCATION_METER
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);

void *malloc(size_t size) noexcept
{
    AllocationMeterDetail::noteRequest(size);
    void *pointer = __libc_malloc(size);
    AllocationMeterDetail::noteBlock(pointer, 1);
    return pointer;
}
void *calloc(size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    AllocationMeterDetail::noteRequest(
        __builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    void *pointer = __libc_calloc(count, size);
    AllocationMeterDetail::noteBlock(pointer, 1);
    return pointer;
}
void *realloc(void *pointer, size_t size) noexcept
{
    AllocationMeterDetail::noteRequest(size);
    AllocationMeterDetail::noteBlock(pointer, -1);
    void *moved = __libc_realloc(pointer, size);
    // A failed realloc keeps the old block.
    AllocationMeterDetail::noteBlock(moved ? moved : (size ? pointer : nullptr), 1);
    return moved;
}
void free(void *pointer) noexcept
{
    AllocationMeterDetail::noteBlock(pointer, -1);
    __libc_free(pointer);
}
void *memalign(size_t alignment, size_t size) noexcept
{
    AllocationMeterDetail::noteRequest(size);
    void *pointer = __libc_memalign(alignment, size);
    AllocationMeterDetail::noteBlock(pointer, 1);
    return pointer;
}
void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}
int posix_memalign(void **result, size_t alignment, size_t size) noexcept
{
    void *pointer = memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif

#endif
