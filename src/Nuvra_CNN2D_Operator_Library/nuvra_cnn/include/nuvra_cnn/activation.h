#pragma once
// Activation and requantisation of int32 convolution accumulators.
//
// The operations themselves are members of DataBlob<int32_t>:
//   convert_activate_pkl: the accumulator has one scale for the whole tensor;
//   convert_activate_pch: one scale per channel group.
// Each writes either an int32 blob in the accumulator's own integer units
// (ready for requantisation with convert_datablob) or a float blob of real
// values. They always return 0; a kind that a form does not support gives an
// error line and leaves the output as described in activation.cpp.

#include "nuvra_cnn/data_blob.h"

// Activation kinds, passed as a plain int. 4, 5, 7 and every other value
// carry no function.
enum ActivateFuncType {
    ACTIVATE_FUNC_NONE = 0,
    ACTIVATE_FUNC_RELU = 1,
    ACTIVATE_FUNC_RELU6 = 2,
    ACTIVATE_FUNC_PRELU = 3,
    ACTIVATE_FUNC_SILU = 6,
};

// Parameters of an activation. Only ACTIVATE_FUNC_PRELU reads a record (its
// slopes, one per channel); every other kind accepts a null record.
struct ActivateParam
{
    const float *slopes = nullptr;
};

// silu(t) = t / (1 + e^-t) at t = -10 + i / 1000, to six decimal places.
inline constexpr int SILU_TABLE_SIZE = 20000;
extern const float SILU_TABLE[SILU_TABLE_SIZE];

// SiLU by table: 0 below -10, the table entry in [-10, 10), x itself above.
float silu_lookup(float x);
