# QX_SANITIZE=address: AddressSanitizer with UndefinedBehaviorSanitizer, both
# halting on the first report. QX_SANITIZE=thread: ThreadSanitizer; the lock
# wrapper (driver/Mutex.h) sees it from the compiler and tells it about every
# QMutex lock and unlock.
if(QX_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(QX_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QX_SANITIZE must be empty, 'address' or 'thread', not '${QX_SANITIZE}'")
endif()
