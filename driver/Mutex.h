// The driver's two non-recursive mutexes, on QMutex.
//
// ThreadSanitizer does not see QMutex's contended path in a Qt that was not
// built with it, so whenever the compiler builds with ThreadSanitizer, by
// whatever options, every lock and unlock is announced to it as an acquire
// and a release of the mutex object.
#ifndef QX_DRIVER_MUTEX_H
#define QX_DRIVER_MUTEX_H

#include <QMutex>

#if defined(__SANITIZE_THREAD__)
#define QX_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QX_TSAN_ANNOTATIONS 1
#endif
#endif

#if defined(QX_TSAN_ANNOTATIONS)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace qx {

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock()
    {
        mutex_.lock();
#if defined(QX_TSAN_ANNOTATIONS)
        __tsan_acquire(this);
#endif
    }
    void unlock()
    {
#if defined(QX_TSAN_ANNOTATIONS)
        __tsan_release(this);
#endif
        mutex_.unlock();
    }

private:
    QMutex mutex_;
};

// Holds a Mutex for the life of a scope.
class MutexLocker {
public:
    explicit MutexLocker(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLocker() { mutex_.unlock(); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    Mutex& mutex_;
};

} // namespace qx

#endif
