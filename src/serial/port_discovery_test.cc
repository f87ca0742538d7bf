#include "serial/port_discovery.h"

#include <gtest/gtest.h>

#include "log/fake_log_run.h"
#include "serial/fake_serial_port.h"

namespace lw {
namespace {

struct DiscoveryTest : ::testing::Test, FakeLogRun<> {
  FakeSerialPorts ports{env};
  PortDiscovery discovery{env, ports, log};
};

TEST_F(DiscoveryTest, CheckOpensOnlyComNamesByTheirDeviceName) {
  ports.AddDevice(u"COM3");
  ports.AddDevice(u"\\\\.\\COM12");
  EXPECT_FALSE(Check_port_exsist(discovery, u""));
  EXPECT_FALSE(Check_port_exsist(discovery, u"LPT1"));
  EXPECT_TRUE(ports.open_attempts.empty());
  EXPECT_TRUE(Check_port_exsist(discovery, u"com3"));
  EXPECT_TRUE(Check_port_exsist(discovery, u"COM12"));
  EXPECT_FALSE(Check_port_exsist(discovery, u"COM4"));
  EXPECT_EQ(ports.open_attempts, (PortList{u"COM3", u"\\\\.\\COM12", u"COM4"}));
  ports.held.insert(u"COM3");  // another program holds it
  EXPECT_FALSE(Check_port_exsist(discovery, u"COM3"));
  EXPECT_TRUE(log.ActivityLog().empty());
}

TEST_F(DiscoveryTest, WhatTheLayerTellsOnAnOpenIsLogged) {
  ports.AddDevice(u"COM3");
  ports.held.insert(u"COM3");
  ports.notices = {u"Порт \"COM3\" занят", u"второе"};
  EXPECT_FALSE(Check_port_exsist(discovery, u"COM3"));
  EXPECT_FALSE(Check_port_exsist(discovery, u"COM3"));
  EXPECT_EQ(MessagesOf(log), (std::vector<std::u16string>{u"Порт \"COM3\" занят", u"второе"}));
}

TEST_F(DiscoveryTest, ProbingAppendsInNumericOrderAfterWhatWasThere) {
  for (const char16_t* device : {u"\\\\.\\COM10", u"COM2", u"\\\\.\\COM256"})
    ports.AddDevice(device);
  PortList list{u"old"};
  GetSerialPortNamesByProbing(discovery, &list);
  EXPECT_EQ(list, (PortList{u"old", u"COM2", u"COM10", u"COM256"}));
  EXPECT_EQ(ports.open_attempts.size(), 256u);
  ports.open_attempts.clear();
  GetSerialPortNamesByProbing(discovery, nullptr);
  EXPECT_TRUE(ports.open_attempts.empty());
}

TEST_F(DiscoveryTest, RegistryNamesAreKeptAsListed) {
  ports.AddDevice(u"COM5");
  ports.AddDevice(u"COM1");
  ports.listed = {{ListedPort::Kind::kText, u"com5"}, {ListedPort::Kind::kText, u"CNCA0"},
                  {ListedPort::Kind::kText, u""},     {ListedPort::Kind::kText, u"COM7"},
                  {ListedPort::Kind::kText, u"COM1"}, {ListedPort::Kind::kText, u"COM1"}};
  PortList list;
  GetSerialPortNamesFromRegistry(discovery, &list);
  EXPECT_EQ(list, (PortList{u"com5", u"COM1", u"COM1"}));
  EXPECT_EQ(ports.open_attempts, (PortList{u"COM5", u"COM7", u"COM1", u"COM1"}));
  EXPECT_TRUE(log.ActivityLog().empty());
}

TEST_F(DiscoveryTest, ValueThatIsNoTextEndsTheListing) {
  ports.AddDevice(u"COM1");
  ports.AddDevice(u"COM2");
  ports.listed = {{ListedPort::Kind::kText, u"COM1"},
                  {ListedPort::Kind::kNotText, u""},
                  {ListedPort::Kind::kText, u"COM2"}};
  env.last_error = 13;
  PortList list;
  GetSerialPortNamesFromRegistry(discovery, &list);
  EXPECT_EQ(list, PortList{u"COM1"});
  EXPECT_EQ(MessagesOf(log),
            (PortList{u"Исключение в GetSerialPortNamesFromRegistry!", u"Error 13"}));
}

TEST_F(DiscoveryTest, MissingListChangesNothing) {
  ports.list_fails = true;
  PortList list{u"kept"};
  GetSerialPortNamesFromRegistry(discovery, &list);
  GetSerialPortNamesFromRegistry(discovery, nullptr);
  EXPECT_EQ(list, PortList{u"kept"});
  EXPECT_TRUE(log.ActivityLog().empty());
}

}  // namespace
}  // namespace lw
