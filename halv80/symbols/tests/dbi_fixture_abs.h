// The writer of IEEE-695 absolute files as loader B reads them, for the tests
// and the fuzzer's seeds: the converter's encoder (tools/sdcc2dbg), under the
// names the tests use.
#pragma once

#include "tools/sdcc2dbg/ieee695_encoder.h"

namespace fixture {

using sdcc2dbg::AbsPart;
using sdcc2dbg::AbsWriter;

}  // namespace fixture
