#include "sample_ring.h"

#include <algorithm>
#include <bit>

namespace CrvMedia {

SampleRing::SampleRing(std::size_t capacity) {
    Reallocate(capacity);
}

void SampleRing::Reallocate(std::size_t capacity) {
    capacity_ = std::bit_ceil(std::max<std::size_t>(capacity, 1));
    data_ = std::make_unique<std::int16_t[]>(capacity_);
    readCount_ = 0;
    writeCount_ = 0;
}

std::size_t SampleRing::Write(const std::int16_t* samples, std::size_t count) {
    const std::size_t n = std::min(count, Free());
    const std::size_t start = writeCount_ & (capacity_ - 1);
    const std::size_t first = std::min(n, capacity_ - start);
    std::copy_n(samples, first, data_.get() + start);
    std::copy_n(samples + first, n - first, data_.get());
    writeCount_ += n;
    return n;
}

std::size_t SampleRing::Read(std::int16_t* samples, std::size_t count) {
    const std::size_t n = std::min(count, Available());
    const std::size_t start = readCount_ & (capacity_ - 1);
    const std::size_t first = std::min(n, capacity_ - start);
    std::copy_n(data_.get() + start, first, samples);
    std::copy_n(data_.get(), n - first, samples + first);
    readCount_ += n;
    return n;
}

}  // namespace CrvMedia
