// A file name in the temporary folder that no other test uses at the same
// time: CTest runs each case in a process of its own, several at once, and
// other builds' tests may run beside them.
#ifndef QX_TESTS_CHART_TEMP_PATH_H
#define QX_TESTS_CHART_TEMP_PATH_H

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qxtest {

inline std::string tempPath(const std::string& stem, const std::string& extension)
{
#ifdef _WIN32
    const long process = static_cast<long>(_getpid());
#else
    const long process = static_cast<long>(getpid());
#endif
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return ::testing::TempDir() + stem + "-" + name + "-" + std::to_string(process) + extension;
}

} // namespace qxtest

#endif
