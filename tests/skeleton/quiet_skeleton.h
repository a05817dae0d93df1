// A skeleton of its own for a test, built without its construction message
// reaching the test's output.
#pragma once

#include <memory>

#include "skeleton/skeleton.h"
#include "support/float_compare.h"

namespace qx::test {

inline std::unique_ptr<Skeleton> quietSkeleton() {
    StdoutCapture silence;
    return std::make_unique<Skeleton>();
}

}  // namespace qx::test
