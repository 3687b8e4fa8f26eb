// A read-only view of bytes owned elsewhere: a frame in a std::vector, a
// std::string or a QByteArray, without this library knowing Qt.
#ifndef QX_TOOLS_COMMON_BYTE_VIEW_H
#define QX_TOOLS_COMMON_BYTE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qx::tools {

class ByteView {
public:
    constexpr ByteView() = default;
    constexpr ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Any container of bytes with data() and size(); a negative size (Qt's
    // int sizes never are) would count as none.
    template <class Bytes, class = decltype(std::declval<const Bytes&>().data()),
              class = decltype(std::declval<const Bytes&>().size())>
    ByteView(const Bytes& bytes)
        : data_(reinterpret_cast<const std::uint8_t*>(bytes.data())),
          size_(bytes.size() > 0 ? static_cast<std::size_t>(bytes.size()) : 0)
    {
    }

    constexpr const std::uint8_t* data() const { return data_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr std::uint8_t operator[](std::size_t index) const { return data_[index]; }
    // The first `count` bytes (all of them when there are fewer).
    constexpr ByteView first(std::size_t count) const { return {data_, count < size_ ? count : size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace qx::tools

#endif
