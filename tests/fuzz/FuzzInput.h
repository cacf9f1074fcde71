// The operand reader of the fuzz drivers: a byte string read from the front, mostly as
// picks from tables of interesting values, sometimes as any bit pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumivo::fuzz {

// Past the input's end every read gives zeros.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(data ? size : 0) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    uint8_t Byte() { return AtEnd() ? 0 : m_Data[m_Position++]; }
    template <class T> T Raw() {
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes)
            b = Byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // Mostly a value from the table of interesting ones, sometimes any bit pattern.
    template <class T, size_t N> T Pick(const T (&table)[N]) {
        const uint8_t b = Byte();
        return b >= 0xF0 ? Raw<T>() : table[b % N];
    }

  private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

} // namespace lumivo::fuzz
