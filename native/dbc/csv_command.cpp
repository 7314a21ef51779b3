/*
 * Returns 2 whatever the arguments, doing no other work.
 */
#include "commands.h"
namespace quarnelo::tool {
int run_csv(const Arguments&) { return 2; }
}
