#pragma once

#include "app/code/FrameworkWidget/DisplayCompositor.h"

namespace tavro::test {

// The display's compositing manager as a test has it start and stop: the
// program's own object, published as the program publishes it.
class CompositorStandIn : public DisplayCompositor
{
public:
    using DisplayCompositor::setComposited;
};

} // namespace tavro::test
