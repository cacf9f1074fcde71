// Intrusive reference counting for device objects, and the owning handle that
// releases them. Objects start with one reference, which the creator's handle takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace lumivo::device {

class DeviceObject {
public:
    DeviceObject() = default;
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;

    uint32_t AddRef() { return m_RefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() {
        const uint32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~DeviceObject() = default;

private:
    std::atomic<uint32_t> m_RefCount{1};
};

// Owning handle. Adopt() takes over an existing reference; Share() adds one.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const Ref& other) : m_Ptr(other.m_Ptr) {
        if (m_Ptr) m_Ptr->AddRef();
    }
    Ref(Ref&& other) noexcept : m_Ptr(std::exchange(other.m_Ptr, nullptr)) {}
    template <class U> Ref(const Ref<U>& other) : m_Ptr(other.Get()) {
        if (m_Ptr) m_Ptr->AddRef();
    }
    ~Ref() { Reset(); }

    Ref& operator=(Ref other) noexcept {
        std::swap(m_Ptr, other.m_Ptr);
        return *this;
    }

    static Ref Adopt(T* p) {
        Ref r;
        r.m_Ptr = p;
        return r;
    }
    static Ref Share(T* p) {
        if (p) p->AddRef();
        return Adopt(p);
    }

    void Reset() {
        if (m_Ptr) std::exchange(m_Ptr, nullptr)->Release();
    }
    T* Get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    explicit operator bool() const { return m_Ptr != nullptr; }
    bool operator==(const Ref& o) const { return m_Ptr == o.m_Ptr; }

private:
    T* m_Ptr = nullptr;
};

} // namespace lumivo::device
