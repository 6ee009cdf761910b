// What the setting tests rely on in scanner-sim: answers whose length fields
// are wrong, and a device that pretends to be another model.
#include <cstring>

#include "protocol/connection_info.h"
#include "settings_fixture.h"

using namespace kv::proto::test;

TEST_F(SettingsTest, ValuesFollowFromTheRequestNotFromReplyLengths) {
  ctl("setting-set symbol 00 01 02 01 00 01 00 01");
  ctl("setting-set symbol 00 04 03");
  ctl("settings-fault badlen");
  Code39Settings c{};
  EXPECT_EQ(GetCode39(h, &c, 0x1FF), 0);
  const uint8_t want[6] = {2, 1, 0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(c.item1, want, 6), 0);
  EXPECT_EQ(c.lower, 1);
  EXPECT_EQ(c.upper, 98);
  EXPECT_EQ(c.item4, 3);
  ctl("settings-fault off");
  EXPECT_EQ(ctl_answer("setting-get symbol 00 04"), "03");
}

TEST_F(SettingsTest, SimulatorPretendsToBeAnyModel) {
  EXPECT_EQ(ctl_answer("model 13"), "KESTRAVON L814");
  Disconnect(h);
  const std::string port = sim->port_name() + ":115200";
  h = SearchCOMA(port.c_str());
  ASSERT_NE(h, KV_INVALID_HCONNECT);
  EXPECT_EQ(kv::proto::connection_model(h), 13);
  ctl("model SE964");
  Disconnect(h);
  h = SearchCOMA(port.c_str());
  ASSERT_NE(h, KV_INVALID_HCONNECT);
  EXPECT_EQ(kv::proto::connection_model(h), 27);
  EXPECT_FALSE(sim->command("model 38"));
}
