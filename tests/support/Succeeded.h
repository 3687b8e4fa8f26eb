// A tools' Status as a GoogleTest assertion whose failure prints its reason:
// ASSERT_TRUE(succeeded(simulator.start())).
#ifndef QX_TESTS_SUPPORT_SUCCEEDED_H
#define QX_TESTS_SUPPORT_SUCCEEDED_H

#include "tools/common/Result.h"

#include <gtest/gtest.h>

namespace qxtest {

inline testing::AssertionResult succeeded(const qx::tools::Status& status)
{
    if (status)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << status.error();
}

} // namespace qxtest

#endif
