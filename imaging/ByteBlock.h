#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace orbelt {

// A block of bytes on the heap that is not zero-filled: for buffers whose
// every byte is written before it is read (pixels read from a file, a
// filtered picture), where clearing would cost a pass over memory. Growing
// keeps the bytes already there, without a copy where the system can move
// the pages. Allocation failure throws std::bad_alloc.
class ByteBlock {
public:
    ByteBlock() = default;
    explicit ByteBlock(std::size_t size) { Resize(size); }
    ~ByteBlock() { std::free(data_); }
    ByteBlock(ByteBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    ByteBlock& operator=(ByteBlock&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }

    void Resize(std::size_t size)
    {
        if (size == size_)
            return;
        void* moved = std::realloc(data_, size == 0 ? 1 : size);
        if (!moved)
            throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(moved);
        size_ = size;
    }

    // Hands the memory to the process's end: the block forgets it without
    // freeing it, for a program about to exit.
    void Forget()
    {
        data_ = nullptr;
        size_ = 0;
    }

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace orbelt
