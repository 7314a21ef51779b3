// A file or folder as a server's listing describes it.
#ifndef QUARNELO_NET_REMOTE_ENTRY_H
#define QUARNELO_NET_REMOTE_ENTRY_H

#include <cstdint>
#include <string>

namespace quarnelo {

constexpr uint64_t UNKNOWN_REMOTE_SIZE = UINT64_MAX;
// A modification time that the server did not give.
constexpr int64_t UNKNOWN_TIME = INT64_MIN;

struct RemoteEntry {
  std::string name;
  bool folder = false;
  uint64_t size = UNKNOWN_REMOTE_SIZE;
  // Seconds since 1970-01-01, as the listing gives it: UTC for MLSD, the
  // server's own clock for LIST (the publisher's is three hours behind UTC),
  // to the minute or, for older files in a Unix listing, the day.
  int64_t modified = UNKNOWN_TIME;
};

}  // namespace quarnelo

#endif
