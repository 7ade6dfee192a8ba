#include "platform/host/host_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/host/tests/scratch_dir.h"

namespace {

// Every byte of a file comes once, in order, and then the end, which stays.
TEST(HostInputTest, AFileGivesItsBytesThenTheEnd) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/keys.txt";
  const std::string bytes("R\r\n\x1b" "G ,/W\n", 11);
  std::ofstream(path, std::ios::binary) << bytes;
  const auto input = HostInput::FromFile(path);
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->Terminal());
  std::string seen;
  while (input->Wait(0) == HostInput::State::Ready) {
    const u8 peeked = input->Peek();
    const u8 taken = input->Take();
    EXPECT_EQ(peeked, taken);
    seen += char(taken);
  }
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(input->Wait(0), HostInput::State::End);
  EXPECT_EQ(input->Wait(10), HostInput::State::End);
  EXPECT_FALSE(input->TakeInterrupt());
}

TEST(HostInputTest, ATextGivesItsBytesThenTheEnd) {
  const auto input = HostInput::FromText("G\n");
  ASSERT_EQ(input->Wait(0), HostInput::State::Ready);
  EXPECT_EQ(input->Take(), 'G');
  ASSERT_EQ(input->Wait(50), HostInput::State::Ready);
  EXPECT_EQ(input->Take(), '\n');
  EXPECT_EQ(input->Wait(50), HostInput::State::End);
}

// Reading ahead sees the end behind bytes not yet taken, and takes none of
// them; with more than the limit held it looks no further.
TEST(HostInputTest, TheEndIsSeenAheadOfTheBytesNotTaken) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/keys.fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int writer_for_open = open(path.c_str(), O_RDWR);  // so that the reader's open does not wait
  auto input = HostInput::FromFile(path);
  ASSERT_NE(input, nullptr);
  const int writer = open(path.c_str(), O_WRONLY);
  close(writer_for_open);
  ASSERT_EQ(write(writer, "G\nR\n", 4), 4);
  ASSERT_EQ(input->Wait(1000), HostInput::State::Ready);
  EXPECT_EQ(input->Take(), 'G');
  EXPECT_FALSE(input->EndAhead(1024));  // the writer may write more
  ASSERT_EQ(write(writer, "EXIT\n", 5), 5);
  close(writer);
  EXPECT_FALSE(input->EndAhead(2));  // more than 2 bytes held: no look further
  EXPECT_TRUE(input->EndAhead(1024));
  EXPECT_TRUE(input->EndAhead(1024));
  std::string rest;
  while (input->Wait(0) == HostInput::State::Ready) rest += char(input->Take());
  EXPECT_EQ(rest, "\nR\nEXIT\n");
  EXPECT_EQ(input->Wait(0), HostInput::State::End);
  EXPECT_TRUE(HostInput::FromText("x")->EndAhead(1));
}

TEST(HostInputTest, AMissingFileOpensNothing) {
  EXPECT_EQ(HostInput::FromFile("/nonexistent/halv80/keys.txt"), nullptr);
}

}  // namespace
