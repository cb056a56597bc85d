// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The loops of pngunfiltersimd.h compiled for SSE4.1 (this file alone is built with
// -msse4.1). pngunfilter.cpp calls them only where the processor has it.

#include "pngunfiltersimd.h"

void unfilterPaeth4Sse41(const uchar *in, uchar *out, const uchar *above, size_t bytes)
{
    unfilterPaeth4(in, out, above, bytes);
}

void unfilterPair4Sse41(int upper, int lower, const uchar *in0, uchar *out0, const uchar *above,
    const uchar *in1, uchar *out1, size_t bytes)
{
    pairFunction(upper, lower)(in0, out0, above, in1, out1, bytes);
}
