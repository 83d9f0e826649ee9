// The filter's settings read into its parameters, and the parameters handed
// to a real effect handle, as the effect SDK saw them.

#include "BeautyTestSupport.h"
#include "IEffectManager.h"
#include "beauty_params.h"

#include <effect_sdk_test.h>
#include <obs-data.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace BYTED_EFFECT;
using tavro::test::beauty::journalCalls;
using tavro::test::beauty::nodePath;
using tavro::test::beauty::resourceDir;
using tavro::test::beauty::SdkCall;

namespace {

// One entry expected in the SDK's node list: a node folder name, later turned into a path by
// nodePath, and the tag sent with it.
struct Node
{
    const char *name;
    const char *tag;
};

// One expected update_node call: the node, the key inside it, and the strength as the text the
// journal records, such as "0.3" for a setting of 30.
struct Intensity
{
    const char *node;
    const char *key;
    const char *value;
};

// Builds the whole composer call sequence apply_beauty_params should produce, so a test compares
// complete journals. With no nodes, a single set_nodes call with the count "0" is expected.
// Otherwise one set_nodes_with_tags call is expected, followed by one update_node call per
// intensity, in the given order.
std::vector<SdkCall> expectedCalls(const std::vector<Node> &nodes, const std::vector<Intensity> &intensities)
{
    std::vector<SdkCall> calls;
    if (nodes.empty()) {
        calls.push_back({"bef_effect_ai_composer_set_nodes", {"0"}});
    } else {
        // Paths and tags are not interleaved: for two nodes the arguments read "2", path A, path
        // B, tag A, tag B.
        SdkCall set{"bef_effect_ai_composer_set_nodes_with_tags", {std::to_string(nodes.size())}};
        for (const Node &node : nodes)
            set.args.push_back(nodePath(node.name));
        for (const Node &node : nodes)
            set.args.emplace_back(node.tag);
        calls.push_back(set);
    }
    for (const Intensity &intensity : intensities)
        calls.push_back({"bef_effect_ai_composer_update_node", {nodePath(intensity.node), intensity.key, intensity.value}});
    return calls;
}

// Gives each test a real effect handle initialised on a 64x64 size from the model folder; without
// GL the test is skipped.
class ApplyBeautyParams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, which leaves every member null; TearDown still runs and
        // checks each one.
        BEAUTY_SKIP_WITHOUT_GL();
        // Removed so a value left in the environment cannot change how this handle behaves.
        unsetenv("TAVRO_BEAUTY_EXIT_LEAK");
        // Clears the SDK test double's journal and state, so calls from an earlier test are not
        // counted.
        effect_sdk_test::reset();
        m_manager = createEffectManager();
        m_device = std::make_unique<tavro::test::beauty::DeviceHost>();
        // host() is null when no EGL device was found, and that null is passed on as it is.
        m_handle = m_manager->createEffectHandle(m_device->host());
        ASSERT_TRUE(m_handle->initialize(tavro::test::beauty::modelDir().c_str(), 64, 64));
    }

    // The handle is destroyed before the device host and the manager it came from, and each is
    // checked because SetUp may have stopped early.
    void TearDown() override
    {
        if (m_handle)
            m_manager->destroyEffectHandle(m_handle);
        m_device.reset();
        if (m_manager)
            destroyEffectManager(m_manager);
    }

    IEffectManager *m_manager = nullptr;
    std::unique_ptr<tavro::test::beauty::DeviceHost> m_device;
    IEffectHandle *m_handle = nullptr;
};

} // namespace

// The settings store integers; booleans and types must come back unchanged, and strengths as
// floats of the same value. The big-eye value of 150 shows that reading does not clamp strengths.
TEST(ReadBeautyParams, TakesEveryEffectKeyWithStrengthsAsFloats)
{
    obs_data_t *settings = obs_data_create();
    obs_data_set_bool(settings, "smooth_enable", true);
    obs_data_set_int(settings, "smooth_value", 61);
    obs_data_set_bool(settings, "whiten_enable", true);
    obs_data_set_int(settings, "whiten_type", 3);
    obs_data_set_int(settings, "whiten_value", 32);
    obs_data_set_bool(settings, "sharpen_enable", true);
    obs_data_set_int(settings, "sharpen_value", 43);
    obs_data_set_bool(settings, "clarity_enable", true);
    obs_data_set_int(settings, "clarity_value", 24);
    obs_data_set_bool(settings, "slim_face_enable", true);
    obs_data_set_int(settings, "slim_face_type", 2);
    obs_data_set_int(settings, "slim_face_value", 55);
    obs_data_set_bool(settings, "big_eye_enable", true);
    obs_data_set_int(settings, "big_eye_value", 150);

    beauty_params params;
    read_beauty_params(settings, &params);
    obs_data_release(settings);

    EXPECT_TRUE(params.smooth_enable);
    EXPECT_FLOAT_EQ(params.smooth_value, 61.f);
    EXPECT_TRUE(params.whiten_enable);
    EXPECT_EQ(params.whiten_type, 3);
    EXPECT_FLOAT_EQ(params.whiten_value, 32.f);
    EXPECT_TRUE(params.sharpen_enable);
    EXPECT_FLOAT_EQ(params.sharpen_value, 43.f);
    EXPECT_TRUE(params.clarity_enable);
    EXPECT_FLOAT_EQ(params.clarity_value, 24.f);
    EXPECT_TRUE(params.slim_face_enable);
    EXPECT_EQ(params.slim_face_type, 2);
    EXPECT_FLOAT_EQ(params.slim_face_value, 55.f);
    EXPECT_TRUE(params.big_eye_enable);
    EXPECT_FLOAT_EQ(params.big_eye_value, 150.f);
}

// Each case runs apply_beauty_params on the same handle and compares the composer calls exactly. A
// strength becomes value / 100 as text, so 30 gives "0.3" and 150 gives "1.5".
TEST_F(ApplyBeautyParams, NodesTagsAndIntensitiesReachTheSdk)
{
    struct Case
    {
        const char *name;
        beauty_params params;
        std::vector<Node> nodes;
        std::vector<Intensity> intensities;
    };
    // Starts from a default beauty_params, so every field a case leaves alone keeps its default;
    // the last case relies on this to mean everything off.
    auto with = [](auto set) {
        beauty_params params;
        set(params);
        return params;
    };
    const Case cases[] = {
        {"natural whitening with clarity share one node",
         with([](beauty_params &p) {
             // With the default whitening type, clarity shares the whiten_clear node: it is listed
             // once, tagged whiten, and still receives two updates, keyed whiten and clear.
             p.whiten_enable = true;
             p.whiten_value = 30;
             p.clarity_enable = true;
             p.clarity_value = 20;
         }),
         {{"whiten_clear_IOS_lite", "whiten"}},
         {{"whiten_clear_IOS_lite", "whiten", "0.3"}, {"whiten_clear_IOS_lite", "clear", "0.2"}}},
        {"pink whitening with clarity lists both nodes",
         with([](beauty_params &p) {
             p.whiten_enable = true;
             // Type 2 moves whitening to its own node, so whiten_clear_IOS_lite is listed again,
             // this time under the clear tag.
             p.whiten_type = 2;
             p.whiten_value = 30;
             p.clarity_enable = true;
             p.clarity_value = 20;
         }),
         {{"beauty_IOS_fenbai_lite", "whiten"}, {"whiten_clear_IOS_lite", "clear"}},
         {{"beauty_IOS_fenbai_lite", "whiten", "0.3"}, {"whiten_clear_IOS_lite", "clear", "0.2"}}},
        {"an unknown whitening type uses the clear node",
         with([](beauty_params &p) {
             p.whiten_enable = true;
             // Type 7 matches no known type and falls back to the same node as the default.
             p.whiten_type = 7;
             p.whiten_value = 50;
         }),
         {{"whiten_clear_IOS_lite", "whiten"}},
         {{"whiten_clear_IOS_lite", "whiten", "0.5"}}},
        {"eyes alone bring the smoothing node at 0",
         with([](beauty_params &p) {
             // Eye enlargement alone also lists the smoothing node, at strength 0, ahead of the
             // reshape node. It is tagged Face_ALL_nature, yet its update key is
             // Internal_Deform_Eye.
             p.big_eye_enable = true;
             p.big_eye_value = 30;
         }),
         {{"beauty_IOS_lite", "smooth"}, {"reshape_v8_lite", "Face_ALL_nature"}},
         {{"beauty_IOS_lite", "smooth", "0"}, {"reshape_v8_lite", "Internal_Deform_Eye", "0.3"}}},
        {"male face slimming",
         with([](beauty_params &p) {
             p.slim_face_enable = true;
             // Type 2 makes Face_ALL_boy both the tag and the update key.
             p.slim_face_type = 2;
             p.slim_face_value = 50;
         }),
         {{"beauty_IOS_lite", "smooth"}, {"reshape_v8_lite", "Face_ALL_boy"}},
         {{"beauty_IOS_lite", "smooth", "0"}, {"reshape_v8_lite", "Face_ALL_boy", "0.5"}}},
        {"a strength of 0 counts as off",
         with([](beauty_params &p) {
             // An enabled effect with value 0 is left out entirely, and the smoothing node at 0
             // that reshape would bring is not added either.
             p.smooth_enable = true;
             p.smooth_value = 0;
             p.slim_face_enable = true;
             p.slim_face_value = 0;
             p.sharpen_enable = true;
             p.sharpen_value = 40;
         }),
         {{"sharpen_IOS_lite", "sharp"}},
         {{"sharpen_IOS_lite", "sharp", "0.4"}}},
        {"everything on, in order, strengths not clamped",
         with([](beauty_params &p) {
             // Smoothing at 150 reaches the SDK as "1.5", unclamped. The node order is smooth,
             // whiten, clear, sharpen, reshape, and the eye update follows the face update on the
             // same reshape node.
             p.smooth_enable = true;
             p.smooth_value = 150;
             p.whiten_enable = true;
             p.whiten_type = 3;
             p.whiten_value = 30;
             p.sharpen_enable = true;
             p.sharpen_value = 40;
             p.clarity_enable = true;
             p.clarity_value = 20;
             p.slim_face_enable = true;
             p.slim_face_type = 1;
             p.slim_face_value = 30;
             p.big_eye_enable = true;
             p.big_eye_value = 35;
         }),
         {{"beauty_IOS_lite", "smooth"},
          {"beauty_IOS_rosy_lite", "whiten"},
          {"whiten_clear_IOS_lite", "clear"},
          {"sharpen_IOS_lite", "sharp"},
          {"reshape_v8_lite", "Face_ALL_girl"}},
         {{"beauty_IOS_lite", "smooth", "1.5"},
          {"beauty_IOS_rosy_lite", "whiten", "0.3"},
          {"whiten_clear_IOS_lite", "clear", "0.2"},
          {"sharpen_IOS_lite", "sharp", "0.4"},
          {"reshape_v8_lite", "Face_ALL_girl", "0.3"},
          {"reshape_v8_lite", "Internal_Deform_Eye", "0.35"}}},
        {"everything off still hands over empty lists", beauty_params{}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is cleared for each case because the handle is shared, so each comparison
        // sees only that case's calls.
        effect_sdk_test::clearJournal();
        apply_beauty_params(m_handle, c.params, resourceDir());
        // The prefix keeps only composer calls and leaves out every other SDK call the handle
        // makes.
        EXPECT_EQ(journalCalls("bef_effect_ai_composer_"), expectedCalls(c.nodes, c.intensities));
    }
}
