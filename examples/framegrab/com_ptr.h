// Holds one COM reference and releases it at the end of its scope.
#pragma once

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (m_p) m_p->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* operator->() const { return m_p; }
  T* get() const { return m_p; }
  T** out() { return &m_p; }
  void** outVoid() { return reinterpret_cast<void**>(&m_p); }

 private:
  T* m_p = nullptr;
};
