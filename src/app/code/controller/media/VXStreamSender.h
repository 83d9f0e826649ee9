#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// What a producer sees of a consumer: somewhere to send items to. send must
// not block and must not call back into the producer, which holds its
// sender-set lock while it sends.
template <typename T>
class StreamSender
{
public:
    virtual ~StreamSender() = default;
    virtual void send(const T &item) = 0;
    virtual T front() const = 0;
    virtual T back() const = 0;
    virtual bool empty() const = 0;
    virtual std::size_t size() const = 0;
    virtual std::int64_t tag() const = 0;
};

} // namespace vx
