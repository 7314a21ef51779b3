// The subcommands of `dbc`. Each takes the arguments after its name and
// returns the exit status (exit_status.h); a UsageError it throws is a
// usage error (status 2).
#ifndef QUARNELO_DBC_COMMANDS_H
#define QUARNELO_DBC_COMMANDS_H

#include <string>
#include <vector>

namespace quarnelo::tool {

using Arguments = std::vector<std::string>;

int run_decompress(const Arguments& arguments);
int run_verify(const Arguments& arguments);
int run_info(const Arguments& arguments);
int run_csv(const Arguments& arguments);
int run_compress(const Arguments& arguments);
int run_repair(const Arguments& arguments);
int run_parquet(const Arguments& arguments);
int run_ls(const Arguments& arguments);
int run_fetch(const Arguments& arguments);

}  // namespace quarnelo::tool

#endif
