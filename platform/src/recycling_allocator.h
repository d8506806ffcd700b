// An allocator that keeps freed blocks for the next object of the same type
// instead of handing them back to the heap, as a kernel keeps its object
// lookaside lists: creating and closing objects over and over (an event per
// synchronous request) costs no heap allocation once the list is warm.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <new>

namespace winplat {

template <class T>
class RecyclingAllocator {
  public:
    using value_type = T;

    RecyclingAllocator() noexcept = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count == 1) {
            if (void* block = Spares().Take()) {
                return static_cast<T*>(block);
            }
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* block, std::size_t count) noexcept {
        if (count == 1 && Spares().Keep(block)) {
            return;
        }
        ::operator delete(block);
    }

    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }

  private:
    // Bounded, so a burst of objects does not pin its memory for ever.
    class SpareBlocks {
      public:
        void* Take() noexcept {
            std::lock_guard lock(m_mutex);
            return m_count == 0 ? nullptr : m_blocks[--m_count];
        }
        bool Keep(void* block) noexcept {
            std::lock_guard lock(m_mutex);
            if (m_count == m_blocks.size()) {
                return false;
            }
            m_blocks[m_count++] = block;
            return true;
        }

      private:
        std::mutex m_mutex;
        std::array<void*, 64> m_blocks{};
        std::size_t m_count = 0;
    };

    // Never destroyed: objects may be freed on other threads while the process exits.
    static SpareBlocks& Spares() {
        static SpareBlocks& spares = *new SpareBlocks;
        return spares;
    }
};

}  // namespace winplat
