// The driver's two non-recursive mutexes, on QMutex.
//
// ThreadSanitizer does not see QMutex's contended path in a Qt that was not
// built with it, so in the TSan build every lock and unlock is announced to it
// as an acquire and a release of the mutex object.
#ifndef QX_DRIVER_MUTEX_H
#define QX_DRIVER_MUTEX_H

#include <QMutex>

#if defined(QX_TSAN)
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
#if defined(QX_TSAN)
        __tsan_acquire(this);
#endif
    }
    void unlock()
    {
#if defined(QX_TSAN)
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
