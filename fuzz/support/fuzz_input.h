// The fuzz input read front to back as a stream of small decisions. Reading
// past the end gives zeros, so every input, however short, is a whole script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_at >= m_size; }
    size_t Remaining() const { return m_at < m_size ? m_size - m_at : 0; }

    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool Bit() { return (Byte() & 1) != 0; }
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    // Up to `count` bytes; fewer when the input ends first.
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t taken = count < Remaining() ? count : Remaining();
        std::vector<uint8_t> bytes(m_data + m_at, m_data + m_at + taken);
        m_at += taken;
        return bytes;
    }
    // Exactly `count` bytes into `out`, zeros past the end of the input.
    void Fill(void* out, size_t count) {
        if (count == 0) {
            return;  // `out` may be null then
        }
        const size_t taken = count < Remaining() ? count : Remaining();
        if (taken > 0) {
            std::memcpy(out, m_data + m_at, taken);
        }
        std::memset(static_cast<uint8_t*>(out) + taken, 0, count - taken);
        m_at += taken;
    }
    template <typename T, size_t N>
    const T& Pick(const T (&table)[N]) {
        return table[Byte() % N];
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
