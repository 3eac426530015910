#include "imaging/ByteBlock.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace orbelt {
namespace {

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

}  // namespace

ByteBlock::~ByteBlock()
{
    if (data_)
        munmap(data_, capacity_);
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
    const std::size_t capacity = (size + page - 1) / page * page;
    std::uint8_t* grown = Map(capacity);
    if (data_) {
        std::memcpy(grown, data_, size_);
        munmap(data_, capacity_);
    }
    data_ = grown;
    size_ = size;
    capacity_ = capacity;
}

}  // namespace orbelt
