#pragma once
// Debugging dumps and the planar matrix form of a blob.
//
// A dump named N writes text files under "./data_blob/" relative to the
// current directory (the folder is not created): for an integer blob, N
// holds its quantisation lists and N.rawdata those of its real-valued copy;
// for a float blob, N.rawdata holds its own lists; for a layer, N and
// N.rawdata hold its parameters. N.rawtensor is created empty. A file that
// cannot be opened is skipped silently; the dumps always return 0.

#include "nuvra_cnn/convolution.h"
#include "nuvra_cnn/data_blob.h"
#include "nuvra_cnn/matrix_3d.h"

#include <string>

// The blob without its alignment tails as a matrix of dims (channels,
// height, width). A blob without data gives an empty matrix after an error
// line.
template <CnnElement T>
Matrix<T> blobToMatrix(const DataBlob<T> &blob);

template <CnnElement T>
int dumpBlob(const DataBlob<T> &blob, const std::string &name);

int dumpConvParams(const ConvolutionParam &layer, const std::string &name);

extern template Matrix<int8_t> blobToMatrix(const DataBlob<int8_t> &);
extern template Matrix<uint8_t> blobToMatrix(const DataBlob<uint8_t> &);
extern template Matrix<int16_t> blobToMatrix(const DataBlob<int16_t> &);
extern template Matrix<int32_t> blobToMatrix(const DataBlob<int32_t> &);
extern template Matrix<float> blobToMatrix(const DataBlob<float> &);
extern template int dumpBlob(const DataBlob<int8_t> &, const std::string &);
extern template int dumpBlob(const DataBlob<uint8_t> &, const std::string &);
extern template int dumpBlob(const DataBlob<int16_t> &, const std::string &);
extern template int dumpBlob(const DataBlob<int32_t> &, const std::string &);
extern template int dumpBlob(const DataBlob<float> &, const std::string &);
