/*
 * Checks how the MQTT keys of the settings become either usable settings, a silent "off", or an
 * error that names the key at fault. Each test gives its keys as a map to Parse, which stands in
 * for the ini file and passes the host and folder names used for the default topic.
 */
#include <gtest/gtest.h>

#include <map>

#include "publish/MqttSettings.h"

namespace h8::publish {
namespace {

// A key not in the map gives nullopt, while a key present but empty gives an empty string, so
// tests can tell the two apart. The map is captured by reference and has to last only for this
// call.
MqttSettingsResult Parse(const std::map<std::string, std::string>& keys,
                         std::string_view host = "pc1", std::string_view folder = "oven") {
    return ParseMqttSettings(
        [&keys](const char* key) -> std::optional<std::string> {
            const auto it = keys.find(key);
            if (it == keys.end()) return std::nullopt;
            return it->second;
        },
        host, folder);
}

// The host decides first: without one, even Port=x is no error. A host of blanks counts as none.
TEST(MqttSettings, OffWithoutHost) {
    EXPECT_TRUE(Parse({}).Off());
    EXPECT_TRUE(Parse({{"Host", ""}, {"Port", "x"}}).Off());
    EXPECT_TRUE(Parse({{"Host", "  "}}).Off());
}

TEST(MqttSettings, DefaultsAndGivenValues) {
    const auto defaults = Parse({{"Host", " broker.lan "}});
    ASSERT_TRUE(defaults.settings);
    EXPECT_EQ(defaults.settings->host, "broker.lan");
    EXPECT_EQ(defaults.settings->port, 1883);
    EXPECT_EQ(defaults.settings->qos, 1);
    EXPECT_EQ(defaults.settings->topic, "h8monitor/pc1/oven");
    EXPECT_EQ(defaults.settings->clientId, "");
    EXPECT_EQ(defaults.settings->caFile, "");

    // The slash at the end of the topic is dropped, so that adding "/frame" later does not make an
    // empty level.
    const auto given = Parse({{"Host", "10.0.0.5"},
                              {"Port", "8883"},
                              {"Topic", "plant/line3/oven2/"},
                              {"ClientId", "oven2"},
                              {"Qos", "0"},
                              {"Username", "oven"},
                              {"PasswordFile", "/etc/h8/pw"},
                              {"CaFile", "/etc/h8/ca.pem"}});
    ASSERT_TRUE(given.settings) << given.error;
    EXPECT_EQ(given.settings->port, 8883);
    EXPECT_EQ(given.settings->topic, "plant/line3/oven2");
    EXPECT_EQ(given.settings->clientId, "oven2");
    EXPECT_EQ(given.settings->qos, 0);
    EXPECT_EQ(given.settings->username, "oven");
    EXPECT_EQ(given.settings->passwordFile, "/etc/h8/pw");
    EXPECT_EQ(given.settings->caFile, "/etc/h8/ca.pem");
}

// Host and folder must each stay one topic level, so '#', '+' and also '/' become '_': "a+b/c"
// gives "a_b_c". An empty name gives "_", not an empty level.
TEST(MqttSettings, DefaultTopicLevelsCannotHoldWildcards) {
    const auto s = Parse({{"Host", "b"}}, "pc#1", "a+b/c");
    ASSERT_TRUE(s.settings);
    EXPECT_EQ(s.settings->topic, "h8monitor/pc_1/a_b_c");
    EXPECT_EQ(TopicLevel(""), "_");
}

// Ports run from 1 to 65535 and the whole text must be a number, so "1883x" is not read as 1883. A
// password file without a user name is refused too, and that message names the missing key.
TEST(MqttSettings, RefusedValuesSayWhichKey) {
    struct Case {
        std::map<std::string, std::string> keys;
        const char* mentions;
    } cases[] = {
        {{{"Host", "b"}, {"Port", "0"}}, "Port=0"},
        {{{"Host", "b"}, {"Port", "65536"}}, "Port=65536"},
        {{{"Host", "b"}, {"Port", "18 83"}}, "Port=18 83"},
        {{{"Host", "b"}, {"Port", "1883x"}}, "Port=1883x"},
        {{{"Host", "b"}, {"Qos", "3"}}, "Qos=3"},
        {{{"Host", "b"}, {"Qos", "-1"}}, "Qos=-1"},
        {{{"Host", "b"}, {"Topic", "plant/+/oven"}}, "Topic=plant/+/oven"},
        {{{"Host", "b"}, {"Topic", "plant/#"}}, "Topic=plant/#"},
        {{{"Host", "b"}, {"Topic", "///"}}, "Topic=///"},
        {{{"Host", "b"}, {"PasswordFile", "/p"}}, "Username"},
    };
    for (const Case& c : cases) {
        const auto result = Parse(c.keys);
        EXPECT_FALSE(result.settings) << c.mentions;
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
        EXPECT_NE(result.error.find("MQTT publishing is off"), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace h8::publish
