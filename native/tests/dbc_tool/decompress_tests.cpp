// dbc decompress: the real files give the converter's bytes, through files,
// folders, -j and pipes; failures name the file and leave nothing behind;
// outputs are never written over unless asked; text-mode damage is undone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/dbc2dbf.h"
#include "dbf_samples.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

// Each test runs the tool on fixtures or on files built in a temporary folder, then checks status,
// messages and the bytes on disk. For sound and repaired files, converted calls the package's
// converter directly and gives the bytes that the tool must match by whichever route the data
// went. Failing runs are also checked for what they leave: no output, no scratch folder, and
// existing files unchanged. The interrupt test drives a live process through a fifo, so its steps
// depend on their order.
const std::vector<std::string> kRealFiles = {"DNAC2005.DBC", "DOAC2019.dbc", "LEIVAC15.dbc",
                                             "LEIVMA16.dbc", "LTANSE16.dbc"};

// The .dbf that the package's converter makes of a .dbc file.
std::vector<uint8_t> converted(const std::string& dbc, const TempDir& dir) {
  // This name differs from those that the tests give the tool, so making the reference cannot
  // write over the output being judged.
  const std::string out = dir.file("converter-output.dbf");
  char* input = const_cast<char*>(dbc.c_str());
  char* output = const_cast<char*>(out.c_str());
  int status = -1;
  char* message = nullptr;
  dbc2dbf(&input, &output, &status, &message);
  EXPECT_EQ(status, DBC2DBF_OK) << dbc << ": " << message;
  std::vector<uint8_t> bytes = file_bytes(out);
  // The reference is removed once it is in memory, so the folder holds just the test's own files
  // when a test looks at it.
  unlink(out.c_str());
  return bytes;
}

TEST(Decompress, RealFilesGiveTheConvertersBytesInParallel) {
  const TempDir dir;
  // Five files for three jobs means that some job has to take a second file, which also tests that
  // nothing is carried over from one to the next.
  std::vector<std::string> arguments = {"decompress", "-j", "3", "-d", dir.path()};
  for (const std::string& name : kRealFiles) arguments.push_back(fixture(name));
  const ToolRun run = run_dbc(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const std::string& name : kRealFiles) {
    // The four characters of the ending are replaced whatever their case, so DNAC2005.DBC gives
    // DNAC2005.dbf.
    const std::string dbf = dir.file(name.substr(0, name.size() - 4) + ".dbf");
    const std::vector<uint8_t> expected = converted(fixture(name), dir);
    // Without this, an empty reference would match an empty output and the comparison would prove
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(file_bytes(dbf), expected) << name;
  }
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
}

TEST(Decompress, OutputGoesBesideTheInputByDefault) {
  const TempDir dir;
  // The ending in capitals checks that .DBC is recognised and that the output still gets a small
  // .dbf.
  const std::string input = dir.file("cases.DBC");
  write_file(input, file_bytes(fixture("LTANSE16.dbc")));
  const ToolRun run = run_dbc({"decompress", input});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(dir.file("cases.dbf")), converted(fixture("LTANSE16.dbc"), dir));
}

TEST(Decompress, StandardInputToStandardOutput) {
  const TempDir dir;
  const ToolRun piped = run_dbc({"decompress", "-", "-o", "-"}, fixture("LEIVMA16.dbc"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  const std::vector<uint8_t> expected = converted(fixture("LEIVMA16.dbc"), dir);
  // The output is binary, so it is compared as bytes over its full length; a zero byte in it ends
  // nothing.
  EXPECT_EQ(std::vector<uint8_t>(piped.out.begin(), piped.out.end()), expected);
  // Standard input goes to standard output when no output is named.
  const ToolRun implied = run_dbc({"decompress", "-"}, fixture("LEIVMA16.dbc"));
  EXPECT_EQ(implied.out, piped.out);
  // A file to standard output.
  const ToolRun file = run_dbc({"decompress", fixture("LEIVMA16.dbc"), "-o", "-"});
  EXPECT_EQ(file.out, piped.out);
}

TEST(Decompress, BadFilesAmongGoodOnesFailAloneAndLeaveNothing) {
  const TempDir dir;
  // Inputs and outputs have separate folders, so anything found in out was put there by the tool.
  const TempDir out;
  const std::vector<DamagedFile> damaged = damaged_files();
  std::vector<std::string> arguments = {"decompress", "-j", "2", "-d", out.path(),
                                        fixture("LTANSE16.dbc")};
  for (size_t i = 0; i < damaged.size(); i++) {
    write_file(dir.file(damaged[i].name), damaged[i].bytes);
    arguments.push_back(dir.file(damaged[i].name));
    // The sound files stand first and in the middle of the list, so damaged ones come both before
    // and after the second. A job that gave up after a failure could then leave LEIVMA16.dbf
    // unmade.
    if (i == damaged.size() / 2) arguments.push_back(fixture("LEIVMA16.dbc"));
  }
  const ToolRun run = run_dbc(arguments);
  // One failure is enough for status 1, although two of the files are converted.
  EXPECT_EQ(run.status, 1);
  for (const DamagedFile& file : damaged) {
    const std::string name = file.name;
    // Each file's own line is picked out by its path, because with two jobs the messages may come
    // in any order and a reason could otherwise be credited to the wrong file.
    const std::string line = line_starting(run.err, "dbc: " + dir.file(name) + ": ");
    EXPECT_NE(line.find(file.said), std::string::npos)
        << name << " is not named with its reason in:\n" << run.err;
    EXPECT_FALSE(file_exists(out.file(name.substr(0, name.size() - 4) + ".dbf"))) << name;
  }
  EXPECT_EQ(file_bytes(out.file("LTANSE16.dbf")), converted(fixture("LTANSE16.dbc"), dir));
  EXPECT_EQ(file_bytes(out.file("LEIVMA16.dbf")), converted(fixture("LEIVMA16.dbc"), dir));
  EXPECT_TRUE(scratch_left_in(out.path()).empty());
}

TEST(Decompress, ExistingOutputsAreKeptUnlessForced) {
  const TempDir dir;
  const std::string output = dir.file("out.dbf");
  write_file(output, {'k', 'e', 'e', 'p'});
  // chmod sets the mode exactly, whatever the umask. 0640 is unlike the usual 0644 of a new file,
  // so a replacement that lost the old permissions would show.
  chmod(output.c_str(), 0640);
  const ToolRun kept = run_dbc({"decompress", fixture("LTANSE16.dbc"), "-o", output});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find(output + ": already exists; use -f to replace it"), std::string::npos)
      << kept.err;
  EXPECT_EQ(file_bytes(output), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

  const ToolRun forced = run_dbc({"decompress", "-f", fixture("LTANSE16.dbc"), "-o", output});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(file_bytes(output), converted(fixture("LTANSE16.dbc"), dir));
  struct stat info;
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  // The mask keeps the nine permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
}

TEST(Decompress, OutputsThatMustNotBeReplacedAreRefused) {
  const TempDir dir;
  const std::string input = dir.file("table.dbc");
  const std::vector<uint8_t> bytes = file_bytes(fixture("LTANSE16.dbc"));
  write_file(input, bytes);
  // The link gives the input a second name, so comparing paths as text would not find the clash;
  // the tool has to see that both lead to the same file.
  ASSERT_EQ(symlink(input.c_str(), dir.file("link.dbf").c_str()), 0);
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"decompress", "-f", input, "-o", "/dev/null"}, "/dev/null: is not a regular file and is never replaced"},
      {{"decompress", "-f", input, "-o", input}, input + ": is the input file itself"},
      {{"decompress", "-f", input, "-o", dir.file("link.dbf")}, "link.dbf: is the input file itself"},
      {{"decompress", "-f", input, dir.file("link.dbf")}, "link.dbf: is another input"},
  };
  // -f is given in every case, to show that it does not lift these refusals. The input is read
  // again after each one, because a wrong replacement would destroy it and spoil the cases that
  // follow.
  for (const auto& c : cases) {
    const ToolRun run = run_dbc(c.arguments);
    EXPECT_EQ(run.status, 1) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(file_bytes(input), bytes);
  }
}

TEST(Decompress, TextModeDamageIsUndoneWhenTheCrcConfirmsIt) {
  const TempDir dir;
  const std::string damaged = dir.file("damaged.dbc");
  // The damage is made from a known file, so the repaired result can be compared with the
  // conversion of the undamaged one.
  write_file(damaged, as_text_mode_download(file_bytes(fixture("LEIVMA16.dbc"))));
  const std::vector<uint8_t> expected = converted(fixture("LEIVMA16.dbc"), dir);

  // An output file can be started again if the first attempt proves wrong, which makes this the
  // easier of the routes tested here.
  const ToolRun to_file = run_dbc({"decompress", damaged});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_NE(to_file.err.find("warning: " + damaged + ": was damaged by a download in text mode"),
            std::string::npos)
      << to_file.err;
  EXPECT_EQ(file_bytes(dir.file("damaged.dbf")), expected);

  // Standard output cannot take back a wrong start: the repair is settled
  // before anything is written.
  const ToolRun to_stdout = run_dbc({"decompress", damaged, "-o", "-"});
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(std::vector<uint8_t>(to_stdout.out.begin(), to_stdout.out.end()), expected);

  // Standard input is repaired as a file is, to a file and to standard
  // output alike.
  const std::vector<uint8_t> damaged_bytes = file_bytes(damaged);
  const std::string piped = dir.file("piped.dbf");
  const ToolRun stdin_to_file = run_dbc({"decompress", "-", "-o", piped}, damaged);
  // Standard input from a pipe cannot be read twice, yet the result and the warning must be the
  // same as for a named file; the warning says "standard input" in place of a path.
  EXPECT_EQ(stdin_to_file.status, 0) << stdin_to_file.err;
  EXPECT_NE(stdin_to_file.err.find("standard input: was damaged by a download in text mode"),
            std::string::npos)
      << stdin_to_file.err;
  EXPECT_EQ(file_bytes(piped), expected);
  const ToolRun stdin_to_stdout = run_dbc({"decompress", "-"}, damaged);
  EXPECT_EQ(stdin_to_stdout.status, 0) << stdin_to_stdout.err;
  EXPECT_EQ(std::vector<uint8_t>(stdin_to_stdout.out.begin(), stdin_to_stdout.out.end()), expected);
  // The repair is made on the way to the output; the input file keeps its damaged bytes.
  EXPECT_EQ(file_bytes(damaged), damaged_bytes);

  // Without a stored CRC-32 nothing confirms a repair.
  const std::string unchecked = dir.file("unchecked.dbc");
  // The stored CRC is set to 0 while the file is still intact, and the damage is applied
  // afterwards. The stream is thus the same as in the runs above, and the difference in outcome
  // comes from the CRC alone.
  write_file(unchecked, as_text_mode_download(with_stored_crc(file_bytes(fixture("LEIVMA16.dbc")), 0)));
  const ToolRun refused = run_dbc({"decompress", unchecked});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("so a repair could not be verified"), std::string::npos) << refused.err;
  EXPECT_FALSE(file_exists(dir.file("unchecked.dbf")));
}

TEST(Decompress, AnInterruptLeavesNoOutput) {
  const TempDir dir;
  // With a fifo the test decides how much input arrives and when it ends, so the tool can be held
  // halfway for as long as needed.
  const std::string fifo = dir.file("input");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string output = dir.file("out.dbf");
  ToolProcess tool({"decompress", "-", "-o", output}, fifo);
  // The writing end has to stay open until the signal is sent. If it closed earlier, the tool
  // would see the end of its input and fail as on a cut file instead of being interrupted.
  const int writer = tool.take_input_writer();
  ASSERT_GE(writer, 0);
  // Half the file: the program waits for the rest, its output begun in a
  // scratch folder.
  const std::vector<uint8_t> dbc = file_bytes(fixture("LEIVMA16.dbc"));
  ASSERT_EQ(write(writer, dbc.data(), dbc.size() / 2), static_cast<ssize_t>(dbc.size() / 2));
  // Waits for the scratch folder to appear, looking every 5 ms for up to 2000 rounds, about ten
  // seconds. A signal sent sooner could arrive before there was anything to clean up, and the test
  // would pass without testing it.
  for (int i = 0; i < 2000 && scratch_left_in(dir.path()).empty(); i++) usleep(5000);
  EXPECT_FALSE(scratch_left_in(dir.path()).empty());
  // The signal goes out before the writer is closed, so that the interrupt and not the end of
  // input is what stops the tool.
  tool.send(SIGINT);
  close(writer);
  const ToolRun run = tool.finish();
  // 130 is the shell's convention for a program ended by a signal: 128 plus 2, the number of
  // SIGINT.
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("dbc: interrupted"), std::string::npos) << run.err;
  EXPECT_FALSE(file_exists(output));
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
}

TEST(Decompress, PlainTablesAreCopiedWithAWarning) {
  const TempDir dir;
  // A table without compression under a .dbc name is still usable, so the run succeeds with its
  // bytes unchanged, and the warning is what tells the user about the name.
  const std::vector<uint8_t> table = small_table(3).build();
  write_file(dir.file("plain.dbc"), table);
  const ToolRun run = run_dbc({"decompress", dir.file("plain.dbc")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("is not compressed: it is a plain DBF table"), std::string::npos) << run.err;
  EXPECT_EQ(file_bytes(dir.file("plain.dbf")), table);
}

TEST(Decompress, BadUsageChangesNothing) {
  const TempDir dir;
  const std::string a = dir.file("a.dbc");
  const std::string b = dir.file("b.dbc");
  // Both inputs are sound, so the refusals below can come only from the arguments.
  write_file(a, file_bytes(fixture("LTANSE16.dbc")));
  write_file(b, file_bytes(fixture("LTANSE16.dbc")));
  // Every case must end with status 2, which sets bad usage apart from the status 1 of a file that
  // fails. Naming a.dbc twice belongs here because both would go to a.dbf, which can be seen from
  // the arguments before any file is decompressed.
  const struct {
    std::vector<std::string> arguments;
    const char* said;
  } cases[] = {
      {{"decompress"}, "needs at least one FILE"},
      {{"decompress", a, b, "-o", dir.file("x.dbf")}, "-o names the output of one input"},
      {{"decompress", a, "-o", dir.file("x.dbf"), "-d", dir.path()}, "cannot be given together"},
      {{"decompress", a, "-d", dir.file("nowhere")}, "is not a folder"},
      {{"decompress", a, "--jobs", "0"}, "--jobs must be a whole number"},
      {{"decompress", a, "-j"}, "option -j needs a value"},
      {{"decompress", a, "--fast"}, "unknown option --fast"},
      {{"decompress", a, a}, "would both be written to"},
      {{"decompress", "-", "-"}, "standard input can be named only once"},
      {{"squash", a}, "unknown command 'squash'"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_dbc(c.arguments);
    EXPECT_EQ(run.status, 2) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // Several cases name a.dbc, which could have been converted before the fault was reported; no
  // a.dbf shows that the arguments are checked first.
  EXPECT_FALSE(file_exists(dir.file("a.dbf")));
  EXPECT_FALSE(file_exists(dir.file("x.dbf")));
}

}  // namespace
}  // namespace quarnelo_test
