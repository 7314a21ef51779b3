// The check of ImplodeOptions, shared by implode and the .dbc writer, which
// must refuse bad options before it writes anything.
#ifndef QUARNELO_COMPRESS_IMPLODE_OPTIONS_H
#define QUARNELO_COMPRESS_IMPLODE_OPTIONS_H

#include <cstdint>

#include "implode.h"

namespace quarnelo {

// IMPLODE_OK, or the IMPLODE_BAD_* result for the first bad field. Null
// stands for the defaults, which are good.
int32_t check_implode_options(const ImplodeOptions* options);

}  // namespace quarnelo

#endif
