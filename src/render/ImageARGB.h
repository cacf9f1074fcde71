// Non-owning wrapper of the host's pixel buffer: pointer, size, 4 bytes per pixel
// (0xAARRGGBB little-endian: blue, green, red, alpha), rows top to bottom, packed.
#pragma once

#include <cstdint>

namespace lumivo {

class CImageBase {
  public:
    CImageBase() = default;
    CImageBase(const CImageBase&) = delete;
    CImageBase& operator=(const CImageBase&) = delete;
    virtual ~CImageBase() { FreeOwned(); }

    // Records pointer and sizes; nothing is copied. data may be null.
    void Attach(uint8_t* data, int32_t width, int32_t height, int32_t extra) {
        FreeOwned();
        m_Width = width;
        m_BytesPerPixel = 4;
        m_Height = height;
        m_Extra = extra;
        m_Data = data;
        m_OwnsData = 0;
    }

    uint8_t* GetData() const { return m_Data; }
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    int32_t Extra() const { return m_Extra; }
    int32_t BytesPerPixel() const { return m_BytesPerPixel; }

  private:
    void FreeOwned() {
        if (m_OwnsData) delete[] m_Data;
        m_Data = nullptr;
        m_OwnsData = 0;
    }

    uint8_t* m_Data = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Extra = 0;
    int32_t m_BytesPerPixel = 0;
    int32_t m_OwnsData = 0;
};

class CImageARGB : public CImageBase {};

} // namespace lumivo
