// The merge remap task as the remap and perspective tests hold it: created
// with a grey fill, destroyed with its owner.
#pragma once

#include "remap_image/merge_remap_image.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavro::test {

inline constexpr int kGrey = 0x101010;

struct TaskDeleter {
    void operator()(MergeRemapTask *t) const { merge_remap_task_destroy(&t); }
};
using TaskPtr = std::unique_ptr<MergeRemapTask, TaskDeleter>;

inline TaskPtr createTask(int w, int h, int type, int border)
{
    MergeRemapTask *t = nullptr;
    EXPECT_EQ(merge_remap_task_create(w, h, type, border, kGrey, &t), 0);
    return TaskPtr(t);
}

} // namespace tavro::test
