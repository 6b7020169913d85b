#pragma once

#include <pthread.h>

#include <mutex>

namespace testsupport {

// A std::mutex for test objects that live on a case's stack. The standard
// mutex has a trivial destructor, so ThreadSanitizer never hears that it is
// gone: a mutex of a later case that lands at the same stack address counts
// as the same lock, and the lock orders of unrelated cases seem to cross when
// a whole program runs in one process. Destroying the native mutex here tells
// the checker, and changes nothing else (it is unlocked by then, and the
// standard destructor does nothing after it). It is a std::mutex, so locks
// and condition variables take it as one.
class Mutex : public std::mutex {
public:
    Mutex() = default;
    ~Mutex() { ::pthread_mutex_destroy(native_handle()); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
};

}  // namespace testsupport
