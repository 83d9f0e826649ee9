#pragma once
// The integer CNN operator library.

#include "nuvra_cnn/activation.h"
#include "nuvra_cnn/concat.h"
#include "nuvra_cnn/convolution.h"
#include "nuvra_cnn/convolution_int16.h"
#include "nuvra_cnn/data_blob.h"
#include "nuvra_cnn/data_convert.h"
#include "nuvra_cnn/detection.h"
#include "nuvra_cnn/dump.h"
#include "nuvra_cnn/eltwise.h"
#include "nuvra_cnn/matrix_3d.h"
#include "nuvra_cnn/pooling.h"
#include "nuvra_cnn/softmax.h"
