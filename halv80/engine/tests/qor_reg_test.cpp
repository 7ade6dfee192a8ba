// The driver-parameter key: QorReg over the registry store, and the port and
// kind that ReadDriverParameters takes from it and from the driver.
#include "halv80/engine/qor_reg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "halv80/engine/tests/emulator_fixture.h"
#include "halv80/engine/tests/engine_fixture.h"
#include "platform/device/dev_sim_driver.h"
#include "platform/host/host_registry.h"
#include "platform/host/tests/scratch_dir.h"
#include "platform/device/dev_layout.h"

namespace {

// A value to store: its type and bytes.
struct Stored {
  // Registry type code; data holds the raw bytes written as they are, so a DWORD of the wrong
  // length can be built to check that the store refuses it.
  u32 type;
  std::string data;
};
// Packs v little-endian into four bytes as a DWORD value, e.g. 0x300 becomes the bytes 00 03 00
// 00.
Stored dword(u32 v) {
  std::string d(4, '\0');
  store_le32(reinterpret_cast<u8*>(d.data()), v);
  return {kHostRegDword, d};
}

// The simulated driver with its status word replaced, so that its low half is
// a port that no other source gives.
class StatusDriver : public SimulatedDriver {
 public:
  explicit StatusDriver(u32 status) : status_(status) {}
  // Lets the base driver answer first, then, only for a successful DriverStatus request,
  // overwrites the result slot with status_; other requests and failed calls pass through
  // unchanged.
  bool IoControl(u32 code, u8* block, std::size_t in_length, std::size_t out_length, u32& returned,
                 u32& error) override {
    const bool ok = SimulatedDriver::IoControl(code, block, in_length, out_length, returned, error);
    if (ok && code == bios_ioctl_code(u32(BiosRequest::DriverStatus))) store_le32(block + kArgResult, status_);
    return ok;
  }

 private:
  u32 status_;
};

class QorRegTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_FALSE(dir.path().empty());
    // Points the registry store at the per-test scratch directory, replacing any earlier setting,
    // so each test reads and writes its own registry file.
    setenv("HALV80_REGISTRY_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("HALV80_REGISTRY_DIR");
    // Every key opened during the test must be closed by now, which covers QorReg instances and
    // write_parameters alike.
    EXPECT_EQ(host_reg_open_count(), 0u);
    EngineTest::TearDown();
  }
  // The driver's Parameters key with the values given (none missing).
  void write_parameters(const std::optional<Stored>& addr, const std::optional<Stored>& type) {
    // Creates the Parameters key if it is absent and writes only the values that are present, so a
    // nullopt leaves that value missing.
    HostRegKey* key = nullptr;
    ASSERT_EQ(host_reg_create_key(HostRegRoot::LocalMachine, kDriverParametersKey, key), kHostRegOk);
    for (const auto& [name, v] : {std::pair{"IF_addr", addr}, std::pair{"IF_type", type}}) {
      if (!v) continue;
      const std::span<const u8> bytes(reinterpret_cast<const u8*>(v->data.data()), v->data.size());
      // the store holds no number of other than 4 bytes: such a value stays missing
      const bool refused = v->type == kHostRegDword && v->data.size() != 4;
      EXPECT_EQ(host_reg_set_value(key, name, v->type, bytes), refused ? kHostRegInvalidParameter : kHostRegOk);
    }
    // Closed here so the open-key count checked in TearDown is back to zero.
    host_reg_close_key(key);
  }
  ScratchDir dir;
};

TEST_F(QorRegTest, ReadDriverParametersNeedsBothNumbers) {
  const Stored text_one{kHostRegString, std::string("1\0", 2)};
  const struct {
    const char* what;
    bool key;
    std::optional<Stored> addr, type;
    int result;
    u32 port, kind;
  } cases[] = {
      {"both numbers", true, dword(0x300), dword(1), 1, 0x300, 1},
      {"kind 0 keeps the port", true, dword(0x1234), dword(0), 1, 0x1234, 0},
      {"kind 4 keeps the port", true, dword(0x1234), dword(4), 1, 0x1234, 4},
      {"kind 2, no driver: status 0", true, dword(0x300), dword(2), 1, 0, 2},
      {"IF_type as text", true, dword(0x300), text_one, 0, 0, 0},
      {"IF_addr as binary", true, Stored{kHostRegBinary, std::string("\x00\x03\x00\x00", 4)}, dword(1), 0, 0, 0},
      {"IF_type of two bytes", true, dword(0x300), Stored{kHostRegDword, std::string("\x01\x00", 2)}, 0, 0, 0},
      {"IF_addr missing", true, std::nullopt, dword(1), 0, 0, 0},
      {"IF_type missing", true, dword(0x300), std::nullopt, 0, 0, 0},
      {"no key", false, std::nullopt, std::nullopt, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Deleting the store file gives each case an empty registry; the "no key" case relies on
    // nothing left over from the case before.
    std::filesystem::remove_all(std::filesystem::path(dir.path()) / "HKEY_LOCAL_MACHINE.txt");
    if (c.key) write_parameters(c.addr, c.type);
    u32 port = 0, kind = 0;
    EXPECT_EQ(ReadDriverParameters(port, kind), c.result);
    // Port and kind are compared only on success; on failure the test makes no claim about them.
    if (c.result == 1) {
      EXPECT_EQ(port, c.port);
      EXPECT_EQ(kind, c.kind);
    }
  }
}

TEST_F(QorRegTest, KindsTwoAndThreeTakeThePortFromTheDriver) {
  std::unique_ptr<SimulatedDriver> sim;
  dev_reset_system();
  // The status word 0x0100ABCD has the low half 0xABCD, which no registry value holds, so a port
  // of 0xABCD can only have come from the driver.
  sim = std::make_unique<StatusDriver>(0x0100ABCD);
  DevSys.driver = sim.get();
  DevSys.service_running = true;
  ASSERT_EQ(sup_init_bios_work_area(), 0);
  const struct {
    u32 kind, port;
  } cases[] = {{1, 0x0300}, {2, 0xABCD}, {3, 0xABCD}, {4, 0x0300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    write_parameters(dword(0x0300), dword(c.kind));
    u32 port = 0, kind = 0;
    EXPECT_EQ(ReadDriverParameters(port, kind), 1);
    EXPECT_EQ(port, c.port);
  }
  stop_simulated_emulator(sim);
}

TEST_F(QorRegTest, KeyAndCountLiveAsLongAsTheInstance) {
  write_parameters(dword(0x300), Stored{kHostRegString, "x"});
  const u32 before = QorReg::live_count();
  {
    u32 status = 0;
    // Opening without create fails with NotFound, yet the instance still counts as live; queries
    // on it return InvalidHandle and leave value at 7.
    QorReg missing("SYSTEM\\NoSuchKey", status, HostRegRoot::LocalMachine, false);
    EXPECT_EQ(status, kHostRegNotFound);
    u32 value = 7;
    EXPECT_EQ(missing.query_dword("IF_addr", value), kHostRegInvalidHandle);
    EXPECT_EQ(value, 7u);

    QorReg key(kDriverParametersKey, status, HostRegRoot::LocalMachine, true);
    EXPECT_EQ(status, kHostRegOk);
    // Both instances count, including the failed one, but only the successful one holds a host
    // handle.
    EXPECT_EQ(QorReg::live_count(), before + 2);
    EXPECT_EQ(host_reg_open_count(), 1u);
    // Names match regardless of case: "if_type" finds IF_type, which is stored as a string and so
    // reads as not a DWORD, while "IF_ADDR" finds the DWORD 0x300.
    EXPECT_EQ(key.query_dword("if_type", value), kQorRegNotDword);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(key.query_dword("IF_kind", value), kHostRegNotFound);
    EXPECT_EQ(key.query_dword("IF_ADDR", value), 0u);
    EXPECT_EQ(value, 0x300u);
  }
  // Both destructors have run, so the live count and the host's open handles are back where they
  // started.
  EXPECT_EQ(QorReg::live_count(), before);
  EXPECT_EQ(host_reg_open_count(), 0u);
}

}  // namespace
