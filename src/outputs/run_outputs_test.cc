#include "outputs/run_outputs.h"

#include <gtest/gtest.h>

#include "outputs/fake_outputs_run.h"
#include "outputs/page_history.h"
#include "outputs/run_events.h"
#include "ups/ups_dialogue.h"

namespace lw {
namespace {

// A clock that moves on a second whenever it is read.
struct TickingEnv : FakeEnv {
  int64_t UnixSeconds() override { return unix_seconds++; }
};

// The metrics file and the page show the same accepted status, stamped
// once when the reply came, however the clock moves between their saves.
TEST(RunStatus, TheOutputsShowOneRecordStampedOnce) {
  FakeOutputsRun<TickingEnv> run;
  run.settings.metrics_file_name = u"ups.prom";
  run.settings.html_file_name = u"ups.html";
  AnswerLikeAUps(run.ports.AddDevice(u"COM3"));
  ASSERT_TRUE(GetUpsStatus(run.context, u"COM3").answered);
  run.EndRun();

  ASSERT_TRUE(run.status.last());
  const AcceptedStatus accepted = *run.status.last();
  EXPECT_EQ(accepted.port_name, u"COM3");
  EXPECT_EQ(accepted.reply, u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r");
  const std::string prom = run.env.files.at(run.env.Path(u"ups.prom"));
  EXPECT_NE(prom.find("linewatcher_last_status_timestamp_seconds{port=\"COM3\"} " +
                      std::to_string(accepted.unix_seconds) + "\n"),
            std::string::npos)
      << prom;
  const std::vector<HistoryEntry> history =
      ReadHistoryBlock(run.env.files.at(run.env.Path(u"ups.html")));
  EXPECT_EQ(history, std::vector<HistoryEntry>{accepted});
}

// As a run ends, the events (and the power-off) come first, then the last
// saves, then the files no save reached; a run that its failure handler ended makes the
// saves and names the files, but reports no events: what it found is
// unknown.
TEST(RunOutputs, TheRunsEndAndABrokenOffRun) {
  for (const bool broken_off : {false, true}) {
    SCOPED_TRACE(broken_off ? "broken off" : "ended");
    FakeOutputsRun<> run;
    run.settings.report_events = true;
    run.settings.metrics_file_name = u"ups.prom";
    run.settings.html_file_name = u"ups.html";
    run.env.directories.insert(run.env.Path(u"ups.prom"));
    run.env.refuse_system_events = true;
    if (broken_off)
      run.outputs.RunBrokenOff(std::nullopt);
    else
      run.outputs.RunEnded({std::nullopt, {u"COM3"}, false});
    EXPECT_EQ(run.env.system_event_tries, broken_off ? 0 : 1);
    std::vector<std::u16string> said;
    if (!broken_off) said.push_back(kEventRefusedLine);
    said.push_back(u"Файл \"" + run.env.Path(u"ups.prom") +
                   u"\" не удалось сохранить ни разу за этот запуск!");
    EXPECT_EQ(run.Messages(), said);
    EXPECT_EQ(ReadHistoryBlock(run.env.files.at(run.env.Path(u"ups.html"))),
              (std::vector<HistoryEntry>{HistoryEntry{run.env.unix_seconds, {}, {}}}));
  }
}

}  // namespace
}  // namespace lw
