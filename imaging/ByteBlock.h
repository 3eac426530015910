// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace orbelt {

// A block of bytes for a picture's worth of data, taken straight from the
// system: never zero-filled by the program (every byte is written before it
// is read: pixels read from a file, a filtered picture, encoded output), and
// from 2 MiB on held in large pages where the system has them, which halves
// the cost of first touching it. Growing keeps the bytes already there.
// Failure to get the memory throws std::bad_alloc.
class ByteBlock {
public:
    ByteBlock() = default;
    explicit ByteBlock(std::size_t size) { Resize(size); }
    ~ByteBlock();
    ByteBlock(ByteBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    ByteBlock& operator=(ByteBlock&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }

    void Resize(std::size_t size);

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes mapped
};

}  // namespace orbelt
