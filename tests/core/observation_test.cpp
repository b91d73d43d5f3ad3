/*
 * Follows an area from its JSON text through GPTObservation to the Observation that navigation
 * uses, and from there to the joined result text. Decoding is strict about required keys and their
 * types and reports errors by exception, whereas an area with too few box numbers decodes but
 * gives no item.
 */
#include "core/scan/observation.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/scan/navigation_state.hpp"

namespace orlo {
namespace {

TEST(Observation, AreaBecomesItemWithLabelContentDescription) {
    // The fifth box number and the unknown key are there to be ignored; neither may make decoding
    // fail.
    const auto area = nlohmann::json::parse(R"({"label":"Button","uid":7,"description":"Big button",
        "content":"OK","boundingBox":[0.1,0.2,0.3,0.4,0.9],"extra":true})")
                          .get<GPTObservation>();
    const auto observation = observationFromArea(area);
    ASSERT_TRUE(observation);
    // Content comes before description, the reverse of their order in the JSON and in the struct.
    EXPECT_EQ(observation->value, "Button\nOK\nBig button");
    EXPECT_EQ(observation->boundingBox, (Rect{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FALSE(observation->vnObservation);
    ASSERT_TRUE(observation->gptObservation);
    EXPECT_EQ(observation->gptObservation->uid, 7);
}

TEST(Observation, StrictDecodingRejectsMissingOrMistypedKeys) {
    // These are all well-formed JSON, so the exception has to come from the conversion and not
    // from the parser. 9223372036854775808 is one more than a signed 64-bit number can hold.
    const char* invalid[] = {
        R"({"label":"a","description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":"1","description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":1.5,"description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":1,"description":"b","content":"c","boundingBox":"0,0,1,1"})",
        R"({"label":"a","uid":1,"description":"b","content":"c","boundingBox":[0,"0",1,1]})",
        R"({"label":5,"uid":1,"description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":1,"description":"b","boundingBox":[0,0,1,1]})",
        R"([1,2])",
        // Too large for 64 bits: refused, never wrapped into another number.
        R"({"label":"a","uid":9223372036854775808,"description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":18446744073709551615,"description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":1e300,"description":"b","content":"c","boundingBox":[0,0,1,1]})",
        R"({"label":"a","uid":9.3e18,"description":"b","content":"c","boundingBox":[0,0,1,1]})",
    };
    for (const char* text : invalid) {
        EXPECT_THROW(nlohmann::json::parse(text).get<GPTObservation>(), nlohmann::json::exception)
            << text;
    }
}

TEST(Observation, WholeNumberUidsAreAcceptedInEveryJsonForm) {
    // The parser stores 3, 3.0 and -2 as three different number types, and the conversion has to
    // take each of them. The last two are the limits of the range.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"3", 3},
        {"3.0", 3},
        {"-2", -2},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [uid, want] : cases) {
        const std::string text = std::string(R"({"label":"a","uid":)") + uid +
                                 R"(,"description":"b","content":"c","boundingBox":[0,0,1,1]})";
        EXPECT_EQ(nlohmann::json::parse(text).get<GPTObservation>().uid, want) << uid;
    }
}

TEST(Observation, AreaWithFewerThanFourNumbersMakesNoItem) {
    // Built directly, without JSON, so the missing fourth number meets observationFromArea()
    // itself.
    GPTObservation area{"l", 1, "d", "c", {0.1f, 0.2f, 0.3f}};
    EXPECT_FALSE(observationFromArea(area));
}

TEST(NavigationState, StartsEmptyAndResultTextJoinsLines) {
    NavigationState state;
    EXPECT_EQ(resultText(state), "");
    EXPECT_EQ(state.lineIndex, -1);
    EXPECT_EQ(state.appName, "Unknown App");
    EXPECT_EQ(state.windowName, "Unknown Window");
    EXPECT_EQ(state.scanTarget, ScanTarget::window);

    Observation a, b, c;
    a.value = "a";
    b.value = "b";
    c.value = "c";
    state.lines = {{a, b}, {c}};
    // Items are joined by a space and each line ends in a newline, the last one too.
    EXPECT_EQ(resultText(state), "a b\nc\n");
}

}  // namespace
}  // namespace orlo
