/*
 * Pins the text form of the state record, the strictness of its reader, and where the record is
 * stored. Records go out through StateRecordText and back through ParseStateRecord, and a damaged
 * text must give nullopt rather than a partly filled record. The path and load tests use a FakeEnv
 * whose files the test sets directly, so nothing is shared between tests.
 */
#include "outputs/state_record.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

TEST(StateRecord, ReadsBackWhatItWrites) {
  // The two fields are independent: neither, one alone and both together are tried. The time 0
  // must come back as a value and not as an absent one.
  const StateRecord records[] = {
      {},
      {1700000000, std::nullopt},
      {std::nullopt, StateRecord::Reported{UpsState::kMains, 1700000000}},
      {1700000300, StateRecord::Reported{UpsState::kNoAnswer, 1700000000}},
      {1700000300, StateRecord::Reported{UpsState::kFailed, 0}},
  };
  for (const StateRecord& record : records)
    EXPECT_EQ(ParseStateRecord(StateRecordText(record)), record) << StateRecordText(record);
  // A round trip would still pass if writer and reader changed together, so the exact bytes are
  // fixed here too.
  EXPECT_EQ(StateRecordText(records[3]),
            "linewatcher state 1\npower_off 1700000300\nreported no_answer 1700000000\n");
}

TEST(StateRecord, AnythingElseIsDamaged) {
  // The 19-digit time is below the int64_t maximum, 9223372036854775807, and is refused all the
  // same.
  const char* damaged[] = {
      "",
      "linewatcher state 1",  // cut before its line end
      "linewatcher state 2\n",
      "linewatcher state 1\r\n",
      "linewatcher state 1\npower_off\n",
      "linewatcher state 1\npower_off -5\n",
      "linewatcher state 1\npower_off +5\n",
      "linewatcher state 1\npower_off 5 \n",
      "linewatcher state 1\npower_off 1234567890123456789\n",
      "linewatcher state 1\npower_off 5\npower_off 6\n",
      "linewatcher state 1\nreported mains\n",
      "linewatcher state 1\nreported Mains 5\n",
      "linewatcher state 1\nreported on_battery 5x\n",
      "linewatcher state 1\n\n",
      "linewatcher state 1\nshutdown 5\n",
  };
  for (const char* bytes : damaged) EXPECT_EQ(ParseStateRecord(bytes), std::nullopt) << bytes;
  std::string long_one = "linewatcher state 1\n";
  long_one.resize(kMaxStateRecordBytes + 1, '\n');
  EXPECT_EQ(ParseStateRecord(long_one), std::nullopt);
}

TEST(StateRecord, LivesBesideTheLog) {
  FakeEnv env;
  LogFiles files;
  files.temp_dir = u"logs/";
  files.log_file_name = u"ups.log";
  EXPECT_EQ(StateRecordPath(env, files), env.Path(u"logs/ups.log.state"));
  files.log_file_name.clear();
  EXPECT_EQ(StateRecordPath(env, files), env.Path(u"logs/linewatcher.state"));
}

TEST(StateRecord, LoadReadsNoMoreThanARecordHolds) {
  FakeEnv env;
  const std::u16string path = env.Path(u"ups.log.state");
  EXPECT_EQ(LoadStateRecord(env, path), std::nullopt);
  env.files[path] = StateRecordText({42, std::nullopt});
  EXPECT_EQ(LoadStateRecord(env, path), (StateRecord{42, std::nullopt}));
  // The file still begins with a valid record, so a load that parsed just its first lines would
  // wrongly succeed.
  env.files[path] += std::string(kMaxStateRecordBytes, '\n');
  EXPECT_EQ(LoadStateRecord(env, path), std::nullopt);
}

}  // namespace
}  // namespace lw
