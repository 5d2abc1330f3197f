// PoisonMutex<T>: a mutex that owns its data and becomes broken for good when
// a holder's scope is left by an exception (an abnormal failure). Every later
// attempt to take a broken lock fails at once instead of waiting.
//
// Thread-safety: any thread may lock; the data is reachable only through a Guard.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace ledgora {

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& o) noexcept
        : owner_(std::exchange(o.owner_, nullptr)), lock_(std::move(o.lock_)), entry_(o.entry_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > entry_) owner_->poisoned_.store(true);
    }
    T& operator*() { return owner_->data_; }
    T* operator->() { return &owner_->data_; }
    // Releases the lock early.
    void unlock() {
      if (owner_ && std::uncaught_exceptions() > entry_) owner_->poisoned_.store(true);
      owner_ = nullptr;
      lock_.unlock();
    }

   private:
    friend class PoisonMutex;
    Guard(PoisonMutex* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), entry_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int entry_;
  };

  enum class TryState { Acquired, Busy, Poisoned };

  PoisonMutex() = default;
  explicit PoisonMutex(T initial) : data_(std::move(initial)) {}

  // Waits for the lock; empty when the lock is broken.
  std::optional<Guard> lock() {
    if (poisoned_.load()) return std::nullopt;
    std::unique_lock<std::mutex> l(mu_);
    if (poisoned_.load()) return std::nullopt;
    return Guard(this, std::move(l));
  }

  // Takes the lock only when it is free; state says why not otherwise.
  std::optional<Guard> try_lock(TryState* state) {
    if (poisoned_.load()) { *state = TryState::Poisoned; return std::nullopt; }
    std::unique_lock<std::mutex> l(mu_, std::try_to_lock);
    if (!l.owns_lock()) { *state = TryState::Busy; return std::nullopt; }
    if (poisoned_.load()) { *state = TryState::Poisoned; return std::nullopt; }
    *state = TryState::Acquired;
    return Guard(this, std::move(l));
  }

  bool poisoned() const { return poisoned_.load(); }
  // For tests that need a broken lock without a failing thread.
  void poison_for_tests() { poisoned_.store(true); }

 private:
  std::mutex mu_;
  std::atomic<bool> poisoned_{false};
  T data_{};
};

}  // namespace ledgora
