// A table stream decoded on a thread of its own: stream_table() runs there,
// with the decompression and the CRC-32, while the sink's calls are made on
// the calling thread, a block behind. Reading a table whole then costs about
// as long as the slower of decoding and parsing, rather than both. The sink
// may call anything that must stay on the calling thread (R does); what it
// throws stops the decoding thread and is thrown on, once that thread is
// gone.
#ifndef QUARNELO_READ_BACKGROUND_STREAM_H
#define QUARNELO_READ_BACKGROUND_STREAM_H

#include "byte_source.h"
#include "table_stream.h"

namespace quarnelo {

// As stream_table(); `source` is read on the decoding thread only. When the
// sink stops the stream, the outcome is `stopped` whether or not the
// decoding thread had already reached the end. With `crc_here`, the CRC-32 of
// a ".dbc" table is taken on the calling thread, beside the sink, rather than
// on the decoding thread: for sinks that cost less than decoding, whose
// thread then has room for it.
TableOutcome stream_table_in_background(ByteSource* source, const TableOptions& options,
                                        TableSink* sink, bool crc_here = false);

}  // namespace quarnelo

#endif
