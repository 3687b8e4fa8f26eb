// ComInfo's cycleDone is written by the polling thread and reset by a read
// list rebuild on another; both go through these atomic accessors so that
// neither sees a torn value (the field itself is the host's plain int).
#ifndef QX_DRIVER_HOST_FIELDS_H
#define QX_DRIVER_HOST_FIELDS_H

namespace qx {

inline void storeShared(int& field, int value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }
inline int loadShared(const int& field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }

} // namespace qx

#endif
