// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ByteBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORBELT_CHECKED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBELT_CHECKED_HEAP 1
#endif
#endif

namespace orbelt {
namespace {

#ifdef ORBELT_CHECKED_HEAP
// Under AddressSanitizer blocks come from the heap, exactly as large as
// asked, so that a read one byte past the end is caught.
constexpr bool kExactBlocks = true;
#else
constexpr bool kExactBlocks = false;
#endif

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// `size` bytes (a multiple of the page size), aligned to a large page when
// it is at least one.
std::uint8_t* Map(std::size_t size)
{
    if (kExactBlocks) {
        void* block = std::malloc(size == 0 ? 1 : size);
        if (!block)
            throw std::bad_alloc();
        return static_cast<std::uint8_t*>(block);
    }
    const bool large = size >= kLargePage;
    const std::size_t extra = large ? kLargePage : 0;
    void* mapped = mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(mapped);
    if (large) {
        // Keeps the aligned middle of the mapping.
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        const std::size_t head = (kLargePage - address % kLargePage) % kLargePage;
        if (head > 0)
            munmap(start, head);
        if (extra - head > 0)
            munmap(start + head + size, extra - head);
        start += head;
        madvise(start, size, MADV_HUGEPAGE);
    }
    return start;
}

void Unmap(std::uint8_t* data, std::size_t size)
{
    if (kExactBlocks)
        std::free(data);
    else
        munmap(data, size);
}

}  // namespace

ByteBlock::~ByteBlock()
{
    if (data_)
        Unmap(data_, capacity_);
}

void ByteBlock::Resize(std::size_t size)
{
    if (size <= capacity_) {
        size_ = size;
        return;
    }
    const std::size_t page = size >= kLargePage ? kLargePage : PageSize();
    if (size > SIZE_MAX - page)
        throw std::bad_alloc();
    const std::size_t capacity = kExactBlocks ? size : (size + page - 1) / page * page;
    std::uint8_t* grown = Map(capacity);
    if (data_) {
        std::memcpy(grown, data_, size_);
        Unmap(data_, capacity_);
    }
    data_ = grown;
    size_ = size;
    capacity_ = capacity;
}

}  // namespace orbelt
