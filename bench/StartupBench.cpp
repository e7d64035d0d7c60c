// The program's start from exec with a patient on its command line (/0 the sample, /1 the sample
// grown to 9 stages and 9 simulations with a clinic's JPEG X-ray and photo on every stage), until the main view's frame
// with the patient is on the screen: the parent takes the time (CLOCK_MONOTONIC), forks and execs
// this binary, which in its child mode runs the program's start-up (the application, RunQuarn with
// the window shown maximised, the command line's patient opened) and reports the main view's
// first frame (its frameSwapped) and its last before a quiet while, the frame at rest, then ends.
// The child starts from an installation of its own with its settings' data folders below it.
// Figures: min/median/max of the runs. Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/window/Application.h"
#include "app/window/MainWindow.h"
#include "bench/BenchFixture.h"
#include "bench/support/ClinicPictures.h"
#include "bench/support/FrameClock.h"
#include "bench/support/Installation.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "tests/app/ScriptedPrompt.h"

namespace {

namespace fs = std::filesystem;

// The child's settings, from its parent.
constexpr const char* kChildReport = "QUARN_STARTUP_BENCH_REPORT";  // the pipe's writing end
constexpr const char* kChildProgram = "QUARN_STARTUP_BENCH_PROGRAM";
constexpr const char* kChildCommonData = "QUARN_STARTUP_BENCH_COMMON_DATA";
constexpr int kRuns = 10;

double MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The child: the program's start as main() runs it (the allocator and the simulation engine are
// set up in every benchmark as the program sets them up), a scripted prompt in place of the
// dialogs, which would wait for a click. Writes "main shown first last frames" (CLOCK_MONOTONIC,
// ms: main() entered, the window made and shown, its first and its last frame) or "error <text>"
// to the report pipe.
int RunChild(int argc, char** argv, int Report) {
  const auto report = [Report](const std::string& text) {
    const std::string line = text + "\n";
    if (write(Report, line.data(), line.size()) != ssize_t(line.size())) std::perror("StartupBench");
    close(Report);
  };
  const double entered = MonotonicMs();
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Quarn4"));
  PrepareApplication();
  ScriptedPrompt prompt;
  TStartupSettings settings = DefaultStartupSettings(argc, argv);
  settings.ProgramFolder = std::getenv(kChildProgram);
  settings.CommonDataFolder = std::getenv(kChildCommonData);
  const std::string patientFile = argc > 1 ? argv[1] : "";
  bool reported = false;
  const int code = RunQuarn(app, prompt, settings, [&](TQuarnForm& Form) {
    bench::TFrameClock frames(Form.MainView());
    const double before = MonotonicMs();
    const bench::TFrameClock::TResult r = frames.Measure([] {});
    IXMLPatient patient = Form.Context().Patient();
    if (!frames.Connected() || r.Frames == 0)
      report("error the main view showed no frame");
    else if (!prompt.Errors.empty())
      report("error " + prompt.Errors.front());
    else if (Form.Context().PS->Filename != patientFile || !patient || patient->Stages()->Count() == 0)
      report("error the patient of the command line is not open");
    else
      report(std::to_string(entered) + " " + std::to_string(before) + " " + std::to_string(before + r.FirstMs) + " " +
             std::to_string(before + r.LastMs) + " " + std::to_string(r.Frames));
    reported = true;
    QTimer::singleShot(0, &app, [&app] { app.exit(0); });
  });
  if (!reported) report("error the window did not start: " + (prompt.Errors.empty() ? std::string() : prompt.Errors.front()));
  return code;
}

// From just before the fork.
struct TRun {
  double MainMs = 0, ShownMs = 0, FirstMs = 0, LastMs = 0;
  int Frames = 0;
  std::string Error;
};

// One start of the child, timed from just before the fork.
TRun StartChild(const bench::TInstallation& Inst, const fs::path& Patient) {
  int channel[2];
  if (pipe(channel) != 0) return {0, 0, 0, 0, 0, std::strerror(errno)};
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string patient = Patient.string();
  const double start = MonotonicMs();
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    setenv(kChildReport, std::to_string(channel[1]).c_str(), 1);
    setenv(kChildProgram, Inst.Program.c_str(), 1);
    setenv(kChildCommonData, Inst.CommonData().c_str(), 1);
    setenv("XDG_STATE_HOME", (Inst.Root / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Inst.Root / "config").c_str(), 1);
    const char* const args[] = {self.c_str(), patient.c_str(), nullptr};
    execv(self.c_str(), const_cast<char* const*>(args));
    _exit(127);
  }
  close(channel[1]);
  TRun run;
  if (child < 0) {
    close(channel[0]);
    run.Error = std::strerror(errno);
    return run;
  }
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  double entered = 0, shown = 0, first = 0, last = 0;
  if (text.rfind("error ", 0) == 0)
    run.Error = text.substr(6);
  else if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %d", &entered, &shown, &first, &last, &run.Frames) != 5)
    run.Error = "no report from the child (exit status " + std::to_string(status) + ")";
  run.MainMs = entered - start;
  run.ShownMs = shown - start;
  run.FirstMs = first - start;
  run.LastMs = last - start;
  return run;
}

// Each iteration one start of the program from exec until the main view's frame with the sample
// open (the iteration time; min, median and max of it), at_rest_ms the last frame before the quiet
// while; main_ms until main() (loading the libraries), shown_ms until the window is made and shown
// with the patient open.
void BM_StartupFromExec(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const bench::TInstallation inst;
  const bool grown = state.range(0);
  const fs::path patient = inst.Patients / (grown ? "grown-pictures.q4xd" : "SP-0001.q4xd");
  if (grown) {
    TXMLDocument doc;
    doc.LoadFromString(bench::RecomputedText(1));
    IXMLPatient grownPatient = GetPatient(doc);
    bench::AddClinicPictures(grownPatient, inst.Xray, inst.Photo);
    WriteXmlFile(patient, grownPatient);
  } else {
    fs::copy_file(kSample, patient);
  }
  std::vector<double> entered, shown, first, last, frames;
  for (auto _ : state) {
    const TRun run = StartChild(inst, patient);
    if (!run.Error.empty()) {
      state.SkipWithError(run.Error.c_str());
      return;
    }
    state.SetIterationTime(run.FirstMs / 1000.0);
    entered.push_back(run.MainMs);
    shown.push_back(run.ShownMs);
    first.push_back(run.FirstMs);
    last.push_back(run.LastMs);
    frames.push_back(run.Frames);
  }
  const auto [least, most] = std::minmax_element(first.begin(), first.end());
  state.counters["min_ms"] = *least;
  state.counters["median_ms"] = bench::Median(first);
  state.counters["max_ms"] = *most;
  state.counters["at_rest_ms"] = bench::Median(last);
  state.counters["main_ms"] = bench::Median(entered);
  state.counters["shown_ms"] = bench::Median(shown);
  state.counters["frames"] = bench::Median(frames);
  const auto [leastRest, mostRest] = std::minmax_element(last.begin(), last.end());
  state.counters["at_rest_min"] = *leastRest;
  state.counters["at_rest_max"] = *mostRest;
  state.SetLabel(grown ? "9 x 9 with a JPEG X-ray and photo on every stage on the command line"
                       : "the sample on the command line");
}
BENCHMARK(BM_StartupFromExec)->Arg(0)->Arg(1)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* report = std::getenv(kChildReport)) {
    const int fd = std::atoi(report);
    unsetenv(kChildReport);
    return RunChild(argc, argv, fd);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
