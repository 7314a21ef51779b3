// dbc ls and dbc fetch against a local stand-in for the publisher's server:
// the catalogue, binary transfers, faults tried again and resumed, checks
// before publishing, the cache, interrupts, and exit statuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "publisher_server.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace quarnelo_test {
namespace {

// The folder ends in a slash, as does the address from server.ftp(), so a file's URL is made by
// plain joining: server.ftp() + SIH + "RDAC2301.dbc".
const char* const SIH = "SIHSUS/200801_/Dados/";

// A line counts once its newline is found: "a\nb\n" gives a and b, but "a\nb" gives a alone.
// Output cut off in mid-line therefore comes out one line short.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// Passing the error code turns a missing partial folder into an empty range instead of an
// exception, so a destination without that folder counts as having no partials. The names come in
// whatever order the file system gives.
std::vector<std::string> partials_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder + "/.quarnelo-partial", error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Every transfer was binary.
void expect_binary(const PublisherServer& server) {
  const std::vector<std::string> transfers = server.retrievals();
  // Without this check a run that transferred nothing would pass, as the loop below would have
  // nothing to examine.
  EXPECT_FALSE(transfers.empty());
  for (const std::string& transfer : transfers) {
    EXPECT_NE(transfer.find(" type=i "), std::string::npos) << transfer;
  }
}

// For tests in which the server stalls or refuses: the tool gives up on a silent transfer soon and
// hardly pauses before the next try. The arguments are taken by value, so the caller's own list is
// not changed.
std::vector<std::string> quick(std::vector<std::string> arguments) {
  for (const char* word : {"--timeout", "2", "--retry-pause", "0.05"}) arguments.push_back(word);
  return arguments;
}

TEST(Fetch, LsListsTheCatalogueAndFetchTakesItOnStandardInput) {
  const PublisherServer server;
  SKIP_WITHOUT_SERVER(server);
  // Two states by two months could give four files, but the server holds three of them, so the
  // output is a header and three rows, with none for São Paulo in February.
  const ToolRun listed =
      run_dbc({"ls", "SIH", "RD", "--uf", "AC,SP", "--year", "2023", "--month", "1-2",
               "--base", server.ftp()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::string> lines = lines_of(listed.out);
  ASSERT_EQ(lines.size(), 4u) << listed.out;
  EXPECT_EQ(lines[0], "system\ttype\tuf\tyear\tmonth\tpart\tfile\turl\tsize\tmodified");
  // The two tabs after the month enclose the empty part column, which keeps its place so that the
  // later columns stay aligned with the header.
  EXPECT_EQ(lines[1], "SIH\tRD\tAC\t2023\t1\t\tRDAC2301.dbc\t" + server.ftp() + SIH +
                          "RDAC2301.dbc\t64413\t2023-02-01T12:00:00Z");
  // Twenty characters reach just past the "RD" that begins the file name, which is enough to tell
  // the row's system, type, state and month.
  EXPECT_EQ(lines[3].substr(0, 20), "SIH\tRD\tSP\t2023\t1\t\tRD");

  const TempDir dir;
  const std::string table = dir.file("table.tsv");
  // The stream is a temporary that closes at the end of this statement, so the whole table is on
  // disk before the tool reads it.
  std::ofstream(table) << listed.out;
  const std::string dest = dir.file("data");
  // fetch refuses a destination that does not exist, with status 2, so the folder has to be made
  // first.
  std::filesystem::create_directory(dest);
  // The log keeps growing across runs. Its length here marks where the listing ends, so that the
  // check for MDTM below looks at the fetch alone.
  const size_t listed_log = server.log().size();
  const ToolRun fetched = run_dbc({"fetch", "-", "-d", dest}, table);
  EXPECT_EQ(fetched.status, 0) << fetched.err;
  EXPECT_EQ(fetched.out, dest + "/RDAC2301.dbc: downloaded, 64413 bytes\n" + dest +
                             "/RDAC2302.dbc: downloaded, 64413 bytes\n" + dest +
                             "/RDSP2301.dbc: downloaded, 2236 bytes\n");
  // The server hands out fixtures under the publisher's names, so a download is compared with the
  // fixture behind it, not with one of its own name.
  EXPECT_EQ(file_bytes(dest + "/RDAC2301.dbc"), file_bytes(fixture("LEIVMA16.dbc")));
  EXPECT_EQ(file_bytes(dest + "/RDSP2301.dbc"), file_bytes(fixture("LTANSE16.dbc")));
  expect_binary(server);
  EXPECT_TRUE(partials_in(dest).empty());
  // The table's sizes and times are the files' identity: the server is not
  // asked for them again.
  const std::string fetch_log = server.log().substr(listed_log);
  EXPECT_EQ(fetch_log.find(" MDTM "), std::string::npos) << fetch_log;
  // Shows that the slice of log does cover the transfers; an empty slice would pass the check
  // above without proving anything.
  EXPECT_NE(fetch_log.find(" RETR RDAC2301.dbc"), std::string::npos) << fetch_log;
}

TEST(Fetch, ManyFilesAtATimeThenTheCache) {
  const PublisherServer server;
  SKIP_WITHOUT_SERVER(server);
  const TempDir dir;
  // No year or month is given, so the request takes in all that the server has for the state: the
  // twelve months of 2023. Both runs use the same arguments, so a difference between them comes
  // from what the first left on disk.
  const std::vector<std::string> arguments = {"fetch", "SIH", "RD", "--uf", "AC", "-d",
                                              dir.path(), "-j", "4", "--base", server.ftp()};
  const ToolRun first = run_dbc(arguments);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(lines_of(first.out).size(), 12u);
  for (int month = 1; month <= 12; month++) {
    char name[32];
    std::snprintf(name, sizeof name, "/RDAC23%02d.dbc", month);
    EXPECT_EQ(file_bytes(dir.path() + name), file_bytes(fixture("LEIVMA16.dbc"))) << name;
  }
  expect_binary(server);
  const ToolRun again = run_dbc(arguments);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lines_of(again.out).size(), 12u);
  EXPECT_NE(again.out.find(dir.path() + "/RDAC2307.dbc: cached\n"), std::string::npos);
  // The server's count runs over both runs. Twelve in total, after the first run fetched twelve
  // files, means the second transferred none.
  EXPECT_EQ(server.retrievals().size(), 12u);
}

TEST(Fetch, FaultsAreTriedAgainResumedOrReported) {
  // The number after the colon is how many bytes get through before the fault, and the resume
  // offsets checked below are these same numbers. RDAC2302.dbc stalls at 0, so its second try has
  // nothing to resume.
  const PublisherServer server({"--drop", "RDAC2301.dbc:20000", "--stall", "RDAC2302.dbc:0",
                                "--drop", "LEIVMA16.dbc:30000"});
  SKIP_WITHOUT_SERVER(server);
  const TempDir dir;
  const std::string base = server.ftp() + SIH;
  // Six files over both protocols: three recover from their fault, one is damaged on the server
  // and two do not exist. All share one run, to show that a failure does not stop the others.
  const ToolRun run = run_dbc(quick(
      {"fetch", base + "RDAC2301.dbc", base + "RDAC2302.dbc", base + "RDRJ2301.dbc",
       base + "RDXX2301.dbc", server.http() + "SINAN/DADOS/FINAIS/LEIVMA16.dbc",
       server.http() + "nothere.dbc", "-d", dir.path(), "-j", "3"}));
  EXPECT_EQ(run.status, 1);
  // Three transfers run at a time and one of them has to time out first, yet the lines follow the
  // order of the arguments, not the order in which files finish.
  EXPECT_EQ(run.out, dir.path() + "/RDAC2301.dbc: downloaded, 64413 bytes\n" + dir.path() +
                         "/RDAC2302.dbc: downloaded, 64413 bytes\n" + dir.path() +
                         "/LEIVMA16.dbc: downloaded, 64413 bytes\n");
  for (const char* name : {"/RDAC2301.dbc", "/RDAC2302.dbc", "/LEIVMA16.dbc"}) {
    EXPECT_EQ(file_bytes(dir.path() + name), file_bytes(fixture("LEIVMA16.dbc"))) << name;
  }
  EXPECT_FALSE(file_exists(dir.path() + "/RDRJ2301.dbc"));
  EXPECT_NE(run.err.find("RDRJ2301.dbc: was fetched twice and is damaged: its stored CRC-32 is "),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("RDXX2301.dbc: could not be fetched: the server has no such file (FTP 550)"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothere.dbc: could not be fetched: the server has no such file (HTTP 404)"),
            std::string::npos) << run.err;
  const std::vector<std::string> transfers = server.retrievals();
  // Counts the transfers whose record contains the text, so a bare file name counts every try,
  // while a name with "rest=20000" counts just the tries that began at that offset.
  const auto count = [&](const std::string& text) {
    return std::count_if(transfers.begin(), transfers.end(),
                         [&](const std::string& t) { return t.find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("RDAC2301.dbc type=i rest=20000"), 1);  // resumed
  EXPECT_EQ(count("RDAC2302.dbc"), 2);                    // timed out, then again
  EXPECT_EQ(count("RDRJ2301.dbc type=i rest=0"), 2);      // fetched once more, then reported
  EXPECT_EQ(count("RDXX2301.dbc"), 0);
  // HTTP resumes with a range request instead of an FTP offset; it starts at byte 30000 because
  // bytes 0 to 29999 had arrived before the drop.
  EXPECT_NE(server.log().find("http GET /SINAN/DADOS/FINAIS/LEIVMA16.dbc range=bytes=30000-"),
            std::string::npos);
  expect_binary(server);
  // The damaged download must be cleared away too: if it stayed, a later run could take it for
  // something to resume.
  EXPECT_TRUE(partials_in(dir.path()).empty());
}

TEST(Fetch, BusyAndFailedRepliesAreTriedAgain) {
  // The first three codes report a passing condition (service not available, no data connection,
  // transfer broken off), so a second try can succeed. 550 says that the file cannot be had.
  const PublisherServer server({"--reply", "RDAC2301.dbc:421", "--reply", "RDAC2302.dbc:425",
                                "--reply", "RDAC2303.dbc:426", "--reply", "RDAC2304.dbc:550"});
  SKIP_WITHOUT_SERVER(server);
  const TempDir dir;
  const std::string base = server.ftp() + SIH;
  const ToolRun run = run_dbc(quick({"fetch", base + "RDAC2301.dbc", base + "RDAC2302.dbc",
                                     base + "RDAC2303.dbc", base + "RDAC2304.dbc", "-d",
                                     dir.path(), "-j", "2"}));
  // Three of the four files arrive, but a single failure is enough for status 1.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(lines_of(run.out).size(), 3u) << run.out;
  for (const char* name : {"/RDAC2301.dbc", "/RDAC2302.dbc", "/RDAC2303.dbc"}) {
    EXPECT_EQ(file_bytes(dir.path() + name), file_bytes(fixture("LEIVMA16.dbc"))) << name;
  }
  EXPECT_NE(run.err.find("RDAC2304.dbc: could not be fetched: the server has no such file (FTP 550)"),
            std::string::npos) << run.err;
  const std::vector<std::string> transfers = server.retrievals();
  for (const char* name : {"RDAC2301.dbc", "RDAC2302.dbc", "RDAC2303.dbc"}) {
    // Exactly two transfers each: the one that got the error reply and the one that worked. A
    // third would mean that the tool goes on after a success.
    EXPECT_EQ(std::count_if(transfers.begin(), transfers.end(),
                            [&](const std::string& t) { return t.find(name) != std::string::npos; }),
              2) << name;
  }
  // 550 is an answer: it is not asked again.
  EXPECT_EQ(std::count_if(transfers.begin(), transfers.end(),
                          [](const std::string& t) { return t.find("RDAC2304") != std::string::npos; }),
            1);
}

TEST(Fetch, AnInterruptLeavesOnlyAPartialThatTheNextRunResumes) {
  const PublisherServer server({"--stall", "DOAC2019.dbc:100000"});
  SKIP_WITHOUT_SERVER(server);
  const TempDir dir;
  // These arguments do not go through quick(): with its short timeout the tool could drop the
  // stalled transfer and try again before the signal is sent. The same list serves the second run,
  // which has to find the same partial file.
  const std::vector<std::string> arguments = {"fetch", "SIM", "DO", "--uf", "AC", "-d",
                                              dir.path(), "--base", server.ftp()};
  ToolProcess process(arguments, "");
  // The transfer hangs after 100,000 bytes: wait until they are on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::string> partials;
  for (;;) {
    partials = partials_in(dir.path());
    // The count is tested first because partials[0] does not exist while the folder is empty. A
    // size of exactly 100000 shows that all the server sent has been written, so the resume offset
    // checked at the end is certain.
    if (partials.size() == 1 &&
        std::filesystem::file_size(dir.path() + "/.quarnelo-partial/" + partials[0]) == 100000) {
      break;
    }
    // Ends the test after 30 seconds if the partial file never reaches that size, instead of
    // polling without end.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no partial file appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  process.send(SIGINT);
  const ToolRun interrupted = process.finish();
  // 130 is the shell's convention for a program ended by a signal: 128 plus 2, the number of
  // SIGINT.
  EXPECT_EQ(interrupted.status, 130) << interrupted.err;
  EXPECT_EQ(interrupted.err, "dbc: interrupted\n");
  EXPECT_FALSE(file_exists(dir.path() + "/DOAC2019.dbc"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  // Lists the whole destination, so a stray file under any other name would fail here as well as a
  // half-written DOAC2019.dbc.
  EXPECT_EQ(left, std::vector<std::string>{".quarnelo-partial"});
  EXPECT_EQ(partials_in(dir.path()), partials);
  // rfind with position 0 can match at the start alone, so this asks whether the name begins with
  // the file's name and a dot. What follows the dot is left open.
  EXPECT_EQ(partials[0].rfind("DOAC2019.dbc.", 0), 0u) << partials[0];

  const ToolRun resumed = run_dbc(arguments);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  // The report counts the bytes this run transferred, not the size of the file: the 100,000 bytes
  // kept from the interrupted run are taken off. A transfer resumed within a single run is
  // reported at full size.
  EXPECT_EQ(resumed.out, dir.path() + "/DOAC2019.dbc: downloaded, " +
                             std::to_string(file_bytes(fixture("DOAC2019.dbc")).size() - 100000) +
                             " bytes\n");
  EXPECT_EQ(file_bytes(dir.path() + "/DOAC2019.dbc"), file_bytes(fixture("DOAC2019.dbc")));
  const std::vector<std::string> transfers = server.retrievals();
  // An assertion, because the next line reads transfers[1]. The first entry is the interrupted
  // transfer and the second the resumed one.
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_NE(transfers[1].find("type=i rest=100000"), std::string::npos) << transfers[1];
}

TEST(Fetch, AFileChangedOnTheServerIsReplacedOnlyWithForce) {
  const PublisherServer server;
  SKIP_WITHOUT_SERVER(server);
  const TempDir dir;
  const std::vector<std::string> arguments = {"fetch", "SIM", "DO", "--uf", "SE", "-d",
                                              dir.path(), "--base", server.ftp()};
  ASSERT_EQ(run_dbc(arguments).status, 0);
  const std::string served = server.root() + "/SIM/CID10/DORES/DOSE2019.dbc";
  // Changes the file under the running server. The local copy holds the 2,236 bytes of
  // LTANSE16.dbc, and from here on the server offers 2,444, so the sizes alone tell them apart.
  std::filesystem::copy_file(fixture("LEIVAC15.dbc"), served,
                             std::filesystem::copy_options::overwrite_existing);
  const ToolRun kept = run_dbc(arguments);
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("differs from the file on the server (it has 2,236 bytes, the "
                          "server's 2,444); use overwrite"),
            std::string::npos) << kept.err;
  EXPECT_EQ(file_bytes(dir.path() + "/DOSE2019.dbc"), file_bytes(fixture("LTANSE16.dbc")));
  std::vector<std::string> forced = arguments;
  forced.push_back("-f");
  const ToolRun replaced = run_dbc(forced);
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(file_bytes(dir.path() + "/DOSE2019.dbc"), file_bytes(fixture("LEIVAC15.dbc")));

  // A new copy that fails its check replaces nothing, even with -f.
  std::vector<uint8_t> damaged = file_bytes(fixture("LEIVMA16.dbc"));
  // Bytes 8 and 9 of the header hold its size, low byte first, and the checksum follows the
  // header. With 0x61 and 0x03, for example, the index is 0x61 | 0x300 = 865. Flipping one bit
  // there leaves the compressed data intact but makes the checksum disagree with it.
  damaged[damaged[8] | damaged[9] << 8] ^= 1;  // its stored CRC-32
  std::ofstream(served, std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  const ToolRun refused = run_dbc(forced);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("was fetched twice and is damaged"), std::string::npos) << refused.err;
  // The copy from the earlier forced run is still in place, so the new file is checked before the
  // old one is touched.
  EXPECT_EQ(file_bytes(dir.path() + "/DOSE2019.dbc"), file_bytes(fixture("LEIVAC15.dbc")));
  EXPECT_TRUE(partials_in(dir.path()).empty());
}

TEST(Fetch, ListsFoldersInEachFormOfListing) {
  // Each set of options needs a server of its own, as they are given when it starts. The first
  // element is written out in full because the braced list takes its element type from it. All
  // three must lead to the same names.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--no-mlsd"}, {"--no-mlsd", "--dos"}}) {
    const PublisherServer server(options);
    SKIP_WITHOUT_SERVER(server);
    const ToolRun run = run_dbc({"ls", server.ftp() + "SIASUS/200801_/Dados/"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    for (const std::string& line : lines_of(run.out)) {
      // The first column with anything in it is the file name here, so leading tabs are skipped:
      // after six empty columns start is 6, and the name runs from there to the next tab.
      const size_t start = line.find_first_not_of('\t');
      if (start == std::string::npos || line.rfind("system", 0) == 0) continue;
      files.push_back(line.substr(start, line.find('\t', start) - start));
    }
    // The order of a folder listing is not what is tested, so both sides are compared sorted.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"PAAC2301a.dbc", "PAAC2301b.dbc", "PAAC2302.dbc"}))
        << run.out;
  }
}

TEST(Fetch, ExitStatusesTellUsageAndFailures) {
  const PublisherServer server;
  SKIP_WITHOUT_SERVER(server);
  const TempDir dir;
  // Status 2 is for a command line that cannot be carried out as written: no name, an unknown
  // system or type, a bad year, a missing destination. Status 1 is for a URL or folder that could
  // not be listed or fetched, which includes an address of an unsupported kind. The last case
  // counts on nothing listening on port 1, and allows one try so as to fail at once.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* said;
  } cases[] = {
      {{"ls"}, 2, "dbc: ls: name a system (such as SIH) or a URL"},
      {{"ls", "SIX"}, 2, "is neither a URL nor a system"},
      {{"ls", "SIH", "XX", "--base", server.ftp()}, 2, "unknown file type 'XX' of SIH"},
      {{"ls", "SIH", "--year", "20x"}, 2, "bad year '20x'"},
      {{"fetch", "SIM", "-d", dir.file("nowhere")}, 2, "does not exist"},
      {{"fetch", server.ftp() + "SIM/", "-d", dir.path()}, 1, "names a folder, not a file"},
      {{"fetch", "gopher://127.0.0.1/x.dbc", "-d", dir.path()}, 1,
       "is not an ftp://, http:// or https:// address"},
      {{"ls", server.ftp() + "NOWHERE/"}, 1, "could not be listed: the server has no such folder"},
      {{"ls", "SIM", "--base", server.ftp() + "elsewhere/"}, 1, "the server has no such folder"},
      {{"ls", "SIM", "--base", "ftp://127.0.0.1:1/", "--tries", "1"}, 1,
       "could not be listed: could not connect to '127.0.0.1:1'"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_dbc(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back() << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // Help that was asked for is a success and goes to standard output, unlike the messages above,
  // which go to standard error.
  const ToolRun help = run_dbc({"fetch", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: dbc fetch"), std::string::npos);
}

}  // namespace
}  // namespace quarnelo_test
