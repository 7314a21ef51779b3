// Joining Parquet files that share one schema into one file: the row groups
// of each part, one part after the other. Each part is written whole by a
// Parquet writer (nanoparquet, for the R package); the parts' column data is
// copied byte for byte, and only the footer is written anew, with the row
// groups' offsets moved to where their bytes now lie and the rows counted
// together. So a table can be written a chunk at a time, in the memory of one
// chunk, as one Parquet file.
#ifndef QUARNELO_PARQUET_PARQUET_SPLICE_H
#define QUARNELO_PARQUET_PARQUET_SPLICE_H

#include <string>
#include <vector>

namespace quarnelo {

enum class SpliceResult {
  ok,
  not_parquet,     // a part has no sound Parquet footer
  schema_differs,  // a part's schema is not the first part's
  read_failed,     // a part could not be read
  write_failed,    // the output could not be written
};

// Writes the parts, in order, as one file at `output`, removing each part
// once its bytes are copied. `problem` receives a plain-words reason on
// failure (naming the part).
SpliceResult splice_parquet(const std::vector<std::string>& parts, const std::string& output,
                            std::string* problem);

}  // namespace quarnelo

#endif
