#include "OnDemandLibrary.h"

#include <gtest/gtest.h>

#include <gnu/lib-names.h>

#include <string>

namespace {

using MathFunction = double (*)(double);

double notResolvedMath(double)
{
    return -1.0;
}

// A library that cannot be opened, or lacks a function, resolves nothing and
// names the cause; the first cause stays the one named.
TEST(OnDemandLibrary, WhatIsMissingIsNamedAndNothingResolves)
{
    struct Case
    {
        const char *soname;
        std::string error;
    };
    const Case cases[] = {
        {"libtavro-absent.so.0", "cannot load libtavro-absent.so.0: "},
        // Never the program itself, which dlopen would give for an empty name.
        {"", "no library named"},
        {nullptr, "no library named"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.soname ? c.soname : "(null)");
        vx::OnDemandLibrary library(c.soname);
        EXPECT_FALSE(library.isOpen());
        MathFunction cosine = &notResolvedMath;
        EXPECT_FALSE(library.resolve("cos", cosine));
        EXPECT_EQ(cosine, nullptr);
        EXPECT_EQ(library.error().rfind(c.error, 0), 0u) << library.error();
    }

    vx::OnDemandLibrary math(LIBM_SO);
    ASSERT_TRUE(math.isOpen()) << math.error();
    MathFunction missing = &notResolvedMath;
    EXPECT_FALSE(math.resolve("avfilter_graph_alloc", missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(math.resolve("avdevice_register_all", missing));
    EXPECT_EQ(math.error(), std::string(LIBM_SO) + " has no avfilter_graph_alloc");
}

TEST(OnDemandLibrary, AFunctionResolvesToTheLibrarysOwn)
{
    vx::OnDemandLibrary math(LIBM_SO);
    MathFunction cosine = nullptr;
    ASSERT_TRUE(math.resolve("cos", cosine)) << math.error();
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(math.error().empty());
}

} // namespace
